#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "support/ModulatorTestSupport.h"

#include "../../../../Engine/tests/TempPlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"

#include <memory>

namespace Quorvane
{
// Both types stay incomplete here: the fakes travel as pointers or references to them and are cast
// back before a member is read.
class SoundingTrackData;
class Track;

namespace
{
using namespace ModulatorTest;
namespace Control = Platform::DspLinkControl;

// A stand-in track the installed queries answer for: the sound model's
// tracks live above this library.
struct FakeTrack
{
    bool enabled = true;
    // Goes up by one with each disable call, so a test can tell one switch-off from several.
    int disabledFor = 0;
};

struct TrackedData : ModulationTest::ChannelData
{
    SoundingTrackData* GetSoundingTrackData() const override
    {
        // The object passes itself off as the library's type and the first query casts it back, so
        // the two casts must stay a pair. A null track gives null, which is how a test gets a slot
        // that has no track to switch off.
        return track != nullptr ? reinterpret_cast<SoundingTrackData*>(const_cast<TrackedData*>(this))
                                : nullptr;
    }
    FakeTrack* track = nullptr;
};

const DynamicCommonModulator::TrackQueries kFakeTrackQueries{
    [](const SoundingTrackData& data)
    { return reinterpret_cast<Track*>(reinterpret_cast<const TrackedData&>(data).track); },
    [](const Track& track) { return reinterpret_cast<const FakeTrack&>(track).enabled; },
    [](Track& track, const char*)
    {
        auto& fake = reinterpret_cast<FakeTrack&>(track);
        // The second query reports this flag, so a slot that asks after this call finds the track
        // off.
        fake.enabled = false;
        ++fake.disabledFor;
    }};

// Common slots against the DSP stand-in in virtual time: one host tick per
// DSP tick.
class CommonActivationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Control::Reset();
        Control::SetVirtualTime(true);
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        // Queued ahead of WakeupDsp so that the boot finds a tick waiting.
        Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        // Stdout is captured around the boot, and around the shutdown in TearDown, and thrown away
        // to keep the test log readable.
        ASSERT_TRUE(DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0));
        ::testing::internal::GetCapturedStdout();
        CpuInfo::GetInstance()->Initialize(600.0, 430.0);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        // Comes after CpuInfo has its figures and cost points at it, since the threshold is set up
        // from them.
        cost.InitializeCpuUsageThreshold();
        SystemCost::SetCurrent(&cost);
        DynamicCommonModulator::InstallTrackQueries(&kFakeTrackQueries);
        tree.root.AddChildObject(&patch);
        host->ReceiveAudioRateStatusFromDsp();
    }
    void TearDown() override
    {
        // Deactivation gives allocated cost back, so it runs while cost is still the current
        // SystemCost and the track queries are still installed.
        patch.Slots().Deactivate();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&patch), 1, false);
        DynamicCommonModulator::InstallTrackQueries(nullptr);
        SystemCost::SetCurrent(nullptr);
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        host.reset();
        Control::Reset();
    }
    // One tick: the DSP runs, the host reads its status and processes.
    void Tick()
    {
        // The host tick goes up before the DSP runs, and the status is read before the slots
        // process, so ProcessSubRate decides on the DSP tick just reached. With the last two calls
        // swapped, a waiting slot would act on the status of the tick before.
        ++AudioTick::sCurrent;
        ASSERT_TRUE(host->SendAudioRateParamsToDsp());
        ASSERT_TRUE(Control::RunTicks(1));
        host->ReceiveAudioRateStatusFromDsp();
        patch.Slots().ProcessSubRate();
    }
    DynamicCommonModulator& Slot(int i) { return patch.At<DynamicCommonModulator>(i); }
    // n used number generators of value 50.00.
    void MakeGenerators(int n)
    {
        ASSERT_EQ(patch.Slots().CreateChildObjectsAt(-1, n, Object::ChangeTypeInternal), n);
        for (int i = 0; i < n; ++i)
        {
            SetInt(Slot(i).GetTypeParameter(), ModulatorTypeNumberGenerator);
            // 5000 stands for 50.00, half of the range, so the tests expect an output of 8192,
            // half of 16384.
            SetInt(static_cast<NumberGenerator*>(Slot(i).GetModulator())->GetValue(), 5000);
            // A selector that names the slot is what makes it used. The ids count up from
            // kFirstPatchCommonId, so slot 2 is read through that id plus 2.
            SetInt(patch.AddSelector(i == 0   ? "Use 0"
                                     : i == 1 ? "Use 1"
                                              : "Use 2",
                                     -1),
                   kFirstPatchCommonId + i);
        }
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    SystemCost cost;
    ModulationTest::Tree tree;
    ListOwner<CommonModulatorList> patch{"Patch", kFirstPatchCommonId, "Patch"};
    TrackedData data;
};

TEST_F(CommonActivationTest, WithoutWaitingTheSlotActivatesAndProcessesInOneCall)
{
    MakeGenerators(2);
    SetInt(Slot(1).GetEnable(), 0);
    // With true, the total covers what the enabled slots would cost even before activation; with
    // false, it covers active slots alone. Slot 1 is disabled, so one generator's 1000 is left in
    // the first total and nothing in the second.
    EXPECT_EQ(patch.Slots().GetTotalFixedCost(true), Cost(0, 1000));
    EXPECT_EQ(patch.Slots().GetTotalFixedCost(false), Cost::Zero);
    ASSERT_TRUE(patch.Slots().Activate(&data));
    EXPECT_EQ(Slot(0).GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(Slot(1).GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 1000));
    EXPECT_EQ(patch.Slots().GetTotalFixedCost(false), Cost(0, 1000));
    // Activation initialised the record.
    EXPECT_EQ(Slot(0).GetValueQ14(&data), 8192);

    // Switched on while active: it activates and runs in its next call.
    SetInt(Slot(1).GetEnable(), 1);
    // Setting the parameter does not activate the slot by itself; the output stays 0 until the
    // list is processed.
    EXPECT_EQ(Slot(1).GetValueQ14(&data), 0);
    Tick();
    EXPECT_EQ(Slot(1).GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(Slot(1).GetValueQ14(&data), 8192);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 2000));
}

TEST_F(CommonActivationTest, WithWaitingTheSlotCompletesWhenTheDspReachesTickPlusTwo)
{
    MakeGenerators(1);
    // A threshold of 0 leaves no room for the generator's 1000. With stealing off the slot
    // reserves its cost and waits for the DSP; with stealing on, as in the refusal test, Activate
    // fails instead.
    cost.SetFixedCostThreshold(0);
    cost.SetFixedCostStealingEnabled(false);
    const int32_t start = AudioTick::sCurrent;
    ASSERT_TRUE(patch.Slots().Activate(&data));
    ASSERT_EQ(Slot(0).GetActivationState(), DelayedActivationBase::Activating);
    EXPECT_EQ(Slot(0).GetTargetTick(), start + 2);
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost(0, 1000));
    int completedAt = -1;
    // Five ticks bound the loop if the slot never completes. Until it is Active its output must
    // stay 0, so no half-initialised record can be heard.
    for (int i = 0; i < 5 && completedAt < 0; ++i)
    {
        Tick();
        if (Slot(0).GetActivationState() == DelayedActivationBase::Active)
        {
            completedAt = DelayedActivationBase::GetDspTick();
            EXPECT_EQ(Slot(0).GetValueQ14(&data), 8192);
        }
        else
        {
            EXPECT_EQ(Slot(0).GetValueQ14(&data), 0);
        }
    }
    // SetUp leaves the host tick at 1, so the target and the completion are both at tick 3.
    EXPECT_EQ(completedAt, start + 2);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 1000));
    // Completion moves the 1000 from reserved to allocated; a remainder here would count the slot
    // twice.
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
}

TEST_F(CommonActivationTest, ARefusalSwitchesTheTrackOffOrWithoutATrackTheSlot)
{
    MakeGenerators(3);
    cost.SetFixedCostThreshold(0);
    cost.SetFixedCostStealingEnabled(true);
    FakeTrack track;
    data.track = &track;
    EXPECT_FALSE(patch.Slots().Activate(&data));
    // Three slots want cost, yet the track is switched off once: the first refusal settles it for
    // the others.
    EXPECT_EQ(track.disabledFor, 1);
    EXPECT_FALSE(track.enabled);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Slot(i).GetActivationState(), DelayedActivationBase::Inactive) << i;
    // A disabled track's slots wait without retrying.
    Tick();
    EXPECT_EQ(track.disabledFor, 1);
    // The track took the refusal, so the slot's own "Enable" stays on.
    EXPECT_TRUE(Slot(0).IsEnabled());
    // The list has to be inactive again before it can be activated for a voice without a track.
    patch.Slots().Deactivate();

    data.track = nullptr;
    EXPECT_FALSE(patch.Slots().Activate(&data));
    EXPECT_FALSE(Slot(0).IsEnabled());
    // Only the slot that was refused loses its "Enable". The later ones keep theirs but stay
    // inactive, as the failed Activate leaves nothing running and no cost held.
    EXPECT_TRUE(Slot(1).IsEnabled());
    EXPECT_EQ(Slot(1).GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetReservedFixedCost(), Cost::Zero);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
}

TEST_F(CommonActivationTest, EveryDeactivationGivesTheCostBackAtOnce)
{
    MakeGenerators(3);
    ASSERT_TRUE(patch.Slots().Activate(&data));
    ASSERT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 3000));

    // "Enable" off.
    SetInt(Slot(0).GetEnable(), 0);
    EXPECT_EQ(Slot(0).GetActivationState(), DelayedActivationBase::Inactive);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 2000));
    EXPECT_EQ(Slot(0).GetValueQ14(&data), 0);

    // A type change: the old cost at once, the new type's (an LFO's 3500)
    // at the next tick.
    SetInt(Slot(1).GetTypeParameter(), ModulatorTypeLFO);
    // Slot 0 already gave back 1000 of the 3000, and slot 1's generator now gives back another,
    // which leaves slot 2's 1000.
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 1000));
    Tick();
    EXPECT_EQ(Slot(1).GetActivationState(), DelayedActivationBase::Active);
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 4500));
    EXPECT_EQ(patch.Slots().GetTotalFixedCost(true), Cost(0, 4500));

    // Destruction.
    ASSERT_TRUE(patch.Slots().DeleteChildObjects(2, 1, Object::ChangeTypeInternal));
    // Slot 2 was the last generator still running, so 4500 - 1000 leaves the LFO's 3500.
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 3500));

    // The list's deactivation.
    SetInt(Slot(0).GetEnable(), 1);
    // The slot is charged again when it is next processed, not when it is switched on: 3500 + 1000
    // = 4500.
    Tick();
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost(0, 4500));
    patch.Slots().Deactivate();
    EXPECT_EQ(cost.GetAllocatedFixedCost(), Cost::Zero);
    EXPECT_FALSE(patch.Slots().IsActive());
    EXPECT_EQ(Slot(0).GetValueQ14(&data), 0);

    // A disable for cost (the fifth path) is seen in the refusal test.
}
TEST_F(CommonActivationTest, AReleaseIsCompleteOnceTheDspHasReachedItsEndTick)
{
    // The modulo sets how far the end tick lies ahead, so a value above 1 shows that completion
    // follows the DSP and not merely the next tick.
    for (int modulo : {1, 3})
    {
        AdsrEG adsr(&patch, modulo, true);
        adsr.GetStage(EGBase::ReleaseGroup)
            .time.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
        ModulatorBaseSubRateParams record{};
        // Refers into record, so it shows what each call below has written.
        EGSubRateParams& state = EGBase::StateOf(record);
        adsr.ProcessNoteOn(&data, record);
        adsr.Release(&data, record);
        // Two steps use up the release time of 2 and bring the envelope to PostRelease. No Tick
        // runs in between, so the end tick is counted from an unchanged host tick.
        adsr.ProcessSubRate(&data, record);
        adsr.ProcessSubRate(&data, record);
        ASSERT_EQ(state.stage, EGSubRateParams::PostRelease);
        EXPECT_EQ(state.endTick, AudioTick::sCurrent + modulo);
        int completeAt = -1;
        for (int i = 0; i < 6 && completeAt < 0; ++i)
        {
            // Asked before each Tick, so completeAt holds the first DSP tick at which the release
            // counts as complete. With modulo 3 that is three ticks after the host tick at which
            // PostRelease began.
            if (adsr.IsReleaseComplete(state))
                completeAt = DelayedActivationBase::GetDspTick();
            else
                Tick();
        }
        EXPECT_EQ(completeAt, state.endTick) << modulo;
    }
}

TEST_F(CommonActivationTest, NothingIsAllocatedOnTheSubRateThread)
{
    MakeGenerators(3);
    ASSERT_TRUE(patch.Slots().Activate(&data));
    ListOwner<VoiceModulatorList> voices("Voices", kFirstPatchVoiceId, "Voice", &patch);
    tree.root.AddChildObject(&voices);
    voices.Slots().CreateChildObjectsAt(-1, 32, Object::ChangeTypeInternal);
    for (int i = 0; i < 32; ++i)
        SetInt(voices.At(i).GetTypeParameter(), ModulatorTypeNumberGenerator);
    // Of the 32 voice slots, this makes slot 4 the used one.
    SetInt(voices.AddSelector("Voice Use", -1), kFirstPatchVoiceId + 4);
    std::vector<FakeVoice> fakes(8);
    std::vector<FakeVoiceLink> links(8);
    for (std::size_t v = 0; v < fakes.size(); ++v)
    {
        // Chains the eight voices in order and ends with null. Both vectors have their final size
        // by now, so the stored addresses stay valid.
        links[v].owner = &fakes[v];
        links[v].next = v + 1 < links.size() ? &links[v + 1] : nullptr;
        voices.Slots().InitializeSubRateParams(&fakes[v]);
        voices.Slots().ProcessNoteOn(&fakes[v]);
    }
    // Slots, voices and links are all set up before counting starts, so a count above 0 can only
    // come from the two processing calls.
    Testing::StartCountingHeapCalls();
    for (int slice = 0; slice < 1000; ++slice)
    {
        patch.Slots().ProcessSubRate();
        voices.Slots().ProcessVoiceListSubRate(&links[0], static_cast<int>(links.size()));
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // Read from the last voice in the chain; slot 4's generator kept its default value, which
    // gives 0.
    EXPECT_EQ(voices.At(4).GetValueQ14(&fakes[7]), 0);
    // voices is a local, so it has to leave the tree before it goes out of scope.
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&voices), 1, false);
}
} // namespace
} // namespace Quorvane
