#pragma once

// The engine's slice with the voice pool as its voice steps, against the DSP
// stand-in in virtual time, and a loaded performance made current: notes
// enter the engine's MIDI input and the ring shows the voices they start.

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiSyncManager.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"
#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace Quorvane::Testing
{
class VoicesWithDspFixture : public ::testing::Test
{
  protected:
    explicit VoicesWithDspFixture(std::string performanceName) : mPerformanceName(std::move(performanceName))
    {
    }

    void SetUp() override
    {
        if (VoiceModelManager::GetInstance() == nullptr)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        models = &SharedTestModels::Get();
        // Every step takes no time, so no budget runs out.
        CpuCycleCount::SetCounterSourceForTests(&NoElapsedCycles);
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        engine = Engine::GetInstance();
        engine->SetVoices(&VoicePool::mInstance);
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        SystemCost& cost = engine->GetSystemCost();
        // A test before may have put a budget of its own in the engine's place.
        SystemCost::SetCurrent(&cost);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        // The slice's own steps: the transition manager takes the notes.
        engine->InitializeSubRate();
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>(mPerformanceName.c_str());
        performance->SetStatus(PoolObject::StatusLoaded);
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
    }
    void TearDown() override
    {
        if (engine == nullptr)
            return;
        SstManager::GetInstance()->Shutdown();
        performance.reset();
        engine->SetVoices(nullptr);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        host.reset();
        Platform::DspLinkControl::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // The slice's steps in its order; the DSP runs a tick before each slice
    // but the first. midSlice runs where the note-ons of the slice steal.
    void Tick(const std::function<void()>& midSlice = {})
    {
        if (ticks++ > 0)
        {
            ASSERT_TRUE(Platform::DspLinkControl::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        if (runTasksAndMidiSync)
            while (engine->GetSubRateTaskQueue().ExecuteOne())
            {
            }
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        if (midSlice)
            midSlice();
        if (runTasksAndMidiSync)
            MidiSyncManager::GetInstance()->ProcessSubRate();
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

    // A new instrument track of the performance with one patch of the
    // model, once it holds its mixer channel.
    InstrumentTrack* AddSoundingInstrumentTrack(int model)
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        EXPECT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        patches.GetPatch(0)->SetType(model);
        const auto sounding = [track] {
            return track->GetSoundingTrackData() != nullptr &&
                   track->GetSoundingTrackData()->HoldsMixerChannel();
        };
        for (int i = 0; i < 30 && !sounding(); ++i)
            Tick();
        EXPECT_TRUE(sounding());
        return track;
    }
    // Three bytes as the keybed's port hands them to the engine.
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }

    // The slice also runs the queued sub-rate tasks and the MIDI clock.
    bool runTasksAndMidiSync = false;
    const SharedTestModels* models = nullptr;
    TempPlatformRoot root;
    Engine* engine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
    int ticks = 0;

  private:
    static uint32_t NoElapsedCycles() { return 0; }

    std::string mPerformanceName;
};
} // namespace Quorvane::Testing
