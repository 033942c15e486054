// Per-tick conversions of modulated levels and ratios, beside the plain
// float math they replace.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"

using namespace Quorvane;

namespace
{

// The levels lie between -850 and 49 and jump about instead of rising steadily: i = 0 gives -850,
// i = 25 gives -825. As there are 1024 of them, & 1023 wraps the index.
std::vector<int> Levels()
{
    std::vector<int> v;
    for (int i = 0; i < 1024; ++i)
    {
        v.push_back(-850 + (i * 37) % 900);
    }
    return v;
}

void BM_BaselinePowfLevel(benchmark::State& state)
{
    auto const levels = Levels();
    size_t i = 0;
    for (auto _ : state)
    {
        // The levels are tenths of a decibel, hence the 200: -200 is -20 dB and gives 10 to the
        // power -1, a gain of 0.1.
        benchmark::DoNotOptimize(std::pow(10.0f, static_cast<float>(levels[i++ & 1023]) / 200.0f));
    }
}
BENCHMARK(BM_BaselinePowfLevel);

void BM_UnmodulatedLevel(benchmark::State& state)
{
    auto const levels = Levels();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(levels[i++ & 1023]));
    }
}
BENCHMARK(BM_UnmodulatedLevel);

void BM_LevelWithModulations(benchmark::State& state)
{
    // The descriptor is fetched before the loop to keep that access out of the timing.
    auto const& volume = VolumeParameterDescriptor::Instance.Get();
    auto const levels = Levels();
    // This is 0.15 in Q30, truncated to 161061273. The shifted value is about 1.6e11 before the
    // division, so it needs 64 bits.
    int64_t const sum = (int64_t(150) << 30) / 1000;
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(volume.GetLevelWithModulationsFloat(levels[i++ & 1023], sum));
    }
}
BENCHMARK(BM_LevelWithModulations);

void BM_LinearGainQ14(benchmark::State& state)
{
    auto const levels = Levels();
    size_t i = 0;
    for (auto _ : state)
    {
        // Multiplying by 16384 puts the level in Q14; the lowest, -850, becomes -13926400 and
        // still fits an int.
        benchmark::DoNotOptimize(
            GainDecibelParameterDescriptor::CalculateLinearGain(levels[i++ & 1023] * 16384));
    }
}
BENCHMARK(BM_LinearGainQ14);

void BM_BaselineFloatInverseRatio(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        // The ratios run from 1.0 to 52.1 in steps of 0.1, so the divisor is never zero.
        float const ratio = 1.0f + static_cast<float>(i++ & 511) / 10.0f;
        benchmark::DoNotOptimize(1.0f / ratio);
    }
}
BENCHMARK(BM_BaselineFloatInverseRatio);

void BM_InverseRatioQ31(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        // The same ratios as the float baseline, in tenths and Q14: 1.0 becomes 10 * 16384 =
        // 163840 and 52.1 becomes 521 * 16384 = 8536064.
        int const x = (10 + static_cast<int>(i++ & 511)) * 16384;
        benchmark::DoNotOptimize(CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(x));
    }
}
BENCHMARK(BM_InverseRatioQ31);

} // namespace

BENCHMARK_MAIN();
