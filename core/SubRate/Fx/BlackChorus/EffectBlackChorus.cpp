/*
 * Fills the DSP block of a compact chorus from its parameter table. Trim, speed and width have a
 * block offset and a conversion in kRows, so WriteParameterWords writes them; intensity, effect
 * mode and output mode have none, and DoProcessSubRate turns them into three coefficients and a
 * stereo byte. The descriptors made here reach the rows through SharedInstance.
 */
#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "SubRate/Fx/BlackChorus/BlackChorusDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectBlackChorusImpl
{
struct BlackChorusDescriptors
{
    MinusInfinityGainDecibelParameterDescriptor trim{"Black Chorus Input Trim", 0.0f, true};
    EffectModeParameterDescriptor effectMode{"Black Chorus Effect Mode"};
    OutputModeParameterDescriptor outputMode{"Black Chorus Output Mode"};
};
// Built on first use.
BlackChorusDescriptors* GetDescriptors()
{
    // One object holds the three descriptors, so the first use of one of them builds them
    // together.
    static BlackChorusDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kTrim{
    [] { return &GetDescriptors()->trim; }};
constinit const SharedInstance<EffectModeParameterDescriptor> kEffectMode{
    [] { return &GetDescriptors()->effectMode; }};
constinit const SharedInstance<OutputModeParameterDescriptor> kOutputMode{
    [] { return &GetDescriptors()->outputMode; }};

// i x K: the unsigned 64-bit product shifted down by 30, a Q31 value.
int32_t ScaledByIntensity(uint32_t intensityQ30, uint32_t k)
{
    // The product needs up to 61 bits, hence the 64-bit multiply. At intensity 1.0 (2^30) the
    // result is k itself; at 0.5 it is k / 2, rounded down.
    return static_cast<int32_t>(static_cast<uint32_t>((static_cast<uint64_t>(intensityQ30) * k) >> 30));
}

constexpr int kTrimOffset = offsetof(BlackChorusAudioRateParams, inputTrim);
constexpr int kRateOffset = offsetof(BlackChorusAudioRateParams, rate);
constexpr int kWidthOffset = offsetof(BlackChorusAudioRateParams, width);
} // namespace EffectBlackChorusImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectBlackChorus::kRows[] = {
    {EffectMember<&EffectBlackChorus::mInputTrim>, "Input Trim", EffectBlackChorusImpl::kTrim, -94, Stored(2),
     EffectBlackChorusImpl::kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectBlackChorus::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 800, Stored(3),
     EffectBlackChorusImpl::kRateOffset, &EffectWord::PhaseStep},
    {EffectMember<&EffectBlackChorus::mIntensity>, "Intensity",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 66, Stored(4)},
    {EffectMember<&EffectBlackChorus::mEffectMode>, "Effect Mode", EffectBlackChorusImpl::kEffectMode, 0,
     Stored(5)},
    {EffectMember<&EffectBlackChorus::mWidth>, "Width", RQ1VoiceModelParameterDescriptors::EffectKnobInstance,
     58, Stored(6), EffectBlackChorusImpl::kWidthOffset, &EffectWord::DoubledQ31},
    {EffectMember<&EffectBlackChorus::mOutputMode>, "Output Mode", EffectBlackChorusImpl::kOutputMode, 0,
     Stored(7)},
};
const EffectParameterTable EffectBlackChorus::kParameters{kRows};

EffectBlackChorus::EffectBlackChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

EffectBlackChorus::~EffectBlackChorus() = default;

EffectBlackChorus::ModeCoefficients EffectBlackChorus::CalculateModeCoefficients(int mode,
                                                                                 int32_t intensityQ30)
{
    // 1.0 in Q30 is 0x40000000. The clamp keeps the sums below inside a signed word: the chorus
    // sum reaches exactly 0x7FFFFFFF at full intensity.
    const auto i = static_cast<uint32_t>(std::clamp(intensityQ30, 0, 0x40000000));
    switch (mode)
    {
    case PitchModulation:
        // The Q30 intensity is subtracted unscaled from a Q31 word, so it counts half: the
        // coefficient falls from 0.6 to 0.1 and stays positive.
        return {{kQ31Max, 0x4CCCCCCC - static_cast<int32_t>(i), 0}};
    case Flanger:
        // The third word rises with the intensity from 0.25 to 0.25 + 0.6 = 0.85; the other two
        // stay at 0.5.
        return {
            {0x40000000, 0x40000000, 0x20000000 + EffectBlackChorusImpl::ScaledByIntensity(i, 0x4CCCCCCC)}};
    default:
        // The first word runs from 0.3 to 1.0: at half intensity 0x26666666 + 0x2CCCCCCC =
        // 0x53333332, about 0.65.
        return {{0x26666666 + EffectBlackChorusImpl::ScaledByIntensity(i, 0x59999999), kQ31Max, 0}};
    }
}

void EffectBlackChorus::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<BlackChorusAudioRateParams*>(block);
    WriteParameterWords(data, block);
    // Mode and intensity decide the three words together, so no single row could convert them;
    // both are read with modulation on each tick.
    const ModeCoefficients mode = CalculateModeCoefficients(
        mEffectMode.GetValueWithModulations(data), mIntensity.GetValueWithModulationsNormalizedQ30(data));
    std::copy(std::begin(mode.word), std::end(mode.word), p->mode);
    // One byte: the rest of its word belongs to the DSP.
    p->stereo = mOutputMode.GetValueWithModulations(data) == Stereo ? 1 : 0;
}
} // namespace Quorvane
