/*
 * Designs the filter coefficients and drive words of the amp from frequencies, gains and control
 * positions. Angles are handled as phases of a quarter-sine table, where 2^30 is 90 degrees and a
 * cosine is the sine of the remaining angle. The functions keep no state; results go through
 * EQUtil into block-fixed form.
 */
#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace BassAmpCoeffsImpl
{
constexpr uint32_t kQuarterTurn = 1u << 30;

// A fraction of a quarter turn (0 .. 1) as the table's phase, toward zero.
uint32_t QuarterTurnPhase(float fraction)
{
    return static_cast<uint32_t>(SaturatingFloatToInt32(std::clamp(fraction, 0.0f, 1.0f) * 1073741824.0f));
}
} // namespace BassAmpCoeffsImpl

float CalcToneFilterCoefA(float frequencyHz)
{
    using namespace BassAmpCoeffsImpl;
    // NaN fails the test and is taken as 0 Hz.
    const float f = frequencyHz > 0.0f ? std::min(frequencyHz, kToneFilterMaxHz) : 0.0f;
    // At 6000 Hz the phase is half a quarter turn, 45 degrees, and p = (1 - 0.707) / 0.707 =
    // 0.414.
    const uint32_t x = QuarterTurnPhase(f * 4.0f / EffectFixedPoint::kSampleRate);
    return (1.0f - EffectUtil::QuarterSine(x)) / EffectUtil::QuarterSine(kQuarterTurn - x);
}

FirstOrderFilterCoeffs ToneHpfCoeffs(float frequencyHz)
{
    const float p = CalcToneFilterCoefA(frequencyHz);
    const float gain = (1.0f + p) / 2.0f;
    // Equal and opposite taps put the zero at 0 Hz.
    return EQUtil::GenerateFixedCoeffs(gain, -gain, p);
}

BiquadFilterCoeffs CalcBassAmpPeqCoeffs(float frequencyHz, float width, float gainDb)
{
    using namespace BassAmpCoeffsImpl;
    const float g = GainDecibelParameterDescriptor::CalculateLinearGain(
        SaturatingFloatToInt32(gainDb * 10.0f * 16384.0f));
    // Is 0 for a 0 dB band, which makes numerator and denominator equal.
    const float k = g - 1.0f;

    // Above a quarter turn the sine falls and the cosine turns negative.
    float sinW = 0.0f;
    float cosW = 0.0f;
    const float turns = frequencyHz * 4.0f / EffectFixedPoint::kSampleRate;
    // 18000 Hz is 1.5 quarter turns, so the second branch reads the table at 0.5: sine 0.707,
    // cosine -0.707. From 24000 Hz both stay 0, which gives a = -1 and half = 0, a flat band.
    if (frequencyHz < 12000.0f)
    {
        const uint32_t x = QuarterTurnPhase(turns);
        sinW = EffectUtil::QuarterSine(x);
        cosW = EffectUtil::QuarterSine(kQuarterTurn - x);
    }
    else if (frequencyHz < 24000.0f)
    {
        const uint32_t x = QuarterTurnPhase(turns - 1.0f);
        sinW = EffectUtil::QuarterSine(kQuarterTurn - x);
        cosW = -EffectUtil::QuarterSine(x);
    }

    // A cut narrows by its gain so that boost and cut mirror each other.
    const float b = gainDb < 0.0f ? width * g : width;
    const float denominator = sinW + 2.0f * b;
    const float a = (sinW - 2.0f * b) / denominator;
    const float c = 4.0f * b * cosW / denominator;
    const float half = k * (1.0f + a) / 2.0f;
    return EQUtil::GenerateFixedCoeffs(1.0f + half, -c, -a - half, c, a);
}

float InterpolateToneCurve(const float (&curve)[kToneCurvePoints], float position)
{
    const float s = std::clamp(position, 0.0f, 1.0f) * static_cast<float>(kToneCurvePoints - 1);
    const int i = std::clamp(static_cast<int>(s), 0, kToneCurvePoints - 1);
    const float t = s - static_cast<float>(i);
    // Keeps the last point, index 30, from reading a neighbour at 31.
    if (t == 0.0f)
        return curve[i];
    return curve[i] + t * (curve[i + 1] - curve[i]);
}

DriveWords CalcDriveWords(float gain)
{
    // Written as a negation so that NaN also gives zero words.
    if (!(gain > 0.0f))
        return {0, 0};
    int exponent = 0;
    std::frexp(gain, &exponent);
    // A gain of 3 is 0.75 x 2^2: exponent 2, mantissa 3 x 2^29. A gain of 0.25 would need exponent
    // -1; it is held at 0 and the mantissa becomes 0.25 x 2^31.
    exponent = std::max(exponent, 0);
    return {exponent, EffectFixedPoint::FloatToFixed(gain, 31 - exponent)};
}
} // namespace Quorvane
