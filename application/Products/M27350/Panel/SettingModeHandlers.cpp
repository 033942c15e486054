/*
 * Reacts to the step, leave and knob-shift switches of the setting modes, with each setting named
 * by a 1-based kind that indexes one table. Constructors bind states to parameter paths; event
 * methods then write those parameters as internal changes or hand them to Increment and Decrement.
 * The repeating switches work in pairs: switch events and timer ticks both take the pair mutex,
 * and a combination moves both partners into a state that blocks stepping. Leaving a mode means
 * writing 0 to the panel mode parameter.
 */
#include "SettingModeHandlers.h"

#include <algorithm>
#include <array>

#include "M27350LEDGroups.h"
#include "M27350Panel.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::SwitchEvent;

// Kind k sits at index k - 1, so the order is fixed: kind 9 reads index 8, the reverb type. Moving
// a row changes which parameter a mode edits and breaks the kind constants below. The first string
// is also the handlers' state name, by which partners put each other back.
constexpr SettingKindRow kSettingKindRows[] = {
    {"Master Tuning", "|System Preferences|Master Tune"},
    {"Midi Channel", "|System Preferences|Global Channel"},
    {"Lower Midi Channel", "|M27350|Keyboard|Lower MIDI Channel"},
    {"Auto Power Off", "|System Preferences|Auto Power Off"},
    {"JEX Logo", "|M27350|JEX Logo LED"},
    {"Key Velocity Curve", "|System Preferences|Velocity Curve Index"},
    {"Organ Trigger", "|M27350|Keyboard|Organ Trigger"},
    {"Pedal Control", "|M27350|Keyboard|Pedals|Control|Target"},
    {"Reverb Type", "|M27350|Reverb|Effect Type"},
    {"Delay Type", "|M27350|Delay|Effect Type"},
    {"Local Control", "|System Preferences|Local Control"},
    {"Vortelle", "|System Preferences|Enable Vortelle Controller"},
};
// These are 1-based kinds, not array indexes.
constexpr int kMasterTuneKind = 1;
constexpr int kGlobalChannelKind = 2;
constexpr int kLowerChannelKind = 3;
constexpr int kReverbTypeKind = 9;
constexpr int kDelayTypeKind = 10;

// Switch ids index the pair locks; one lock a pair, by its lower id.

void WriteSettingInternally(const HandlerData::ObjectRef& object, int value)
{
    // An unresolved object is skipped, so callers can pass a lookup result straight in.
    if (object)
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Looks the set up anew at each call instead of keeping a pointer. Without a manager it gives
// null, so callers test the result.
EventHandlerBase* CurrentSettingHandlerSet()
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    return manager != nullptr ? manager->GetEventHandler("", PanelEventManager::kCallbackQueued) : nullptr;
}

// Any type other than Int32 reads as 0 rather than being converted.
int SettingIntegerOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

bool IsPress(const SwitchEvent& event)
{
    return event.type() == SwitchEvent::TYPE_ON;
}

// Builds the kind's state with its path as main (and first) parameter.
const SettingKindRow* AddSettingState(HandlerData& handler, int kind)
{
    // An unknown kind adds no state and returns null; callers then skip SetCurrentState, having no
    // state name to select.
    const SettingKindRow* row = FindSettingKind(kind);
    if (row != nullptr)
        handler.AddMainParameter(row->stateName, row->path);
    return row;
}
} // namespace

const SettingKindRow* FindSettingKind(int kind)
{
    // Kinds 1 to 12 pass; 0 and 13 give null, which keeps kind - 1 inside the table.
    if (kind < 1 || kind > static_cast<int>(std::size(kSettingKindRows)))
        return nullptr;
    return &kSettingKindRows[kind - 1];
}

// SwitchHandler_Repeat

SwitchHandler_Repeat::SwitchHandler_Repeat(int id, int kind, EOperation operation, int partnerId)
    : SwitchHandlerBase(id), CombinationController(id, partnerId), mOperation(operation), mKind(kind)
{
    // The state must be added before it is selected. The qualified call spells out that no derived
    // override can run here, as virtual calls in a constructor stop at this class.
    if (const SettingKindRow* row = AddSettingState(*this, kind))
        SwitchHandler_Repeat::SetCurrentState(row->stateName, false);
    // Added without a parameter, so nothing is bound to step while the switch is in it.
    AddState(kCombinationState);
}

SwitchHandler_Repeat::~SwitchHandler_Repeat()
{
    // No tick may run on once the members it uses, such as mPressEvent, are gone.
    StopTimer();
}

bool SwitchHandler_Repeat::SetCurrentState(const std::string& name, bool force)
{
    // Only a real change of state calls the judgement, and it does so while the old state is still
    // current. The combination methods below pass through here too.
    if (name != GetCurrentStateName())
        JudgeCombinationState();
    return SwitchHandlerBase::SetCurrentState(name, force);
}

bool SwitchHandler_Repeat::HandleEventSub(const SwitchEvent& event)
{
    // Waited for outside the pair lock: the tick takes it.
    if (event.type() == SwitchEvent::TYPE_OFF)
        StopTimer();
    std::lock_guard<std::mutex> lock(PairMutex());
    // The combination comes before the press: when it takes the event, this switch neither steps
    // nor starts its timer.
    if (ProcessCombination())
        return true;
    if (IsPress(event))
    {
        // Ticks have no event of their own, so the press is kept for Increment and Decrement to
        // use at each repeat.
        mPressEvent.CopyFrom(event);
        ProcessValue();
        // Set before the timer starts, so that the first tick knows it has to change the period. A
        // switch held for 750 ms steps at 0, 500, 600 and 700 ms, four steps in all.
        mFirstDelay = true;
        StartTimer(kFirstDelayMs);
    }
    return true;
}

void SwitchHandler_Repeat::TimerCallback()
{
    std::lock_guard<std::mutex> lock(PairMutex());
    // Stopped while this tick waited for the lock: the release or the
    // combination has the last word.
    if (!IsTimerRunning())
        return;
    mInTick = true;
    const bool latched = ProcessCombination();
    mInTick = false;
    if (latched)
        return;
    // The first tick swaps the long delay for the repeat period and still goes on to step.
    if (mFirstDelay)
    {
        mFirstDelay = false;
        StartTimer(kRepeatMs);
    }
    ProcessValue();
}

void SwitchHandler_Repeat::ProcessCombinationOn()
{
    // Never waits: a tick of this switch may be waiting for the pair lock
    // held here, and it sees the stopped timer once it has it.
    StopTimerInternal(false);
    // Done before the state changes below, while the setting's own state and its main parameter
    // are still current.
    if (mKind == kMasterTuneKind)
        WriteSettingInternally(GetMainParameter(), 0);
    // The partner is reached by its id through the set, so both end in the same state whichever of
    // them noticed the combination.
    if (EventHandlerBase* set = CurrentSettingHandlerSet())
        set->SetCurrentSwitchState(GetSecondSwitchId(), kCombinationState);
    SetCurrentState(kCombinationState, false);
}

void SwitchHandler_Repeat::ProcessCombinationOff()
{
    // Both partners are built with the same kind, so this switch's row names the right state for
    // the partner too.
    const SettingKindRow* row = FindSettingKind(mKind);
    if (row == nullptr)
        return;
    SetCurrentState(row->stateName, false);
    if (EventHandlerBase* set = CurrentSettingHandlerSet())
        set->SetCurrentSwitchState(GetSecondSwitchId(), row->stateName);
}

void SwitchHandler_Repeat::ProcessValue()
{
    // Reached from the press and from the ticks, so state and parameter are tested anew at every
    // step, not just once at the press.
    const ObjectRef setting = GetMainParameter();
    if (!GetCurrentStateEnable() || !setting)
        return;
    if (mOperation == kIncrement)
        Increment(mPressEvent, setting, false, false);
    else if (mOperation == kDecrement)
        Decrement(mPressEvent, setting, false, false);
}

// SwitchHandler_Repeat_MidiChannel

SwitchHandler_Repeat_MidiChannel::SwitchHandler_Repeat_MidiChannel(int id, int kind, EOperation operation,
                                                                   int partnerId)
    : SwitchHandler_Repeat(id, kind, operation, partnerId)
{
    // Only kinds 2 and 3 go on to use row, and both are in the table, so it is never null where it
    // is read. Other kinds leave mOtherChannelIndex at -1.
    const SettingKindRow* row = FindSettingKind(kind);
    if (kind == kGlobalChannelKind)
        mOtherChannelIndex = AddParameter(row->stateName, FindSettingKind(kLowerChannelKind)->path);
    else if (kind == kLowerChannelKind)
        mOtherChannelIndex = AddParameter(row->stateName, FindSettingKind(kGlobalChannelKind)->path);
    else
        return;
    // Forced because the base constructor already selected this same state, before the other
    // channel's parameter was added to it.
    SetCurrentState(row->stateName, true);
}

void SwitchHandler_Repeat_MidiChannel::ProcessValue()
{
    const ObjectRef setting = GetMainParameter();
    if (!GetCurrentStateEnable() || !setting)
        return;
    const ParameterDescriptor* descriptor = setting->GetParameterDescriptor();
    const int v = PanelIntegerOf(setting);
    const int o = mOtherChannelIndex >= 0 ? PanelIntegerOf(GetCurrentParameter(mOtherChannelIndex)) : 0;
    const int top = descriptor != nullptr ? SettingIntegerOf(descriptor->GetMaxValueAsParameterValue()) : 0;
    const int bottom =
        descriptor != nullptr ? SettingIntegerOf(descriptor->GetMinValueAsParameterValue()) : 0;
    int next = v;
    // The other channel's value is jumped over: with the other on 5, a step up from 4 gives 6 and
    // a step down from 6 gives 4. If the other sits on the end of the range there is nothing
    // beyond it, so with a top of 16 a step up from 15 stays at 15.
    if (GetOperation() == kIncrement)
        next = o == v + 1 ? (o == top ? v : v + 2) : v + 1;
    else if (GetOperation() == kDecrement)
        next = o == v - 1 ? (o == bottom ? v : v - 2) : v - 1;
    else
        return;
    // What the parameter's own clipping would make of it.
    if (descriptor != nullptr)
        next = std::clamp(next, bottom, top);
    // At the end of the range the same value is written again: from 16 with a top of 16, next
    // becomes 17 and is clamped back to 16.
    WriteSettingInternally(setting, next);
}

// Single steps

SwitchHandler_SettingInc::SwitchHandler_SettingInc(int id, int kind) : SwitchHandlerBase(id)
{
    if (const SettingKindRow* row = AddSettingState(*this, kind))
        SetCurrentState(row->stateName, false);
}

bool SwitchHandler_SettingInc::HandleEventSub(const SwitchEvent& event)
{
    // The event is passed along whole, releases included, so this method doesn't decide which of
    // them steps.
    if (GetCurrentStateEnable())
        Increment(event, GetCurrentParameter(0), false, false);
    return false;
}

SwitchHandler_SettingDec::SwitchHandler_SettingDec(int id, int kind) : SwitchHandlerBase(id)
{
    if (const SettingKindRow* row = AddSettingState(*this, kind))
        SetCurrentState(row->stateName, false);
}

bool SwitchHandler_SettingDec::HandleEventSub(const SwitchEvent& event)
{
    if (GetCurrentStateEnable())
        Decrement(event, GetCurrentParameter(0), false, false);
    return false;
}

// Leave switches

SwitchHandler_SettingCancel::SwitchHandler_SettingCancel(int id, int kind)
    : SwitchHandlerBase(id), mPanelModeIndex(AddCommonParameter(M27350Panel::kPanelModePath))
{
    // For the effect types no state is added and the saved value stays 0.
    if (kind == kReverbTypeKind || kind == kDelayTypeKind)
        return;
    if (const SettingKindRow* row = AddSettingState(*this, kind))
    {
        // The state is selected first because GetCurrentParameter depends on it. The value is
        // taken at construction, so the handler must be built before the first step is made.
        SetCurrentState(row->stateName, false);
        mSavedValue = PanelIntegerOf(GetCurrentParameter(0));
    }
}

bool SwitchHandler_SettingCancel::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (IsPress(event))
    {
        // The old value goes back before mode 0 is written, so the setting is already restored
        // when the mode changes.
        WriteSettingInternally(GetCurrentParameter(0), mSavedValue);
        WriteSettingInternally(GetCommonParameter(mPanelModeIndex), 0);
    }
    return true;
}

SwitchHandler_SettingReturn::SwitchHandler_SettingReturn(int id) : SwitchHandlerBase(id)
{
    // Here the panel mode itself is the state's parameter 0, so the press writes to the mode and
    // never touches the edited setting.
    AddParameter("Setting", M27350Panel::kPanelModePath);
    SetCurrentState("Setting", false);
}

bool SwitchHandler_SettingReturn::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    if (IsPress(event))
        WriteSettingInternally(GetCurrentParameter(0), 0);
    return true;
}

SwitchHandler_Process::SwitchHandler_Process(int id, int kind) : SwitchHandlerBase(id), mKind(kind)
{
    AddState(kNormalState);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Process::HandleEventSub(const SwitchEvent& event)
{
    // Other kinds do nothing here. This handler registers no parameter, so it looks the panel mode
    // up by path at the press.
    if (IsPress(event) && (mKind == kReverbTypeKind || mKind == kDelayTypeKind) &&
        GetCurrentStateName() == kNormalState)
        if (PanelObjectClient* client = PanelObjectClient::GetInstalled())
            WriteSettingInternally(client->GetObjectInternal(M27350Panel::kPanelModePath), 0);
    return true;
}

// The delay and reverb knobs

SwitchHandler_Control_Shift::SwitchHandler_Control_Shift(int id) : SwitchHandlerBase(id)
{
    AddState(kNormalState);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Control_Shift::HandleEventSub(const SwitchEvent& event)
{
    if (GetCurrentStateEnable())
    {
        // Switch ids 38, 39 and 40 map to knobs 9, 10 and 11, so switch 40 acts on the reverb knob
        // 11. Releases come through here as well, to put the knob back.
        switch (GetId())
        {
        case 38:
            SetCurrentAnalogState(event.type(), 9);
            break;
        case 39:
            SetCurrentAnalogState(event.type(), 10);
            break;
        case 40:
            SetCurrentAnalogState(event.type(), 11);
            break;
        default:
            break;
        }
    }
    return true;
}

void SwitchHandler_Control_Shift::SetCurrentAnalogState(SwitchEvent::Type type, int knob)
{
    if (EventHandlerBase* set = CurrentSettingHandlerSet())
        set->SetCurrentAnalogState(knob, type == SwitchEvent::TYPE_ON
                                             ? AnalogValueHandler_Delay_Reverb::kControlState
                                             : kNormalState);
}

AnalogValueHandler_Delay_Reverb::AnalogValueHandler_Delay_Reverb(int id) : AnalogValueHandlerBase(id)
{
    // Each state has its own main parameter, so a change of state is all it takes to redirect the
    // knob. Ids other than 10 and 11 get a bare normal state with no parameter.
    if (id == 10)
    {
        AddMainParameter(kNormalState, "|M27350|Delay|Depth");
        AddMainParameter(kControlState, "|M27350|Delay|Control");
    }
    else if (id == 11)
    {
        AddMainParameter(kNormalState, "|M27350|Reverb|Depth");
        AddMainParameter(kControlState, "|M27350|Reverb|Control");
    }
    else
    {
        AddState(kNormalState);
    }
    SetCurrentState(kNormalState, false);
}

bool AnalogValueHandler_Delay_Reverb::HandleEvent(const TavuProtocolMessage::AnalogValueEvent& event)
{
    return AnalogValueHandlerBase::HandleEvent(event);
}
} // namespace Quorvane::M27350
