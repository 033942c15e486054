/*
 * Turns the parameters of a two-voice resonator into the fixed-point block read at audio rate. A
 * static table ties the parameters to their stored fields and, where a row has an offset and a
 * conversion, to a word of the block. On a tick the table writes its words first; the code then
 * adds what a single row can't express: mode selectors, the inverted depth, delay and allpass
 * words from pitch and fine, the pans and the LFO. The control mode also decides which parameters
 * are enabled, updated at construction and whenever the mode's value changes.
 */
#include "SubRate/Fx/Resonator/EffectResonator.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

namespace Quorvane
{
namespace EffectResonatorImpl
{
// Built on first use and shared by every instance.
struct ResonatorDescriptors
{
    ResonatorControlModeParameterDescriptor controlMode;
    CentsParameterDescriptorTemplate<1> fine{"Resonator Voice Fine", -50.0f, 50.0f, true};
    MidiKeyParameterDescriptor pitch{"Resonator Voice Pitch", 12, 119, true};
};
ResonatorDescriptors* GetResonatorDescriptors()
{
    static ResonatorDescriptors descriptors;
    return &descriptors;
}
// These hold just a captureless function, so they are constant-initialized and the static rows
// below can refer to them without building a descriptor at startup.
constinit const SharedInstance<ResonatorControlModeParameterDescriptor> kResonatorControlMode{
    [] { return &GetResonatorDescriptors()->controlMode; }};
constinit const SharedInstance<CentsParameterDescriptorTemplate<1>> kResonatorFine{
    [] { return &GetResonatorDescriptors()->fine; }};
constinit const SharedInstance<MidiKeyParameterDescriptor> kResonatorPitch{
    [] { return &GetResonatorDescriptors()->pitch; }};

int32_t ResonatorLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// Q30 rather than Q31 lets unity be exact: 0 dB gives 0x40000000. The cast is unchecked, so a row
// using this conversion must have a descriptor of that gain type.
int32_t ResonatorTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const auto* descriptor =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(parameter.GetParameterDescriptor());
    return EffectFixedPoint::FloatToFixed(
        descriptor->GetLevelWithModulationsFloat(parameter.GetInt(),
                                                 parameter.GetModulationsSumNormalizedQ30(data)),
        30);
}

// The block's words as offsets, voice 1 first.
constexpr int kResonatorTrim = offsetof(ResonatorAudioRateParams, trim);
constexpr int kResonatorValue = offsetof(ResonatorAudioRateParams, modulationValue);
// Points at the first depth word; DoProcessSubRate derives the second from it.
constexpr int kResonatorDepth = offsetof(ResonatorAudioRateParams, depth);
constexpr int kResonatorDamping = offsetof(ResonatorAudioRateParams, highDamping);
// Voice 2's rows add 4 bytes to reach the second element of these per-voice arrays.
constexpr int kResonatorResonance = offsetof(ResonatorAudioRateParams, resonance);
constexpr int kResonatorLevel = offsetof(ResonatorAudioRateParams, level);
} // namespace EffectResonatorImpl

using namespace EffectResonatorImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectResonator::kRows[] = {
    {EffectMember<&EffectResonator::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kResonatorTrim, &ResonatorTrimWord},
    {EffectMember<&EffectResonator::mControlMode>, "Control Mode", kResonatorControlMode, ResonatorControlLfo,
     Stored(3)},
    {EffectMember<&EffectResonator::mInvert>, "LFO/Mod Invert", BoolParameterDescriptor::ModulatableInstance,
     0, Stored(4)},
    {EffectMember<&EffectResonator::mModulationValue>, "Modulation Value",
     PercentParameterDescriptor::SignedInstance, 0, Stored(5), kResonatorValue, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mModulationDepth>, "Modulation Depth",
     PercentParameterDescriptor::SignedInstance, 90, Stored(6), kResonatorDepth, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mVoice1Pitch>, "Voice 1 Pitch", kResonatorPitch, 91, Stored(7, 1)},
    {EffectMember<&EffectResonator::mVoice1Fine>, "Voice 1 Fine", kResonatorFine, 0, Stored(7, 2)},
    {EffectMember<&EffectResonator::mVoice1Resonance>, "Voice 1 Resonance",
     PercentParameterDescriptor::SignedInstance, -90, Stored(7, 3), kResonatorResonance, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mVoice1HighDamping>, "Voice 1 High Damping",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(7, 4), kResonatorDamping, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mVoice1Level>, "Voice 1 Level", VolumeParameterDescriptor::Instance, 0,
     Stored(7, 5), kResonatorLevel, &ResonatorLevelWord},
    {EffectMember<&EffectResonator::mVoice1Pan>, "Voice 1 Pan", PanParameterDescriptor::Instance, -100,
     Stored(7, 6)},
    {EffectMember<&EffectResonator::mVoice2Pitch>, "Voice 2 Pitch", kResonatorPitch, 96, Stored(8, 1)},
    {EffectMember<&EffectResonator::mVoice2Fine>, "Voice 2 Fine", kResonatorFine, 0, Stored(8, 2)},
    {EffectMember<&EffectResonator::mVoice2Resonance>, "Voice 2 Resonance",
     PercentParameterDescriptor::SignedInstance, 90, Stored(8, 3), kResonatorResonance + 4, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mVoice2HighDamping>, "Voice 2 High Damping",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(8, 4), kResonatorDamping + 4, &EffectWord::Q31},
    {EffectMember<&EffectResonator::mVoice2Level>, "Voice 2 Level", VolumeParameterDescriptor::Instance, 0,
     Stored(8, 5), kResonatorLevel + 4, &ResonatorLevelWord},
    {EffectMember<&EffectResonator::mVoice2Pan>, "Voice 2 Pan", PanParameterDescriptor::Instance, 100,
     Stored(8, 6)},
};
// Control mode, invert, pitch, fine and pan have no offset in their rows, so their effect on the
// block comes from DoProcessSubRate and CalcVoiceParameter.
const EffectParameterTable EffectResonator::kParameters{kRows};

// mVoices stores addresses of this object's own members, which lets CalcVoiceParameter pick a
// voice by index.
EffectResonator::EffectResonator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mVoices{
          {&mVoice1Pitch, &mVoice1Fine, &mVoice1Resonance, &mVoice1HighDamping, &mVoice1Level, &mVoice1Pan},
          {&mVoice2Pitch, &mVoice2Fine, &mVoice2Resonance, &mVoice2HighDamping, &mVoice2Level, &mVoice2Pan}},
      mLfo("LFO", 0.2f, 1, 0)
{
    RegisterParameters();
    AddChildObject(&mLfo);
    // Brings the enabled states in line with the default mode, after the parameters and the LFO
    // are in place.
    ChangeControlModeEnabled();
}

EffectResonator::~EffectResonator()
{
    // mLfo is a member and is destroyed before the base class, so it must leave the child list
    // first.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

int32_t EffectResonator::PitchQ16(int32_t noteQ14, int32_t centsQ14)
{
    // Drops the fraction, so a modulated pitch moves in whole semitones; finer movement comes from
    // the cents.
    const int32_t note = noteQ14 >> 14;
    // Cents in Q16 through the saturating shift, then semitones.
    const int32_t fine = EffectFixedPoint::ShiftLeftSaturate(centsQ14, 2) / 100;
    // For note 91 and +50 cents: (91 - 69) * 65536 = 1441792, plus 50 * 65536 / 100 = 32768, gives
    // 1474560, or 22.5 semitones above A4. The product needs 64 bits because an extreme note
    // reaches about 2^17 and would overflow 32.
    return SaturateToInt32((static_cast<int64_t>(note) - 69) * 65536 + fine);
}

float EffectResonator::Period(int32_t pitchQ16)
{
    // The conversion clamps the pitch to its tables' range.
    const uint32_t ratio = PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitchQ16);
    // The numerator is 48000 * 2^24, which cancels the Q24 scale of the ratio. Note 91 lies 22
    // semitones up, a ratio of about 3.5636, so the period is 48000 / (3.5636 * 440), about 30.61
    // samples.
    return 805306368000.0f / (static_cast<float>(ratio) * 440.0f);
}

int32_t EffectResonator::AllpassWord(float frac)
{
    // The coefficient falls from 1 towards 0 as the fraction grows. A fraction of 0 gives exactly
    // 1.0, which Q31 can't hold, so it saturates to 0x7FFFFFFF.
    return EffectFixedPoint::FloatToFixed((1.0f - frac) / (1.0f + frac), 31);
}

// Fills only the words that depend on pitch and fine together; resonance, damping and level have
// already been written by the table.
void EffectResonator::CalcVoiceParameter(const ModulationSourceData* data, ResonatorAudioRateParams* block,
                                         int voice) const
{
    const Voice& v = mVoices[voice];
    const float period =
        Period(PitchQ16(v.pitch->GetValueWithModulationsQ14(data), v.fine->GetValueWithModulationsQ14(data)));
    // Truncation leaves a remainder from 0 up to 1, as AllpassWord requires. A period of 30.61
    // becomes a delay of 30 and a fraction of 0.61, whose coefficient is about 0.24.
    const int32_t whole = SaturatingFloatToInt32(period);
    block->delay[voice] = whole;
    block->allpass[voice] = AllpassWord(period - static_cast<float>(whole));
}

void EffectResonator::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ResonatorAudioRateParams*>(block);
    // Must come first: the depth word it writes is read back below.
    WriteParameterWords(data, block);
    // Any mode but "LFO" and "Modulation" writes the "Manual" switches.
    const int mode = mControlMode.GetInt();
    const bool swept = mode == ResonatorControlLfo || mode == ResonatorControlModulation;
    // Source A and source B are complementary, as are swept and manual resonance, so one of each
    // pair is on in any mode. Manual mode therefore still selects source B.
    p->modulationSourceA = EffectFixedPoint::SelectorWord(mode == ResonatorControlModulation);
    p->modulationSourceB = EffectFixedPoint::SelectorWord(mode != ResonatorControlModulation);
    p->sweptResonance = EffectFixedPoint::SelectorWord(swept);
    p->manualResonance = EffectFixedPoint::SelectorWord(!swept);

    const int32_t depth = p->depth[0];
    // The invert switch is read with its modulation, so a route can flip the second depth while
    // the effect runs.
    p->depth[1] = mInvert.GetValueWithModulations(data) != 0 ? -depth : depth;

    CalcVoiceParameter(data, p, 0);
    // Halves the pan and moves it up by half scale: -100 gives -0x40000000 + 0x3FFFFFFF = -1, 0
    // gives 0x3FFFFFFF and 100 gives 0x7FFFFFFE.
    p->pan[0] = SaturateToInt32(static_cast<int64_t>(EffectWord::Q31(mVoice1Pan, data) >> 1) + 0x3FFFFFFF);
    CalcVoiceParameter(data, p, 1);
    // Subtracts instead of adding, so voice 2 runs the other way: 100 gives 0 and -100 gives
    // 0x7FFFFFFF.
    p->pan[1] = SaturateToInt32(int64_t(0x3FFFFFFF) - (EffectWord::Q31(mVoice2Pan, data) >> 1));
    // Runs in every mode, even where the LFO's parameters are disabled.
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectResonator::Store(TavuProtocolMessage::ResonatorEffect& message) const
{
    StoreParameters(message);
    // The LFO has no row in the table, so it goes into its own submessage here and must be read
    // back in Recall.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectResonator::Recall(const TavuProtocolMessage::ResonatorEffect& message)
{
    RecallParameters(message);
    // If the submessage is absent, protobuf's accessor returns an empty default message, and the
    // LFO is recalled from that.
    mLfo.Recall(message.effect_own_lfo());
}

void EffectResonator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mControlMode)
        ChangeControlModeEnabled();
}

// Picks the enabled set for the current mode. A value outside the three modes leaves the set as it
// was.
void EffectResonator::ChangeControlModeEnabled()
{
    switch (mControlMode.GetInt())
    {
    case ResonatorControlManual:
        EnableManualParameters();
        break;
    case ResonatorControlLfo:
        EnableLfoParameters();
        break;
    case ResonatorControlModulation:
        EnableDmodParameters();
        break;
    default:
        break;
    }
}

// Manual mode hands the two resonances to the user and disables the sweep's controls. The three
// Enable methods set the same five flags and the LFO, so the outcome does not depend on the
// previous mode.
void EffectResonator::EnableManualParameters()
{
    mInvert.SetEnabled(false);
    mModulationValue.SetEnabled(false);
    mModulationDepth.SetEnabled(false);
    mVoice1Resonance.SetEnabled(true);
    mVoice2Resonance.SetEnabled(true);
    mLfo.DisenableAll();
}

void EffectResonator::EnableLfoParameters()
{
    mInvert.SetEnabled(true);
    // The LFO supplies the movement here, so the modulation value is disabled while depth and
    // invert still shape the sweep.
    mModulationValue.SetEnabled(false);
    mModulationDepth.SetEnabled(true);
    mVoice1Resonance.SetEnabled(false);
    mVoice2Resonance.SetEnabled(false);
    mLfo.EnableLfo();
}

void EffectResonator::EnableDmodParameters()
{
    mInvert.SetEnabled(true);
    // The modulation value takes the LFO's place as the source of the sweep.
    mModulationValue.SetEnabled(true);
    mModulationDepth.SetEnabled(true);
    mVoice1Resonance.SetEnabled(false);
    mVoice2Resonance.SetEnabled(false);
    mLfo.DisenableAll();
}
} // namespace Quorvane
