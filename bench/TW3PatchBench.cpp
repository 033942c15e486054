// The tonewheel organ patch over the real audio-rate image: one processing
// step (the eight components and the pan output) and a 61-key chord's
// triggers, beside the built transfer of a working block whose only content
// is one active patch block, as the baseline, in the same run. "HeapCalls"
// per iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bank/Program.h"
#include "Engine/AudioRateParams.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"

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

// A patch outside any program slot: it writes the host's spare block, its
// voices their blocks of the working image.
struct OrganPatchBench
{
    OrganPatchBench()
    {
        Engine::GetInstance();
        AudioTick::sCurrent = 1000;
        host = std::make_unique<DspSharedMemHostInterface>();
        if (!host->IsMapped())
        {
            std::fprintf(stderr, "the audio-rate image is not mapped\n");
            std::abort();
        }
        patch.reset(
            static_cast<ProgramPatchTW3*>(VoiceModelTW3::GetInstance()->CreateProgramPatch(&program)));
        patch->GetPercussion().GetOnOff().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        patch->GetVibratoChorus().GetUpperEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal,
                                                            false);
        patch->DoInitializePatchSubRate();
        for (int v = 0; v < kChord; ++v)
        {
            states[v] = VoiceInitialStatePool::mInstance.Acquire(patch.get(),
                                                                 MidiMessage::NoteOn(v % 3 + 1, 36 + v, 100));
            VoicePool::mInstance.GetVoice(v).Init(states[v], false);
        }
    }
    ~OrganPatchBench()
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

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Program program;
    std::unique_ptr<ProgramPatchTW3> patch;
    VoiceInitialState* states[kChord] = {};
};

void BM_PatchProcessingStep(benchmark::State& state)
{
    OrganPatchBench organ;
    for (int v = 0; v < kChord; ++v)
        organ.Trigger(v);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        organ.patch->DoProcessPatchSubRate();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_61KeyChordTriggers(benchmark::State& state)
{
    OrganPatchBench organ;
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int v = 0; v < kChord; ++v)
            organ.Trigger(v);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int v = 0; v < kChord; ++v)
            organ.patch->DoReleaseVoice(&VoicePool::mInstance.GetVoice(v));
        state.ResumeTiming();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}
} // namespace

BENCHMARK(BM_TransferOfOnePatchBlock);
BENCHMARK(BM_PatchProcessingStep);
BENCHMARK(BM_61KeyChordTriggers);
BENCHMARK_MAIN();
