// The tonewheel organ's components over the real audio-rate image: a 61-key
// chord triggered in one tick (voice slices, held-key counts, percussion gate,
// key click) and one processing step of the five components, beside a memcpy
// of the 752-byte patch block and 61 voice blocks as the baseline, in the same
// run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchSupport.h"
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
    Bench::MemcpyBlocks<Blocks>(state);
}

void BM_61KeyChordInOneTick(benchmark::State& state)
{
    auto organ = std::make_unique<Testing::TW3OrganComponents>();
    Testing::SetInternal(organ->percussion.GetOnOff(), 1);
    organ->Initialize();
    // The voice framework's part (initial states, voice start) stays out of the timing.
    for (int v = 0; v < kChord; ++v)
        organ->rig.StartVoice(v, v % 3, 36 + v);
    Bench::TimeCountingHeapCalls(
        state,
        [&]
        {
            for (int v = 0; v < kChord; ++v)
                organ->TriggerStarted(v);
        },
        [&]
        {
            for (int v = 0; v < kChord; ++v)
                organ->Release(v);
        });
}

void BM_ProcessingStepOfTheFiveComponents(benchmark::State& state)
{
    auto organ = std::make_unique<Testing::TW3OrganComponents>();
    Testing::SetInternal(organ->percussion.GetOnOff(), 1);
    organ->Initialize();
    for (int v = 0; v < kChord; ++v)
        organ->Trigger(v, v % 3, 36 + v);
    Bench::TimeCountingHeapCalls(state, [&] { organ->ProcessStep(); });
}
} // namespace

BENCHMARK(BM_MemcpyOfThePatchBlockAnd61VoiceBlocks);
BENCHMARK(BM_61KeyChordInOneTick);
BENCHMARK(BM_ProcessingStepOfTheFiveComponents);
BENCHMARK_MAIN();
