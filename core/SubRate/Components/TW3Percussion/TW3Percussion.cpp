/*
 * Turns the stored percussion settings into the 16-byte block the DSP reads and the state that
 * other organ components reach through pointers. Descriptors give the parameters their ranges,
 * names and knob curve, and Store and Recall carry the values to and from a message. At run time
 * InitializePatchSubRate comes first, then ProcessPatchSubRate at each processing step, with
 * UpdateGate called in between on key events. The caller supplies the held-key counts pointer in
 * the state, which nothing here sets. The methods that run on the sub-rate thread are const and
 * keep what they remember in the caller's state.
 */
#include "SubRate/Components/TW3Percussion/TW3Percussion.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace TW3PercussionImpl
{
using PercussionMessage = TavuProtocolMessage::TW3Percussion;

// Row order matters: a row's position is the switch's value, so "Loud" must stay at LevelLoud (0)
// and "Soft" at LevelSoft (1). The second column is the value used in the message. The decay and
// harmonic tables follow the same rule with their own enums.
constexpr StringListTable<PercussionMessage::Level, int, 2> kLevelList{{
    {"Loud", PercussionMessage::LEVEL_LOUD},
    {"Soft", PercussionMessage::LEVEL_SOFT},
}};
constexpr StringListTable<PercussionMessage::Decay, int, 2> kDecayList{{
    {"Slow", PercussionMessage::DECAY_SLOW},
    {"Fast", PercussionMessage::DECAY_FAST},
}};
constexpr StringListTable<PercussionMessage::Harmonic, int, 2> kHarmonicList{{
    {"2nd", PercussionMessage::HARMONIC_2ND},
    {"3rd", PercussionMessage::HARMONIC_3RD},
}};

const GainDecibelParameterDescriptor& AttenuationDescriptor()
{
    static const GainDecibelParameterDescriptor instance("TW-3 Loud Drawbar Attenuation", -15.0f, 0.0f, true);
    return instance;
}

// A time in the descriptor's steps, computed in single precision.
int StepsOf(const QuantizedValueParameterDescriptor& descriptor, float seconds)
{
    // Rounds to the nearest step, since a single-precision product can land just under a whole
    // number and a plain cast would then lose a step. At 24000 steps a second, 0.712 s gives
    // 17088.
    return static_cast<int>(std::lround(descriptor.GetQuantization() * seconds));
}
} // namespace TW3PercussionImpl

// Break points pair a knob position with a time in steps: 0.12 s is 2880, 0.35 s is 8400 and 1 s
// is 24000. Between them the curve is linear, so a knob at 0.375 gives 5640 steps, or 0.235 s. The
// ends come from the descriptor's own range.
DecayTimeParameterDescriptor::ControlTaper::ControlTaper(const DecayTimeParameterDescriptor& descriptor)
{
    namespace Impl = TW3PercussionImpl;
    AddBreakPoint(0.0f, ParameterValue(descriptor.GetMinValue()));
    AddBreakPoint(0.25f, ParameterValue(Impl::StepsOf(descriptor, 0.12f)));
    AddBreakPoint(0.5f, ParameterValue(Impl::StepsOf(descriptor, 0.35f)));
    AddBreakPoint(0.75f, ParameterValue(Impl::StepsOf(descriptor, 1.0f)));
    AddBreakPoint(1.0f, ParameterValue(descriptor.GetMaxValue()));
}

// The taper reads the range and quantization out of *this, which works because the base class is
// constructed before mTaper.
DecayTimeParameterDescriptor::DecayTimeParameterDescriptor()
    : AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor("TW-3 Percussion Decay Time", 0.04f,
                                                                         2.75f, 2, true),
      mTaper(*this)
{
}

LevelSwitchParameterDescriptor::LevelSwitchParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Level Switch", TW3PercussionImpl::kLevelList.GetNames(), 2,
                                         &TW3PercussionImpl::kLevelList, true)
{
}

DecaySwitchParameterDescriptor::DecaySwitchParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Decay Switch", TW3PercussionImpl::kDecayList.GetNames(), 2,
                                         &TW3PercussionImpl::kDecayList, true)
{
}

HarmonicSwitchParameterDescriptor::HarmonicSwitchParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Percussion", TW3PercussionImpl::kHarmonicList.GetNames(), 2,
                                         &TW3PercussionImpl::kHarmonicList, true)
{
}

const LevelSwitchParameterDescriptor& TW3Percussion::GetLevelSwitchDescriptor()
{
    static const LevelSwitchParameterDescriptor instance;
    return instance;
}

const DecaySwitchParameterDescriptor& TW3Percussion::GetDecaySwitchDescriptor()
{
    static const DecaySwitchParameterDescriptor instance;
    return instance;
}

const HarmonicSwitchParameterDescriptor& TW3Percussion::GetHarmonicSwitchDescriptor()
{
    static const HarmonicSwitchParameterDescriptor instance;
    return instance;
}

// Built on first use and kept for the life of the program, as registered parameters hold on to its
// address. The taper, the default times and the processing step all share this one instance, so
// they agree on the step size.
const DecayTimeParameterDescriptor& TW3Percussion::GetDecayTimeDescriptor()
{
    static const DecayTimeParameterDescriptor instance;
    return instance;
}

// Each switch is given the address of its modulation mode parameter, which the class declares
// ahead of it so that it is constructed first.
TW3Percussion::TW3Percussion(const char* name)
    : StorableServerObject(name), mOnOff(&mOnOffModulationMode), mLevel(&mLevelModulationMode),
      mDecay(&mDecayModulationMode), mHarmonic(&mHarmonicModulationMode)
{
    namespace Impl = TW3PercussionImpl;
    const ParameterDescriptor* mode = &SwitchModulationModeParameterDescriptor::Instance;
    RegisterParameter(mOnOff, "On/Off", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mOnOffModulationMode, "On/Off Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mLevel, "Level", &GetLevelSwitchDescriptor(), ParameterValue(LevelLoud), Enabled);
    RegisterParameter(mLevelModulationMode, "Level Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mDecay, "Decay", &GetDecaySwitchDescriptor(), ParameterValue(DecaySlow), Enabled);
    RegisterParameter(mDecayModulationMode, "Decay Modulation Mode", mode, ParameterValue(0), Enabled);
    RegisterParameter(mHarmonic, "Harmonic", &GetHarmonicSwitchDescriptor(),
                      ParameterValue(TW3PercussionSubRateParams::HarmonicSecond), Enabled);
    RegisterParameter(mHarmonicModulationMode, "Harmonic Modulation Mode", mode, ParameterValue(0), Enabled);
    const ParameterDescriptor* percent = &PercentParameterDescriptor::UnsignedInstance;
    RegisterParameter(mLoudLevel, "Loud Level", percent, ParameterValue(88), Enabled);
    RegisterParameter(mSoftLevel, "Soft Level", percent, ParameterValue(42), Enabled);
    RegisterParameter(mLoudDrawbarAttenuation, "Loud Drawbar Attenuation", &Impl::AttenuationDescriptor(),
                      ParameterValue(-21), Enabled);
    const DecayTimeParameterDescriptor& decay = GetDecayTimeDescriptor();
    // Decay defaults are written in seconds and converted, giving 17088 steps for slow and 6792
    // for fast.
    RegisterParameter(mSlowDecayTime, "Slow Decay Time", &decay, ParameterValue(Impl::StepsOf(decay, 0.712f)),
                      Enabled);
    RegisterParameter(mFastDecayTime, "Fast Decay Time", &decay, ParameterValue(Impl::StepsOf(decay, 0.283f)),
                      Enabled);
    RegisterParameter(mManual, "Manual", &TW3ManualIndexParameterDescriptor::Instance,
                      ParameterValue(TW3ManualUpper), Enabled);
}

// The parameters are members, destroyed after this body but before the base class destructor runs,
// so they are taken off the child list here while they still exist.
TW3Percussion::~TW3Percussion()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TW3Percussion::Store(TavuProtocolMessage::TW3Percussion& message) const
{
    mOnOff.StoreCommon(message.mutable_enable());
    mLevel.StoreCommon(message.mutable_level_switch());
    mDecay.StoreCommon(message.mutable_decay_switch());
    mLoudLevel.StoreParameter(message.mutable_loud_level_percent());
    mSoftLevel.StoreParameter(message.mutable_soft_level_percent());
    mLoudDrawbarAttenuation.StoreParameter(message.mutable_loud_drawbar_attenuation_db());
    mSlowDecayTime.StoreParameter(message.mutable_slow_decay_time_seconds());
    mFastDecayTime.StoreParameter(message.mutable_fast_decay_time_seconds());
    mHarmonic.StoreCommon(message.mutable_harmonic_switch());
    mManual.StoreParameter(message.mutable_manual_index());
}

void TW3Percussion::Recall(const TavuProtocolMessage::TW3Percussion& message)
{
    mOnOff.RecallCommon(message.enable());
    mLevel.RecallCommon(message.level_switch());
    mDecay.RecallCommon(message.decay_switch());
    mLoudLevel.RecallParameter(message.loud_level_percent());
    mSoftLevel.RecallParameter(message.soft_level_percent());
    mLoudDrawbarAttenuation.RecallParameter(message.loud_drawbar_attenuation_db());
    mSlowDecayTime.RecallParameter(message.slow_decay_time_seconds());
    mFastDecayTime.RecallParameter(message.fast_decay_time_seconds());
    mHarmonic.RecallCommon(message.harmonic_switch());
    // The manual index is checked for presence. A message without one selects the upper manual, so
    // neither the field's default value nor the object's previous setting decides it.
    if (message.has_manual_index())
        mManual.RecallParameter(message.manual_index());
    else
        SetWithoutModulations(mManual, ParameterValue(TW3ManualUpper));
}

// Anything other than lower counts as upper, so the result can index the two-element gain and key
// count arrays whatever the modulation yields.
int TW3Percussion::ManualOf(const ModulationSourceData* data) const
{
    return mManual.GetValueWithModulations(data) == TW3ManualLower ? TW3ManualLower : TW3ManualUpper;
}

// Leaves heldKeyCounts as it is, so the caller may wire it beforehand. Until the first processing
// step the level and decay step are 0 and both drawbar gains are at full scale.
void TW3Percussion::InitializePatchSubRate(const ModulationSourceData* data,
                                           TW3PercussionSubRateParams* state,
                                           TW3PercussionAudioRateParams* block) const
{
    state->enable = 0;
    state->gate = 0;
    state->harmonic = TW3PercussionSubRateParams::HarmonicSecond;
    state->manualIndex = TW3ManualUpper;
    for (SwitchModulationSubRateParams& s : state->switches)
        s = SwitchModulationSubRateParams{};
    // The saved words are not reset here, so the inputs they were worked out of must be forgotten;
    // a match with old inputs would copy stale words over the block.
    state->inputs = {};
    block->on = 0;
    block->gate = 0;
    block->decayStep = 0;
    block->level = 0;
    block->drawbarGains[0] = 32767;
    block->drawbarGains[1] = 32767;

    using S = TW3PercussionSubRateParams;
    // Evaluated after the switch states are cleared, because the call works on that state. The
    // other three switches wait for the first processing step.
    state->enable = mOnOff.GetSwitchValueWithModulations(data, state->switches[S::OnOffSwitch]) != 0 ? 1 : 0;
    block->on = state->enable;
}

void TW3Percussion::ProcessPatchSubRate(const ModulationSourceData* data, TW3PercussionSubRateParams* state,
                                        TW3PercussionAudioRateParams* block) const
{
    using S = TW3PercussionSubRateParams;
    // Unrouted, the words and the state's outputs follow from the stored
    // values alone (each switch's state from its value and mode too); the
    // gate is the held keys' at any rate.
    const auto mode = [](const SwitchParameterWithModulationMode& s)
    { return s.GetModeParameter() != nullptr ? s.GetModeParameter()->GetInt() : 0; };
    const bool routed = AnyRouted(mOnOff, mLevel, mDecay, mHarmonic, mLoudLevel, mSoftLevel, mSlowDecayTime,
                                  mFastDecayTime, mManual, mLoudDrawbarAttenuation);
    // All fourteen values that shape the words are compared. A new parameter that affects the
    // block has to join both this list and the AnyRouted call, or edits to it would go unnoticed
    // while nothing is routed.
    if (state->inputs.Unchanged(
            routed, {mOnOff.GetInt(), mode(mOnOff), mLevel.GetInt(), mode(mLevel), mDecay.GetInt(),
                     mode(mDecay), mHarmonic.GetInt(), mode(mHarmonic), mLoudLevel.GetValueNormalizedQ30(),
                     mSoftLevel.GetValueNormalizedQ30(), mSlowDecayTime.GetInt(), mFastDecayTime.GetInt(),
                     mManual.GetInt(), mLoudDrawbarAttenuation.GetInt()}))
    {
        *block = state->words;
        // The copied words carry the gate of the last full step, and keys may have changed since,
        // so the gate is worked out again after the copy.
        UpdateGate(state, block);
        return;
    }
    state->enable = mOnOff.GetSwitchValueWithModulations(data, state->switches[S::OnOffSwitch]) != 0 ? 1 : 0;
    block->on = state->enable;

    const bool loud =
        mLevel.GetSwitchValueWithModulations(data, state->switches[S::LevelSwitch]) == LevelLoud;
    const IntParameter& level = loud ? mLoudLevel : mSoftLevel;
    // Only the level the switch selects is evaluated; the decay time below is chosen the same way.
    block->level = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(level.GetValueWithModulationsNormalizedQ30(data)));

    const bool slow =
        mDecay.GetSwitchValueWithModulations(data, state->switches[S::DecaySwitch]) == DecaySlow;
    const int steps = GetDecayTimeDescriptor().GetParameterValueWithModulations(
        slow ? mSlowDecayTime : mFastDecayTime, data, 0, false);
    block->decayStep = DecayStepOf(steps);

    state->harmonic = mHarmonic.GetSwitchValueWithModulations(data, state->switches[S::HarmonicSwitch]) == 1
                          ? S::HarmonicThird
                          : S::HarmonicSecond;
    // Must be settled before the drawbar gains and the gate, which both index by it.
    state->manualIndex = static_cast<int8_t>(ManualOf(data));

    // Both gains return to full scale first, so changing manual, going soft or switching off
    // releases drawbars that an earlier step pulled down.
    block->drawbarGains[0] = 32767;
    block->drawbarGains[1] = 32767;
    if (state->enable != 0 && loud)
    {
        // Loud percussion pulls its manual's drawbars down.
        const float gain = GainDecibelParameterDescriptor::CalculateLinearGain(
            mLoudDrawbarAttenuation.GetValueWithModulationsQ14(data));
        // A gain of 0.5 becomes 16384. A gain of 1.0 would be 32768, one past the int16 range, and
        // saturates to 32767, the same value as an untouched manual.
        block->drawbarGains[state->manualIndex] = SaturateToInt16(SaturatingFloatToInt32(gain * 32768.0f));
    }
    UpdateGate(state, block);
    // Saved last, when every word is final, for later steps with unchanged inputs to copy.
    state->words = *block;
}

// The manual's counts must already include the key event when this is called. Counts of 0, 1, 2,
// 1, 0 give gates of 0, 1, 1, 1, 0, so further keys added to a held one don't reopen the gate.
// Without a counts pointer the gate stays 0.
void TW3Percussion::UpdateGate(TW3PercussionSubRateParams* state, TW3PercussionAudioRateParams* block) const
{
    const int manual = state->manualIndex == TW3ManualLower ? TW3ManualLower : TW3ManualUpper;
    state->gate = state->heldKeyCounts != nullptr && state->heldKeyCounts[manual] != 0 ? 1 : 0;
    block->gate = state->gate;
}

// (t + 2^31 - 2) / t in 32 bits is ceil((2^31 - 1) / t).
uint32_t TW3Percussion::DecayStepOf(int steps)
{
    // The clamp keeps the divisor above zero and the sum within 32 bits. Rounding up means t steps
    // always cover the full 2^31 - 1: 24000 gives 89479, where 89478 would fall short.
    const uint32_t t = static_cast<uint32_t>(std::clamp(steps, kMinDecaySteps, kMaxDecaySteps));
    return (t + 2147483646u) / t;
}
} // namespace Quorvane
