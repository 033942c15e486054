// The effects' per-tick filter and coefficient helpers, each beside a plain
// single-precision version that calls the float library (tanf, exp2f) and
// casts directly, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"

using namespace Quorvane;

namespace
{

// Three lists of equal length, read with one running index. The length is 1024, a power of two, so
// the benchmarks can wrap the index with & 1023 instead of a division.
struct Inputs
{
    std::vector<float> frequencies;
    std::vector<float> gains;
    std::vector<long long> times;
};

// Built at the first call, which each benchmark makes before its timed loop, and constant
// afterwards, so a baseline and its counterpart read identical inputs.
Inputs const& Sweep()
{
    static Inputs const inputs = []
    {
        Inputs in;
        for (int i = 0; i < 1024; ++i)
        {
            // Scatters the frequencies from 20 to 12019 so that neighbours differ widely: the
            // first three are 20, 7939 and 3858.
            in.frequencies.push_back(20.0f + static_cast<float>((i * 7919) % 12000));
            // Covers -150 to 150 in steps scaled by 16384. Both signs occur, so the boost and the
            // cut branch of PlainPeaking both run.
            in.gains.push_back(
                GainDecibelParameterDescriptor::CalculateLinearGain(((i * 37) % 301 - 150) * 16384));
            // 50 to 9999, scaled by 16384 * 1000. The cast comes before the multiplications
            // because the product passes 32 bits.
            in.times.push_back(static_cast<long long>(50 + (i * 131) % 9950) * 16384 * 1000);
        }
        return in;
    }();
    return inputs;
}

// The plain version: the same formulas with the float library's functions
// and raw casts.
struct PlainBiquad
{
    // The power of two taken out of the coefficients: a word w[i] stands for w[i] * 2^(shift -
    // 31).
    int shift;
    int32_t w[5];
};

PlainBiquad PlainPeaking(float f, float q, float g)
{
    // The factor is 2 pi / 48000, so 1000 Hz gives an angle of about 0.1309.
    float const w = f * 0.000130899687f;
    float const t = std::tan(w / (q + q));
    float const c = std::cos(w);
    float b[5];
    // A boost scales the numerator's t by g, a cut divides the denominator's t by g. A gain of 0.5
    // is thus the exact inverse of a gain of 2, and the branches meet at 1.
    if (g >= 1.0f)
    {
        float const d = 1.0f + t;
        b[0] = (1.0f + g * t) / d;
        b[1] = -2.0f * c / d;
        b[2] = (1.0f - g * t) / d;
        // The feedback terms are stored negated, so a filter adds them like the others.
        b[3] = 2.0f * c / d;
        b[4] = -(1.0f - t) / d;
    }
    else
    {
        float const u = t / g;
        float const d = 1.0f + u;
        b[0] = (1.0f + t) / d;
        b[1] = -2.0f * c / d;
        b[2] = (1.0f - t) / d;
        b[3] = 2.0f * c / d;
        b[4] = -(1.0f - u) / d;
    }
    // One shift serves all five words, so the largest magnitude decides it.
    float m = 0.0f;
    for (float x : b)
    {
        m = std::fmax(m, std::fabs(x));
    }
    int e = 0;
    std::frexp(m, &e);
    // At 1000 Hz, Q 1.4 and gain 1 the largest magnitude is about 1.894, so e is 1 and the scale
    // 2^30, giving some 2.03e9, which fits 32 bits. A negative exponent is held at 0, so small
    // sets are not scaled up.
    PlainBiquad r{e > 0 ? e : 0, {}};
    float const scale = std::ldexp(1.0f, 31 - r.shift);
    for (int i = 0; i < 5; ++i)
    {
        r.w[i] = static_cast<int32_t>(b[i] * scale);
    }
    return r;
}

void BM_BaselinePeakingTanf(benchmark::State& state)
{
    auto const& in = Sweep();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PlainPeaking(in.frequencies[i & 1023], 1.4f, in.gains[i & 1023]));
        ++i;
    }
}
BENCHMARK(BM_BaselinePeakingTanf);

// Designs from scratch like the baseline, on the same frequency, gain and Q at each index.
void BM_PeakingDesign(benchmark::State& state)
{
    auto const& in = Sweep();
    size_t i = 0;
    for (auto _ : state)
    {
        auto const info = EQUtil::PeakingEQ::CalculateFrequencyInfo(in.frequencies[i & 1023], 1.4f);
        benchmark::DoNotOptimize(EQUtil::PeakingEQ::CalculateCoeffs(info, in.gains[i & 1023]));
        ++i;
    }
}
BENCHMARK(BM_PeakingDesign);

// Gain only: the frequency terms are reused, as effects with a fixed band do.
void BM_PeakingGainOnly(benchmark::State& state)
{
    auto const& in = Sweep();
    // Computed once outside the loop, so the timing holds just the gain-dependent part.
    auto const info = EQUtil::PeakingEQ::CalculateFrequencyInfo(1000.0f, 1.4f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EQUtil::PeakingEQ::CalculateCoeffs(info, in.gains[i++ & 1023]));
    }
}
BENCHMARK(BM_PeakingGainOnly);

// Both pre-EQ shelves designed from scratch each tick with tanf.
void BM_BaselinePreEQTanf(benchmark::State& state)
{
    auto const& in = Sweep();
    float low = 500.0f;
    float high = 1500.0f;
    size_t i = 0;
    for (auto _ : state)
    {
        // Read as run-time values, so the tangents are not folded away.
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
        float const g = in.gains[i++ & 1023];
        float const tl = std::tan(low * 0.0000654498435f);
        // The tangent of pi/2 minus the angle is its reciprocal tangent, which gives the high
        // shelf the form of the low one.
        float const th = std::tan(1.57079637f - high * 0.0000654498435f);
        float const dl = 1.0f + (g >= 1.0f ? tl : tl / g);
        float const dh = 1.0f + (g >= 1.0f ? th : th / g);
        int32_t words[6] = {
            static_cast<int32_t>((1.0f + g * tl) / dl * 1073741824.0f),
            static_cast<int32_t>(-(1.0f - g * tl) / dl * 1073741824.0f),
            static_cast<int32_t>((1.0f - tl) / dl * 1073741824.0f),
            static_cast<int32_t>((1.0f + g * th) / dh * 1073741824.0f),
            static_cast<int32_t>((1.0f - g * th) / dh * 1073741824.0f),
            static_cast<int32_t>(-(1.0f - th) / dh * 1073741824.0f),
        };
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_BaselinePreEQTanf);

void BM_PreEQUpdate(benchmark::State& state)
{
    auto const& in = Sweep();
    size_t i = 0;
    for (auto _ : state)
    {
        float const g = in.gains[i & 1023];
        // Switches between types 0 and 1 every eight iterations: 0 to 7 use type 0, 8 to 15 type
        // 1.
        int const type = static_cast<int>((i >> 3) & 1);
        benchmark::DoNotOptimize(EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(type, g));
        benchmark::DoNotOptimize(EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(type, g));
        ++i;
    }
}
BENCHMARK(BM_PreEQUpdate);

// 10^(-1/(48 T)) as 2^-E with exp2f.
void BM_BaselineCoefficientExp2f(benchmark::State& state)
{
    auto const& in = Sweep();
    size_t i = 0;
    for (auto _ : state)
    {
        // Undoes the scaling of Sweep, so the first entry becomes 50.0 again.
        float const ms = static_cast<float>(in.times[i++ & 1023]) / (16384.0f * 1000.0f);
        // 3.32192809 is log2(10), which turns the power of ten into one of two. For 50 the
        // exponent is about -0.00138 and the result about 0.99904.
        benchmark::DoNotOptimize(std::exp2(-3.32192809f / (48.0f * ms)));
    }
}
BENCHMARK(BM_BaselineCoefficientExp2f);

// Passes the scaled integer times as they are, where the baseline first converts the same entries
// to float.
void BM_CalculateCoefficientUtil(benchmark::State& state)
{
    auto const& in = Sweep();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(in.times[i++ & 1023], 1000, 0, 31));
    }
}
BENCHMARK(BM_CalculateCoefficientUtil);

} // namespace

BENCHMARK_MAIN();
