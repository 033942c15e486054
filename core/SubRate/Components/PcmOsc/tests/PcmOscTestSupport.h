#pragma once

// A process-wide setting for the sample-playing components: the DSP windows
// mapped with the PCM heap over the PCM pool (so sample data lies where the
// DSP looks), the streaming device stand-in and the background loader; and
// one flat bank of small samples, their start caches loaded.

#include "Bank/BackgroundLoader.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Bank/PCM/tests/FlatBankTestSupport.h"
#include "Bank/Program.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/StreamingManager.h"
#include "Engine/pvn_lib.h"
#include "Engine/tests/StreamingTestSupport.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"
#include "Util/DynamicHeap.h"
#include "platform/DspLink/DspLinkControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Quorvane::Testing
{
class SampleComponentEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        platform = std::make_unique<StreamingDeviceRoot>();
        ::testing::internal::CaptureStdout();
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_EQ(pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000), 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(host->IsMapped());
        PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
        if (!heap->IsInitialized())
            heap->Initialize(host->GetPcmPool(), 64 << 20);
        StreamingManager::GetInstance()->Initialize();
        BackgroundLoader::GetInstance()->Initialize();
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        host.reset();
        ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<StreamingDeviceRoot> platform;
    std::unique_ptr<DspSharedMemHostInterface> host;
};

// The DSP stand-in in virtual time over the environment's windows: a test
// scripts what its status reports and reads it as the host does.
class DspStandInSession
{
  public:
    explicit DspStandInSession(DspSharedMemHostInterface& host) : mHost(host)
    {
        Platform::DspLinkControl::Reset();
        Platform::DspLinkControl::SetVirtualTime(true);
        Platform::DspLinkControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        mAwake = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        mHost.ReceiveAudioRateStatusFromDsp();
    }
    ~DspStandInSession()
    {
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        Platform::DspLinkControl::Reset();
    }
    DspStandInSession(const DspStandInSession&) = delete;
    DspStandInSession& operator=(const DspStandInSession&) = delete;

    bool IsAwake() const { return mAwake; }
    // One tick: the host sends, the DSP runs and the host reads its status.
    bool Tick()
    {
        ++AudioTick::sCurrent;
        mHost.SendAudioRateParamsToDsp();
        const bool ran = Platform::DspLinkControl::RunTicks(1);
        mHost.ReceiveAudioRateStatusFromDsp();
        return ran && mHost.GetCurrentStatus() != nullptr;
    }
    const AudioRateStatus& Status() const { return *mHost.GetCurrentStatus(); }

  private:
    DspSharedMemHostInterface& mHost;
    bool mAwake = false;
};

inline bool WaitForLoadedCache(const SampleStartCache& cache)
{
    for (int i = 0; i < 2000 && !cache.IsLoaded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cache.IsLoaded();
}

// A voice of the test model with its query data and a pitch record.
struct ComponentVoice
{
    explicit ComponentVoice(int note = 60, int velocity = 127)
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)))
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, note, velocity));
        state->zoneMultiplierQ14 = 16384;
        voice.Init(state, false);
        data = std::make_unique<ComponentTestData>(voice);
        pitch.pitch = (note - 69) * 65536;
    }
    ~ComponentVoice() { VoiceInitialStatePool::mInstance.Free(state); }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VoiceInitialState* state = nullptr;
    Voice voice;
    std::unique_ptr<ComponentTestData> data;
    VoicePitchModSubRateParams pitch{};
};
} // namespace Quorvane::Testing
