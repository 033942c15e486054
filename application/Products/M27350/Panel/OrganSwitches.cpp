/*
 * Binds the organ panel's switches to parameters chosen by the emulated organ type and turns
 * presses and releases into writes. Each constructor registers its states, runs its rule once
 * through ReapplyRule and only then starts following the organ type; the rule,
 * ChooseOrganTypeState, answers with the name of one of those states. Events arrive on another
 * thread than rule runs, so a HandleEventSub here works from a single snapshot of the binding.
 * Percussion and vibrato/chorus have no event code here: their base class toggles whatever the
 * selected state binds.
 */
#include "OrganSwitches.h"

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
constexpr int kOrganSwitchShiftId = PlayingMode::kShiftSwitchId;
constexpr const char* kShiftWithUpperLowerState = "With UpperLower";

// The type is cast from a plain integer parameter, so values outside the enum can arrive; 3, for
// example, gives false and the callers then leave their state alone.
bool IsOrganType(OrganStatusEnum::OrganType type)
{
    return type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX || type == OrganStatusEnum::COMPACT;
}
} // namespace

// SwitchHandler_Organ_UpperLower

SwitchHandler_Organ_UpperLower::SwitchHandler_Organ_UpperLower() : OrganTypeSwitch(kSwitchId)
{
    AddMainParameter(kNormalState, kUpperLowerPath);
    // Added after the main parameter; HandleEventSub reads it back as index 1, so the order
    // matters.
    AddParameter(kNormalState, kOrganSplitPath);
    AddState(kNoAssignState);
    SetCurrentState(kNormalState, false);
    SetParameter();
    // Last, because from here on another thread may call the rule, which needs the states above.
    // It also reruns the rule if the type changed since SetParameter read it.
    StartFollowingOrganType();
}

SwitchHandler_Organ_UpperLower::~SwitchHandler_Organ_UpperLower()
{
    StopFollowingOrganType();
}

void SwitchHandler_Organ_UpperLower::SetParameter()
{
    ReapplyRule();
}

// TW3 and JEX are the only choices in these switches that set the force flag, which ReapplyRule
// passes on to ConnectCurrentState. COMPACT gets a state with no parameters, so the switch does
// nothing there.
OrganTypeRuleChoice SwitchHandler_Organ_UpperLower::ChooseOrganTypeState(OrganStatusEnum::OrganType type)
{
    if (type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX)
        return {kNormalState, true};
    if (type == OrganStatusEnum::COMPACT)
        return {kNoAssignState};
    return {};
}

bool SwitchHandler_Organ_UpperLower::HandleEventSub(const SwitchEvent& event)
{
    const CurrentBinding binding = GetCurrentBinding();
    const ObjectRef manual = binding.Main();
    if (event.type() != SwitchEvent::TYPE_ON || !binding.Enabled() || !manual)
        return true;
    const int v = PlayingMode::IntegerOf(manual);
    // Stays v when shift is held while the split is on or not resolved; the unchanged value is
    // then still written and sent.
    int next = v;
    if (!PlayingMode::IsSwitchDown(kOrganSwitchShiftId))
    {
        // Without shift, 0 goes to 1, 1 to 0, and 2 (show lower) to 1, so a plain press also
        // leaves show lower.
        next = v == kUpper || v == kShowLower ? kLower : kUpper;
    }
    else if (const ObjectRef split = binding.Get(1); split && !PlayingMode::IsNonZeroInteger(split))
    {
        if (EventHandlerBase* set = PlayingMode::CurrentSet())
            set->SetCurrentSwitchState(kOrganSwitchShiftId, kShiftWithUpperLowerState);
        // Shift toggles show lower: from 1 the first press saves 1 and writes 2, the second finds
        // 2 and writes 1 back. If the value is already 2 before any save, it returns to the
        // initial 0, upper.
        if (v == kShowLower)
        {
            next = mSavedManual;
        }
        else
        {
            mSavedManual = v;
            next = kShowLower;
        }
    }
    PlayingMode::WriteInteger(manual, next, Object::ChangeTypeInternal, false);
    // Show lower is sent as false, the same as lower.
    SendUpperLower(next == kUpper);
    return true;
}

// SwitchHandler_Organ_Split

SwitchHandler_Organ_Split::SwitchHandler_Organ_Split() : OrganTypeSwitch(kSwitchId)
{
    AddMainParameter(kOrganSplitState, kOrganSplitPath);
    AddState(kOrganCompactState);
    // The rule never returns this state; it has to be selected from outside, and the release in
    // HandleEventSub leaves it again.
    AddState(kWithKeyboardSplitState);
    SetOrganSplit();
    StartFollowingOrganType();
}

SwitchHandler_Organ_Split::~SwitchHandler_Organ_Split()
{
    StopFollowingOrganType();
}

void SwitchHandler_Organ_Split::SetOrganSplit()
{
    ReapplyRule();
}

OrganTypeRuleChoice SwitchHandler_Organ_Split::ChooseOrganTypeState(OrganStatusEnum::OrganType type)
{
    if (type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX)
        return {kOrganSplitState};
    if (type == OrganStatusEnum::COMPACT)
        return {kOrganCompactState};
    return {};
}

// The toggle waits for the release because holding the switch may turn out to be a split point
// gesture. Every event other than TYPE_ON counts as a release.
bool SwitchHandler_Organ_Split::HandleEventSub(const SwitchEvent& event)
{
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    if (const CurrentBinding binding = GetCurrentBinding(); binding.Enabled())
    {
        if (binding.state == kOrganSplitState)
        {
            if (!press && mPressSeen)
                DefaultEdit(event, binding.Main(), true);
        }
        else if (binding.state == kWithKeyboardSplitState && !press)
        {
            // The key struck while held set the split point: no toggle.
            SetOrganSplit();
        }
    }
    // Any release ends the press, whatever the state it ended in.
    mPressSeen = press;
    JudgeIgnoreKey();
    return true;
}

// SwitchHandler_Organ_Percussion

SwitchHandler_Organ_Percussion::SwitchHandler_Organ_Percussion() : OrganTypeSwitch(kSwitchId)
{
    // Both assigned states bind the same parameter and differ only in name; NoAssign binds none,
    // which disables the switch on JEX.
    AddParameter(kPercussionState, kPercussionPath);
    AddState(kNoAssignState);
    AddParameter(kMtbState, kPercussionPath);
    SetParameter();
    StartFollowingOrganType();
}

SwitchHandler_Organ_Percussion::~SwitchHandler_Organ_Percussion()
{
    StopFollowingOrganType();
}

void SwitchHandler_Organ_Percussion::SetParameter()
{
    ReapplyRule();
}

OrganTypeRuleChoice SwitchHandler_Organ_Percussion::ChooseOrganTypeState(OrganStatusEnum::OrganType type)
{
    switch (type)
    {
    case OrganStatusEnum::TW3:
        return {kPercussionState};
    case OrganStatusEnum::JEX:
        return {kNoAssignState};
    case OrganStatusEnum::COMPACT:
        return {kMtbState};
    default:
        return {};
    }
}

// SwitchHandler_Organ_VibCho

SwitchHandler_Organ_VibCho::SwitchHandler_Organ_VibCho() : OrganTypeSwitch(kSwitchId)
{
    for (const char* state : {kUpperState, kLowerState, kNormalState})
        AddParameter(state, kVibratoChorusPath);
    // Listening starts before SetParameter reads the value: an earlier change is seen by that
    // read, a later one reruns the rule.
    mUpperLower = PlayingMode::Lookup(kUpperLowerPath);
    if (mUpperLower)
        mUpperLower->AddListener(this);
    SetParameter();
    StartFollowingOrganType();
}

SwitchHandler_Organ_VibCho::~SwitchHandler_Organ_VibCho()
{
    StopFollowingOrganType();
    if (mUpperLower)
    {
        mUpperLower->RemoveListener(this);
        // Removing the listener does not end a call already running on another thread; waiting
        // keeps ObjectValueChanged from touching a handler being destroyed.
        Object::WaitForNotificationsTo(this);
    }
}

void SwitchHandler_Organ_VibCho::ObjectValueChanged(Object* object)
{
    if (mUpperLower && object == mUpperLower.get())
        ReapplyRule();
}

void SwitchHandler_Organ_VibCho::SetParameter()
{
    ReapplyRule();
}

OrganTypeRuleChoice SwitchHandler_Organ_VibCho::ChooseOrganTypeState(OrganStatusEnum::OrganType type)
{
    // On TW3 both lower (1) and show lower (2) choose Lower, and 0 chooses Upper. The value is
    // read through the reference held since construction, as no lookup may happen under the rule
    // mutex.
    if (type == OrganStatusEnum::TW3)
        return {PlayingMode::IsNonZeroInteger(mUpperLower) ? kLowerState : kUpperState};
    if (IsOrganType(type))
        return {kNormalState};
    return {};
}

// SwitchHandler_Organ_Rotary

SwitchHandler_Organ_Rotary::SwitchHandler_Organ_Rotary() : OrganTypeSwitch(kSwitchId)
{
    AddMainParameter(kRotarySpeakerState, kVortelleRotaryEnablePath);
    for (const char* state : {kTw3RotaryState, kJexState, kCompactState})
        AddMainParameter(state, kOrganRotaryEnablePath);
    AddState(kNoAssignState);
    mEnableVortelleIndex = AddCommonParameter(kEnableVortellePath);
    AddCommonParameter(kPanelModePath);
    // Gives the switch a defined state in case the rule below cannot choose one because the
    // preference is not resolved.
    SetCurrentState(kNoAssignState, false);
    mEnableVortelle = GetCommonParameter(mEnableVortelleIndex);
    if (mEnableVortelle)
        mEnableVortelle->AddListener(this);
    SetParameter();
    StartFollowingOrganType();
}

SwitchHandler_Organ_Rotary::~SwitchHandler_Organ_Rotary()
{
    StopFollowingOrganType();
    if (mEnableVortelle)
    {
        mEnableVortelle->RemoveListener(this);
        Object::WaitForNotificationsTo(this);
    }
}

void SwitchHandler_Organ_Rotary::ObjectValueChanged(Object* object)
{
    if (mEnableVortelle && object == mEnableVortelle.get())
        ReapplyRule();
}

void SwitchHandler_Organ_Rotary::SetParameter()
{
    ReapplyRule();
}

// With the preference on, every organ type uses the scene's rotary parameter, and on TW3
// ReapplyRule also writes 0 to the organ's own once the mutex is free. With it off, the three
// states differ in name but share the organ's parameter.
OrganTypeRuleChoice SwitchHandler_Organ_Rotary::ChooseOrganTypeState(OrganStatusEnum::OrganType type)
{
    const ObjectRef vortelle = GetCommonParameter(mEnableVortelleIndex);
    if (!vortelle || !IsOrganType(type))
        return {};
    // The external controller drives the rotary: the organ's own stays off.
    if (PlayingMode::IsNonZeroInteger(vortelle))
        return {kRotarySpeakerState, false, type == OrganStatusEnum::TW3 ? kOrganRotaryEnablePath : nullptr};
    return {type == OrganStatusEnum::TW3   ? kTw3RotaryState
            : type == OrganStatusEnum::JEX ? kJexState
                                           : kCompactState};
}

bool SwitchHandler_Organ_Rotary::HandleEventSub(const SwitchEvent& event)
{
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    // Kept before the member is overwritten, so that the early returns below still record this
    // event.
    const bool pressSeen = mPressSeen;
    mPressSeen = press;
    const CurrentBinding binding = GetCurrentBinding();
    if (press || !pressSeen || !binding.Enabled())
        return false;
    // No choice was possible earlier, so this release only tries the rule again; toggling takes
    // another full press and release.
    if (binding.state == kNoAssignState)
    {
        SetParameter();
        return false;
    }
    if (const ObjectRef enable = binding.Main())
        PlayingMode::WriteInteger(enable, PlayingMode::IsNonZeroInteger(enable) ? 0 : 1,
                                  Object::ChangeTypeUser, false);
    return false;
}
} // namespace Quorvane::M27350
