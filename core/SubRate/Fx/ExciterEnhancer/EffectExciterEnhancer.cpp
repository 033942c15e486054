/*
 * Produces the audio-rate block of an exciter with a shelving pre-EQ. Six parameters map one to
 * one to a word, and the table writes them. Each shelf needs a design selector and a gain
 * together, so those four rows have no block offset, and DoProcessSubRate computes the two
 * coefficient records itself after the table has run. The descriptors sit in one function-local
 * static, reached through constant-initialized handles that the parameter rows can name.
 */
#include "SubRate/Fx/ExciterEnhancer/EffectExciterEnhancer.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"

namespace Quorvane
{
namespace EffectExciterEnhancerImpl
{
// Built on first use and shared by every instance.
struct ExciterEnhancerDescriptors
{
    // Whole hertz. The floor of 3000 keeps 24000 / f at 8 or below; a signed Q27 word can only
    // hold ratios under 16.
    LinearFrequencyParameterDescriptor<1> emphasis{"ExciterEnhancer Emphasis Frequency Fs48k", 3000.0f,
                                                   24000.0f, true};
    // 10000 steps per second, so a step is 0.1 ms and the range is 0 to 500. The defaults of 82
    // and 100 are 8.2 ms and 10 ms.
    DelayTimeParameterDescriptor<10000> delayTime{"ExciterEnhancer DelayTime", 0.0f, 0.05f};
};
ExciterEnhancerDescriptors* GetExciterEnhancerDescriptors()
{
    static ExciterEnhancerDescriptors descriptors;
    return &descriptors;
}
// constinit makes the compiler prove that the handle needs no start-up code, so it is ready before
// any dynamic initializer runs. The descriptor itself is built inside the function.
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kEmphasisFrequency{
    [] { return &GetExciterEnhancerDescriptors()->emphasis; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kExciterDelayTime{
    [] { return &GetExciterEnhancerDescriptors()->delayTime; }};

int32_t ExciterEmphasisWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectExciterEnhancer::EmphasisRatioWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t ExciterDelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The 10000 has to match the descriptor's steps per second. 82 steps are 393.6 samples at 48
    // kHz and give 393.
    return EffectFixedPoint::SampleCountFromTimeQ14(parameter.GetValueWithModulationsQ14(data), 10000);
}

// The exponent byte and the coefficients; the three bytes after it stay.
void WriteExciterShelf(FirstOrderFilterCoeffs& record, const FirstOrderFilterCoeffs& coefficients)
{
    // Copied field by field, because assigning the whole struct could overwrite the padding bytes
    // too, which have to keep their contents.
    record.shift = coefficients.shift;
    record.b0 = coefficients.b0;
    record.b1 = coefficients.b1;
    record.minusA1 = coefficients.minusA1;
}

using Block = ExciterEnhancerAudioRateParams;
} // namespace EffectExciterEnhancerImpl

using namespace EffectExciterEnhancerImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectExciterEnhancer::kRows[] = {
    {EffectMember<&EffectExciterEnhancer::mInputTrim>, "Input Trim",
     EQMajorParameterDescriptors::TrimInstance, 0, Stored(2), offsetof(Block, trim), &EffectWord::LevelQ31},
    {EffectMember<&EffectExciterEnhancer::mLowShelfType>, "Low EQ Freq",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(5)},
    {EffectMember<&EffectExciterEnhancer::mLowShelfGain>, "Low EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(3)},
    {EffectMember<&EffectExciterEnhancer::mHighShelfType>, "High EQ Freq",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(6)},
    {EffectMember<&EffectExciterEnhancer::mHighShelfGain>, "High EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(4)},
    {EffectMember<&EffectExciterEnhancer::mEmphasisFrequency>, "Emphasis Frequency", kEmphasisFrequency, 8000,
     Stored(7), offsetof(Block, emphasisRatio), &ExciterEmphasisWord},
    {EffectMember<&EffectExciterEnhancer::mBlend>, "Blend", PercentParameterDescriptor::SignedInstance, 50,
     Stored(8), offsetof(Block, blend), &EffectWord::Q31},
    {EffectMember<&EffectExciterEnhancer::mDelayLeft>, "Delay L", kExciterDelayTime, 82, Stored(9),
     offsetof(Block, delayLeft), &ExciterDelayWord},
    {EffectMember<&EffectExciterEnhancer::mDelayRight>, "Delay R", kExciterDelayTime, 100, Stored(10),
     offsetof(Block, delayRight), &ExciterDelayWord},
    {EffectMember<&EffectExciterEnhancer::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 0,
     Stored(11), offsetof(Block, depth), &EffectWord::Q31},
};
// Recalled in field order: trim, the gains, the selectors, then the rest.
const uint8_t EffectExciterEnhancer::kRecallOrder[] = {0, 2, 4, 1, 3, 5, 6, 7, 8, 9};
// kRecallOrder holds indices into kRows, not field numbers: 0, 2, 4, 1, 3 visits stored fields 2,
// 3, 4, 5, 6. Adding or moving a row means renumbering it.
const EffectParameterTable EffectExciterEnhancer::kParameters{kRows, kRecallOrder};

EffectExciterEnhancer::EffectExciterEnhancer(const EffectSlotConfiguration& configuration,
                                             const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

// The Q14 scale cancels out: 8192 x 48000 / (f x 16384) is 24000 / f. The order of the operations
// shows in the last bits. At 8000 Hz the rounded quotient makes the product one float step above
// 3, so the word is 3 x 2^27 + 32, whereas multiplying first would give exactly 3 x 2^27.
int32_t EffectExciterEnhancer::EmphasisRatioWord(int32_t hzQ14)
{
    // Divide, then multiply, as the DSP's reference does.
    const float ratio = (8192.0f / static_cast<float>(hzQ14)) * 48000.0f;
    return EffectFixedPoint::FloatToFixed(ratio, 27);
}

void EffectExciterEnhancer::DoProcessSubRate(const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<Block*>(block);
    // Writes the words of the rows that have an offset: trim, emphasis ratio, blend, both delays
    // and depth.
    WriteParameterWords(data, block);
    // The selectors are read plain: modulating them changes nothing.
    WriteExciterShelf(p->highShelf,
                      EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(
                          mHighShelfType.GetInt(), mHighShelfGain.GetLinearGainWithModulations(data)));
    // The gain, unlike the selector, is read with its modulations, so a routed gain yields new
    // coefficients on each call.
    WriteExciterShelf(p->lowShelf,
                      EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(
                          mLowShelfType.GetInt(), mLowShelfGain.GetLinearGainWithModulations(data)));
}
} // namespace Quorvane
