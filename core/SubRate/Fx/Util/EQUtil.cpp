/*
 * Designs equaliser and low-pass filters in single precision and converts their coefficients to
 * 32-bit words. A design first reduces its frequency to a tangent, cosine or similar term, then
 * combines that with a linear gain into feed-forward and negated feedback terms. These pass
 * through a shared block conversion that picks one shift for the whole filter, so the coefficients
 * keep their ratios. Boost and cut are built as inverses of each other in the peaking and shelving
 * designs.
 */
#include "SubRate/Fx/Util/EQUtil.h"

#include <algorithm>
#include <cmath>

#include "SubRate/Fx/Util/SinglePrecisionMath.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

namespace
{

// 2 pi / 48000 and pi / 48000 as the floats the designs use.
constexpr float kRadiansPerHertz = 0.000130899687f;
// The 48 kHz sample rate is built into these factors, so the designs are right only at that rate.
constexpr float kHalfRadiansPerHertz = 0.0000654498435f;
constexpr float kHalfPi = 1.57079637f;
// Beyond this bandwidth angle the peaking design uses its tangent instead.
constexpr float kMaxBandwidthAngle = 1.49225652f;
// The tangent of the limit above. Stopping short of pi / 2 matters because the tangent grows
// without bound there and turns negative beyond it.
constexpr float kMaxBandwidthTangent = 12.7062063f;

// One stored term: a computed value, stored as is or negated (the negation
// applied to the truncated word, as the board does).
struct Term
{
    float value;
    bool negated;
};

// The shift that brings the largest magnitude between 2^30 and 2^31: the
// frexp exponent, at least 0. Bound: clamped to 31 (a magnitude of 2^31 or
// more, or infinity, cannot be represented; its words saturate). NaN terms
// do not take part.
int BlockShift(Term const* terms, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float const magnitude = std::fabs(terms[i].value);
        // Handled before frexp, whose exponent is unspecified for an infinite argument.
        if (std::isinf(magnitude))
        {
            return 31;
        }
        if (magnitude > largest)
        {
            largest = magnitude;
        }
    }
    // A largest value of 1.9 gives exponent 1, and so does exactly 1.0, since frexp returns 0.5 x
    // 2^1. A value of 0.3 gives -1, which the clamp raises to 0, so small coefficients are not
    // scaled up further. All zeros give 0.
    int exponent = 0;
    std::frexp(largest, &exponent);
    return std::clamp(exponent, 0, 31);
}

int32_t TermWord(Term const& term, float scale)
{
    int32_t const word = SaturatingFloatToInt32(term.value * scale);
    // The negation is done in 64 bits because -2^31 has no positive counterpart in 32; it becomes
    // 2^31 - 1.
    return term.negated ? SaturateToInt32(-static_cast<int64_t>(word)) : word;
}

// 2^(31 - s) formed as the unsigned integer 1 << (31 - s); s is 0..31 here.
float ScaleForShift(int shift)
{
    // Unsigned because shift 0 needs 1 << 31. The result is a power of two, which a float holds
    // exactly, so scaling adds no rounding of its own short of overflow or underflow.
    return static_cast<float>(uint32_t(1) << (31 - shift));
}

// Terms must come as b0, b1, b2, -a1, -a2. A coefficient is recovered as word x 2^shift / 2^31,
// with the same shift for all five.
BiquadFilterCoeffs ConvertCoeffsToBlockFixed(Term const (&terms)[5])
{
    int const shift = BlockShift(terms, 5);
    float const scale = ScaleForShift(shift);
    BiquadFilterCoeffs out{};
    out.shift = static_cast<int8_t>(shift);
    out.b0 = TermWord(terms[0], scale);
    out.b1 = TermWord(terms[1], scale);
    out.b2 = TermWord(terms[2], scale);
    out.minusA1 = TermWord(terms[3], scale);
    out.minusA2 = TermWord(terms[4], scale);
    return out;
}

FirstOrderFilterCoeffs ConvertFirstOrderToBlockFixed(Term const (&terms)[3])
{
    int const shift = BlockShift(terms, 3);
    float const scale = ScaleForShift(shift);
    FirstOrderFilterCoeffs out{};
    out.shift = static_cast<int8_t>(shift);
    out.b0 = TermWord(terms[0], scale);
    out.b1 = TermWord(terms[1], scale);
    out.minusA1 = TermWord(terms[2], scale);
    return out;
}

} // namespace

BiquadFilterCoeffs EQUtil::GenerateFixedCoeffs(float b0, float b1, float b2, float minusA1, float minusA2)
{
    return ConvertCoeffsToBlockFixed(
        {{b0, false}, {b1, false}, {b2, false}, {minusA1, false}, {minusA2, false}});
}

// The feedback term must arrive already negated; this only converts it and does not change its
// sign.
FirstOrderFilterCoeffs EQUtil::GenerateFixedCoeffs(float b0, float b1, float minusA1)
{
    return ConvertFirstOrderToBlockFixed({{b0, false}, {b1, false}, {minusA1, false}});
}

// Builds an eighth-order low-pass as four second-order sections. The cutoff is mapped through
// tan(pi f / 48000), the usual prewarping for a bilinear transform, and each section then uses its
// own pole angle from the tables.
EQUtil::ChebyshevLowpass8 EQUtil::CalculateChebyshevLowpass8(float frequencyHz)
{
    // sinh(v) of the response, and -2 sin and cos of (2k - 1) pi / 16 per section.
    constexpr float kSinhV = 0.223589137f;
    constexpr float kDcGain = 0.944060862f;
    constexpr float kA[4] = {-0.390180647f, -1.11114049f, -1.66293919f, -1.96157050f};
    constexpr float kB[4] = {0.980785251f, 0.831469595f, 0.555570245f, 0.195090324f};

    ChebyshevLowpass8 result{};
    const double angle = static_cast<double>(frequencyHz) * 3.14159265358979323846 / 48000.0;
    const float t = SinglePrecisionMath::Tan(static_cast<float>(angle));
    result.t = t;
    const float s = t * kSinhV;
    const float s2 = s * s;
    for (int k = 0; k < 4; ++k)
    {
        const float w = t * kB[k];
        const float d = s2 + w * w;
        const float p = s * kA[k];
        // The kA values are negative, so for a positive t the product p is negative and this
        // denominator stays above 1.
        const float den = d + (1.0f - p);
        float b = d / den;
        // Without this factor each section has a gain of exactly 1 at 0 Hz. An even-order
        // Chebyshev response sits at the bottom of its ripple there, so one section carries the
        // drop: 0.944 is about -0.5 dB.
        if (k == 0)
            b = b * kDcGain;
        const float a1 = 2.0f * (d - 1.0f) / den;
        const float a2 = (d + (p + 1.0f)) / den;
        // The numerator b, 2b, b puts a double zero at half the sample rate. The feedback terms
        // change sign here because the converter expects them negated.
        result.sections[k] = GenerateFixedCoeffs(b, 2.0f * b, b, -a1, -a2);
    }
    return result;
}

// ---------------------------------------------------------------------------

EQUtil::PeakingEQ::FrequencyInfo EQUtil::PeakingEQ::CalculateFrequencyInfo(float frequency, float q)
{
    float const w = frequency * kRadiansPerHertz;
    float const x = w / (q + q);
    FrequencyInfo info{};
    // A wide band at a high frequency reaches the cap: 12000 Hz with q = 0.5 gives x of about
    // 1.571, above the limit of 1.492.
    info.t = x > kMaxBandwidthAngle ? kMaxBandwidthTangent : SinglePrecisionMath::Tan(x);
    info.c = SinglePrecisionMath::Cos(w);
    return info;
}

// Boost scales t by the gain in the numerator, while cut divides t by the gain in the denominator.
// A cut by g is therefore the exact inverse of a boost by 1/g, and at gain 1 the numerator equals
// the denominator, which leaves the signal flat.
BiquadFilterCoeffs EQUtil::PeakingEQ::CalculateCoeffs(FrequencyInfo const& info, float gain)
{
    float const t = info.t;
    float const twoC = 2.0f * info.c;
    if (gain >= 1.0f)
    {
        float const d = 1.0f + t;
        float const gt = gain * t;
        return ConvertCoeffsToBlockFixed({{(1.0f + gt) / d, false},
                                          {-twoC / d, false},
                                          {(1.0f - gt) / d, false},
                                          {twoC / d, false},
                                          {-((1.0f - t) / d), false}});
    }
    // Below unity (and for NaN, which then gives zero words).
    float const u = t / gain;
    float const d = 1.0f + u;
    return ConvertCoeffsToBlockFixed({{(1.0f + t) / d, false},
                                      {-twoC / d, false},
                                      {(1.0f - t) / d, false},
                                      {twoC / d, false},
                                      {-((1.0f - u) / d), false}});
}

// ---------------------------------------------------------------------------

EQUtil::OrfanidisShelvingEQ::FrequencyInfo
EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(float frequency)
{
    return {SinglePrecisionMath::Tan(frequency * kHalfRadiansPerHertz)};
}

EQUtil::OrfanidisShelvingEQ::FrequencyInfo
EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(float frequency)
{
    // The cotangent of the low-shelf angle.
    return {SinglePrecisionMath::Tan(kHalfPi - frequency * kHalfRadiansPerHertz)};
}

// Gives the full gain at 0 Hz and unity at half the sample rate. The b1 term is computed as (1 -
// gt) / d and negated as a word.
FirstOrderFilterCoeffs
EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(OrfanidisShelvingEQ::FrequencyInfo const& info, float gain)
{
    float const t = info.t;
    if (gain >= 1.0f)
    {
        float const d = 1.0f + t;
        float const gt = gain * t;
        return ConvertFirstOrderToBlockFixed(
            {{(1.0f + gt) / d, false}, {(1.0f - gt) / d, true}, {(1.0f - t) / d, false}});
    }
    float const u = t / gain;
    float const d = 1.0f + u;
    return ConvertFirstOrderToBlockFixed(
        {{(1.0f + t) / d, false}, {(1.0f - t) / d, true}, {(1.0f - u) / d, false}});
}

// The same arithmetic as the low shelf with the negation moved from b1 to the feedback term. That
// mirrors the response in frequency, so a high shelf at f matches a low shelf at 24000 - f, which
// is also why its t is a cotangent.
FirstOrderFilterCoeffs
EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(OrfanidisShelvingEQ::FrequencyInfo const& info, float gain)
{
    float const t = info.t;
    if (gain >= 1.0f)
    {
        float const d = 1.0f + t;
        float const gt = gain * t;
        return ConvertFirstOrderToBlockFixed(
            {{(1.0f + gt) / d, false}, {(1.0f - gt) / d, false}, {(1.0f - t) / d, true}});
    }
    float const u = t / gain;
    float const d = 1.0f + u;
    return ConvertFirstOrderToBlockFixed(
        {{(1.0f + t) / d, false}, {(1.0f - t) / d, false}, {(1.0f - u) / d, true}});
}

// ---------------------------------------------------------------------------

void EQUtil::OskuShelvingEQ::FrequencyInfo::Calculate(float frequency)
{
    float const w = frequency * kRadiansPerHertz;
    // Equals tan(w / 2 - pi / 4), the coefficient of a first-order all-pass. At 1000 Hz it is
    // about -0.877, which puts the cut filter's pole at 0.877.
    a = (SinglePrecisionMath::Sin(w) - 1.0f) / SinglePrecisionMath::Cos(w);
}

// Designs a cut in every case: a gain above 1 is first turned into its reciprocal k, and the
// finished filter is inverted at the end. So +6 dB and -6 dB use the same n and d.
FirstOrderFilterCoeffs EQUtil::OskuShelvingEQ::CalculateCoeffs(FrequencyInfo const& info, float gain,
                                                               bool high)
{
    float const a = info.a;
    float const k = gain > 1.0f ? 1.0f / gain : gain;
    float const p = a + 1.0f;
    float const m = a - 1.0f;
    float n;
    float d;
    // The two branches differ in which end k acts on. For the high shelf the cut filter has gain 1
    // at 0 Hz and k at half the sample rate; for the low shelf it is the other way round.
    if (high)
    {
        n = k * m + p;
        d = p - k * m;
    }
    else
    {
        n = k * p + m;
        d = k * p - m;
    }
    if (gain > 1.0f)
    {
        // The exact inverse of the cut filter for 1/g.
        return ConvertFirstOrderToBlockFixed({{2.0f / d, false}, {(2.0f * a) / d, false}, {n / d, true}});
    }
    // At gain 1 the high shelf gives d = 2 and n = 2a, so the numerator 1, a equals the
    // denominator and the filter is flat.
    return ConvertFirstOrderToBlockFixed({{d / 2.0f, false}, {n / 2.0f, false}, {a, true}});
}

} // namespace Quorvane
