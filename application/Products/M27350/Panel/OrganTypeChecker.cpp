#include "OrganTypeChecker.h"

#include "Parameter/ParameterValue.h"

namespace Quorvane::M27350
{
namespace
{
int OrganTypeValueOf(const HandlerData::ObjectRef& object)
{
    if (!object)
        return 0;
    const ParameterValue value = object->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

OrganTypeChecker::OrganTypeChecker() : LEDParamManager(-1) {}

OrganTypeChecker::~OrganTypeChecker() = default;

OrganTypeChecker* OrganTypeChecker::GetInstance()
{
    // Kept for the whole run: listeners may still leave while statics go.
    static OrganTypeChecker* const instance = new OrganTypeChecker;
    return instance;
}

void OrganTypeChecker::Initialize()
{
    // A panel application made again (after the client reconnected) finds
    // the binding in place and resolves it anew.
    const bool bound = GetState(kNormalState, false) != nullptr;
    if (!bound)
        AddMainParameter(kNormalState, kOrganTypePath);
    SetCurrentState(kNormalState, bound);
    if (ObjectRef type = GetMainParameter())
        mLastOrganType.store(OrganTypeValueOf(type), std::memory_order_release);
}

void OrganTypeChecker::ObjectValueChanged(Object* /*object*/)
{
    RunUpdate(false);
}

void OrganTypeChecker::RunUpdate(bool force)
{
    const ObjectRef parameter = GetMainParameter();
    // Without the parameter the type stays 0 and nobody is told.
    if (!parameter)
        return;
    const int type = OrganTypeValueOf(parameter);
    if (type == mLastOrganType.load(std::memory_order_acquire) && !force)
        return;
    mLastOrganType.store(type, std::memory_order_release);
    mListeners.Notify([type](Listener* listener)
                      { listener->OrganTypeChanged(static_cast<OrganStatusEnum::OrganType>(type)); });
}
} // namespace Quorvane::M27350
