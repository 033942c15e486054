/*
 * Computes the audio-rate block of a spring tank and a four-line delay network from the effect's
 * settings. Settings that map to one word go through the parameter table. Spring Delay Time,
 * Reverb Time and Damping have no offset in their rows, because DoProcessSubRate combines them
 * with line lengths or dispersion after WriteParameterWords has run. The two time descriptors
 * count in steps of 1/10000 s.
 */
#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
namespace EffectSpringReverbImpl
{
using SpringWords = SpringReverbAudioRateParams;

constexpr uint32_t kOneAndAHalf = 0x0000C000;

// Built on first use and shared by every instance.
struct SpringReverbDescriptors
{
    // The limits in seconds become settings of 0 to 2000 here and 500 to 40000 for T60.
    DelayTimeParameterDescriptor<10000> delayTime{"Delay Time", 0.0f, 0.2f};
    DelayTimeParameterDescriptor<10000> t60{"T60", 0.05f, 4.0f};
};
SpringReverbDescriptors* SpringReverbDescriptorsInstance()
{
    static SpringReverbDescriptors descriptors;
    return &descriptors;
}
// Constant-initialized, so the rows can name it during static initialization; the descriptor
// itself is built when the lambda is first called.
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kSpringDelayTime{
    [] { return &SpringReverbDescriptorsInstance()->delayTime; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kSpringT60{
    [] { return &SpringReverbDescriptorsInstance()->t60; }};

// The Q31 gain over four: the DSP adds two bits of headroom.
int32_t SpringTrimWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Full scale 0x7FFFFFFF becomes 0x1FFFFFFF.
    return EffectWord::LevelQ31(parameter, data) >> 2;
}
} // namespace EffectSpringReverbImpl

using namespace EffectSpringReverbImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectSpringReverb::kRows[] = {
    {EffectMember<&EffectSpringReverb::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(4), offsetof(SpringWords, inputTrim), &SpringTrimWord},
    {EffectMember<&EffectSpringReverb::mSpringLevel>, "Spring Reverb Level",
     VolumeParameterDescriptor::Instance, 0, Stored(10), offsetof(SpringWords, springLevel),
     &EffectWord::LevelQ31},
    {EffectMember<&EffectSpringReverb::mLateLevel>, "Late Reverb Level", VolumeParameterDescriptor::Instance,
     -180, Stored(11), offsetof(SpringWords, lateLevel), &EffectWord::LevelQ31},
    {EffectMember<&EffectSpringReverb::mSpringDelayTime>, "Spring Delay Time", kSpringDelayTime, 430,
     Stored(2)},
    {EffectMember<&EffectSpringReverb::mSpringDecay>, "Spring Decay",
     PercentParameterDescriptor::UnsignedInstance, 85, Stored(3), offsetof(SpringWords, decay),
     &EffectWord::Q31},
    {EffectMember<&EffectSpringReverb::mSpringModulationDepth>, "Spring Modulation Depth",
     PercentParameterDescriptor::UnsignedInstance, 10, Stored(6), offsetof(SpringWords, modulationDepth),
     &EffectWord::Q31},
    {EffectMember<&EffectSpringReverb::mSpringDispersion>, "Spring Dispersion",
     PercentParameterDescriptor::UnsignedInstance, 70, Stored(5), offsetof(SpringWords, dispersion),
     &EffectWord::Q31},
    {EffectMember<&EffectSpringReverb::mSpringBandwidth>, "Spring Bandwidth",
     PercentParameterDescriptor::UnsignedInstance, 60, Stored(12), offsetof(SpringWords, bandwidth),
     &EffectWord::Q31},
    {EffectMember<&EffectSpringReverb::mReverbTime>, "Reverb Time", kSpringT60, 30000, Stored(15)},
    {EffectMember<&EffectSpringReverb::mDamping>, "Damping", PercentParameterDescriptor::UnsignedInstance, 40,
     Stored(20)},
};
const EffectParameterTable EffectSpringReverb::kParameters{kRows};

EffectSpringReverb::EffectSpringReverb(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 20, FeatureAll)
{
    RegisterParameters();
}

EffectSpringReverb::~EffectSpringReverb() = default;

uint32_t EffectSpringReverb::To17_15(float samples)
{
    return EffectFixedPoint::FloatToUnsignedFixed(samples, 15);
}

double EffectSpringReverb::LineDamping(float gain, double a)
{
    // For a gain below 1 and a between 0 and 1, both the logarithm and the bracket are negative,
    // so h stays below 1. With gain 0.89108 and a = 0.6 it is 1 - 0.57565 x 0.05008 x 1.7778 =
    // 0.9487. A gain of exactly 1 with a = 0 multiplies 0 by infinity; the NaN fails the
    // comparison below and also returns 0.
    const double h =
        1.0 - 0.57565 * static_cast<double>(SinglePrecisionMath::Log10(gain)) * (1.0 - 1.0 / (a * a));
    // A damping of 100 % makes a zero: the result is minus infinity.
    return h > 0.0 ? h : 0.0;
}

void EffectSpringReverb::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto& p = *reinterpret_cast<SpringWords*>(block);
    WriteParameterWords(data, block);

    // Counts at the full rate: a setting of 430 is 43 ms or 2064 samples. The division by four to
    // the lines' rate comes later.
    const int32_t d =
        EffectFixedPoint::SampleCountFromTimeQ14(mSpringDelayTime.GetValueWithModulationsQ14(data), 10000);
    const int32_t t =
        EffectFixedPoint::SampleCountFromTimeQ14(mReverbTime.GetValueWithModulationsQ14(data), 10000);
    // A Reverb Time of 30000 is 3 s, 144000 samples, so 36000 here. The lowest setting, 500, still
    // gives 600, which keeps the divisor below away from zero.
    const float quarterT = static_cast<float>(t) / 4.0f;
    // Uses the percentage rounded to a whole number, unlike Damping below, which keeps its Q30
    // fraction.
    const double dispersion = std::fabs(mSpringDispersion.GetValueWithModulations(data) * 0.01);
    const double a =
        1.0 - static_cast<double>(mDamping.GetValueWithModulationsNormalizedQ30(data)) / 1073741824.0;

    for (int k = 0; k < SpringWords::kNumLines; ++k)
    {
        // Longer lines get smaller gains, so they lose level at the same rate over time: 10^(-1803
        // / 36000) = 0.89108 for the first line and 0.85130 for the last.
        const float gain = SinglePrecisionMath::Pow(10.0f, -kLineLengths[k] / quarterT);
        p.lineGain[k] = FloatToQ31(gain);
        // Without damping the coefficient is 1.0, and 2^31 does not fit an int32_t; the conversion
        // has to saturate to 0x7FFFFFFF.
        p.lineDamping[k] = EffectFixedPoint::DoubleToInt32(LineDamping(gain, a) * 2147483648.0);
    }

    // The all-pass chain's low-frequency group delay is taken off the spring.
    const float x = static_cast<float>((d / 4) - 75.0 * (1.0 - dispersion) / (1.0 + dispersion));
    // The remaining delay is split one fifth to four fifths. At the defaults x = 516 - 13.235 =
    // 502.765, so second is 100.553 and first, less 1.5, is 400.712.
    const float second = 0.2f * x;
    float first = x - second - 1.5f;
    // With a short delay x can be negative; the first delay then stays at 1.0, and To17_15 turns
    // the negative second one into 0.
    if (first < 1.0f)
        first = 1.0f;
    p.springDelay1 = To17_15(first);
    p.springDelay2 = To17_15(second);
    p.constantA = kOneAndAHalf;
    p.constantB = kOneAndAHalf;
}
} // namespace Quorvane
