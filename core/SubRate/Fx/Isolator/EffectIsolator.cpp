/*
 * Computes the parameter block of a three-band isolator: an input trim, three band gains and four
 * biquad sections for two crossovers. The row table handles the trim and gains, whose words
 * WriteParameterWords fills through their conversions. The two frequency rows name no block word,
 * because DoProcessSubRate turns each modulated frequency into a low-pass and high-pass pair with
 * CalcXOverFilterCoeffs. The descriptors are shared, and nothing is carried from one tick to the
 * next in this code.
 */
#include "SubRate/Fx/Isolator/EffectIsolator.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
namespace EffectIsolatorImpl
{
// Built on first use and shared by every instance.
struct IsolatorDescriptors
{
    // Values count tenths of a hertz, so the default of 2000 is 200.0 Hz. The two ranges do not
    // overlap, which keeps the set low/mid frequency below the set mid/high one.
    LinearFrequencyParameterDescriptor<10> lowMid{"Isolator Low/Mid Frequency", 100.0f, 500.0f, true};
    LinearFrequencyParameterDescriptor<10> midHigh{"Isolator Mid/High Frequency", 2000.0f, 6000.0f, true};
    MinusInfinityGainDecibelParameterDescriptor gain{"Isolator Gain", 12.0f, true};
};
IsolatorDescriptors* GetIsolatorDescriptors()
{
    static IsolatorDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<LinearFrequencyParameterDescriptor<10>> kLowMid{
    [] { return &GetIsolatorDescriptors()->lowMid; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<10>> kMidHigh{
    [] { return &GetIsolatorDescriptors()->midHigh; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kGain{
    [] { return &GetIsolatorDescriptors()->gain; }};

// Q29 holds values just below 4.0. The descriptor's top of +12 dB is a gain of about 3.981, or
// 2137323008, so it fits with little to spare; a higher top would need fewer fraction bits.
int32_t BandGainWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 29);
}

constexpr uint8_t kSectionShift = 8;
constexpr int kSectionFractionBits = 31 - kSectionShift;

BiquadFilterCoeffs Section(float b0, float b1, float b2, float a1, float a2)
{
    // Value-initialised so that the padding bytes are zero too and equal sections compare equal
    // byte for byte.
    BiquadFilterCoeffs section{};
    section.shift = kSectionShift;
    section.b0 = EffectFixedPoint::FloatToFixed(b0, kSectionFractionBits);
    section.b1 = EffectFixedPoint::FloatToFixed(b1, kSectionFractionBits);
    section.b2 = EffectFixedPoint::FloatToFixed(b2, kSectionFractionBits);
    section.minusA1 = EffectFixedPoint::FloatToFixed(a1, kSectionFractionBits);
    section.minusA2 = EffectFixedPoint::FloatToFixed(a2, kSectionFractionBits);
    return section;
}

constexpr int kTrimOffset = offsetof(IsolatorAudioRateParams, inputTrim);
constexpr int kLowOffset = offsetof(IsolatorAudioRateParams, lowGain);
constexpr int kMidOffset = offsetof(IsolatorAudioRateParams, midGain);
constexpr int kHighOffset = offsetof(IsolatorAudioRateParams, highGain);
// The message's field order.
constexpr uint8_t kRecallOrder[] = {0, 3, 4, 5, 1, 2};
} // namespace EffectIsolatorImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectIsolator::kRows[] = {
    {EffectMember<&EffectIsolator::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), EffectIsolatorImpl::kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectIsolator::mLowMidFrequency>, "Frequency Low-Mid", EffectIsolatorImpl::kLowMid, 2000,
     Stored(6)},
    {EffectMember<&EffectIsolator::mMidHighFrequency>, "Frequency Mid-High", EffectIsolatorImpl::kMidHigh,
     30000, Stored(7)},
    {EffectMember<&EffectIsolator::mLowGain>, "Low Gain", EffectIsolatorImpl::kGain, 0, Stored(3),
     EffectIsolatorImpl::kLowOffset, &EffectIsolatorImpl::BandGainWord},
    {EffectMember<&EffectIsolator::mMidGain>, "Mid Gain", EffectIsolatorImpl::kGain, 0, Stored(4),
     EffectIsolatorImpl::kMidOffset, &EffectIsolatorImpl::BandGainWord},
    {EffectMember<&EffectIsolator::mHighGain>, "High Gain", EffectIsolatorImpl::kGain, 0, Stored(5),
     EffectIsolatorImpl::kHighOffset, &EffectIsolatorImpl::BandGainWord},
};
// The recall order lists row indices, not field numbers: rows 0, 3, 4, 5, 1, 2 hold stored fields
// 2, 3, 4, 5, 6, 7. Adding or moving a row means changing that list as well.
const EffectParameterTable EffectIsolator::kParameters{kRows, EffectIsolatorImpl::kRecallOrder};

EffectIsolator::EffectIsolator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    RegisterParameters();
}

void EffectIsolator::CalcXOverFilterCoeffs(int32_t frequencyQ14, BiquadFilterCoeffs* lowPass,
                                           BiquadFilterCoeffs* highPass)
{
    // 163840 is 16384 times 10, which undoes both the Q14 and the tenths: 2000 arrives as 32768000
    // and becomes 200 Hz.
    const float frequency = static_cast<float>(frequencyQ14) / 163840.0f;
    // The angle as a fraction of a quarter turn. Limited before the lookup
    // so that no phase leaves the table, whatever a route does.
    const float p = std::clamp(frequency * 4.0f / EffectFixedPoint::kSampleRate, 0.0f, 1.0f);
    // A quarter turn is 2^30, so the cosine below is the sine of the remaining angle, and neither
    // lookup goes outside 0 to 2^30. Without the limit a negative frequency could not be converted
    // to unsigned, and one past the quarter turn would make the subtraction wrap.
    const auto phase = static_cast<uint32_t>(p * 1073741824.0f);
    const float s = EffectUtil::QuarterSine(phase);
    const float c = EffectUtil::QuarterSine(1073741824u - phase);

    const float alpha = s / 1.414f;
    const float a0 = 1.0f + alpha;
    // Both feedback terms carry the sign that Section expects, and both filters share them. At 200
    // Hz s is about 0.0262, c 0.99966 and a0 1.0185, giving a1 of about 1.963 and a2 of about
    // -0.964.
    const float a1 = (c + c) / a0;
    const float a2 = -(1.0f - alpha) / a0;
    // The outer coefficients are half the size of the middle one. In the low-pass they sum to 2(1
    // - c) / a0, equal to 1 - a1 - a2, so its gain at DC is 1; in the high-pass they cancel.
    const float lowEnds = ((1.0f - c) * 0.5f) / a0;
    const float highEnds = ((1.0f + c) * 0.5f) / a0;
    *lowPass = EffectIsolatorImpl::Section(lowEnds, (1.0f - c) / a0, lowEnds, a1, a2);
    *highPass = EffectIsolatorImpl::Section(highEnds, -(1.0f + c) / a0, highEnds, a1, a2);
}

void EffectIsolator::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<IsolatorAudioRateParams*>(block);
    WriteParameterWords(data, block);
    CalcXOverFilterCoeffs(mLowMidFrequency.GetValueWithModulationsQ14(data), &p->lowMidLowPass,
                          &p->lowMidHighPass);
    CalcXOverFilterCoeffs(mMidHighFrequency.GetValueWithModulationsQ14(data), &p->midHighLowPass,
                          &p->midHighHighPass);
}
} // namespace Quorvane
