/*
 * Keeps an on/off switch and a semitone value in step with a transposition parameter that lives
 * either in the current performance or in the system preferences. A change to either child goes
 * through HandleChildValueChanged to the target, while a change of the target comes back through
 * ObjectValueChanged and RecallTranspose. Two flags stop these paths from feeding each other:
 * mHandling blocks a recall during a local change, and mRecalling blocks a write to the target
 * during a recall. When the selector reports a changed child, the non-global form looks its target
 * up again and moves its listener there.
 */
#include "ProductBase/SectionElements/Sections/TransposeParams.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "Object/ListenerRoom.h"

namespace Quorvane::ProductSectionElements
{
namespace
{
// For an object built while no target exists; the same range as the
// performance's and the preferences' transposition.
const IntegerParameterDescriptor& FallbackTransposeDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Keyboard Transpose", -12, 12, false);
    return descriptor;
}

PerformanceSelect* TransposeSelector()
{
    QDMServer* server = QDMServer::GetInstance();
    return server != nullptr ? &server->GetCurrentPerformance() : nullptr;
}
} // namespace

TransposeParams::TransposeParams(bool global) : ServerObject("Transpose"), mGlobal(global)
{
    RegisterParameter(mOnOff, "On/Off", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    Object* target = GetTransposeParameter();
    mTarget.store(target);
    if (target != nullptr)
        target->AddListener(this);
    // The value takes its range from the target found now; a later change of target swaps the
    // listener but not this descriptor.
    const ParameterDescriptor* descriptor =
        target != nullptr ? target->GetParameterDescriptor() : &FallbackTransposeDescriptor();
    RegisterParameter(mValue, "Value", descriptor, ParameterValue(0), Enabled);
    if (PerformanceSelect* selector = TransposeSelector())
        selector->AddListener(this);
    mBindingPreparation.Start();
}

TransposeParams::~TransposeParams()
{
    mBindingPreparation.Stop();
    // Emptying mTarget first means that a late notice from the old target no longer matches it.
    if (Object* target = mTarget.exchange(nullptr))
        target->RemoveListener(this);
    if (PerformanceSelect* selector = TransposeSelector())
        selector->RemoveListener(this);
}

void TransposeParams::PrepareBinding(Performance& performance, ListenerRoom& room) const
{
    // The binding, and its entry maybe still nulled from before.
    if (!mGlobal)
        room.Add(&performance.GetTranspose(), 2);
}

Object* TransposeParams::GetTransposeParameter() const
{
    if (mGlobal)
    {
        Engine* engine = Engine::GetInstanceWithoutCreating();
        SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
        return preferences != nullptr ? &preferences->GetTranspose() : nullptr;
    }
    PerformanceSelect* selector = TransposeSelector();
    Performance* performance = selector != nullptr ? selector->GetPerformance() : nullptr;
    return performance != nullptr ? &performance->GetTranspose() : nullptr;
}

void TransposeParams::UpdateTransposeParameter()
{
    Object* fresh = GetTransposeParameter();
    Object* old = mTarget.exchange(fresh);
    if (old != fresh)
    {
        if (old != nullptr)
            old->RemoveListener(this);
        if (fresh != nullptr)
            fresh->AddListener(this);
    }
    // Runs even when the target is unchanged, so a call also serves as a plain refresh.
    if (!mHandling.load())
        RecallTranspose();
}

void TransposeParams::RecallTranspose()
{
    if (mHandling.load())
        return;
    FlagScope recalling(mRecalling);
    Object* target = mTarget.load(std::memory_order_acquire);
    const ParameterValue value = target != nullptr ? target->GetValue() : ParameterValue(0);
    // No target, or a value of another type than Int32, recalls as 0 and so shows as off.
    SetProductParams(value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0);
}

void TransposeParams::SetProductParams(int value)
{
    mOnOff.SetValue(ParameterValue(value != 0 ? 1 : 0), ChangeTypeInternal, false);
    // During a local change the value stays as it is: with 5 set, switching off sends 0 to the
    // target but leaves 5 here, and switching on sends 5 again. A recall does overwrite it, even
    // with 0.
    if (!mHandling.load())
        mValue.SetValue(ParameterValue(value), ChangeTypeInternal, false);
}

void TransposeParams::SetEngineParam(int value)
{
    if (mRecalling.load())
        return;
    if (Object* target = mTarget.load(std::memory_order_acquire))
        target->SetValue(ParameterValue(value), ChangeTypeUser, false);
}

void TransposeParams::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (mRecalling.load())
        return;
    FlagScope handling(mHandling);
    if (child == &mOnOff)
    {
        const int value = mOnOff.GetInt() == 1 ? mValue.GetInt() : 0;
        SetEngineParam(value);
        SetProductParams(value);
    }
    else if (child == &mValue)
    {
        // A nonzero value also switches on: moving from 0 to 3 while off sets the switch to 1 and
        // the target to 3. A value of 0 switches off.
        const int value = mValue.GetInt();
        SetProductParams(value);
        SetEngineParam(value);
    }
}

void TransposeParams::ObjectDeleted(Object* object)
{
    // The exchange clears mTarget only if it still holds the deleted object, so a target bound in
    // the meantime survives. It works on a copy because a failed exchange overwrites its expected
    // argument.
    Object* expected = object;
    mTarget.compare_exchange_strong(expected, nullptr);
}

void TransposeParams::ObjectValueChanged(Object* object)
{
    if (object != nullptr && object == mTarget.load(std::memory_order_acquire))
        RecallTranspose();
}

void TransposeParams::ChildChanged(Object* object, int /*index*/, Object* /*oldChild*/)
{
    if (!mGlobal && object == TransposeSelector())
        UpdateTransposeParameter();
}
} // namespace Quorvane::ProductSectionElements
