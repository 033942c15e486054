// The tonewheel organ patch over the real audio-rate image: one processing
// step (the eight components and the pan output) and a 61-key chord's
// triggers, beside the built transfer of a working block whose only content
// is one active patch block, as the baseline, in the same run. "HeapCalls"
// per iteration must be 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchSupport.h"
#include "Engine/AudioRateParams.h"
#include "OrganPatchBench.h"
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"

using namespace Quorvane;

namespace
{
constexpr int kChord = 61;

void BM_TransferOfOnePatchBlock(benchmark::State& state)
{
    auto working = std::make_unique<MutableAudioRateParams>();
    auto ring = std::make_unique<MutableAudioRateParams>();
    working->Initialize();
    ring->Initialize();
    working->ActivatePatchSlot(0, 1, 0, 0, 244);
    for (auto _ : state)
    {
        ++working->tick;
        *ring = *working;
        benchmark::ClobberMemory();
    }
}

// Percussion and the upper vibrato on, so that both write their slices.
struct TW3PatchBench : Bench::OrganPatchBench<VoiceModelTW3, ProgramPatchTW3, kChord>
{
    TW3PatchBench()
    {
        SetInt(patch->GetPercussion().GetOnOff(), 1);
        SetInt(patch->GetVibratoChorus().GetUpperEnable(), 1);
        StartVoices(3);
    }
};

void BM_PatchProcessingStep(benchmark::State& state)
{
    TW3PatchBench organ;
    for (int v = 0; v < kChord; ++v)
        organ.Trigger(v);
    Bench::TimeCountingHeapCalls(state, [&] { organ.patch->DoProcessPatchSubRate(); });
}

void BM_61KeyChordTriggers(benchmark::State& state)
{
    TW3PatchBench organ;
    Bench::TimeCountingHeapCalls(
        state,
        [&]
        {
            for (int v = 0; v < kChord; ++v)
                organ.Trigger(v);
        },
        [&]
        {
            for (int v = 0; v < kChord; ++v)
                organ.patch->DoReleaseVoice(&VoicePool::mInstance.GetVoice(v));
        });
}
} // namespace

BENCHMARK(BM_TransferOfOnePatchBlock);
BENCHMARK(BM_PatchProcessingStep);
BENCHMARK(BM_61KeyChordTriggers);
BENCHMARK_MAIN();
