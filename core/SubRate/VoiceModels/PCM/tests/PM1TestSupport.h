#pragma once

// The PCM synthesizer played as on the instrument: the sample environment
// (PCM heap over the DSP's pool, streaming device, loader) with the PCM
// oscillator's flat test bank, the engine's slice against the DSP stand-in
// in virtual time, and a performance whose track plays a PM-1 patch.

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "MIDI/MidiSyncManager.h"
#include "SubRate/Components/PcmOsc/tests/PcmOscTestBank.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"
#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/CpuCycleCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Quorvane::Testing
{
inline SampleComponentEnvironment* const kPM1Environment = static_cast<SampleComponentEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SampleComponentEnvironment));

// The model's registry index; registered once per program.
inline int RegisterPM1()
{
    VoiceModelManager* registry = VoiceModelManager::GetInstance();
    if (registry == nullptr)
        return 0;
    if (registry->GetVoiceModelIndex(VoiceModelType{1}) == 0)
        registry->RegisterNewVoiceModel(VoiceModelPM1::GetInstance());
    return registry->GetVoiceModelIndex(VoiceModelType{1});
}

// A velocity layer of a set: its multisample of the test bank and range.
struct PM1Layer
{
    int multiSample;
    int bottom = 0;
    int top = 127;
    // The layer's "Channel Select": 0 both channels of a stereo sample.
    int channelSelect = 0;
};

inline void SetPM1Value(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

inline void AddPM1Layers(PcmOsc& osc, std::initializer_list<PM1Layer> layers)
{
    for (const PM1Layer& layer : layers)
    {
        MultiSampleSetVelocityZone* zone = osc.GetMultiSampleSet().AddVelocityZone();
        ASSERT_NE(zone, nullptr);
        zone->SelectMultiSample(PcmOscTestBank::MultiSampleUuid(layer.multiSample));
        SetPM1Value(zone->GetVelocityZone().GetTopParameter(), layer.top);
        SetPM1Value(zone->GetVelocityZone().GetBottomParameter(), layer.bottom);
        if (layer.channelSelect != 0)
            SetPM1Value(zone->GetChannelSelectParameter(), layer.channelSelect);
    }
}

class PM1TrackFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        modelIndex = RegisterPM1();
        if (modelIndex == 0)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        CpuCycleCount::SetCounterSourceForTests(&NoElapsedCycles);
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = kPM1Environment->host.get();
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        engine = Engine::GetInstance();
        engine->SetVoices(&VoicePool::mInstance);
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        SystemCost& cost = engine->GetSystemCost();
        SystemCost::SetCurrent(&cost);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        engine->InitializeSubRate();
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>("PM-1");
        performance->SetStatus(PoolObject::StatusLoaded);
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
        started = true;
    }
    void TearDown() override
    {
        if (!started)
            return;
        SstManager::GetInstance()->Shutdown();
        performance.reset();
        engine->SetVoices(nullptr);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        Platform::DspLinkControl::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // One slice of the engine; the DSP runs a tick before each but the first.
    void Tick()
    {
        if (ticks++ > 0)
        {
            ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        SstManager::GetInstance()->ProcessSubRate();
        events.ProcessStaggerStartVoices();
        VoicePool::mInstance.ProcessVoices();
        EXPECT_TRUE(host->SendAudioRateParamsToDsp());
        ++AudioTick::sCurrent;
        VoicePool::mInstance.IncrementSubRateModuloIndex();
        host->GetWorkingParams().SynchronizeToAudioTick();
    }

    // The newest block of the ring, as the DSP reads it.
    template <class T> T Ring(std::size_t offset) const
    {
        const DspSharedMem* shared = host->GetSharedMem();
        const AudioRateParams& block = shared->ring[(shared->writeCounter + 3) % 4];
        T value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(T));
        return value;
    }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }

    // A track of the performance playing a PM-1 patch, once it sounds.
    ProgramPatchPM1* AddPM1Track()
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        EXPECT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        patches.GetPatch(0)->SetType(modelIndex);
        const auto sounding = [this] {
            return track->GetSoundingTrackData() != nullptr &&
                   track->GetSoundingTrackData()->HoldsMixerChannel();
        };
        for (int i = 0; i < 30 && !sounding(); ++i)
            Tick();
        EXPECT_TRUE(sounding());
        return dynamic_cast<ProgramPatchPM1*>(patches.GetPatch(0)->GetPatch());
    }
    TimbreVoiceAllocator* Allocator() const
    {
        return static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())->GetVoiceAllocator();
    }
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }

    PcmOscTestBank bank;
    int modelIndex = 0;
    DspSharedMemHostInterface* host = nullptr;
    Engine* engine = nullptr;
    std::unique_ptr<Performance> performance;
    InstrumentTrack* track = nullptr;
    int ticks = 0;
    bool started = false;

  private:
    static uint32_t NoElapsedCycles() { return 0; }
};
} // namespace Quorvane::Testing
