/*
 * Decides what the rotary, percussion, vibrato and octave LEDs and the two-digit organ display
 * show. The LEDs that follow the organ type choose a named state in ResetParameter, and that state
 * selects the parameters they read. The display normally shows the preset and switches to a
 * blinking transposition value for a limited time. Its drawing, its notices and its timer tick
 * share one recursive lock, which the tick merely tries to take.
 */
#include "OrganLEDs.h"

#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_0_5_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_NONE;
using TavuProtocolMessage::LedBlinkRate;

constexpr const char* kRotaryVortelleState = "Vortelle";
constexpr const char* kRotaryNormalState = "Normal";
// The parameters of the rotary LED's "Normal" state, in binding order.
constexpr int kRotaryEnableIndex = 0;
constexpr int kRotarySpeedIndex = 1;
constexpr int kRotarySlowIndex = 2;
constexpr int kRotaryFastIndex = 3;

constexpr const char* kOrganTw3State = "TW3";
constexpr const char* kOrganJexState = "JEX";
constexpr const char* kOrganCompactState = "Compact";
constexpr const char* kPercussionPath = "|M27350|Organ|Percussion";

constexpr const char* kVibratoTw3UpperState = "TW3Upper";
constexpr const char* kVibratoTw3LowerState = "TW3Lower";
constexpr const char* kVibratoState = "Vibrato";
constexpr const char* kVibratoChorusPath = "|M27350|Organ|Vibrato/Chorus";
constexpr const char* kOrganUpperLowerPath = "|M27350|Organ|UpperLower";

// A segment of the organ display: a proportional LED without a parameter
// of its own. Only the display draws it, under the display's lock; a
// resend of the mode's single LEDs leaves it to the display's own resend
// rather than darken it from another thread.
class OrganDisplaySegmentLED : public LED
{
  public:
    OrganDisplaySegmentLED(int n, int id) : LED(3, std::to_string(n), id, 50) {}
    void ResendLedCommand() override {}
};

// Tells a real integer from a missing or differently typed value, which PanelIntegerOf would both
// report as 0.
bool IsIntegerValue(const HandlerData::ObjectRef& object)
{
    return object && object->GetValue().GetType() == ParameterValue::TypeInt32;
}
} // namespace

// OrganRotaryLED

OrganRotaryLED::OrganRotaryLED()
    : LEDBaseForOrganType(3, kId), mEnableVortelleIndex(AddCommonParameter(kEnableVortellePath))
{
    AddMainParameter(kRotaryVortelleState, "|M27350|Scene Control|Vortelle Rotary Enable");
    AddParameter(kRotaryNormalState, "|M27350|Organ|Rotary Enable");
    AddParameter(kRotaryNormalState, "|M27350|Organ|Rotary Speed");
    AddParameter(kRotaryNormalState, "|M27350|Organ|Rotary Slow");
    AddParameter(kRotaryNormalState, "|M27350|Organ|Rotary Fast");
    SetCurrentState(kRotaryNormalState, false);
    ResetParameter();
    // Following starts last, so that an organ type notice finds the states bound and one of them
    // chosen.
    StartFollowingOrganType();
}

OrganRotaryLED::~OrganRotaryLED()
{
    // Following ends here, while this class's overrides and members still exist.
    StopFollowingOrganType();
}

void OrganRotaryLED::ResetParameter()
{
    const ObjectRef vortelle = GetCommonParameter(mEnableVortelleIndex);
    // Without the parameter the LED keeps its present state, "Normal" after construction.
    if (!vortelle)
        return;
    SetCurrentState(PanelIsSet(vortelle) ? kRotaryVortelleState : kRotaryNormalState, false);
}

void OrganRotaryLED::ObjectValueChanged(Object* /*object*/)
{
    // The state is chosen first because brightness, dimming and the cycle rate depend on it. The
    // update is forced: a change between slow and fast alters the rate, while GetNewBrightness
    // returns the same maximum as before.
    ResetParameter();
    RunUpdate(true);
}

bool OrganRotaryLED::IsRotaryOn()
{
    // The state is tested first because the index counts within the "Normal" state's own
    // parameters.
    return GetCurrentStateName() == kRotaryNormalState && PanelIsSet(GetCurrentParameter(kRotaryEnableIndex));
}

int OrganRotaryLED::GetNewBrightness()
{
    if (GetCurrentStateName() == kRotaryVortelleState)
        return kMaxBrightness;
    return IsRotaryOn() ? kMaxBrightness : 0;
}

bool OrganRotaryLED::GetNewDimm()
{
    return GetCurrentStateName() == kRotaryVortelleState || IsRotaryOn();
}

// A running rotary makes the LED cycle at the rotor's rate, fast or slow by the speed parameter. A
// rate of 6800 is 6.8 Hz, and 6.8 * 4096 = 27852.8 is sent as 27852. When the rotary is off, in
// the "Vortelle" state, or with the speed or rate parameter missing, the LED takes the ordinary
// update.
void OrganRotaryLED::UpdateLED()
{
    if (IsRotaryOn())
        if (const ObjectRef speed = GetCurrentParameter(kRotarySpeedIndex))
            if (const ObjectRef rate =
                    GetCurrentParameter(PanelIsSet(speed) ? kRotaryFastIndex : kRotarySlowIndex))
            {
                // The rotor frequency is in thousandths of a hertz.
                if (PanelEventManager* manager = PanelEventManager::GetInstance())
                    manager->CycleLed(GetId(), TavuProtocolMessage::CYCLE_LED_RECT,
                                      ToCycleFrequencyQ12(PanelIntegerOf(rate) / 1000.0));
                // Returning here keeps the ordinary update from following the cycle command with a
                // steady one.
                return;
            }
    LED::UpdateLED();
}

// OrganPercussionMTBLED

OrganPercussionMTBLED::OrganPercussionMTBLED() : LEDBaseForOrganType(3, kId)
{
    AddMainParameter(kOrganTw3State, kPercussionPath);
    // This state has no parameter bound, unlike the two that show the percussion switch.
    AddState(kOrganJexState);
    AddMainParameter(kOrganCompactState, kPercussionPath);
    SetCurrentState(kOrganTw3State, false);
    ResetParameter();
    StartFollowingOrganType();
}

OrganPercussionMTBLED::~OrganPercussionMTBLED()
{
    StopFollowingOrganType();
}

void OrganPercussionMTBLED::ResetParameter()
{
    switch (OrganTypeChecker::GetInstance()->GetCurrentOrganType())
    {
    case OrganStatusEnum::TW3:
        SetCurrentState(kOrganTw3State, false);
        break;
    case OrganStatusEnum::JEX:
        SetCurrentState(kOrganJexState, false);
        break;
    case OrganStatusEnum::COMPACT:
        SetCurrentState(kOrganCompactState, false);
        break;
    // An organ type not listed leaves the state as it was.
    default:
        break;
    }
}

// OrganVibratoChorusLED

OrganVibratoChorusLED::OrganVibratoChorusLED()
    : LEDBaseForOrganType(0, kId), mUpperLowerIndex(AddCommonParameter(kOrganUpperLowerPath))
{
    AddMainParameter(kVibratoTw3UpperState, kVibratoChorusPath);
    AddMainParameter(kVibratoTw3LowerState, kVibratoChorusPath);
    AddMainParameter(kVibratoState, kVibratoChorusPath);
    SetCurrentState(kVibratoTw3UpperState, false);
    ResetParameter();
    StartFollowingOrganType();
}

OrganVibratoChorusLED::~OrganVibratoChorusLED()
{
    StopFollowingOrganType();
}

void OrganVibratoChorusLED::ResetParameter()
{
    switch (OrganTypeChecker::GetInstance()->GetCurrentOrganType())
    {
    case OrganStatusEnum::TW3:
        // The TW3 organ is split by the upper/lower parameter: non-zero selects the lower state,
        // zero or a missing parameter the upper one.
        SetCurrentState(PanelIsSet(GetCommonParameter(mUpperLowerIndex)) ? kVibratoTw3LowerState
                                                                         : kVibratoTw3UpperState,
                        false);
        break;
    case OrganStatusEnum::JEX:
    case OrganStatusEnum::COMPACT:
        SetCurrentState(kVibratoState, false);
        break;
    default:
        break;
    }
}

void OrganVibratoChorusLED::ObjectValueChanged(Object* /*object*/)
{
    ResetParameter();
    RunUpdate(false);
}

// Octave LEDs

OctaveLEDBase::OctaveLEDBase(int id, int direction) : LED(0, id, 50), mDirection(direction)
{
    AddMainParameter(kNormalState, kOctavePath);
    mTransposeIndex = AddParameter(kNormalState, kTransposeOnPath);
    SetCurrentState(kNormalState, false);
}

int OctaveLEDBase::GetNewBrightness()
{
    // The direction makes a shift towards this LED's side positive. With direction -1, an octave
    // of -2 gives 2 and lights the LED, while +1 gives -1 and leaves it dark unless the
    // transposition is on.
    const int shift = PanelIntegerOf(GetMainParameter()) * mDirection;
    return PanelIsSet(GetCurrentParameter(mTransposeIndex)) || shift == 1 || shift == 2 ? kMaxBrightness : 0;
}

LedBlinkRate OctaveLEDBase::GetNewBlinkRate()
{
    const ObjectRef octave = GetMainParameter();
    if (!IsIntegerValue(octave))
        return LED_BLINK_RATE_NONE;
    // Two octaves blink faster than one. An LED lit just by the transposition, with the octave at
    // 0, gets no blink.
    switch (PanelIntegerOf(octave) * mDirection)
    {
    case 1:
        return LED_BLINK_RATE_0_5_HZ;
    case 2:
        return LED_BLINK_RATE_2_HZ;
    default:
        return LED_BLINK_RATE_NONE;
    }
}

// Organ7SegLED

Organ7SegLED::Organ7SegLED(LEDKeeperBase* keeper, std::string name, int id)
    : SectionLED7Seg(std::move(name), id)
{
    const auto lock = LockUnit();
    for (int n = 1; n <= kNumSegmentLeds; ++n)
    {
        const int number = kFirstLedId + n - 1;
        // An LED number the keeper already has is left alone, neither replaced nor registered with
        // the display. Without a keeper no segments are created.
        if (keeper == nullptr || keeper->GetLED(number) != nullptr)
            continue;
        auto* segment = new OrganDisplaySegmentLED(n, number);
        keeper->AddLED(number, static_cast<LEDUnit*>(segment));
        RegisterKeptLED(segment);
    }
    AddMainParameter(kPresetState, kPresetVariationPath);
    AddMainParameter(kTransposeState, kTransposeValuePath);
    // Bound in the transpose state too, so that a preset change can be recognised while the
    // transposition is shown.
    mPresetVariationIndex = AddParameter(kTransposeState, kPresetVariationPath);
    SetCurrentState(kPresetState, false);
    mReturnState = kPresetState;
    mElapsedMilliseconds = 0;
}

Organ7SegLED::~Organ7SegLED()
{
    // Nothing may tick or be notified into the members that go now.
    StopTimer();
    RemoveCurrentListner();
}

bool Organ7SegLED::InTranspose()
{
    return GetCurrentStateName() == kTransposeState;
}

void Organ7SegLED::RunUpdate(bool force)
{
    // The mutex is recursive, so a locked method may call another one that locks on the same
    // thread.
    const auto lock = LockUnit();
    SectionLED7Seg::RunUpdate(force);
}

void Organ7SegLED::DrawSignedValue(int value)
{
    UpdateTwoDigit(value);
    UpdateDot(value);
}

void Organ7SegLED::UpdateLED()
{
    const auto lock = LockUnit();
    // Kept for the timer tick, which redraws this value after each dark phase.
    mLastValue = mValue;
    if (!InTranspose())
    {
        // The tick only tries the lock, so this wait cannot block on it.
        StopTimer();
        mReturnState = GetCurrentStateName();
        // Presets count from 0 but are shown from 1, so value 0 appears as 1. The transposition is
        // shown without an offset.
        mValueOffset = 1;
        SectionLED7Seg::UpdateLED();
        return;
    }
    mValueOffset = 0;
    if (GetNumMembers() == 0)
        return;
    DrawSignedValue(mValue);
    // A fresh update starts the display time again, so the value stays up while it is still being
    // changed.
    mElapsedMilliseconds = 0;
    StartTimer(mRegularIntervalMilliseconds);
}

void Organ7SegLED::UpdateDot(int value)
{
    if (!InTranspose())
    {
        SectionLED7Seg::UpdateDot(value);
        return;
    }
    // The dot is the minus sign.
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(value < 0 ? GetCurrentBrightness() : 0, false);
}

bool Organ7SegLED::IsLEDEnable()
{
    // The transposition is shown even when the base class would treat the display as disabled.
    return InTranspose() || SectionLED7Seg::IsLEDEnable();
}

void Organ7SegLED::ObjectValueChanged(Object* object)
{
    const auto lock = LockUnit();
    // A preset change ends the transposition display at once. The state changes before the base
    // class handles the notice, so the new value is handled as a preset.
    if (InTranspose() && object != nullptr && GetCurrentParameter(mPresetVariationIndex).get() == object)
        SetCurrentState(kPresetState, false);
    SectionLED7Seg::ObjectValueChanged(object);
}

// Each tick either redraws or darkens the digits, which makes them blink, until the display time
// is over. A tick that finds the lock taken does nothing and adds no elapsed time.
void Organ7SegLED::TimerCallback()
{
    std::unique_lock<std::recursive_mutex> lock(mUnitMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    mElapsedMilliseconds += mRegularIntervalMilliseconds;
    // The limit itself still counts as display time: with an interval of 500 and a limit of 3000,
    // the seventh tick, at 3500, ends it.
    if (mElapsedMilliseconds > mStopTimerMilliseconds)
    {
        // This runs inside the tick, so it does not use StopTimer, which waits for a running tick.
        StopTimerInternal(false);
        mElapsedMilliseconds = 0;
        // Copied because UpdateLED assigns mReturnState, which could otherwise change while it is
        // being passed on.
        const std::string target = mReturnState;
        SetCurrentState(target, false);
        // Read after the state change, so that the main parameter is that of the restored state
        // and not the transposition.
        SetValue(PanelIntegerOf(GetMainParameter()), false);
        return;
    }
    if (!mShown)
    {
        DrawSignedValue(mLastValue);
        mShown = true;
        return;
    }
    for (LEDUnit* segment : mMembers)
        segment->SetCurrentBrightness(0, false);
    mShown = false;
}
} // namespace Quorvane::M27350
