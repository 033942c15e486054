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
#include "support/VoicesWithDspFixture.h"

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;
using Testing::SharedTestModels;

// The engine's slice with the voice pool as its voice steps, against the DSP
// stand-in in virtual time; notes enter the engine's MIDI input.
class VoicesWithDsp : public Testing::VoicesWithDspFixture
{
  protected:
    VoicesWithDsp() : VoicesWithDspFixture("Voices") {}
    // The sounding track, four slices on.
    InstrumentTrack* AddTrack(int model)
    {
        InstrumentTrack* track = AddSoundingInstrumentTrack(model);
        for (int i = 0; i < 4; ++i)
            Tick();
        return track;
    }
};

// The test model with a filter matrix and a driver in its voice blocks and
// an external input in its patch block: the DSP sees their slices, and the
// external input reads the status words a test scripts.
TEST_F(VoicesWithDsp, FilterMatrixDriverAndExternalInputReachTheDsp)
{
    InstrumentTrack* track = AddTrack(models->second);
    auto* data = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    auto* patch =
        dynamic_cast<Testing::TestProgramPatch*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
    ASSERT_NE(patch, nullptr);
    FilterMatrix matrix("Filter Matrix");
    matrix.GetFilter(0).Initialize();
    matrix.GetFilter(1).Initialize();
    matrix.GetFilter(0).SetType(DynamicFilterTypeTwoPoleResonantLowPass);
    Driver driver("Driver");
    driver.GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    ExternalInput input(nullptr, "External Input");
    EXPECT_EQ(input.GetSource().GetPerformance(), nullptr);
    input.HandleAdoptionByTrack(track);
    EXPECT_EQ(input.GetSource().GetPerformance(), performance.get()) << "the track's performance on adoption";
    input.Initialize(data, &patch->GetTestPatchBlock()->externalInput);
    patch->filterMatrix = &matrix;
    patch->driver = &driver;
    patch->externalInput = &input;

    ASSERT_TRUE(Control::SetPatchStatus(patch->GetPatchSlot(), 0, 0xBEEF));
    ASSERT_TRUE(Control::SetPatchStatus(patch->GetPatchSlot(), 1, 8192));
    Keyboard(0x90, 60, 100);
    for (int i = 0; i < 4; ++i)
        Tick();
    Voice* voice = data->GetVoiceAllocator()->GetNewestVoiceForPatch(patch);
    ASSERT_NE(voice, nullptr);
    const std::size_t area = 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber()) + 32;
    EXPECT_EQ(Ring<int8_t>(area + 24), FilterMatrixRoutingSingle);
    EXPECT_EQ(Ring<int8_t>(area + 24 + 8), DynamicFilterTypeTwoPoleResonantLowPass);
    EXPECT_EQ(Ring<int16_t>(area + 24 + 8 + 8 + 2), 32767) << "the output level, every tick";
    EXPECT_EQ(Ring<int8_t>(area + 24 + 80), 0) << "slot 1 does not run in Single";
    EXPECT_EQ(Ring<uint8_t>(area + 16), 1);
    EXPECT_EQ(Ring<int16_t>(area + 18), 16384);
    EXPECT_EQ(patch->GetTestPatchBlock()->externalInput.echo, 0xBEEF);
    EXPECT_EQ(input.GetLevel().GetMeasuredValue(),
              PeakLevelMeterParameterDescriptor::MeterValueTable::Get()[8192]);

    patch->filterMatrix = nullptr;
    patch->driver = nullptr;
    patch->externalInput = nullptr;
    Keyboard(0x80, 60, 0);
    for (int i = 0; i < 4; ++i)
        Tick();
}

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
