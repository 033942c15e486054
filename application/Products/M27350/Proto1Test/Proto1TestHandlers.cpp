/*
 * Turns presses of the prototype's switches into changes of debug settings. The base class binds
 * one setting when the handler is made, and each subclass decides how a press changes it: by a
 * step, to a fixed value or through a cycle of test signals. The tap-tempo handler also listens to
 * its own setting and passes changes on to the LED bars, so the bars follow the setting whoever
 * changes it.
 */
#include "Proto1TestHandlers.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350::Proto1Test
{
namespace
{
using TavuProtocolMessage::SwitchEvent;

bool IsPress(const SwitchEvent& event)
{
    return event.type() == SwitchEvent::TYPE_ON;
}

// 0 unless the value is a 32-bit integer.
int Proto1IntegerOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}
} // namespace

DebugSettingSwitchHandler::DebugSettingSwitchHandler(int id, const char* path) : SwitchHandlerBase(id)
{
    AddParameter(kNormalState, path);
    SetCurrentState(kNormalState, false);
}

// The setting is looked up again at each event, and callers must check for null before using it.
HandlerData::ObjectRef DebugSettingSwitchHandler::GetSetting()
{
    return GetCurrentStateEnable() ? GetCurrentParameter(0) : nullptr;
}

// Presses and releases both go to DefaultEdit, unlike in the other two handlers, which drop
// releases themselves.
bool SteppingSwitchHandler::HandleEventSub(const SwitchEvent& event)
{
    return DefaultEdit(event, GetSetting(), false);
}

SettingSwitchHandler::SettingSwitchHandler(int id, const char* path, int value)
    : DebugSettingSwitchHandler(id, path), mValue(value)
{
}

// A release or an unresolved setting returns false and changes nothing.
bool SettingSwitchHandler::HandleEventSub(const SwitchEvent& event)
{
    const ObjectRef setting = GetSetting();
    if (!setting || !IsPress(event))
        return false;
    setting->SetValue(ParameterValue(mValue), Object::ChangeTypeInternal, false);
    return true;
}

bool CyclingSwitchHandler::HandleEventSub(const SwitchEvent& event)
{
    const ObjectRef setting = GetSetting();
    if (!setting || !IsPress(event))
        return false;
    const ParameterValue current = setting->GetValue();
    int next = kFirstTestSignal;
    // The upper bound is exclusive, which makes the cycle wrap: 3 becomes 4, but 4 fails the test
    // and restarts at 2, as do 0 and 5.
    if (current.GetType() == ParameterValue::TypeInt32 && current.GetInt32() >= kFirstTestSignal &&
        current.GetInt32() < kLastTestSignal)
        next = current.GetInt32() + 1;
    setting->SetValue(ParameterValue(next), Object::ChangeTypeInternal, false);
    return true;
}

SwitchHandler_TapTempo::SwitchHandler_TapTempo() : SteppingSwitchHandler(kId, DebugSettingPaths::kAllLedOn)
{
    // The reference is kept so that the destructor stops listening on the very object it started
    // with, whatever the current state gives by then.
    mFollowed = GetSetting();
    if (mFollowed)
        mFollowed->AddListener(this);
}

SwitchHandler_TapTempo::~SwitchHandler_TapTempo()
{
    if (mFollowed)
    {
        // Stop listening first and wait second: the other way round, a change could start after
        // the wait and reach a handler being destroyed.
        mFollowed->RemoveListener(this);
        // A change delivered on the client's thread may still be running.
        Object::WaitForNotificationsTo(this);
    }
}

void SwitchHandler_TapTempo::ObjectValueChanged(Object* object)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    if (object == nullptr || manager == nullptr)
        return;
    // Any integer but 0 counts as on; a value of another type counts as off.
    manager->SetLedBarBehavior(Proto1IntegerOf(object->GetValue()) != 0
                                   ? TavuProtocolMessage::LED_BAR_NONE
                                   : TavuProtocolMessage::LED_BAR_NORMAL);
}
} // namespace Quorvane::M27350::Proto1Test
