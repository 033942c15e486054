#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLinkControl.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;
using Testing::SharedTestModels;

uint32_t StandInTestCounter()
{
    return 0;
}

// The engine's slice with the voice pool as its voice steps, against the DSP
// stand-in in virtual time; notes enter the engine's MIDI input.
class VoicesWithDsp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (VoiceModelManager::GetInstance() == nullptr)
            GTEST_SKIP() << "the shared registry was deleted by an earlier test in this process";
        models = &SharedTestModels::Get();
        // Every step takes no time, so no budget runs out.
        CpuCycleCount::SetCounterSourceForTests(&StandInTestCounter);
        Control::Reset();
        Control::SetVirtualTime(true);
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
        // The slice's own steps: the transition manager takes the notes.
        engine->InitializeSubRate();
        Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        performance = std::make_unique<Performance>("Voices");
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
        Control::Reset();
        CpuCycleCount::SetCounterSourceForTests(nullptr);
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
    }

    // The slice's steps in its order; the DSP runs a tick before each slice
    // but the first.
    // midSlice runs where the note-ons of the slice steal.
    void Tick(const std::function<void()>& midSlice = {})
    {
        if (ticks++ > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(VoicePool::mInstance.GetPendingVoiceRequestCount(), false);
        if (midSlice)
            midSlice();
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
    InstrumentTrack* AddTrack(int model)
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
        for (int i = 0; i < 4; ++i)
            Tick();
        return track;
    }
    void Keyboard(uint8_t status, int note, int velocity)
    {
        const uint8_t bytes[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }

    const SharedTestModels* models = nullptr;
    Testing::TempPlatformRoot root;
    Engine* engine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
    int ticks = 0;
};

TEST_F(VoicesWithDsp, AKeyboardChordReachesTheRingTwoVoicesATick)
{
    InstrumentTrack* track = AddTrack(models->first);
    ASSERT_TRUE(track->GetSoundingTrackData() != nullptr);
    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    TimbreVoiceAllocator* allocator = data->GetVoiceAllocator();
    const ProgramPatchBase* patch = track->GetProgram()->GetPatches().GetPatch(0)->GetPatch();
    ASSERT_EQ(Ring<int32_t>(104), 0);
    const uint64_t serial = Ring<uint64_t>(85456);
    for (int note : {48, 52, 55, 60, 64, 67})
        Keyboard(0x90, note, 100);
    // The messages are dispatched in the next slice; the starts follow.
    std::vector<int32_t> counts;
    for (int i = 0; i < 4; ++i)
    {
        Tick();
        counts.push_back(Ring<int32_t>(104));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 4, 6, 6}));
    EXPECT_EQ(Ring<uint64_t>(85456), serial + 6) << "one serial per started voice";
    ASSERT_EQ(allocator->GetVoiceCount(), 6);

    Voice* voice = allocator->GetNewestVoiceForPatch(patch);
    const std::size_t block = 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    EXPECT_EQ(Ring<uint64_t>(block + 8), serial + 6);
    EXPECT_EQ(Ring<int32_t>(block + 16), AudioTick::sCurrent - 1) << "touched by the last slice";
    EXPECT_EQ(Ring<uint8_t>(block + 20), data->GetSstPerformanceIndex());
    EXPECT_EQ(Ring<uint8_t>(block + 21), data->GetMixerChannel());
    EXPECT_EQ(Ring<int16_t>(block + 22), patch->GetPatchSlot());
    EXPECT_EQ(Ring<uint8_t>(block + 24), 0);

    // The stand-in echoes the voice's stamp with the level and cost a test sets.
    ASSERT_TRUE(Control::SetVoiceLevel(voice->GetVoiceNumber(), 3, 12000));
    ASSERT_TRUE(Control::SetVoiceCost(777));
    Tick();
    Tick();
    ASSERT_NE(voice->GetAudioRateStatus(), nullptr);
    EXPECT_EQ(voice->GetVoiceLevelEstimateQ15(), (12000 * 32767) >> 15);
    EXPECT_EQ(const_cast<ProgramPatchBase*>(patch)->GetMeasuredDspCostPerVoice(), 777u);

    // A stolen voice is flagged and freed once the DSP reports the steal tick.
    // Stolen after the slice freed what the DSP is done with, as a note-on
    // steals; freed in the next slice, when the DSP reports the steal tick.
    VoiceCluster* cluster = voice->GetCluster();
    const int32_t stealTick = AudioTick::sCurrent;
    Tick([cluster] { VoicePool::mInstance.Steal(cluster); });
    ASSERT_TRUE(VoicePool::mInstance.IsStolen(cluster));
    EXPECT_EQ(cluster->GetStealTick(), stealTick);
    EXPECT_EQ(Ring<uint8_t>(block + 24), 1);
    Tick();
    EXPECT_FALSE(VoicePool::mInstance.IsStolen(cluster));
    EXPECT_GE(AudioTick::Difference(host->GetCurrentStatus()->dspTick, stealTick), 0);
    EXPECT_EQ(allocator->GetVoiceCount(), 5);

    for (int note : {48, 52, 55, 60, 64, 67})
        Keyboard(0x80, note, 64);
    for (int i = 0; i < 4; ++i)
        Tick();
    EXPECT_EQ(allocator->GetVoiceCount(), 0) << "released voices end";
    EXPECT_EQ(Ring<int32_t>(104), 0);
}
} // namespace
} // namespace Quorvane
