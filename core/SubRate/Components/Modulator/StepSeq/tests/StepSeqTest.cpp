/*
 * Runs the step sequencer on the real sync manager and checks order, timing, glide, index rules,
 * storage and the latch shared between voices. A test builds its steps, starts a voice with
 * ProcessNoteOn and advances it tick by tick, then reads the voice's record directly. The clock
 * has to be processed before the sequencer in a tick, or the sequencer would work on the previous
 * position. The last test swaps in its own performance queries to reach a second clock slot.
 */
#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "MIDI/MidiSyncManager.h"
#include "SubRate/Components/Modulator/StepSeq/StepSeq.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// Takes the same path as other edits, so an index set this way can be corrected by the sequencer
// before it is stored.
void SetStepSeqValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A step sequencer on the real sync manager's internal clock at 120 BPM.
class StepSeqTest : public ::testing::Test
{
  protected:
    // The owner joins the tree before the sequencer is made, and serves both as its slot and as
    // its parent.
    StepSeqTest() : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance")
    {
        tree.root.AddChildObject(&owner);
        seq = std::make_unique<StepSeq>(&owner, 1, true);
        owner.AddChildObject(seq.get());
        manager = MidiSyncManager::GetInstance();
        manager->Initialize(nullptr);
        manager->SetClockSource(MidiSyncManager::Internal);
        manager->EnableActivePerfClock(0, 120.0f);
    }
    // The sync manager is a singleton shared by the tests, so its clock is switched off again. The
    // sequencer leaves its owner before it is deleted, and the owner leaves the root before the
    // members are destroyed.
    ~StepSeqTest() override
    {
        manager->DisableActivePerfClock();
        manager->SetClockSource(MidiSyncManager::Off);
        owner.RemoveChildObject(owner.GetIndexOfChildObject(seq.get()), 1, false);
        seq.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    // Appends steps and gives the new ones a duration; 0 is a 1/32 note, 3 clocks, which keeps
    // runs short. A failed ASSERT leaves only this helper, not the test that called it.
    void AddSteps(int count, int duration = 0)
    {
        StepSeqStepList& list = seq->GetStepList();
        const int first = list.GetNumChildObjects();
        ASSERT_EQ(list.CreateChildObjectsAt(-1, count, Object::ChangeTypeInternal), count);
        for (int i = first; i < first + count; ++i)
            SetStepSeqValue(list.GetChild(i)->GetDuration(), duration);
    }
    StepSeqStep& StepAt(int i) { return *seq->GetStepList().GetChild(i); }
    StepSeqSubRateParams& State(ModulatorBaseSubRateParams& r) { return StepSeq::StateOf(r); }
    StepSeqSubRateParams& State() { return State(record); }
    // The same whole clock count the sequencer uses for slot 0.
    uint32_t Clock() const { return static_cast<uint32_t>(manager->GetPerfMidiSyncData(0).position >> 32); }
    void Tick()
    {
        // The clock moves first, so the sequencer sees this tick's position.
        manager->ProcessSubRate();
        seq->ProcessSubRate(&data, record);
    }
    // The steps entered, the first one included, until `count` are seen.
    std::vector<uint32_t> Order(int count)
    {
        // Step changes are recognized by a new start clock, not a new index, so a step that loops
        // onto itself would count as well.
        std::vector<uint32_t> order{State().stepIndex};
        uint32_t start = State().stepStartClock;
        // The limit ends the loop if the sequence stops moving; the result is then shorter than
        // count and the comparison fails.
        for (int t = 0; t < 100000 && static_cast<int>(order.size()) < count; ++t)
        {
            Tick();
            if (State().stepStartClock != start)
            {
                order.push_back(State().stepIndex);
                start = State().stepStartClock;
            }
        }
        return order;
    }

    Tree tree;
    ContextOwner owner;
    std::unique_ptr<StepSeq> seq;
    MidiSyncManager* manager = nullptr;
    ChannelData data;
    // One record is one voice; a second voice on the same sequencer needs a second record.
    ModulatorBaseSubRateParams record{};
};

TEST_F(StepSeqTest, IdentityChildrenAndAnEmptyList)
{
    EXPECT_STREQ(seq->GetModulatorTypeName(), "Step Sequencer");
    EXPECT_STREQ(seq->GetAbbreviatedModulatorTypeName(), "Step Seq");
    EXPECT_EQ(seq->GetModulationSourceCategory(), ModulationSourceCategoryLFO);
    EXPECT_EQ(seq->GetSubRateCost(), 5000);
    EXPECT_STREQ(seq->GetStorageTypeName(), "StepSeq");
    // The order in which the constructor adds its children.
    const char* names[] = {"Step List", "Start Step", "Loop Step", "End Step",
                           "One Shot",  "Attack",     "Decay",     "Trigger"};
    ASSERT_EQ(seq->GetNumChildObjects(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(seq->GetMutableChildObject(i)->GetName(), names[i]) << i;
    for (DynamicallyNullableObjectIndex* index :
         {&seq->GetStartStepParameter(), &seq->GetLoopStepParameter(), &seq->GetEndStepParameter()})
    {
        EXPECT_EQ(index->ConvertValueToText(index->GetValue()), "None");
        EXPECT_TRUE(index->CanModulate());
    }
    // With no steps the note starts nothing and the tick returns early, so the output stays at its
    // cleared 0.
    seq->ProcessNoteOn(&data, record);
    Tick();
    EXPECT_EQ(State().outputValue, 0);

    AddSteps(1);
    EXPECT_STREQ(seq->GetStepList().GetChildStorageTypeName(), "Step");
    EXPECT_STREQ(StepAt(0).GetName(), "0");
    EXPECT_STREQ(StepAt(0).GetStorageTypeName(), "Step");
    // The first step moves start and end from "None" to 0 without an edit.
    EXPECT_EQ(seq->GetStartStepParameter().GetInt(), 0);
    EXPECT_EQ(seq->GetEndStepParameter().GetInt(), 0);
    EXPECT_EQ(StepAt(0).GetValue().GetInt(), 60);
    EXPECT_EQ(StepAt(0).GetDuration().GetInt(), 0); // set by AddSteps; the default below
    // Made outside AddSteps, so it still has its default duration: 4, a 1/8 note.
    StepSeqStep fresh("x");
    EXPECT_EQ(fresh.GetDuration().GetInt(), 4);
    EXPECT_EQ(fresh.GetPulseWidth().GetInt(), 100);
    EXPECT_EQ(fresh.GetMultiplier().GetInt(), 1);
    EXPECT_EQ(fresh.GetValueMode().ConvertValueToText(ParameterValue(2)), "Value + S/H Mod");
}

TEST_F(StepSeqTest, PlaysStartToEndThenLoopsOrStays)
{
    AddSteps(4);
    // The end is set first; with the end still at 0, a start of 1 would be pulled down to 0.
    SetStepSeqValue(seq->GetEndStepParameter(), 3);
    SetStepSeqValue(seq->GetStartStepParameter(), 1);
    SetStepSeqValue(seq->GetLoopStepParameter(), 2);
    seq->ProcessNoteOn(&data, record);
    // The start step is played once, then the loop runs from 2 to the end at 3.
    EXPECT_EQ(Order(7), (std::vector<uint32_t>{1, 2, 3, 2, 3, 2, 3}));

    SetStepSeqValue(seq->GetOneShot(), 1);
    seq->ProcessNoteOn(&data, record);
    EXPECT_EQ(Order(3), (std::vector<uint32_t>{1, 2, 3}));
    // At 750 ticks and 48 clocks a second, 300 ticks are about 19 clocks, far more than the 3 the
    // end step lasts.
    for (int t = 0; t < 300; ++t)
    {
        Tick();
        EXPECT_EQ(State().stepIndex, 3u);
    }
}

TEST_F(StepSeqTest, StepLengthAndPulseWidthInClocks)
{
    AddSteps(2, 2); // "1/16"
    // Three sixteenths of 6 clocks make 18, and half of that is the gate.
    SetStepSeqValue(StepAt(0).GetMultiplier(), 3);
    SetStepSeqValue(StepAt(0).GetPulseWidth(), 50);
    SetStepSeqValue(seq->GetEndStepParameter(), 1);
    seq->ProcessNoteOn(&data, record);
    EXPECT_EQ(State().stepLength, 18u);
    EXPECT_EQ(State().gateLength, 9u);
    const uint32_t start = State().stepStartClock;
    uint32_t gatedAt = 0;
    while (State().stepIndex == 0)
    {
        Tick();
        // The index is checked again because the tick may already have entered step 1; only the
        // first tick with target 0 inside step 0 counts.
        if (gatedAt == 0 && State().target == 0 && State().stepIndex == 0)
            gatedAt = Clock();
    }
    EXPECT_EQ(gatedAt - start, 9u);
    // Step 1 starts at the clock at which step 0 reaches its length.
    EXPECT_EQ(State().stepStartClock - start, 18u);

    // Pulse width 0: the target only in the step that starts the step.
    SetStepSeqValue(StepAt(0).GetPulseWidth(), 0);
    seq->ProcessNoteOn(&data, record);
    // 60 percent in Q14. Note-on sets the target without testing the gate, so even a gate of 0
    // clocks lets it through for one tick.
    EXPECT_EQ(State().target, 9830);
    Tick();
    EXPECT_EQ(State().target, 0);
}

TEST_F(StepSeqTest, IndexEditsKeepStartAndLoopBeforeTheEnd)
{
    AddSteps(5);
    SetStepSeqValue(seq->GetEndStepParameter(), 4);
    SetStepSeqValue(seq->GetStartStepParameter(), 3);
    SetStepSeqValue(seq->GetLoopStepParameter(), 0);
    // End 1 lies before start 3, and loop 0 is not beyond it, so the end goes to the start, 3.
    SetStepSeqValue(seq->GetEndStepParameter(), 1);
    EXPECT_EQ(seq->GetEndStepParameter().GetInt(), 3);
    SetStepSeqValue(seq->GetEndStepParameter(), 4);
    SetStepSeqValue(seq->GetLoopStepParameter(), 2);
    // Now loop 2 lies beyond the requested end of 1, so the end stops at the loop step instead of
    // the start.
    SetStepSeqValue(seq->GetEndStepParameter(), 1);
    EXPECT_EQ(seq->GetEndStepParameter().GetInt(), 2);
    // Start and loop beyond the end are taken as the end.
    SetStepSeqValue(seq->GetStartStepParameter(), 4);
    EXPECT_EQ(seq->GetStartStepParameter().GetInt(), 2);
    // Indexes with steps present never read "None"; past the end, the last.
    SetStepSeqValue(seq->GetStartStepParameter(), -1);
    EXPECT_EQ(seq->GetStartStepParameter().GetInt(), 0);
    // 40 is not below the start, so the sequencer lets it pass, and the index itself limits it to
    // the last of 5 steps.
    SetStepSeqValue(seq->GetEndStepParameter(), 40);
    EXPECT_EQ(seq->GetEndStepParameter().GetInt(), 4);
}

TEST_F(StepSeqTest, TheLastStepStaysAndARecallReplacesTheList)
{
    AddSteps(8);
    StepSeqStepList& list = seq->GetStepList();
    // Deleting all 8 is refused outright, 7 of 8 is allowed, and the one left cannot be deleted.
    EXPECT_FALSE(list.DeleteChildObjects(0, 8, Object::ChangeTypeInternal));
    EXPECT_EQ(list.GetNumChildObjects(), 8);
    EXPECT_TRUE(list.DeleteChildObjects(0, 7, Object::ChangeTypeInternal));
    EXPECT_EQ(list.GetNumChildObjects(), 1);
    EXPECT_FALSE(list.DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
    // Back to 8 steps, so the recall below has to replace a longer list with one of 5.
    AddSteps(7);

    TavuProtocolMessage::StepSeq message;
    for (int i = 0; i < 5; ++i)
    {
        auto* step = message.add_step();
        step->mutable_value_percent()->set_value(static_cast<float>(10 * i - 20));
        // Stored durations count the other way round: 9 recalls as 0 and 5 as 4.
        step->mutable_duration_note_length()->set_value(9 - i); // "1/32" + i
        // Values out of range on both sides: 0 recalls as 1, and 99 as 32.
        step->mutable_times()->set_value(i == 0 ? 0 : 99);
        // 7 is no known mode and recalls as 0, the plain value.
        step->mutable_value_mode()->set_value(i == 4 ? 7 : i % 3);
    }
    message.mutable_end_step()->set_value(3);
    // Start 2 survives only because Recall sets the end to 3 before it.
    message.mutable_start_step()->set_value(2);
    // A stored -1 reads as 0 after the recall, since there are steps to point at.
    message.mutable_loop_step_num()->set_value(-1);
    message.mutable_one_shot()->set_value(true);
    seq->Recall(message);
    ASSERT_EQ(list.GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(StepAt(i).GetValue().GetInt(), 10 * i - 20) << i;
        EXPECT_EQ(StepAt(i).GetDuration().GetInt(), i) << i;
        EXPECT_EQ(StepAt(i).GetMultiplier().GetInt(), i == 0 ? 1 : 32) << i;
        EXPECT_EQ(StepAt(i).GetValueMode().GetInt(), i == 4 ? 0 : i % 3) << i;
    }
    EXPECT_EQ(seq->GetEndStepParameter().GetInt(), 3);
    EXPECT_EQ(seq->GetStartStepParameter().GetInt(), 2);
    EXPECT_EQ(seq->GetLoopStepParameter().GetInt(), 0);
    EXPECT_EQ(seq->GetOneShot().GetInt(), 1);

    TavuProtocolMessage::StepSeq stored;
    seq->Store(stored);
    EXPECT_EQ(stored.step_size(), 5);
    // Step 1 has duration 1, which is written back as 9 - 1 = 8.
    EXPECT_EQ(stored.step(1).duration_note_length().value(), 8);
    EXPECT_EQ(stored.start_step().value(), 2);

    // No more than 32 steps.
    for (int i = 0; i < 35; ++i)
        message.add_step();
    // The message now holds 40 steps, and Recall stops at the list's maximum.
    seq->Recall(message);
    EXPECT_EQ(list.GetNumChildObjects(), 32);
    // An empty message empties the list: the indexes read "None".
    seq->Recall(TavuProtocolMessage::StepSeq());
    EXPECT_EQ(list.GetNumChildObjects(), 0);
    EXPECT_EQ(seq->GetStartStepParameter().GetInt(), -1);
}

TEST_F(StepSeqTest, GlideCoversAbout96PercentAfterTSteps)
{
    AddSteps(1, 9);
    // Duration 9 times 32 makes the single step outlast the whole glide.
    SetStepSeqValue(StepAt(0).GetMultiplier(), 32);
    SetStepSeqValue(seq->GetAttack(), 100);
    seq->ProcessNoteOn(&data, record);
    EXPECT_EQ(State().outputDiscontinuity, 0);
    // Note-on already computes the first glide step, so 99 ticks complete the 100.
    for (int t = 1; t < 100; ++t)
    {
        Tick();
        EXPECT_EQ(State().outputDiscontinuity, 0);
    }
    // About 4.1 percent of the way to 0.6 is left, which puts the output near 0.575.
    EXPECT_NEAR(State().smoothedOutput / 0.6f, 1.0 - std::exp2(-4.6051702), 1e-4);
    EXPECT_NEAR(State().outputValue / 9830.0, 0.959, 0.001);

    // Without a time the output jumps and reports the jump.
    SetStepSeqValue(seq->GetAttack(), 0);
    seq->ProcessNoteOn(&data, record);
    EXPECT_EQ(State().outputValue, 9830);
    // The output starts from 0, so the jump is as large as the value itself.
    EXPECT_EQ(State().outputDiscontinuity, 9830);
    Tick();
    EXPECT_EQ(State().outputValue, 9830);
    // The change of target was used up by the note-on, so the jump is not reported twice.
    EXPECT_EQ(State().outputDiscontinuity, 0);
}

TEST_F(StepSeqTest, NothingIsAllocatedWhileRunning)
{
    AddSteps(4, 0);
    // The steps between them cover the random draw, the gate and the decay glide. At 30 percent of
    // 3 clocks the gate rounds down to 0.
    SetStepSeqValue(StepAt(1).GetValueMode(), StepSeqStep::ValueModeRandom);
    SetStepSeqValue(StepAt(2).GetPulseWidth(), 30);
    SetStepSeqValue(seq->GetEndStepParameter(), 3);
    SetStepSeqValue(seq->GetDecay(), 50);
    seq->ProcessNoteOn(&data, record);
    // Counting starts after the setup, which may allocate; only the ticks must not.
    Testing::StartCountingHeapCalls();
    // About 64 clocks, so the 12-clock sequence also loops several times.
    for (int t = 0; t < 1000; ++t)
        Tick();
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}

TEST_F(StepSeqTest, TimeTaper)
{
    const ParameterDescriptor& time = seq->GetTimeDescriptor();
    EXPECT_STREQ(time.GetName(), "Time");
    const struct
    {
        float knob;
        // With 750 steps a second, 0.195 s is 146.25 and 1.57 s is 1177.5, both rounded down; 10 s
        // is 7500.
        int steps;
    } points[] = {{0.0f, 0}, {0.25f, 17}, {0.5f, 146}, {0.75f, 1177}, {1.0f, 7500}};
    for (const auto& p : points)
        EXPECT_EQ(time.TransformControlPositionToValue(p.knob).GetInt32(), p.steps) << p.knob;
}

TEST_F(StepSeqTest, OneVoicesRandomStepHoldsTheOtherVoicesTarget)
{
    // Step 0 draws a random value and is short; step 1 follows its value
    // and lasts.
    AddSteps(2, 0);
    SetStepSeqValue(StepAt(0).GetValueMode(), StepSeqStep::ValueModeRandom);
    SetStepSeqValue(StepAt(1).GetDuration(), 9);
    // Step 1 has to stay current through the rest of the test, including the ticks in which only
    // the other voice runs.
    SetStepSeqValue(StepAt(1).GetMultiplier(), 32);
    SetStepSeqValue(StepAt(1).GetValue(), 50);
    SetStepSeqValue(seq->GetEndStepParameter(), 1);
    seq->ProcessNoteOn(&data, record);
    for (int t = 0; t < 100000 && State().stepIndex == 0; ++t)
        Tick();
    ASSERT_EQ(State().stepIndex, 1u);
    EXPECT_FALSE(seq->IsTargetLatched()) << "a value step clears the latch";
    const int32_t held = State().target;
    // 50 percent of 16384.
    EXPECT_EQ(held, 8192);

    // The other voice sets up its random step: the latch is set for both,
    // and the first voice keeps its target though its step's value moves.
    ChannelData other;
    ModulatorBaseSubRateParams otherRecord{};
    // Setting up the random step sets the sequencer's one latch, although only the other voice's
    // record is passed in.
    seq->ProcessNoteOn(&other, otherRecord);
    ASSERT_EQ(State(otherRecord).stepIndex, 0u);
    EXPECT_TRUE(seq->IsTargetLatched());
    // Read again, this would give -8192, so an unchanged target shows that the latch holds.
    SetStepSeqValue(StepAt(1).GetValue(), -50);
    // Only the first voice is processed, so the other one stays in its random step and the latch
    // stays set.
    for (int t = 0; t < 20; ++t)
    {
        manager->ProcessSubRate();
        seq->ProcessSubRate(&data, record);
        ASSERT_EQ(State().stepIndex, 1u);
        EXPECT_EQ(State().target, held) << "tick " << t;
    }

    // Once the other voice enters the value step the latch is clear, and
    // the first voice reads its step again.
    for (int t = 0; t < 100000 && State(otherRecord).stepIndex == 0; ++t)
    {
        manager->ProcessSubRate();
        seq->ProcessSubRate(&other, otherRecord);
    }
    ASSERT_EQ(State(otherRecord).stepIndex, 1u);
    EXPECT_FALSE(seq->IsTargetLatched());
    seq->ProcessSubRate(&data, record);
    // One tick with the latch clear is enough for the first voice to pick up -50 percent.
    EXPECT_EQ(State().target, -8192);
}

// Data of a performance whose clock is slot 1.
struct StepSeqSlotOneData : ChannelData
{
    Performance* GetPerformance() const override
    {
        return reinterpret_cast<Performance*>(const_cast<StepSeqSlotOneData*>(this));
    }
};

class StepSeqSlotOneQueries : public PerformanceModulationQueries
{
  public:
    int GetNumHeldNotes(const Performance&) const override { return 0; }
    int GetNumSoundingVoices(const Performance&) const override { return 0; }
    int GetTempoQ14(const Performance&) const override { return 0; }
    // The performance passed in is ignored, so any data that asks is sent to clock slot 1.
    int GetTempoSyncSlot(const Performance&) const override { return 1; }
};

TEST_F(StepSeqTest, AClockRestartHoldsTheStep)
{
    const StepSeqSlotOneQueries queries;
    // The queries are installed globally, so the previous ones are kept and put back at the end
    // for later tests.
    const PerformanceModulationQueries* previous = PerformanceModulationQueries::Get();
    PerformanceModulationQueries::Install(&queries);
    StepSeqSlotOneData slotOne;
    const auto clockOne = [this]
    { return static_cast<uint32_t>(manager->GetPerfMidiSyncData(1).position >> 32); };
    AddSteps(2, 4); // "1/8": 12 clocks
    SetStepSeqValue(seq->GetEndStepParameter(), 1);
    // The fixture starts only the clock of slot 0, so slot 1's generator is started here.
    manager->GetGenerator(1).Reset(120.0f);
    seq->ProcessNoteOn(&slotOne, record);
    EXPECT_EQ(seq->GetClockSlot(), 1);
    // 150 ticks are about 9.6 clocks: well into step 0, but short of the 12 at which step 1 would
    // begin.
    for (int t = 0; t < 150; ++t)
    {
        manager->ProcessSubRate();
        seq->ProcessSubRate(&slotOne, record);
    }
    const uint32_t before = clockOne();
    EXPECT_GE(before, 9u);
    // Puts the count back below the step's start plus the elapsed clocks, as a restarted clock
    // would.
    manager->GetGenerator(1).Reset(120.0f);
    manager->ProcessSubRate();
    seq->ProcessSubRate(&slotOne, record);
    EXPECT_LT(clockOne(), before);
    // The step's start follows the clock back, and the sequencer stays on the same step.
    EXPECT_EQ(State().stepStartClock, clockOne());
    EXPECT_EQ(State().stepIndex, 0u);
    PerformanceModulationQueries::Install(previous);
}
} // namespace
} // namespace Quorvane
