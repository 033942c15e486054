// One tick of each effect LFO class writing its block, beside a memcpy of a
// block of the same size as the baseline, in the same run. The LFOs run
// individually at a BPM-synchronised rate, with one modulation route on the
// frequency, so every reader of the tick is taken.
#include <benchmark/benchmark.h>

#include <cstring>

#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Components/EffectOwnLfo/tests/LfoTestSupport.h"

using namespace Quorvane;
using namespace Quorvane::LfoTest;

namespace
{

template <class Lfo> void Prepare(LfoHost<Lfo>& host)
{
    host.owner.AddSource(371, "Source", 8192);
    ModulationTest::AddRoute(host.lfo.GetFrequencyParameter(), 371, 500);
    host.Set(host.lfo.GetTempoSyncParameter(), 1);
}

template <class Lfo, class Block, class... Args> void BM_ProcessSubRate(benchmark::State& state, Args... args)
{
    LfoHost<Lfo> host(args...);
    Prepare(host);
    Block block{};
    for (auto _ : state)
    {
        host.lfo.ProcessSubRate(&host.data, &block);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
}

template <class Block> void BM_Memcpy(benchmark::State& state)
{
    Block source;
    std::memset(&source, 0x5A, sizeof source);
    Block block{};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source);
        std::memcpy(&block, &source, sizeof block);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
}

void BM_BaseLfo(benchmark::State& state)
{
    BM_ProcessSubRate<EffectLfoBase, EffectLfoBaseAudioRateParams>(state, "LFO", 1.0f);
}
void BM_MonoralLfo(benchmark::State& state)
{
    BM_ProcessSubRate<EffectMonoralLfo, EffectMonoralLfoAudioRateParams>(state, "LFO", 1.0f, 1, 0);
}
void BM_StereoLfo(benchmark::State& state)
{
    BM_ProcessSubRate<EffectStereoLfo, EffectStereoLfoAudioRateParams>(state, "LFO", 1.0f, 0, 0, 180, 0);
}
void BM_StereoStepLfo(benchmark::State& state)
{
    // A stepped waveform writes both rates.
    BM_ProcessSubRate<EffectStereoStepLfo, EffectStereoStepLfoAudioRateParams>(state, "LFO", 0.5f, 2, 50, 180,
                                                                               0);
}

} // namespace

BENCHMARK(BM_Memcpy<EffectLfoBaseAudioRateParams>);
BENCHMARK(BM_BaseLfo);
BENCHMARK(BM_Memcpy<EffectMonoralLfoAudioRateParams>);
BENCHMARK(BM_MonoralLfo);
BENCHMARK(BM_Memcpy<EffectStereoLfoAudioRateParams>);
BENCHMARK(BM_StereoLfo);
BENCHMARK(BM_Memcpy<EffectStereoStepLfoAudioRateParams>);
BENCHMARK(BM_StereoStepLfo);

BENCHMARK_MAIN();
