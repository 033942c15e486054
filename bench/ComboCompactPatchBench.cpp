// The ZR-1 combo organ patch over the real audio-rate image: 61 triggers in
// one tick, each with the tone mixer's rewrite, and one processing step (the
// seven components and the pan output), beside the key's 61 triggers alone as
// the baseline, in the same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "OrganPatchBench.h"
#include "SubRate/VoiceModels/ComboCompact/ProgramPatchComboCompact.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"

using namespace Quorvane;

namespace
{
constexpr int kZR1Chord = 61;

// Every footage sounds, so every trigger loads the busbars.
struct ZR1PatchBench : Bench::OrganPatchBench<VoiceModelComboCompact, ProgramPatchComboCompact, kZR1Chord>
{
    ZR1PatchBench()
    {
        ComboCompactToneMixer& mixer = patch->GetToneMixer();
        mixer.GetToneStopSets().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        ComboCompactToneStopSet::ToneStops& stops = mixer.GetToneStopSets().GetChild(0)->GetToneStops();
        for (int stop : {0, 3, 7})
            SetInt(stops.GetStop(stop), 1);
        SetInt(mixer.GetToneStopSetSelect(), 0);
        SetInt(patch->GetVibrato().GetEnable(), 1);
        SetInt(patch->GetBass().GetF(), 1);
        StartVoices(1);
    }
    void TriggerKeyOnly(int v)
    {
        Voice& voice = VoicePool::mInstance.GetVoice(v);
        patch->GetKey().TriggerVoice(&voice, &ProgramPatchComboCompact::VoiceRecords(&voice)->key,
                                     ProgramPatchComboCompact::VoiceKeyBlock(&voice), &keyCounters);
    }
    void FreeAll()
    {
        for (int v = 0; v < kZR1Chord; ++v)
            patch->DoFreeVoice(&VoicePool::mInstance.GetVoice(v));
    }

    ComboCompactKeyPatchSubRateParams keyCounters{};
};

void BM_61KeyTriggersAlone(benchmark::State& state)
{
    ZR1PatchBench organ;
    Bench::TimeCountingHeapCalls(
        state,
        [&]
        {
            for (int v = 0; v < kZR1Chord; ++v)
                organ.TriggerKeyOnly(v);
        },
        [&] { organ.keyCounters = ComboCompactKeyPatchSubRateParams{}; });
}

void BM_61TriggersWithToneMixerRewrites(benchmark::State& state)
{
    ZR1PatchBench organ;
    Bench::TimeCountingHeapCalls(
        state,
        [&]
        {
            for (int v = 0; v < kZR1Chord; ++v)
                organ.Trigger(v);
        },
        [&] { organ.FreeAll(); });
}

void BM_ZR1PatchProcessingStep(benchmark::State& state)
{
    ZR1PatchBench organ;
    for (int v = 0; v < kZR1Chord; ++v)
        organ.Trigger(v);
    Bench::TimeCountingHeapCalls(state, [&] { organ.patch->DoProcessPatchSubRate(); });
    organ.FreeAll();
}
} // namespace

BENCHMARK(BM_61KeyTriggersAlone);
BENCHMARK(BM_61TriggersWithToneMixerRewrites);
BENCHMARK(BM_ZR1PatchProcessingStep);
BENCHMARK_MAIN();
