/*
 * Handles the switches for octave, transposition and section on/off. An octave switch shares its
 * state with its partner through the current handler set, so that a chord of both is treated as
 * one gesture. The on/off switches look up their parameters by switch id, and holding shift turns
 * a press into a panel mode change. The section switches also put a knob into its control state
 * while they are held, and the knob can call off the toggle.
 */
#include "OctaveOnOffSwitches.h"

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
constexpr int kOctaveOrganDisplaySetId = 7;
constexpr int kDynamicsSwitchId = 43;
constexpr int kLocalControlMode = 11;

struct OnOffSwitchRow
{
    int switchId;
    const char* path;
};
constexpr OnOffSwitchRow kOnOffSwitches[] = {
    {4, "|Main Output|Valve Drive|Enable"},
    {41, "|Main Output|Master EQ|Enable"},
    {kDynamicsSwitchId, "|M27350|Dynamics|Enable"},
};
constexpr const char* kDynamicsPanelModePath = "|M27350|Panel Mode";

// The shift mode is the panel mode written when the switch is pressed with shift held; the knob id
// is the analog control switched to "Control" while the switch is held alone. Switch 38 thus
// writes mode 8 with shift and borrows knob 9 without it.
struct CancelExecSwitchRow
{
    int switchId;
    const char* path;
    int shiftMode;
    int knobId;
};
constexpr CancelExecSwitchRow kCancelExecSwitches[] = {
    {38, "|M27350|Effect|Insert Effect On/Off", 8, 9},
    {39, "|M27350|Delay|Section On/Off", 10, 10},
    {40, "|M27350|Reverb|Section On/Off", 9, 11},
};
} // namespace

SwitchHandler_Master_OctaveBase::SwitchHandler_Master_OctaveBase(int switchId, int partnerId, int step)
    : SwitchHandlerBase(switchId), mPartnerId(partnerId), mStep(step)
{
    AddMainParameter(kNormalState, kOctavePath);
    AddMainParameter(kTransposeState, kTransposeOnOffPath);
    AddState(kTransposeWithKeyState);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_Master_OctaveBase::HandleEventSub(const SwitchEvent& event)
{
    EventHandlerBase* set = PlayingMode::CurrentSet();
    // The partner and the display enter the transpose state together with this switch, so that the
    // partner's release is not taken as an octave step either.
    if (JudgeIgnoreKeySwitchState() == kTransposeEntry)
    {
        if (set != nullptr)
        {
            set->SetCurrentSwitchState(mPartnerId, kTransposeState);
            set->SetLEDSetCurrentState(kOctaveOrganDisplaySetId, kTransposeState);
        }
        SetCurrentState(kTransposeState, false);
    }
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    if (press)
        mNoPressSeen = false;
    if (GetCurrentStateName() != kNormalState)
    {
        // The gesture ends when the last of the two switches is released. With Up and Down held,
        // releasing Up changes nothing as Down is still down; releasing Down then toggles the
        // transposition once and returns both to normal.
        if (!press && !PlayingMode::IsSwitchDown(mPartnerId))
        {
            // The edit precedes the return to the normal state, because the main parameter depends
            // on the state and would otherwise be the octave. In the "Transpose With Key" state
            // nothing is toggled.
            if (GetCurrentStateName() == kTransposeState && !mNoPressSeen)
                DefaultEdit(event, GetMainParameter(), true);
            if (set != nullptr)
                set->SetCurrentSwitchState(mPartnerId, kNormalState);
            SetCurrentState(kNormalState, false);
        }
        JudgeIgnoreKey();
        return true;
    }
    if (press || mNoPressSeen)
        return false;
    // The sign of the step alone picks the direction; its size is not used.
    return mStep > 0 ? Increment(event, GetMainParameter(), false, true)
                     : Decrement(event, GetMainParameter(), false, true);
}

SwitchHandler_Master_OctaveUp::SwitchHandler_Master_OctaveUp()
    : SwitchHandler_Master_OctaveBase(kOctaveUpSwitchId, kOctaveDownSwitchId, +1)
{
}

SwitchHandler_Master_OctaveDown::SwitchHandler_Master_OctaveDown()
    : SwitchHandler_Master_OctaveBase(kOctaveDownSwitchId, kOctaveUpSwitchId, -1)
{
}

SwitchHandler_OnOff::SwitchHandler_OnOff(int switchId) : SwitchHandlerBase(switchId)
{
    // An id without a row gets no parameter here. The derived class relies on this: 38, 39 and 40
    // are absent, so its own parameter becomes index 0.
    for (const OnOffSwitchRow& row : kOnOffSwitches)
        if (row.switchId == switchId)
        {
            AddParameter(kNormalState, row.path);
            // Must be added second, as the shift branch of HandleEventSub reads it at index 1 and
            // the toggle uses index 0.
            if (switchId == kDynamicsSwitchId)
                AddParameter(kNormalState, kDynamicsPanelModePath);
            SetCurrentState(kNormalState, false);
        }
}

bool SwitchHandler_OnOff::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    // With shift held, the press writes the mode and the release is swallowed, so neither toggles
    // the parameter.
    if (GetId() == kDynamicsSwitchId && PlayingMode::IsSwitchDown(PlayingMode::kShiftSwitchId))
    {
        if (GetCurrentStateName() == kNormalState && event.type() == SwitchEvent::TYPE_ON)
            PlayingMode::WriteInteger(GetCurrentParameter(1), kLocalControlMode, Object::ChangeTypeInternal,
                                      false);
        return true;
    }
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    // Saved before it is overwritten, since a release has to know whether the event before it was
    // a press.
    const bool pressSeen = mPressSeen;
    mPressSeen = press;
    if (mOffTrigger && !press && !pressSeen)
        return false;
    return DefaultEdit(event, GetCurrentParameter(0), mOffTrigger);
}

SwitchHandler_OnOff_CancelExec::SwitchHandler_OnOff_CancelExec(int switchId) : SwitchHandler_OnOff(switchId)
{
    mPanelModeIndex = AddCommonParameter(kPanelModePath);
    for (const CancelExecSwitchRow& row : kCancelExecSwitches)
        if (row.switchId == switchId)
        {
            AddParameter(kNormalState, row.path);
            mShiftMode = row.shiftMode;
            mKnobId = row.knobId;
            SetCurrentState(kNormalState, false);
        }
    // The toggle has to wait for the release, since until then the knob may still be turned.
    SetOffTrigger(true);
}

void SwitchHandler_OnOff_CancelExec::SetCurrentAnalogState(SwitchEvent::Type type, int analogId)
{
    EventHandlerBase* set = PlayingMode::CurrentSet();
    if (type == SwitchEvent::TYPE_ON)
    {
        mCancelExec = false;
        if (set != nullptr)
            set->SetCurrentAnalogState(analogId, kControlState);
    }
    else if (set != nullptr)
    {
        set->SetCurrentAnalogState(analogId, kNormalState);
    }
}

bool SwitchHandler_OnOff_CancelExec::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return false;
    // Also stops an id without a row, whose knob id is still -1, before that id is used.
    if (GetCurrentParameterListSize() == 0)
        return true;
    if (PlayingMode::IsSwitchDown(PlayingMode::kShiftSwitchId))
    {
        if (GetCurrentStateName() == kNormalState && event.type() == SwitchEvent::TYPE_ON)
            PlayingMode::WriteInteger(GetCommonParameter(mPanelModeIndex), mShiftMode,
                                      Object::ChangeTypeInternal, false);
        return true;
    }
    // A press clears the cancel flag in this call and so reaches the base class, which records it.
    // If the knob then calls SetCancelExec, the release returns the knob to normal, consumes the
    // flag and skips the toggle.
    SetCurrentAnalogState(event.type(), mKnobId);
    if (!mCancelExec)
        return SwitchHandler_OnOff::HandleEventSub(event);
    mCancelExec = false;
    return true;
}
} // namespace Quorvane::M27350
