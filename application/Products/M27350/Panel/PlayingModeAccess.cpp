/*
 * Gives the playing mode's code short, null-tolerant access to panel objects, switch states and
 * the current handler set. Reads fall back to 0 and writes report false when the object is absent,
 * so callers can chain a lookup straight into either.
 */
#include "PlayingModeAccess.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/SwitchStateManager.h"

namespace Quorvane::M27350::PlayingMode
{
int IntegerOf(const ObjectRef& object)
{
    if (!object)
        return 0;
    const ParameterValue value = object->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

bool IsNonZeroInteger(const ObjectRef& object)
{
    return IntegerOf(object) != 0;
}

// The installed client is used without a null test, so it has to be installed before a path is
// looked up.
ObjectRef Lookup(const std::string& path)
{
    return PanelObjectClient::GetInstalled()->GetObjectInternal(path);
}

bool WriteInteger(const ObjectRef& object, int value, Object::ChangeType type, bool wait)
{
    if (!object)
        return false;
    // True means that SetValue was called, not that the value was accepted.
    object->SetValue(ParameterValue(value), type, wait);
    return true;
}

bool WriteInteger(const std::string& path, int value, Object::ChangeType type, bool wait)
{
    return WriteInteger(Lookup(path), value, type, wait);
}

bool IsSwitchDown(int id)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    return manager != nullptr && manager->GetSwitchStateManager().GetSwitchState(id) == 1;
}

EventHandlerBase* CurrentSet()
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    return manager != nullptr ? manager->GetEventHandler("", PanelEventManager::kCallbackQueued) : nullptr;
}
} // namespace Quorvane::M27350::PlayingMode
