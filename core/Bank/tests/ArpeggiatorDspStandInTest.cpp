// An arpeggiating instrument track of a sounding performance, end to end:
// the keys enter the engine's MIDI input, the arpeggiator's notes start
// voices, and the DSP stand-in's ring shows them.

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
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"
#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLinkControl.h"

#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Quorvane
{
namespace
{
namespace ArpControl = Platform::DspLinkControl;

uint32_t ArpStandInCounter()
{
    return 0;
}

class ArpeggiatorWithDsp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (VoiceModelManager::GetInstance() == nullptr)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        models = &Testing::SharedTestModels::Get();
        CpuCycleCount::SetCounterSourceForTests(&ArpStandInCounter);
        ArpControl::Reset();
        ArpControl::SetVirtualTime(true);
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
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        engine->InitializeSubRate();
        ArpControl::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>("Arpeggio");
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
        ArpControl::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // The slice's steps in its order, MIDI sync among them.
    void Tick()
    {
        if (ticks++ > 0)
        {
            ASSERT_TRUE(ArpControl::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        while (engine->GetSubRateTaskQueue().ExecuteOne())
        {
        }
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        MidiSyncManager::GetInstance()->ProcessSubRate();
        SstManager::GetInstance()->ProcessSubRate();
        events.ProcessStaggerStartVoices();
        VoicePool::mInstance.ProcessVoices();
        EXPECT_TRUE(host->SendAudioRateParamsToDsp());
        ++AudioTick::sCurrent;
        VoicePool::mInstance.IncrementSubRateModuloIndex();
        host->GetWorkingParams().SynchronizeToAudioTick();
    }
    template <class T> T Ring(std::size_t offset) const
    {
        const DspSharedMem* shared = host->GetSharedMem();
        const AudioRateParams& block = shared->ring[(shared->writeCounter + 3) % 4];
        T value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(T));
        return value;
    }
    InstrumentTrack* AddSoundingTrack()
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        EXPECT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        patches.GetPatch(0)->SetType(models->first);
        const auto sounding = [track] {
            return track->GetSoundingTrackData() != nullptr &&
                   track->GetSoundingTrackData()->HoldsMixerChannel();
        };
        for (int i = 0; i < 30 && !sounding(); ++i)
            Tick();
        EXPECT_TRUE(sounding());
        return track;
    }
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }

    const Testing::SharedTestModels* models = nullptr;
    Testing::TempPlatformRoot root;
    Engine* engine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
    int ticks = 0;
};

TEST_F(ArpeggiatorWithDsp, HeldKeysStartAVoiceEverySixteenthAt120Bpm)
{
    InstrumentTrack* track = AddSoundingTrack();
    ASSERT_NE(track, nullptr);
    DynamicArpeggiator& arpeggiator = track->GetArpeggiator();
    EXPECT_EQ(arpeggiator.GetType(), ArpeggiatorTypeOff) << "a new track's arpeggiator";
    EXPECT_FALSE(arpeggiator.AreAllKeysAndPedalsReleased());
    arpeggiator.GetTypeParameter().SetValue(ParameterValue(static_cast<int>(ArpeggiatorTypeStandard)),
                                            Object::ChangeTypeInternal, false);
    Tick();
    ArpeggiatorSlot* slot = arpeggiator.GetSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsActivated()) << "the track sounds, so the new slot starts activated";
    slot->GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Tick();
    EXPECT_TRUE(arpeggiator.IsRunning());

    const int perfSlot = performance->GetSstPerformanceIndex();
    ASSERT_GE(perfSlot, 0);
    const double clocksPerTick =
        static_cast<double>(MidiSyncManager::GetInstance()->GetPerfMidiSyncData(perfSlot).step) /
        4294967296.0;
    EXPECT_NEAR(clocksPerTick, 0.064, 1e-6);

    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    const uint64_t firstSerial = Ring<uint64_t>(85456);
    for (int note : {60, 64, 67})
        Keyboard(0x90, note, 100);
    std::vector<int> starts;
    uint64_t serial = firstSerial;
    long heapCalls = 0;
    for (int i = 0; i < 1200; ++i)
    {
        // Past the first steps, the arpeggio allocates nothing.
        if (i >= 200)
            Testing::StartCountingHeapCalls();
        Tick();
        if (i >= 200)
            heapCalls += Testing::StopCountingHeapCalls();
        const uint64_t now = Ring<uint64_t>(85456);
        if (now != serial)
        {
            EXPECT_EQ(now, serial + 1) << "one voice a step";
            starts.push_back(i);
            serial = now;
        }
    }
    EXPECT_EQ(heapCalls, 0);
    // 120 counts a sixteenth at 1.28 counts a tick: 93.75 ticks (125 ms).
    ASSERT_GE(starts.size(), 12u);
    for (std::size_t k = 2; k < starts.size(); ++k)
    {
        const int interval = starts[k] - starts[k - 1];
        EXPECT_TRUE(interval == 93 || interval == 94) << "step " << k << ": " << interval;
    }
    const double average =
        static_cast<double>(starts.back() - starts[1]) / static_cast<double>(starts.size() - 2);
    EXPECT_NEAR(average, 93.75, 0.2);
    EXPECT_LE(data->GetVoiceAllocator()->GetVoiceCount(), 2) << "the arpeggio, not the chord";
    EXPECT_FALSE(arpeggiator.AreAllKeysAndPedalsReleased());

    for (int note : {60, 64, 67})
        Keyboard(0x80, note, 64);
    for (int i = 0; i < 200; ++i)
        Tick();
    EXPECT_TRUE(arpeggiator.AreAllKeysAndPedalsReleased());
    const uint64_t after = Ring<uint64_t>(85456);
    for (int i = 0; i < 300; ++i)
        Tick();
    EXPECT_EQ(Ring<uint64_t>(85456), after) << "no key, no step sounds";
}
} // namespace
} // namespace Quorvane
