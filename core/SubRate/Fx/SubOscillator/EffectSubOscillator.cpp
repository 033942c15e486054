/*
 * Feeds the DSP's sub-oscillator: a tick refills a 48-byte block from a constant template, then
 * lays the live words over it. The envelope words come from table rows that carry a block offset
 * and a conversion, while the mode, interval and fixed frequency rows have neither and are read by
 * hand in the tick. The oscillator mode decides which of two phase steps is computed and which of
 * two controls is enabled. The template copy has to come first, since it would overwrite the words
 * of the later steps.
 */
#include "SubRate/Fx/SubOscillator/EffectSubOscillator.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <cstring>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectSubOscillatorImpl
{
struct SubOscillatorDescriptors
{
    // In cents: from 49 semitones below the note to one above it.
    PitchTuneParameterDescriptorTemplate<1> noteInterval{
        "SubOscillator Note Interval", -4900.0f, 100.0f, -4900.0f, 100.0f, true};
    // In hertz, while the parameter's integer counts millihertz: the default 25000 is 25 Hz.
    LinearLfoFrequencyParameterDescriptor fixedFrequency{"SubOscillator Fixed Frequency", 10.0f, 80.0f, true};
    ScaledValueParameterDescriptor<1> preLpf{"SubOscillator PreLPF Frequency", 1.0f, 100.0f, nullptr, true};
};
// Built on first use and shared by every instance.
SubOscillatorDescriptors* GetSubOscillatorDescriptors()
{
    static SubOscillatorDescriptors descriptors;
    return &descriptors;
}
// constinit rules out a run-time initializer, so kRows can use these handles during static
// initialization; the descriptors themselves wait for the first call.
constinit const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> kNoteInterval{
    [] { return &GetSubOscillatorDescriptors()->noteInterval; }};
constinit const SharedInstance<LinearLfoFrequencyParameterDescriptor> kSubOscillatorFixedFrequency{
    [] { return &GetSubOscillatorDescriptors()->fixedFrequency; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kSubOscillatorPreLpf{
    [] { return &GetSubOscillatorDescriptors()->preLpf; }};

// 32752 (1 - x^3 / 10^6) in Q16 for x = 1 .. 100.
int32_t PreFilterWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The Q14 value keeps the fractions that modulation adds, so x need not be whole; 15 arrives
    // as 245760 and becomes 15.0.
    const float x = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f;
    const float cube = (x * x) * x;
    // Multiplying before dividing is part of the result, as float rounding reaches the low bits: x
    // = 1 gives 0x7FEFF800, where exact arithmetic gives about 0x7FEFF79D.
    return EffectFixedPoint::FloatToFixed(32752.0f * (1000000.0f - cube) / 1000000.0f, 16);
}

// The block as every tick starts it; the note word is not part of it.
SubOscillatorAudioRateParams InitialBlock()
{
    SubOscillatorAudioRateParams p{};
    p.level = kQ31Max;
    // Starts as "Fixed"; the tick clears it in the note mode.
    p.fixedSelect = kQ31Max;
    p.fixedPhaseInc = 0x00300000;
    p.constant32 = 0x7FFD0000;
    p.constant36 = 0x7FC00000;
    p.constant44 = kQ31Max;
    return p;
}
const SubOscillatorAudioRateParams kInitialBlock = InitialBlock();

using Block = SubOscillatorAudioRateParams;
constexpr int kPreFilter = offsetof(Block, preFilter);
constexpr int kSensitivity = offsetof(Block, sensitivity);
constexpr int kShape = offsetof(Block, shape);
} // namespace EffectSubOscillatorImpl

using namespace EffectSubOscillatorImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectSubOscillator::kRows[] = {
    {EffectMember<&EffectSubOscillator::mPreLpf>, "Envelope Pre LPF", kSubOscillatorPreLpf, 15, Stored(5),
     kPreFilter, &PreFilterWord},
    {EffectMember<&EffectSubOscillator::mSensitivity>, "Envelope Sens",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(6), kSensitivity, &EffectWord::Q31},
    {EffectMember<&EffectSubOscillator::mShape>, "Envelope Shape", PercentParameterDescriptor::SignedInstance,
     -50, Stored(7), kShape, &EffectWord::Q31},
    {EffectMember<&EffectSubOscillator::mOscMode>, "OSC Mode", EffectOSCParameterDescriptors::ModeInstance,
     EffectOSCParameterDescriptors::Note, Stored(2)},
    {EffectMember<&EffectSubOscillator::mNoteInterval>, "Note Interval", kNoteInterval, -2400, Stored(3)},
    {EffectMember<&EffectSubOscillator::mFixedFrequency>, "Fixed Frequency", kSubOscillatorFixedFrequency,
     25000, Stored(4)},
};
// Common, then the fields 2 to 7 in the order of the message.
const uint8_t EffectSubOscillator::kRecallOrder[] = {3, 4, 5, 0, 1, 2};
// The recall order holds row indices, not field numbers: its first entry, 3, is the "OSC Mode"
// row, stored as field 2.
const EffectParameterTable EffectSubOscillator::kParameters{kRows, kRecallOrder};

EffectSubOscillator::EffectSubOscillator(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 20, FeatureAll)
{
    RegisterParameters();
    // The change handler has not run for the default mode, so this call is what disables "Fixed
    // Frequency" at the start.
    ChangeEnabled();
}

void EffectSubOscillator::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<SubOscillatorAudioRateParams*>(block);
    // Kept across the copy, so that in "Fixed" the last note's step stays in the block.
    const int32_t note = p->notePhaseInc;
    // Skips the first 8 bytes, the wet and dry gains, which are not this method's to reset.
    std::memcpy(reinterpret_cast<uint8_t*>(p) + 8, reinterpret_cast<const uint8_t*>(&kInitialBlock) + 8,
                sizeof(SubOscillatorAudioRateParams) - 8);
    p->notePhaseInc = note;

    const bool fixed = mOscMode.GetInt() == EffectOSCParameterDescriptors::Fixed;
    if (fixed)
        p->fixedPhaseInc =
            EffectFixedPoint::PhaseStepFromMilliHertzQ14(mFixedFrequency.GetValueWithModulationsQ14(data));
    else
        p->fixedSelect = 0;

    WriteParameterWords(data, block);

    if (mOscMode.GetInt() == EffectOSCParameterDescriptors::Note)
    {
        // A note far outside the keyboard meets the clamp of the conversion.
        const int32_t noteNumber = data != nullptr ? data->GetNoteNumber() : kNoteOfSilentChannel;
        // Pitch is in semitones, Q16, with note 69 as zero: note 60 at -2400 cents gives -1572864
        // - 589824 = -2162688.
        const int32_t pitch =
            PitchUtil::ConvertCentsQ14ToPitchQ16(mNoteInterval.GetValueWithModulationsQ14(data)) +
            (noteNumber - 69) * 65536;
        p->notePhaseInc = static_cast<int32_t>(PitchUtil::ConvertPitchQ16ToPhaseInc(pitch));
    }
}

void EffectSubOscillator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mOscMode)
        ChangeEnabled();
}

void EffectSubOscillator::ChangeEnabled()
{
    const bool fixed = mOscMode.GetInt() == EffectOSCParameterDescriptors::Fixed;
    mNoteInterval.SetEnabled(!fixed);
    mFixedFrequency.SetEnabled(fixed);
}
} // namespace Quorvane
