// One sub-rate tick of the electric piano's patch: its chain (preamp, panel
// insert record, amp/cabinet record, pan output) with 16 sounding voices
// (pitch, wave-motion oscillator, voice amp), beside the same tick with the
// chain only as the baseline, in the same run. "HeapCalls" per iteration
// must be 0: the sub-rate thread never allocates.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "Bank/PCM/WaveMotionData.h"
#include "Bank/PCM/tests/TestPcmHeap.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "HeapCallCounter.h"
#include "SubRate/Components/WaveMotionOsc/tests/support/WmssTestFile.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/tests/support/TemporaryFolder.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 16;

// A patch outside any track, over the real image, with its chain set up, an
// EP chorus on the panel insert, the amp/cabinet on and 16 voices started.
struct ElectricPianoRig
{
    ElectricPianoRig()
    {
        EffectAlgorithmRegistration::RegisterAll();
        BankPcmTests::PcmHeap();
        const std::filesystem::path folder =
            std::filesystem::path(root.Path()) / WaveMotionDataPool::kFolderName;
        std::filesystem::create_directories(folder);
        Testing::WmssTestFile::WriteWmss(
            (folder / VoiceModelRQ1::GetModelInfo(0).waveMotionDataFileName).string());
        WaveMotionDataPool::GetInstance()->Initialize(root.Path());
        patch = std::make_unique<ProgramPatchRQ1>(nullptr);
        patch->ActivatePcm(nullptr, false);
        WaveMotionData* data = patch->GetWaveMotionData();
        data->SetStatus(data->DoBackgroundLoad(nullptr));
        patch->GetInsertEffect().GetTypeParameter().SetValue(ParameterValue(6), Object::ChangeTypeInternal,
                                                             false);
        patch->GetAmpCabinet().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        patch->DoInitializePatchSubRate();
        for (int v = 0; v < kVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            voice.GetMutableVoiceSubRateParams()->noteNumber = 48 + 2 * v;
            voice.GetMutableVoiceSubRateParams()->velocity = 100;
            list.PushTail(&voice.GetSubRateModuloListLink());
            patch->DoPreTriggerInitializeSubRateParams(&voice);
            patch->DoTriggerVoice(&voice);
        }
    }
    ~ElectricPianoRig()
    {
        for (int v = 0; v < kVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            patch->DoFreeVoice(&voice);
            list.Remove(&voice.GetSubRateModuloListLink());
        }
        patch->DoDeactivatePatch();
        patch->DeactivatePcm();
    }

    Testing::TempPlatformRoot platform;
    DspSharedMemHostInterface host;
    Testing::TemporaryFolder root{"quorvane-ep-bench"};
    std::unique_ptr<ProgramPatchRQ1> patch;
    LinkedList<Voice> list;
};

void Run(benchmark::State& state, bool voices)
{
    ElectricPianoRig rig;
    Voice* first = rig.list.Head();
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        rig.patch->DoProcessPatchSubRate();
        if (voices)
            rig.patch->DoProcessVoiceListSubRate(first, kVoices);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_PatchChainOnly(benchmark::State& state)
{
    Run(state, false);
}

void BM_PatchChainWith16Voices(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(BM_PatchChainOnly);
BENCHMARK(BM_PatchChainWith16Voices);
BENCHMARK_MAIN();
