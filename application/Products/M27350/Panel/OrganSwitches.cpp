#include "OrganSwitches.h"

#include "PlayingModeAccess.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
constexpr int kOrganSwitchShiftId = PlayingMode::kShiftSwitchId;
constexpr const char* kShiftWithUpperLowerState = "With UpperLower";

bool IsOrganType(OrganStatusEnum::OrganType type)
{
    return type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX || type == OrganStatusEnum::COMPACT;
}
} // namespace

// SwitchHandler_Organ_UpperLower

SwitchHandler_Organ_UpperLower::SwitchHandler_Organ_UpperLower() : OrganTypeSwitch(kSwitchId)
{
    AddMainParameter(kNormalState, kUpperLowerPath);
    AddParameter(kNormalState, kOrganSplitPath);
    AddState(kNoAssignState);
    SetCurrentState(kNormalState, false);
    SetParameter();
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

void SwitchHandler_Organ_UpperLower::ApplyOrganTypeRule(OrganStatusEnum::OrganType type)
{
    if (type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX)
        SetCurrentState(kNormalState, true);
    else if (type == OrganStatusEnum::COMPACT)
        SetCurrentState(kNoAssignState, false);
}

bool SwitchHandler_Organ_UpperLower::HandleEventSub(const SwitchEvent& event)
{
    const ObjectRef manual = GetMainParameter();
    if (event.type() != SwitchEvent::TYPE_ON || !GetCurrentStateEnable() || !manual)
        return true;
    const int v = PlayingMode::IntegerOf(manual);
    int next = v;
    if (!PlayingMode::IsSwitchDown(kOrganSwitchShiftId))
    {
        next = v == kUpper || v == kShowLower ? kLower : kUpper;
    }
    else if (const ObjectRef split = GetCurrentParameter(1); split && !PlayingMode::IsNonZeroInteger(split))
    {
        if (EventHandlerBase* set = PlayingMode::CurrentSet())
            set->SetCurrentSwitchState(kOrganSwitchShiftId, kShiftWithUpperLowerState);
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
    SendUpperLower(next == kUpper);
    return true;
}

// SwitchHandler_Organ_Split

SwitchHandler_Organ_Split::SwitchHandler_Organ_Split() : OrganTypeSwitch(kSwitchId)
{
    AddMainParameter(kOrganSplitState, kOrganSplitPath);
    AddState(kOrganCompactState);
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

void SwitchHandler_Organ_Split::ApplyOrganTypeRule(OrganStatusEnum::OrganType type)
{
    if (type == OrganStatusEnum::TW3 || type == OrganStatusEnum::JEX)
        SetCurrentState(kOrganSplitState, false);
    else if (type == OrganStatusEnum::COMPACT)
        SetCurrentState(kOrganCompactState, false);
}

bool SwitchHandler_Organ_Split::HandleEventSub(const SwitchEvent& event)
{
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    if (GetCurrentStateEnable())
    {
        const std::string state = GetCurrentStateName();
        if (state == kOrganSplitState)
        {
            if (!press && mPressSeen)
                DefaultEdit(event, GetMainParameter(), true);
        }
        else if (state == kWithKeyboardSplitState && !press)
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

void SwitchHandler_Organ_Percussion::ApplyOrganTypeRule(OrganStatusEnum::OrganType type)
{
    switch (type)
    {
    case OrganStatusEnum::TW3:
        SetCurrentState(kPercussionState, false);
        break;
    case OrganStatusEnum::JEX:
        SetCurrentState(kNoAssignState, false);
        break;
    case OrganStatusEnum::COMPACT:
        SetCurrentState(kMtbState, false);
        break;
    default:
        break;
    }
}

// SwitchHandler_Organ_VibCho

SwitchHandler_Organ_VibCho::SwitchHandler_Organ_VibCho() : OrganTypeSwitch(kSwitchId)
{
    for (const char* state : {kUpperState, kLowerState, kNormalState})
        AddParameter(state, kVibratoChorusPath);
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

void SwitchHandler_Organ_VibCho::ApplyOrganTypeRule(OrganStatusEnum::OrganType type)
{
    if (type == OrganStatusEnum::TW3)
        SetCurrentState(PlayingMode::IsNonZeroInteger(mUpperLower) ? kLowerState : kUpperState, false);
    else if (IsOrganType(type))
        SetCurrentState(kNormalState, false);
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

void SwitchHandler_Organ_Rotary::ApplyOrganTypeRule(OrganStatusEnum::OrganType type)
{
    const ObjectRef vortelle = GetCommonParameter(mEnableVortelleIndex);
    if (!vortelle || !IsOrganType(type))
        return;
    if (PlayingMode::IsNonZeroInteger(vortelle))
    {
        SetCurrentState(kRotarySpeakerState, false);
        // The external controller drives the rotary: the organ's own stays off.
        if (type == OrganStatusEnum::TW3)
            PlayingMode::WriteInteger(kOrganRotaryEnablePath, 0, Object::ChangeTypeUser, false);
        return;
    }
    SetCurrentState(type == OrganStatusEnum::TW3   ? kTw3RotaryState
                    : type == OrganStatusEnum::JEX ? kJexState
                                                   : kCompactState,
                    false);
}

bool SwitchHandler_Organ_Rotary::HandleEventSub(const SwitchEvent& event)
{
    const bool press = event.type() == SwitchEvent::TYPE_ON;
    const bool pressSeen = mPressSeen;
    mPressSeen = press;
    if (press || !pressSeen || !GetCurrentStateEnable())
        return false;
    if (GetCurrentStateName() == kNoAssignState)
    {
        SetParameter();
        return false;
    }
    if (const ObjectRef enable = GetMainParameter())
        PlayingMode::WriteInteger(enable, PlayingMode::IsNonZeroInteger(enable) ? 0 : 1,
                                  Object::ChangeTypeUser, false);
    return false;
}
} // namespace Quorvane::M27350
