/*
 * Runs effect racks by hand, one tick at a time, and checks what reaches the shared-memory
 * parameters the DSP works from. A rack is edited, activated with fake sounding data that names a
 * mixer channel, and processed; the tests then read the channel's insert list and the effects'
 * time stamps back from the working parameters. Others check limits, numbering, costs and storing
 * on racks that stay silent. The mixer, the slot manager, the slot counter and the blocker hooks
 * are shared by the whole process, so a test that activates a rack also deactivates it, and
 * replaced hooks are put back. The tick has to be set before ProcessSubRate, which stamps it into
 * the records.
 */
#include "Bank/TrackEffectRack.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Storage/SubRateBlocker.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Modulation/ChannelModulationSources.h"

#include "Bank/TrackEffectRack.pb.h"
#include "BankTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Quorvane
{
namespace
{
// Gives a rack what it needs to sound without a real track. The channel stays -1 until a test
// stores one it got from the mixer, and the rack's insert list is then looked up under that
// channel.
class FakeSoundingData : public TrackEffectRack::SoundingData
{
  public:
    const ModulationSourceData* GetModulationSourceData() const override { return &data; }
    int GetMixerChannel() const override { return channel; }
    int GetSoundContinuationSlot() const override { return slot; }

    ChannelValuesModulationSourceData data;
    int channel = -1;
    int slot = 0;
};

// Kept at namespace scope because the hooks are free functions without arguments. gBlocks only
// rises as blocks begin, while gBlockDepth is back at 0 once each begin has had its end.
int gBlocks = 0;
int gBlockDepth = 0;
int gMaxDepth = 0;
void BeginBlock()
{
    ++gBlocks;
    gMaxDepth = std::max(gMaxDepth, ++gBlockDepth);
}
void EndBlock()
{
    --gBlockDepth;
}

class EffectRackTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Any performance made earlier in this process installed its count;
        // these racks stand in for performances, which count nothing.
        InsertEffectGroup::SetOwnedEffectSlotCounter(nullptr);
        host = std::make_unique<DspSharedMemHostInterface>();
        // A fatal check, because the next line already writes into the mapped memory.
        ASSERT_TRUE(host->IsMapped());
        host->GetWorkingParams().Initialize();
        mixer = Mixer::GetInstance();
        sounding.channel = mixer->AllocateChannel(0);
        ASSERT_GE(sounding.channel, 0);
    }
    void TearDown() override
    {
        mixer->FreeChannel(sounding.channel);
        InsertEffectGroup::SetOwnedEffectSlotCounter(nullptr);
        host.reset();
    }
    // Looks the block up by channel on each call and returns a reference into the working
    // parameters, so a check after ProcessSubRate sees what that tick wrote.
    MixerChannelAudioRateParams& Block() { return host->GetWorkingParams().mixer.channels[sounding.channel]; }
    static int Slot(const MixerChannelAudioRateParams& block, int i)
    {
        // The cast reads the entry as unsigned, so a byte with all its bits set compares as 255
        // and not as -1, whatever the signedness of the field.
        return static_cast<uint8_t>(block.insertEffectSlots[i]);
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    Mixer* mixer = nullptr;
    FakeSoundingData sounding;
};

TEST_F(EffectRackTest, TheListHoldsTheEffectsSlotsAnd255BeyondThem)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    ASSERT_STREQ(rack.GetMutableChildObject(0)->GetName(), "Insert Effects");
    ASSERT_STREQ(rack.GetMutableChildObject(1)->GetName(), "EQ");
    rack.Activate(&sounding);
    // Any recognisable tick would do; finding 300 in the mixer's time stamp below shows that even
    // a rack without inserts marks its channel data as written in this tick.
    host->GetWorkingParams().tick = 300;
    rack.ProcessSubRate();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Slot(Block(), i), 255) << "an empty rack";
    EXPECT_EQ(host->GetWorkingParams().mixer.timeStamp, 300);

    // The return value is the number of effects really made, which can be less than the number
    // asked for.
    ASSERT_EQ(rack.GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    rack.ProcessSubRate();
    const int first = rack.GetInsertEffects().GetChild(0)->GetEffectSlot();
    const int second = rack.GetInsertEffects().GetChild(1)->GetEffectSlot();
    ASSERT_GE(first, 0) << "effects created in an active rack are activated at once";
    ASSERT_GE(second, 0);
    EXPECT_EQ(Slot(Block(), 0), first);
    EXPECT_EQ(Slot(Block(), 1), second);
    EXPECT_EQ(Slot(Block(), 2), 255);
    EXPECT_EQ(Slot(Block(), 3), 255);
    EXPECT_EQ(rack.GetInsertEffects().GetNumAllocatedAndReservedEffectSlots(), 2);

    rack.Deactivate();
    EXPECT_EQ(rack.GetInsertEffects().GetNumAllocatedAndReservedEffectSlots(), 0);
    // The manager counts slots for the whole process, so this also requires that no earlier test
    // left a rack active.
    EXPECT_EQ(EffectSlotManager::GetInstance()->GetNumAllocated(), 0) << "deactivation gives the slots back";
}

TEST_F(EffectRackTest, EachInsertRunsOnItsLoadGroupsTickAndNamesItsSlotOnEveryTick)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    rack.Activate(&sounding);
    InsertEffectGroup& group = rack.GetInsertEffects();
    ASSERT_EQ(group.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    EffectSlotManager& slots = *EffectSlotManager::GetInstance();
    // Deals the load groups for the three new slots before the loop compares against them.
    slots.RebalanceLoadIfChanged();
    int slot[3];
    for (int i = 0; i < 3; ++i)
        slot[i] = group.GetChild(i)->GetEffectSlot();
    rack.ProcessSubRate(); // the first tick of each runs at once

    // Two cycles of the load groups; the record's time stamp says which
    // ticks ran the insert.
    for (int tick = 1; tick <= 2 * EffectSlotManager::kNumLoadGroups; ++tick)
    {
        // Advanced before the rack runs, so the group read after ProcessSubRate is still the one
        // this tick served.
        slots.AdvanceLoadGroup();
        host->GetWorkingParams().tick = 1000 + tick;
        rack.ProcessSubRate();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Slot(Block(), i), slot[i]) << "tick " << tick << ", insert " << i;
            const bool runs = slots.GetLoadGroup(slot[i]) == slots.GetCurrentLoadGroup();
            // Comparing two truth values checks both directions: an insert whose group is current
            // must carry this tick's stamp, and one whose group is not must still carry an older
            // one. Ticks start at 1001 and never repeat, so an old stamp cannot pass for a new
            // one.
            EXPECT_EQ(host->GetWorkingParams().effectSlots[slot[i]].timeStamp == 1000 + tick, runs)
                << "tick " << tick << ", insert " << i;
        }
        EXPECT_EQ(Slot(Block(), 3), 255);
    }

    // A removed insert's entry goes back to 255 on the next tick.
    group.DeleteEffectsAtEnd(1);
    rack.ProcessSubRate();
    EXPECT_EQ(Slot(Block(), 0), slot[0]);
    EXPECT_EQ(Slot(Block(), 1), slot[1]);
    EXPECT_EQ(Slot(Block(), 2), 255);
    rack.Deactivate();
}

// After quiet cycles, in which the racks name their settled inserts' slots
// without walking them, each kind of change reaches the lists and the
// effects' ticks: inserts added and removed, the other rack's slot given
// back and taken again (which deals the load groups anew), the rack off and
// on.
TEST_F(EffectRackTest, KeptSlotListsFollowEveryChangeAfterQuietCycles)
{
    FakeSoundingData otherSounding;
    otherSounding.channel = mixer->AllocateChannel(0);
    ASSERT_GE(otherSounding.channel, 0);
    EffectSlotManager& slots = *EffectSlotManager::GetInstance();
    TrackEffectRack other("Other Rack", nullptr);
    // Both racks get their inserts while silent and take slots on activation, the other way round
    // from the tests above. The other rack is activated first; the last change in the table
    // reverses that order.
    ASSERT_EQ(other.GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    other.Activate(&otherSounding);
    TrackEffectRack rack("Effect Rack", nullptr);
    InsertEffectGroup& group = rack.GetInsertEffects();
    ASSERT_EQ(group.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    rack.Activate(&sounding);

    int tick = 2000;
    // One engine tick; `change` runs before the racks, as an event would.
    auto runTick = [&](const std::function<void()>& change)
    {
        // Rebalancing comes before the change, so slots taken or given back by a change are dealt
        // into groups at the start of the following tick. That is the first tick of quietCycles,
        // whose result is not checked.
        slots.RebalanceLoadIfChanged();
        host->GetWorkingParams().tick = ++tick;
        change();
        rack.ProcessSubRate();
        other.ProcessSubRate();
        slots.AdvanceLoadGroup();
    };
    // The text names the preceding change in failure messages. A failed ASSERT in here leaves only
    // this lambda, so the loop over the changes has to ask for fatal failures itself.
    auto quietCycles = [&](const char* after)
    {
        runTick([] {}); // first ticks of new inserts
        for (int n = 0; n < 2 * EffectSlotManager::kNumLoadGroups; ++n)
        {
            // Read before runTick, which moves on to the next group at its end; read afterwards it
            // would name the group of the coming tick.
            const uint8_t current = slots.GetCurrentLoadGroup();
            runTick([] {});
            const int count = group.GetNumChildObjects();
            for (int i = 0; i < InsertEffectGroup::kMaxInserts; ++i)
            {
                const int slot = i < count ? group.GetChild(i)->GetEffectSlot() : 255;
                ASSERT_EQ(Slot(Block(), i), slot) << after << ", insert " << i;
                // Entries past the last insert are 255, which marks an empty place and is no index
                // into the effect records.
                if (i < count)
                    EXPECT_EQ(host->GetWorkingParams().effectSlots[slot].timeStamp == tick,
                              slots.GetLoadGroup(slot) == current)
                        << after << ", insert " << i << " at load group " << int(current);
            }
        }
    };

    quietCycles("the start");
    // The changes run in this order, each on the state the one before left. The rack's insert
    // count goes from 2 to 3, stays 3 while the other rack goes off and on, then falls to 2 and 1,
    // and is still 1 after both racks were off.
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"an insert added at the front",
         [&] { group.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal); }},
        {"the other rack's insert off", [&] { other.Deactivate(); }},
        {"the other rack's insert on again", [&] { other.Activate(&otherSounding); }},
        {"the first insert removed", [&] { group.DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }},
        {"the last insert removed", [&] { group.DeleteEffectsAtEnd(1); }},
        {"both racks off, then the rack on before the other",
         [&]
         {
             rack.Deactivate();
             other.Deactivate();
             rack.Activate(&sounding);
             other.Activate(&otherSounding);
         }},
    };
    for (const auto& change : changes)
    {
        runTick(change.apply);
        quietCycles(change.change);
        if (HasFatalFailure())
            return;
    }
    // Both racks go silent before the second channel is given back, so none still writes to it.
    rack.Deactivate();
    other.Deactivate();
    mixer->FreeChannel(otherSounding.channel);
}

TEST_F(EffectRackTest, InsertEffectsAreGivenTheRacksPerformanceAndContainer)
{
    int stand = 0; // never read: it only stands for a performance
    auto* performance = reinterpret_cast<Performance*>(&stand);
    TrackEffectRack rack("Effect Rack", nullptr, performance);
    InsertEffectGroup& group = rack.GetInsertEffects();
    ASSERT_EQ(group.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    const EffectSlotConfiguration configuration = group.GetChild(0)->GetEffect()->GetSlotConfiguration();
    EXPECT_EQ(configuration.performance, performance);
    EXPECT_EQ(configuration.slot, group.GetChild(0));
    // The cast gives the address of the base part that the configuration points to, which need not
    // be the address of the group itself.
    EXPECT_EQ(configuration.containerInfo, static_cast<InsertEffectContainerInfo*>(&group));
    // Without a track the effect itself goes off when its cost cannot be had.
    EXPECT_EQ(configuration.costFailureOwner, group.GetChild(0));
}

// The limit holds on both ways in: creating six makes four and says so in the return value, and
// recalling a message with six entries keeps four.
TEST_F(EffectRackTest, AtMostFourEffectsAndAStoredRackOfSixRecallsFour)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    EXPECT_EQ(rack.GetInsertEffects().CreateChildObjectsAt(-1, 6, Object::ChangeTypeInternal), 4);
    EXPECT_FALSE(rack.GetInsertEffects().CanCreateChild());

    TavuProtocolMessage::TrackEffectRack six;
    for (int i = 0; i < 6; ++i)
        six.add_effect();
    TrackEffectRack copy("Copy", nullptr);
    copy.Recall(six);
    EXPECT_EQ(copy.GetInsertEffects().GetNumChildObjects(), 4);
}

TEST_F(EffectRackTest, RemovingTheFirstOfThreeRenumbersNamesAndIndices)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    InsertEffectGroup& group = rack.GetInsertEffects();
    ASSERT_EQ(group.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.GetChild(i)->GetEffectRackElementIndex(), i);
    // The former inserts 1 and 2 move down to 0 and 1, and their names, which are the index as
    // text, have to follow.
    group.DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    ASSERT_EQ(group.GetNumChildObjects(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(group.GetChild(i)->GetName(), i == 0 ? "0" : "1");
        EXPECT_EQ(group.GetChild(i)->GetEffectRackElementIndex(), i);
    }
    // Inserting at the front shifts the others up.
    ASSERT_EQ(group.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.GetChild(i)->GetEffectRackElementIndex(), i);

    group.DeleteEffectsAtEnd(2);
    EXPECT_EQ(group.GetNumChildObjects(), 1);
}

// With true the cost is what the rack would need if it sounded, with false what it holds now. The
// rack is never activated here, so the second stays zero even with the EQ on, and with no inserts
// the first is the EQ's alone.
TEST_F(EffectRackTest, ProjectedCostIsTheEqsWhileItIsOn)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    EXPECT_EQ(rack.GetTotalFixedCost(true), Cost{}) << "the EQ starts off";
    rack.GetEQ().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(rack.GetTotalFixedCost(true), Cost(5000, 9000));
    EXPECT_EQ(rack.GetTotalFixedCost(false), Cost{}) << "nothing allocated while inactive";
    rack.GetEQ().GetEnable().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(rack.GetTotalFixedCost(true), Cost{});
}

TEST_F(EffectRackTest, APerformanceHoldsAtMostEighteenEffects)
{
    // Stands for a performance whose other racks own 17 effect slots.
    InsertEffectGroup::SetOwnedEffectSlotCounter([](const Performance&) { return 17; });
    // With 17 slots counted elsewhere and a limit of 18, one of the two effects asked for fits.
    // The performance pointer only has to be non-null, as the counter ignores its argument.
    TrackEffectRack rack("Effect Rack", nullptr, reinterpret_cast<Performance*>(&sounding));
    EXPECT_EQ(rack.GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 1)
        << "one more, not two";
    TrackEffectRack outside("Outside", nullptr);
    EXPECT_EQ(outside.GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2)
        << "a rack outside a performance has only its own limit";
}

TEST_F(EffectRackTest, EditsOfASoundingRackRunInsideTheSubRateBlocker)
{
    // The hooks are process-wide, so the installed ones are kept for putting back at the end.
    const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(BeginBlock, EndBlock);
    gBlocks = 0;
    {
        TrackEffectRack rack("Effect Rack", nullptr);
        rack.GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        EXPECT_EQ(gBlocks, 0) << "a silent rack needs no block";
        rack.Activate(&sounding);
        rack.GetInsertEffects().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        // Still 1 after both the activation and the edit, so only the edit opened a block. The
        // deletion below brings the count to 2, and the depth of 0 shows that each block was
        // closed again.
        EXPECT_EQ(gBlocks, 1);
        rack.GetInsertEffects().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
        EXPECT_EQ(gBlocks, 2);
        EXPECT_EQ(gBlockDepth, 0);
        rack.Deactivate();
    }
    // Reached even when a check above fails, since EXPECT does not leave the test. The rack's
    // scope has ended by now, so its destruction still ran under the counting hooks.
    SubRateBlocker::Install(oldBegin, oldEnd);
}

TEST_F(EffectRackTest, StoredRackDecodesWithItsEffectsAndEq)
{
    TrackEffectRack rack("Effect Rack", nullptr);
    rack.GetInsertEffects().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    rack.GetEQ().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    // The parameter counts in tenths of a decibel: -35 is stored as -3.5 and has to come back as
    // -35.
    rack.GetEQ().GetLowGain().SetValue(ParameterValue(-35), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::TrackEffectRack stored;
    rack.Store(stored);
    EXPECT_EQ(stored.effect_size(), 2);
    const std::string text = BankTest::Decode(stored, "Bank/TrackEffectRack.proto");
    EXPECT_NE(text.find("eq {\n  enable {\n    value: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("low_gain_db {\n    value: -3.5\n"), std::string::npos) << text;

    TrackEffectRack copy("Copy", nullptr);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetInsertEffects().GetNumChildObjects(), 2);
    EXPECT_TRUE(copy.GetEQ().IsEnabledOn());
    EXPECT_EQ(copy.GetEQ().GetLowGain().GetInt(), -35);
    // The copy holds two effects and an enabled EQ at this point, so an empty message has to clear
    // them; a recall replaces the contents and does not merge into them.
    copy.Recall(TavuProtocolMessage::TrackEffectRack());
    EXPECT_EQ(copy.GetInsertEffects().GetNumChildObjects(), 0);
    EXPECT_FALSE(copy.GetEQ().IsEnabledOn()) << "a missing eq recalls the defaults";
}
} // namespace
} // namespace Quorvane
