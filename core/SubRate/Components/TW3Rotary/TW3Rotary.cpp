/*
 * Turns the settings of a two-element rotating speaker, horn and rotor, into the fixed-point words
 * that audio-rate code reads. On a sub-rate pass TW3Rotary resolves the mode and speed switches to
 * a target of stopped, slow or fast, records which kind of speed change led there and raises the
 * meters from the audio side's status. It then replays the words kept in the state if no input has
 * changed, or has both elements recompute theirs. Initialize must run before the first pass,
 * because target, transit and the kept words live in the caller's state, not in these objects.
 */
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"

#include "Parameter/ParamUtil.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Quorvane
{
namespace TW3RotaryImpl
{
using RotaryMessage = TavuProtocolMessage::TW3Rotary;

constexpr StringListTable<RotaryMessage::OffOutput, int, 2> kOffOutputList{
    {"Pre-crossover", "Post-crossover"}};
constexpr StringListTable<RotaryMessage::Mode, int, 2> kModeList{{"Rotate", "Stop"}};
constexpr StringListTable<RotaryMessage::Speed, int, 2> kSpeedList{{"Slow", "Fast"}};
// Has no entry for off. That comes from the separate on/off parameter, for which ProcessSubRate
// writes TW3RotarySpeakerSimulationOff in place of an index into this list.
constexpr StringListTable<RotaryMessage::SpeakerSimulationType, int, 7> kSimulationList{
    {"Natural", "Natural + Direct", "Resonant", "Resonant + Direct", "Bright", "Bright + Direct",
     "Original TW-3"}};

// Like the accessors below, builds its descriptor on the first call and keeps it until the program
// ends. Parameters are registered with the descriptor's address, so it has to outlive them; the
// element descriptors are shared by horn and rotor.
const OffOutputParameterDescriptor& OffOutputDescriptor()
{
    static const OffOutputParameterDescriptor instance;
    return instance;
}
const BalanceParameterDescriptor& BalanceDescriptor()
{
    static const BalanceParameterDescriptor instance("TW-3 Horn Rotor Balance", 'R', 'H', true);
    return instance;
}
const LinearLfoFrequencyParameterDescriptor& ElementSpeedDescriptor()
{
    static const LinearLfoFrequencyParameterDescriptor instance("TW-3 Rotary Element Speed", 0.0f, 10.0f,
                                                                true);
    return instance;
}
const ScaledValueParameterDescriptor<1>& AccelerationDescriptor()
{
    static const ScaledValueParameterDescriptor<1> instance("TW-3 Rotary Element Acceleration", 0.0f, 100.0f,
                                                            nullptr, true);
    return instance;
}
const ScaledValueParameterDescriptor<1>& DistanceDescriptor()
{
    static const ScaledValueParameterDescriptor<1> instance("TW-3 Rotary Element Distance", 0.0f, 100.0f,
                                                            nullptr, true);
    return instance;
}
const PhaseDegreesParameterDescriptor& MicSpreadDescriptor()
{
    static const PhaseDegreesParameterDescriptor instance("TW-3 Rotary Element Mic Spread", 0.0f, 180.0f);
    return instance;
}
const PhaseMeterParameterDescriptor& PhaseMeterDescriptor()
{
    static const PhaseMeterParameterDescriptor instance;
    return instance;
}
const FreqMeterParameterDescriptor& FreqMeterDescriptor()
{
    static const FreqMeterParameterDescriptor instance;
    return instance;
}

// (x * scale + 2^29) >> 30 with the rounding bias one less below zero.
int32_t ScaleQ30Rounded(int32_t x, int64_t scale)
{
    // Widened before multiplying, as 2^30 times 2^14 would not fit in 32 bits. The smaller bias
    // makes halves round away from zero on both sides: a product of 2^29 gives 1, and -2^29
    // becomes -1 before the shift and stays -1, where the full bias would give 0.
    const int64_t product = static_cast<int64_t>(x) * scale;
    return static_cast<int32_t>((product + (product >= 0 ? (1LL << 29) : (1LL << 29) - 1)) >> 30);
}
} // namespace TW3RotaryImpl

OffOutputParameterDescriptor::OffOutputParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Rotary Off Output", TW3RotaryImpl::kOffOutputList.GetNames(),
                                         2, &TW3RotaryImpl::kOffOutputList, true)
{
}

RotaryModeParameterDescriptor::RotaryModeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Rotary Mode", TW3RotaryImpl::kModeList.GetNames(), 2,
                                         &TW3RotaryImpl::kModeList, true)
{
}

SpeedParameterDescriptor::SpeedParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Rotary Speed", TW3RotaryImpl::kSpeedList.GetNames(), 2,
                                         &TW3RotaryImpl::kSpeedList, true)
{
}

SpeakerSimulationTypeParameterDescriptor::SpeakerSimulationTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Speaker Simulation Type",
                                         TW3RotaryImpl::kSimulationList.GetNames(), 7,
                                         &TW3RotaryImpl::kSimulationList, false)
{
}

// The range matches what RaiseMeters produces: the size of the angle, with 100 for half a turn.
PhaseMeterParameterDescriptor::PhaseMeterParameterDescriptor()
    : BasicParameterDescriptor("TW3 Rotary Phase Meter", 0, 100, nullptr)
{
}

// Counts thousandths of a hertz, so the limit of 10000 equals the 10 Hz ceiling of the element
// speeds.
FreqMeterParameterDescriptor::FreqMeterParameterDescriptor()
    : BasicParameterDescriptor("TW3 Rotary Frequency Meter", 0, 10000, nullptr)
{
}

// ---- elements ----

TW3RotaryElement::TW3RotaryElement(const char* name) : ServerObject(name)
{
    namespace Impl = TW3RotaryImpl;
    // Zero is a placeholder: horn and rotor need different starting values, which their
    // constructors pass to SetDefaults once this constructor has finished.
    const ParameterValue zero(0);
    RegisterParameter(mSlowSpeed, "Slow Speed", &Impl::ElementSpeedDescriptor(), zero, Enabled);
    RegisterParameter(mFastSpeed, "Fast Speed", &Impl::ElementSpeedDescriptor(), zero, Enabled);
    RegisterParameter(mAcceleration, "Acceleration", &Impl::AccelerationDescriptor(), zero, Enabled);
    RegisterParameter(mDeceleration, "Deceleration", &Impl::AccelerationDescriptor(), zero, Enabled);
    RegisterParameter(mStartAcceleration, "Start Acceleration", &Impl::AccelerationDescriptor(), zero,
                      Enabled);
    RegisterParameter(mStopDeceleration, "Stop Deceleration", &Impl::AccelerationDescriptor(), zero, Enabled);
    RegisterParameter(mStopAtStopPhase, "Stop At Stop Phase On/Off",
                      &BoolParameterDescriptor::ModulatableInstance, zero, Enabled);
    RegisterParameter(mStopPhase, "Stop Phase", &PhaseDegreesParameterDescriptor::SignedInstance, zero,
                      Enabled);
    RegisterParameter(mMicDistance, "Mic Distance", &Impl::DistanceDescriptor(), zero, Enabled);
    RegisterParameter(mMicSpread, "Mic Spread", &Impl::MicSpreadDescriptor(), zero, Enabled);
    // The two meters are children like the parameters above, but they are outputs. They take no
    // part in Store, Recall, IsRouted or GetStoredInputs.
    RegisterParameter(mPhaseMeter, "Phase", &Impl::PhaseMeterDescriptor(), zero, Enabled);
    RegisterParameter(mSpeedMeter, "Speed", &Impl::FreqMeterDescriptor(), zero, Enabled);
}

TW3RotaryElement::~TW3RotaryElement()
{
    DeactivateMeters();
    // The children are data members, so they are detached here, while they still exist, rather
    // than left in the base object's list after their own destruction.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Gives both elements the same microphone distance and spread, and takes from the caller the six
// numbers that differ. The stop phase is not touched and stays at the zero it was registered with.
void TW3RotaryElement::SetDefaults(int slow, int fast, int acceleration, int deceleration,
                                   int startAcceleration, int stopDeceleration)
{
    const auto set = [](IntParameter& parameter, int value)
    { parameter.SetValue(ParameterValue(value), ChangeTypeInternal, false); };
    set(mSlowSpeed, slow);
    set(mFastSpeed, fast);
    set(mAcceleration, acceleration);
    set(mDeceleration, deceleration);
    set(mStartAcceleration, startAcceleration);
    set(mStopDeceleration, stopDeceleration);
    mStopAtStopPhase.SetValue(ParameterValue(1), ChangeTypeInternal, false);
    set(mMicDistance, 25);
    set(mMicSpread, 90);
    // Called directly so that the stop phase's enabled flag agrees with the switch just set,
    // without relying on the writes above to notify.
    UpdateParamEnables();
}

void TW3RotaryElement::UpdateParamEnables()
{
    // Goes by the stored switch, not its modulated value, so modulation never flips the enabled
    // flag.
    mStopPhase.SetEnabled(mStopAtStopPhase.GetInt() == 1);
}

void TW3RotaryElement::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mStopAtStopPhase)
        UpdateParamEnables();
}

void TW3RotaryElement::ActivateMeters()
{
    mPhaseMeter.Activate();
    mSpeedMeter.Activate();
}

void TW3RotaryElement::DeactivateMeters()
{
    mPhaseMeter.Deactivate();
    mSpeedMeter.Deactivate();
}

// Picks the one acceleration setting that applies to the current speed change, so WriteWords needs
// a single formula for all four. With the horn's defaults, slow to fast uses 90, fast to slow 80,
// starting from rest 60 and stopping 55. The default branch serves the stopping transit.
int TW3RotaryElement::GetAccelerationParamValueNormalizedQ30(const ModulationSourceData* data,
                                                             int transit) const
{
    switch (transit)
    {
    case TW3RotaryTransitStarting:
        return mStartAcceleration.GetValueWithModulationsNormalizedQ30(data);
    case TW3RotaryTransitDecelerating:
        return mDeceleration.GetValueWithModulationsNormalizedQ30(data);
    case TW3RotaryTransitAccelerating:
        return mAcceleration.GetValueWithModulationsNormalizedQ30(data);
    default:
        return mStopDeceleration.GetValueWithModulationsNormalizedQ30(data);
    }
}

// Does both halves in one call. TW3Rotary::ProcessSubRate calls the halves separately instead,
// because its meters must move even on passes where the words are replayed.
void TW3RotaryElement::ProcessSubRate(const ModulationSourceData* data, const TW3RotarySubRateParams* state,
                                      TW3RotaryElementAudioRateParams* block,
                                      const TW3RotaryElementAudioRateStatus* status) const
{
    RaiseMeters(status);
    WriteWords(data, state, block);
}

// Covers the ten parameters WriteWords reads. This list and GetStoredInputs must grow together
// with WriteWords: a parameter missing from either could change while TW3Rotary goes on replaying
// old words.
bool TW3RotaryElement::IsRouted() const
{
    return AnyRouted(mSlowSpeed, mFastSpeed, mAcceleration, mDeceleration, mStartAcceleration,
                     mStopDeceleration, mStopAtStopPhase, mStopPhase, mMicDistance, mMicSpread);
}

// Ten values in a fixed order, which TW3Rotary::ProcessSubRate copies into its comparison array.
// They are the unmodulated values, enough to detect a change as long as IsRouted is false.
std::array<int, 10> TW3RotaryElement::GetStoredInputs() const
{
    return {mSlowSpeed.GetInt(),
            mFastSpeed.GetInt(),
            mAcceleration.GetValueNormalizedQ30(),
            mDeceleration.GetValueNormalizedQ30(),
            mStartAcceleration.GetValueNormalizedQ30(),
            mStopDeceleration.GetValueNormalizedQ30(),
            mStopAtStopPhase.GetInt(),
            mStopPhase.GetValueNormalizedQ30(),
            mMicDistance.GetValueNormalizedQ30(),
            mMicSpread.GetValueNormalizedQ30()};
}

void TW3RotaryElement::RaiseMeters(const TW3RotaryElementAudioRateStatus* status) const
{
    if (status != nullptr)
    {
        // The angle is signed with 2^31 as half a turn, so 2^30 and -2^30 both read 50 after the
        // sign is dropped. The 64-bit product keeps the multiplication by 100 from overflowing,
        // and even the most negative angle gives 100 at most.
        const int64_t phase = (static_cast<int64_t>(status->angle) * 100) >> 31;
        mPhaseMeter.RaiseMeasuredValue(static_cast<int32_t>(phase < 0 ? -phase : phase));
        // Undoes the scaling of targetRate in WriteWords: rate counts 2^-43 of a turn per sample
        // at 48 kHz, and the factor 1000 turns hertz into the meter's thousandths.
        const float hz = static_cast<float>(status->rate) * 48000.0f * 0x1p-43f * 1000.0f;
        mSpeedMeter.RaiseMeasuredValue(static_cast<int32_t>(std::lrintf(hz)));
    }
    else
    {
        // With no status from the audio side both meters fall to zero rather than freeze at their
        // last reading.
        mPhaseMeter.RaiseMeasuredValue(0);
        mSpeedMeter.RaiseMeasuredValue(0);
    }
    mPhaseMeter.HandleMeterValueUpdated();
    mSpeedMeter.HandleMeterValueUpdated();
}

// Expects targetState and transit to be up to date already, since they select the speed and the
// acceleration used here. It writes the element's own words and leaves the state alone.
void TW3RotaryElement::WriteWords(const ModulationSourceData* data, const TW3RotarySubRateParams* state,
                                  TW3RotaryElementAudioRateParams* block) const
{
    // Stays zero for the stopped target, so the element runs down to rest.
    float speed = 0.0f;
    if (state->targetState == TW3Rotary::StateSlow)
        speed = static_cast<float>(mSlowSpeed.GetValueWithModulationsQ14(data));
    else if (state->targetState == TW3Rotary::StateFast)
        speed = static_cast<float>(mFastSpeed.GetValueWithModulationsQ14(data));
    // A speed setting of 814, or 0.814 Hz, is 814 * 16384 = 13336576 in Q14 and becomes a rate of
    // about 149.17 million, which RaiseMeters turns back into 814. At the 10 Hz ceiling the rate
    // is about 1.83 billion, still within int32_t.
    block->targetRate = static_cast<int32_t>(static_cast<double>(speed) * (536870912.0 / 48000000.0));

    const uint32_t acc = static_cast<uint32_t>(GetAccelerationParamValueNormalizedQ30(data, state->transit));
    const uint32_t cmin = static_cast<uint32_t>(GetMinLfoFreqSmootherCoeff());
    // Interpolates linearly between two smoother coefficients. Full acceleration, 2^30, makes the
    // product zero and the step 2^31 - cmin, the largest one. Zero acceleration leaves 0x80000000
    // - 0x7FFFFAF7 = 1289, so even the lowest setting gives a step above zero.
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>((1u << 30) - acc)) *
                             static_cast<uint64_t>(0x7FFFFAF7u - cmin);
    block->rateSmoothingStep =
        static_cast<int32_t>((0x80000000u - cmin) - static_cast<uint32_t>(product >> 30));

    block->stopAtStopPhase = mStopAtStopPhase.GetValueWithModulations(data) != 0 ? 1 : 0;

    // The angles are computed unsigned because 2^32 stands for a full turn: wrapping is then the
    // wanted result, while signed overflow would be undefined. A sign of -1 converts to 2^32 - 1,
    // and multiplying by it negates the angle.
    const uint32_t sign = static_cast<uint32_t>(GetPhaseSign());
    const uint32_t spread = static_cast<uint32_t>(mMicSpread.GetValueWithModulationsNormalizedQ30(data));
    const uint32_t stop = static_cast<uint32_t>(mStopPhase.GetValueWithModulationsNormalizedQ30(data));
    // Full spread, 2^30 for 180 degrees, doubles to 2^31, half a turn. Half that spread, 2^29,
    // gives a quarter turn, -2^30 before the sign is applied.
    block->micSpreadAngle = static_cast<int32_t>((0u - 2u * spread) * sign);
    // Adds half the microphone angle and a further half turn to the stop phase. With the spread at
    // 2^29 and a stop phase of 0 this is 0x20000000 + 0x80000000 = 0xA0000000 before the sign.
    block->stopAngle = static_cast<int32_t>(sign * (spread + 2u * stop + 0x80000000u));

    const int d = mMicDistance.GetValueWithModulationsNormalizedQ30(data);
    // Inverted, so a larger distance gives a smaller factor: a quarter of the range leaves three
    // quarters of full scale.
    block->micDistanceFactor = static_cast<int16_t>(ParamUtil::ConvertNormalizedQ30ToQ15((1 << 30) - d));
}

void TW3RotaryElement::Store(TavuProtocolMessage::TW3Rotary::Element& message) const
{
    mSlowSpeed.StoreParameter(message.mutable_slow_speed_hz());
    mFastSpeed.StoreParameter(message.mutable_fast_speed_hz());
    mAcceleration.StoreParameter(message.mutable_acceleration());
    mDeceleration.StoreParameter(message.mutable_deceleration());
    mStartAcceleration.StoreParameter(message.mutable_start_acceleration());
    mStopDeceleration.StoreParameter(message.mutable_stop_deceleration());
    mStopAtStopPhase.StoreParameter(message.mutable_stop_at_stop_phase_enable());
    mStopPhase.StoreParameter(message.mutable_stop_phase_degrees());
    mMicDistance.StoreParameter(message.mutable_mic_distance());
    mMicSpread.StoreParameter(message.mutable_mic_spread_degrees());
}

// Mirrors Store field by field; a parameter added to one has to be added to the other, or it is
// lost in a save and reload.
void TW3RotaryElement::Recall(const TavuProtocolMessage::TW3Rotary::Element& message)
{
    mSlowSpeed.RecallParameter(message.slow_speed_hz());
    mFastSpeed.RecallParameter(message.fast_speed_hz());
    mAcceleration.RecallParameter(message.acceleration());
    mDeceleration.RecallParameter(message.deceleration());
    mStartAcceleration.RecallParameter(message.start_acceleration());
    mStopDeceleration.RecallParameter(message.stop_deceleration());
    mStopAtStopPhase.RecallParameter(message.stop_at_stop_phase_enable());
    mStopPhase.RecallParameter(message.stop_phase_degrees());
    mMicDistance.RecallParameter(message.mic_distance());
    mMicSpread.RecallParameter(message.mic_spread_degrees());
}

// Arguments run slow, fast, acceleration, deceleration, start, stop. The speeds are thousandths of
// a hertz, here 0.814 and 6.836 Hz.
TW3RotaryHorn::TW3RotaryHorn() : TW3RotaryElement("Horn")
{
    SetDefaults(814, 6836, 90, 80, 60, 55);
}

// A little slower than the horn at both speeds, 0.732 and 6.510 Hz, and with lower acceleration
// settings throughout, so the two elements do not change speed in step.
TW3RotaryRotor::TW3RotaryRotor() : TW3RotaryElement("Rotor")
{
    SetDefaults(732, 6510, 45, 50, 40, 45);
}

// ---- the rotary ----

const RotaryModeParameterDescriptor& TW3Rotary::GetModeDescriptor()
{
    static const RotaryModeParameterDescriptor instance;
    return instance;
}

const SpeedParameterDescriptor& TW3Rotary::GetSpeedDescriptor()
{
    static const SpeedParameterDescriptor instance;
    return instance;
}

const SpeakerSimulationTypeParameterDescriptor& TW3Rotary::GetSpeakerSimulationTypeDescriptor()
{
    static const SpeakerSimulationTypeParameterDescriptor instance;
    return instance;
}

// Each of the three switches is built with the address of its modulation mode parameter, and
// ProcessSubRate or GetTargetRotaryState later reads the switch through both. The order of the
// calls below fixes the child order, with horn and rotor first.
TW3Rotary::TW3Rotary(const char* name)
    : StorableServerObject(name), mOnOff(&mOnOffModulationMode), mModeSwitch(&mModeModulationMode),
      mSpeedSwitch(&mSpeedModulationMode)
{
    namespace Impl = TW3RotaryImpl;
    AddChildObject(&mHorn);
    AddChildObject(&mRotor);
    const ParameterDescriptor* mode = &SwitchModulationModeParameterDescriptor::Instance;
    RegisterParameter(mOnOff, "On/Off", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(1),
                      Enabled);
    RegisterParameter(mOnOffModulationMode, "On/Off Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mOffOutput, "Off Output", &Impl::OffOutputDescriptor(),
                      ParameterValue(TW3RotaryOffOutputPostCrossover), Enabled);
    RegisterParameter(mWetDry, "Wet/Dry", &WetDryPercentParameterDescriptor::UnipolarInstance,
                      ParameterValue(100), Enabled);
    RegisterParameter(mModeSwitch, "Mode Switch", &GetModeDescriptor(), ParameterValue(ModeRotate), Enabled);
    RegisterParameter(mModeModulationMode, "Mode Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mSpeedSwitch, "Speed Switch", &GetSpeedDescriptor(), ParameterValue(SpeedSlow),
                      Enabled);
    RegisterParameter(mSpeedModulationMode, "Speed Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mFastOverridesStop, "Fast Overrides Stop",
                      &BoolParameterDescriptor::ModulatableInstance, ParameterValue(1), Enabled);
    RegisterParameter(mHornRotorBalance, "Horn/Rotor Balance", &Impl::BalanceDescriptor(), ParameterValue(50),
                      Enabled);
    // Neither this switch nor the simulation type is read with modulation, which is why
    // ProcessSubRate leaves both out of its routed test and just compares their stored values.
    RegisterParameter(mSpeakerSimulation, "Speaker Simulation On/Off",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1), Enabled);
    RegisterParameter(mSpeakerSimulationType, "Speaker Simulation Type",
                      &GetSpeakerSimulationTypeDescriptor(),
                      ParameterValue(TW3RotarySpeakerSimulationNatural), Enabled);
}

TW3Rotary::~TW3Rotary()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// The three switches go through StoreCommon and the plain parameters through StoreParameter;
// Recall has to use the matching call for each. Asking for the mutable horn and rotor creates
// those sub-messages.
void TW3Rotary::Store(TavuProtocolMessage::TW3Rotary& message) const
{
    mOnOff.StoreCommon(message.mutable_enable());
    mOffOutput.StoreParameter(message.mutable_off_output());
    mWetDry.StoreParameter(message.mutable_wet_dry_percent());
    mModeSwitch.StoreCommon(message.mutable_mode_switch());
    mSpeedSwitch.StoreCommon(message.mutable_speed_switch());
    mFastOverridesStop.StoreParameter(message.mutable_fast_overrides_stop());
    mHornRotorBalance.StoreParameter(message.mutable_horn_rotor_balance_percent());
    mSpeakerSimulation.StoreParameter(message.mutable_speaker_simulation_enable());
    mSpeakerSimulationType.StoreParameter(message.mutable_speaker_simulation_type());
    mHorn.Store(*message.mutable_horn());
    mRotor.Store(*message.mutable_rotor());
}

// If a message has no horn or rotor, protobuf returns a default instance for it, so the elements'
// Recall still runs, on unset fields.
void TW3Rotary::Recall(const TavuProtocolMessage::TW3Rotary& message)
{
    mOnOff.RecallCommon(message.enable());
    mOffOutput.RecallParameter(message.off_output());
    mWetDry.RecallParameter(message.wet_dry_percent());
    mModeSwitch.RecallCommon(message.mode_switch());
    mSpeedSwitch.RecallCommon(message.speed_switch());
    mFastOverridesStop.RecallParameter(message.fast_overrides_stop());
    mHornRotorBalance.RecallParameter(message.horn_rotor_balance_percent());
    mSpeakerSimulation.RecallParameter(message.speaker_simulation_enable());
    mSpeakerSimulationType.RecallParameter(message.speaker_simulation_type());
    mHorn.Recall(message.horn());
    mRotor.Recall(message.rotor());
}

void TW3Rotary::ActivateMeters()
{
    mHorn.ActivateMeters();
    mRotor.ActivateMeters();
}

void TW3Rotary::DeactivateMeters()
{
    mHorn.DeactivateMeters();
    mRotor.DeactivateMeters();
}

// Reduces two switches and the override to one target. Fast speed with the mode on Stop gives fast
// if the override is set and stopped if not; slow speed never overrides a stop. The switch reads
// are given state->mode and state->speed, while targetState is left for the caller to compare and
// update.
int TW3Rotary::GetTargetRotaryState(const ModulationSourceData* data, TW3RotarySubRateParams* state) const
{
    const int mode = mModeSwitch.GetSwitchValueWithModulations(data, state->mode);
    const int speed = mSpeedSwitch.GetSwitchValueWithModulations(data, state->speed);
    const int override = mFastOverridesStop.GetValueWithModulations(data);
    if (speed == SpeedFast && (mode == ModeRotate || override != 0))
        return StateFast;
    return mode == ModeStop ? StateStopped : StateSlow;
}

// Leaves the block alone; the first ProcessSubRate fills it. The state is cleared before the
// switches are resolved, because resolving them reads its mode and speed, and clearing also drops
// words kept from earlier use.
void TW3Rotary::Initialize(const ModulationSourceData* data, TW3RotarySubRateParams* state,
                           TW3RotaryAudioRateParams* /*block*/) const
{
    *state = TW3RotarySubRateParams{};
    const int target = GetTargetRotaryState(data, state);
    state->targetState = static_cast<int8_t>(target);
    // Set here because the first pass normally finds the target unchanged and so would not choose
    // a transit itself. Slow and fast both count as starting from rest.
    state->transit = target != StateStopped ? TW3RotaryTransitStarting : TW3RotaryTransitStopping;
}

// Maps the horn's target speed to a weight from 0 to 21845 in three straight segments, each twice
// as steep as the one before. Up to about 3.58 Hz the weight is 0, and from about 6.35 Hz it is
// full. The default horn speeds fall outside the ramp: 0.814 Hz gives 0 and 6.836 Hz gives 21845.
int16_t TW3Rotary::HornSpeedWeightOf(int speedQ14)
{
    const uint32_t f = static_cast<uint32_t>(static_cast<float>(static_cast<uint32_t>(speedQ14)) * 0.012288f);
    // The offsets and shifts are matched so the segments meet: at 0xB8000 the first two both give
    // 341, at 0xBC000 the next two both give 682, and at 0x138000 the last reaches 21845. Changing
    // one threshold or shift alone would make the weight jump. The tests below keep f above from,
    // so the unsigned difference cannot wrap.
    const auto weight = [](uint32_t from, int shift, uint32_t f) {
        return static_cast<int16_t>(
            static_cast<uint32_t>((static_cast<uint64_t>(f - from) * 21845u) >> shift));
    };
    if (f <= 0xB0000u)
        return 0;
    if (f < 0xB8000u)
        return weight(0xB0000u, 21, f);
    if (f < 0xBC000u)
        return weight(0xB4000u, 20, f);
    if (f < 0x138000u)
        return weight(0xB8000u, 19, f);
    return 21845;
}

// Runs in a set order: target and transit, then meters, then the comparison with the last inputs,
// and finally the words. The state must belong to one instance of the effect and be passed in
// again on the next call.
void TW3Rotary::ProcessSubRate(const ModulationSourceData* data, TW3RotarySubRateParams* state,
                               TW3RotaryAudioRateParams* block, const TW3RotaryAudioRateStatus* status) const
{
    const int target = GetTargetRotaryState(data, state);
    if (target != state->targetState)
    {
        // The order of the tests matters. Anything that ends at rest is stopping, and anything
        // that leaves rest is starting, even straight to fast. After those, just slow and fast
        // remain, so a slow target means decelerating. The transit then stays in force until the
        // target changes again.
        if (target == StateStopped)
            state->transit = TW3RotaryTransitStopping;
        else if (state->targetState == StateStopped)
            state->transit = TW3RotaryTransitStarting;
        else if (target == StateSlow)
            state->transit = TW3RotaryTransitDecelerating;
        else
            state->transit = TW3RotaryTransitAccelerating;
        state->targetState = static_cast<int8_t>(target);
    }

    // Taking a member's address through a null status would be undefined, so null is passed on and
    // the elements show zero.
    const TW3RotaryElementAudioRateStatus* hornStatus = status != nullptr ? &status->horn : nullptr;
    const TW3RotaryElementAudioRateStatus* rotorStatus = status != nullptr ? &status->rotor : nullptr;
    // Ahead of the early return below, since the measured angle and rate move on while the
    // settings stand still.
    mHorn.RaiseMeters(hornStatus);
    mRotor.RaiseMeters(rotorStatus);

    // Unrouted, the words follow from the stored values, the target and the
    // transit alone (the on/off switch's state from its value and mode too).
    const bool routed =
        AnyRouted(mOnOff, mOffOutput, mHornRotorBalance, mWetDry) || mHorn.IsRouted() || mRotor.IsRouted();
    const std::array<int, 10> horn = mHorn.GetStoredInputs();
    const std::array<int, 10> rotor = mRotor.GetStoredInputs();
    // Nine values here, ten for the horn from index 9 and ten for the rotor from 19 make the 29
    // slots. An input added to this list moves both offsets and the size. Mode, speed and override
    // are absent because target already sums them up.
    UnroutedInputs<29>::Values inputs{target,
                                      state->transit,
                                      mOnOff.GetInt(),
                                      mOnOffModulationMode.GetInt(),
                                      mOffOutput.GetInt(),
                                      mSpeakerSimulation.GetInt(),
                                      mSpeakerSimulationType.GetInt(),
                                      mHornRotorBalance.GetValueNormalizedQ30(),
                                      mWetDry.GetValueNormalizedQ30()};
    std::copy(horn.begin(), horn.end(), inputs.begin() + 9);
    std::copy(rotor.begin(), rotor.end(), inputs.begin() + 19);
    // Replaying still writes the entire block, so the caller gets complete words on this path too.
    if (state->inputs.Unchanged(routed, inputs))
    {
        *block = state->words;
        return;
    }

    block->enable = mOnOff.GetSwitchValueWithModulations(data, state->enable) != 0 ? 1 : 0;
    block->offOutput = static_cast<uint8_t>(mOffOutput.GetValueWithModulations(data));
    block->speakerSimulationType = mSpeakerSimulation.GetInt() == 1
                                       ? static_cast<uint8_t>(mSpeakerSimulationType.GetInt())
                                       : static_cast<uint8_t>(TW3RotarySpeakerSimulationOff);
    block->padding3 = 0;

    // Follows the target speed, not the measured one, so the weight changes at once when the
    // target does. A stopped target keeps it at 0.
    block->hornSpeedWeight = 0;
    if (target == StateSlow)
        block->hornSpeedWeight = HornSpeedWeightOf(mHorn.GetSlowSpeed().GetValueWithModulationsQ14(data));
    else if (target == StateFast)
        block->hornSpeedWeight = HornSpeedWeightOf(mHorn.GetFastSpeed().GetValueWithModulationsQ14(data));

    mHorn.WriteWords(data, state, &block->horn);
    mRotor.WriteWords(data, state, &block->rotor);

    // Rescales the balance from 2^30 to 2^14 as full scale: the default of 50 percent, 2^29,
    // becomes 8192.
    block->hornRotorBalance = static_cast<int16_t>(TW3RotaryImpl::ScaleQ30Rounded(
        mHornRotorBalance.GetValueWithModulationsNormalizedQ30(data), 1 << 14));

    const EffectUtil::WetDryCoeffs coeffs =
        EffectUtil::CalculateConstantPowerWetDryCoeffs(mWetDry.GetValueWithModulationsNormalizedQ30(data));
    // Keeps the upper 16 bits of each 32-bit coefficient; first is the wet gain and second the dry
    // one.
    block->wet = static_cast<int16_t>(coeffs.first >> 16);
    block->dry = static_cast<int16_t>(coeffs.second >> 16);
    // Must come after the last word is written, because a later pass with unchanged inputs copies
    // this back as it stands.
    state->words = *block;
}
} // namespace Quorvane
