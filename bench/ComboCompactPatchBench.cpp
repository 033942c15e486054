// The ZR-1 combo organ patch over the real audio-rate image: 61 triggers in
// one tick, each with the tone mixer's rewrite, and one processing step (the
// seven components and the pan output), beside the key's 61 triggers alone as
// the baseline, in the same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bank/Program.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/ComboCompact/ProgramPatchComboCompact.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"

using namespace Quorvane;

namespace
{
constexpr int kZR1Chord = 61;

void SetZR1BenchInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A patch outside any program slot: it writes the host's spare block, its
// voices their blocks of the working image. Every footage sounds, so every
// trigger loads the busbars.
struct ZR1PatchBench
{
    ZR1PatchBench()
    {
        Engine::GetInstance();
        AudioTick::sCurrent = 1000;
        host = std::make_unique<DspSharedMemHostInterface>();
        if (!host->IsMapped())
        {
            std::fprintf(stderr, "the audio-rate image is not mapped\n");
            std::abort();
        }
        patch.reset(static_cast<ProgramPatchComboCompact*>(
            VoiceModelComboCompact::GetInstance()->CreateProgramPatch(&program)));
        ComboCompactToneMixer& mixer = patch->GetToneMixer();
        mixer.GetToneStopSets().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        ComboCompactToneStopSet::ToneStops& stops = mixer.GetToneStopSets().GetChild(0)->GetToneStops();
        for (int stop : {0, 3, 7})
            SetZR1BenchInt(stops.GetStop(stop), 1);
        SetZR1BenchInt(mixer.GetToneStopSetSelect(), 0);
        SetZR1BenchInt(patch->GetVibrato().GetEnable(), 1);
        SetZR1BenchInt(patch->GetBass().GetF(), 1);
        patch->DoInitializePatchSubRate();
        for (int v = 0; v < kZR1Chord; ++v)
        {
            states[v] =
                VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 36 + v, 100));
            VoicePool::mInstance.GetVoice(v).Init(states[v], false);
        }
    }
    ~ZR1PatchBench()
    {
        for (VoiceInitialState* s : states)
            VoiceInitialStatePool::mInstance.Free(s);
        patch.reset();
        host.reset();
    }
    void Trigger(int v)
    {
        Voice& voice = VoicePool::mInstance.GetVoice(v);
        patch->PreTriggerInitializeSubRateParams(&voice);
        patch->DoTriggerVoice(&voice);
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

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Program program;
    std::unique_ptr<ProgramPatchComboCompact> patch;
    ComboCompactKeyPatchSubRateParams keyCounters{};
    VoiceInitialState* states[kZR1Chord] = {};
};

void ReportHeapCalls(benchmark::State& state, long heapCalls)
{
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_61KeyTriggersAlone(benchmark::State& state)
{
    ZR1PatchBench organ;
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int v = 0; v < kZR1Chord; ++v)
            organ.TriggerKeyOnly(v);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        organ.keyCounters = ComboCompactKeyPatchSubRateParams{};
        state.ResumeTiming();
    }
    ReportHeapCalls(state, heapCalls);
}

void BM_61TriggersWithToneMixerRewrites(benchmark::State& state)
{
    ZR1PatchBench organ;
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int v = 0; v < kZR1Chord; ++v)
            organ.Trigger(v);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        organ.FreeAll();
        state.ResumeTiming();
    }
    ReportHeapCalls(state, heapCalls);
}

void BM_ZR1PatchProcessingStep(benchmark::State& state)
{
    ZR1PatchBench organ;
    for (int v = 0; v < kZR1Chord; ++v)
        organ.Trigger(v);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        organ.patch->DoProcessPatchSubRate();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    ReportHeapCalls(state, heapCalls);
    organ.FreeAll();
}
} // namespace

BENCHMARK(BM_61KeyTriggersAlone);
BENCHMARK(BM_61TriggersWithToneMixerRewrites);
BENCHMARK(BM_ZR1PatchProcessingStep);
BENCHMARK_MAIN();
