// The tonewheel organ's components over the real audio-rate image: a 61-key
// chord triggered in one tick (voice slices, held-key counts, percussion gate,
// key click) and one processing step of the five components, beside a memcpy
// of the 752-byte patch block and 61 voice blocks as the baseline, in the same
// run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "HeapCallCounter.h"
#include "SubRate/Components/TW3Osc/tests/support/TW3OrganComponents.h"

using namespace Quorvane;

namespace
{
constexpr int kChord = 61;

struct Blocks
{
    PatchAudioRateParams patch;
    VoiceAudioRateParams voices[kChord];
};

void BM_MemcpyOfThePatchBlockAnd61VoiceBlocks(benchmark::State& state)
{
    auto source = std::make_unique<Blocks>();
    std::memset(source.get(), 0x5A, sizeof(Blocks));
    auto target = std::make_unique<Blocks>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.get());
        std::memcpy(target.get(), source.get(), sizeof(Blocks));
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
}

void BM_61KeyChordInOneTick(benchmark::State& state)
{
    auto organ = std::make_unique<Testing::TW3OrganComponents>();
    Testing::SetInternal(organ->percussion.GetOnOff(), 1);
    organ->Initialize();
    long heapCalls = 0;
    // The voice framework's part (initial states, voice start) stays out of the timing.
    for (int v = 0; v < kChord; ++v)
        organ->rig.StartVoice(v, v % 3, 36 + v);
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int v = 0; v < kChord; ++v)
            organ->TriggerStarted(v);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int v = 0; v < kChord; ++v)
            organ->Release(v);
        state.ResumeTiming();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_ProcessingStepOfTheFiveComponents(benchmark::State& state)
{
    auto organ = std::make_unique<Testing::TW3OrganComponents>();
    Testing::SetInternal(organ->percussion.GetOnOff(), 1);
    organ->Initialize();
    for (int v = 0; v < kChord; ++v)
        organ->Trigger(v, v % 3, 36 + v);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        organ->ProcessStep();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}
} // namespace

BENCHMARK(BM_MemcpyOfThePatchBlockAnd61VoiceBlocks);
BENCHMARK(BM_61KeyChordInOneTick);
BENCHMARK(BM_ProcessingStepOfTheFiveComponents);
BENCHMARK_MAIN();
