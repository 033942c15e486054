/*
 * Tests when a trigger starts its owner, both at note-on and while its source moves. A test sets
 * the value of a fixed source, calls Initialize to record it as the previous value, and then steps
 * the trigger, which compares each new value with the previous one. That previous value lives in a
 * state record passed in by the caller, not in the trigger. Each trigger hangs under the owner
 * from Make until Drop.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/ModulatorTrigger.h"
#include "SubRate/Components/Modulator/Trigger.pb.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

constexpr ModulationSourceId kTriggerSourceId = 275;

// A trigger owned by an object in a context with one source the test moves.
class TriggerTest : public ::testing::Test
{
  protected:
    // The source is created by the owner and kept as a reference, so owner has to be declared
    // before source.
    TriggerTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          source(owner.AddSource(kTriggerSourceId, "Source", 0))
    {
        tree.root.AddChildObject(&owner);
    }
    ~TriggerTest() override
    {
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }

    // The caller owns the trigger while the owner object also lists it as a child, so Drop must be
    // called before the pointer goes away. The trigger is attached before its source is selected,
    // so the selection happens within the owner's context.
    std::unique_ptr<ModulatorTrigger> Make(bool noteOnSwitch, int threshold, bool selectSource = true)
    {
        auto trigger = std::make_unique<ModulatorTrigger>(&owner, "Trigger", noteOnSwitch);
        owner.AddChildObject(trigger.get());
        trigger->GetThreshold().SetValue(ParameterValue(threshold), Object::ChangeTypeInternal, false);
        if (selectSource)
            trigger->GetSource().SetValue(ParameterValue(kTriggerSourceId), Object::ChangeTypeInternal,
                                          false);
        return trigger;
    }
    void Drop(std::unique_ptr<ModulatorTrigger>& trigger)
    {
        // Detached first, so the owner is not left with a pointer to a deleted child.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(trigger.get()), 1, false);
        trigger.reset();
    }

    Tree tree;
    ContextOwner owner;
    FixedSource& source;
    ChannelData data;
};

TEST_F(TriggerTest, ThresholdsInQ14AndChildren)
{
    // The threshold is percent * 16384 / 100, rounded to the nearest number: 1 percent gives
    // 163.84 and so 164.
    const struct
    {
        int percent;
        int q14;
    } cases[] = {{50, 8192}, {1, 164}, {-100, -16384}, {100, 16384}, {0, 0}, {-50, -8192}};
    for (const auto& c : cases)
    {
        auto trigger = Make(true, c.percent);
        EXPECT_EQ(trigger->GetThresholdQ14(), c.q14) << c.percent;
        Drop(trigger);
    }
    auto with = Make(true, 50);
    ASSERT_EQ(with->GetNumChildObjects(), 3);
    EXPECT_STREQ(with->GetMutableChildObject(0)->GetName(), "Trigger Source");
    EXPECT_STREQ(with->GetMutableChildObject(1)->GetName(), "Trigger Threshold");
    EXPECT_STREQ(with->GetMutableChildObject(2)->GetName(), "Trigger At Note-On");
    EXPECT_EQ(with->GetTriggerAtNoteOn().GetInt(), 1);
    EXPECT_EQ(with->GetThreshold().ConvertValueToText(ParameterValue(50)), "+50");
    auto without = Make(false, 50);
    EXPECT_EQ(without->GetNumChildObjects(), 2);
    Drop(with);
    Drop(without);
}

TEST_F(TriggerTest, FiresOncePerCrossingInItsDirection)
{
    // With a threshold of 0 or more the trigger fires on the way up, with a negative one on the
    // way down, and reaching the threshold counts. For 50 (8192), the step from 8000 to 8192
    // fires, 8300 back to 8192 does not, and only after a fall to 8000 can 8192 fire again. For
    // -50, rising from -9000 to -8192 does not fire.
    const struct
    {
        int threshold;
        std::vector<int> values; // the first is the value at Initialize
        std::vector<bool> fires;
    } cases[] = {
        {50, {8000, 8192, 8300, 8192, 8000, 8192}, {true, false, false, false, true}},
        {-50, {-8000, -8192, -9000, -8000, -8192}, {true, false, false, true}},
        {-50, {-9000, -8192, -8000}, {false, false}},
        {0, {-1, 0, 5, -3, 0}, {true, false, false, true}},
    };
    for (const auto& c : cases)
    {
        auto trigger = Make(false, c.threshold);
        ModulatorTriggerSubRateParams state{};
        source.value = c.values[0];
        // Initialize must take over the source's present value. If the previous value stayed 0,
        // the third case would seem to cross downwards on its first step, from 0 to -8192, and
        // fire.
        trigger->Initialize(&data, state);
        EXPECT_EQ(state.triggered, 0);
        for (std::size_t i = 1; i < c.values.size(); ++i)
        {
            source.value = c.values[i];
            EXPECT_EQ(trigger->ProcessSubRateShouldTrigger(&data, state), c.fires[i - 1])
                << c.threshold << " step " << i;
            // The previous value moves on at every step, whether or not the trigger fired.
            EXPECT_EQ(state.previousValue, c.values[i]);
        }
        Drop(trigger);
    }
}

TEST_F(TriggerTest, NoteOnDecisions)
{
    ModulatorTriggerSubRateParams state{};
    // The default switch: every note-on starts the owner.
    auto byDefault = Make(true, 50, false);
    // No source is selected here, so the switch alone decides: on it starts the owner, off it does
    // not.
    EXPECT_TRUE(byDefault->ProcessNoteOnShouldTrigger(&data, state));
    byDefault->GetTriggerAtNoteOn().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(byDefault->ProcessNoteOnShouldTrigger(&data, state));
    Drop(byDefault);

    // Switch off, threshold 50, source already at 9000: starts at once and
    // does not fire again while the source stays above.
    auto above = Make(true, 50);
    above->GetTriggerAtNoteOn().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    source.value = 9000;
    above->Initialize(&data, state);
    // Note-on looks at the level and not at a crossing: 9000 is above 8192, so it starts although
    // the previous value is 9000 too. The next step compares 9000 with 9000 and finds no crossing.
    EXPECT_TRUE(above->ProcessNoteOnShouldTrigger(&data, state));
    EXPECT_EQ(state.previousValue, 9000);
    EXPECT_FALSE(above->ProcessSubRateShouldTrigger(&data, state));
    source.value = 8000;
    EXPECT_FALSE(above->ProcessNoteOnShouldTrigger(&data, state));
    Drop(above);

    // Without the switch, note-on always starts.
    auto without = Make(false, 50);
    // The source still stands at 8000, below the threshold, and has no say here.
    EXPECT_TRUE(without->ProcessNoteOnShouldTrigger(&data, state));
    Drop(without);
}

TEST_F(TriggerTest, StoreAndRecall)
{
    auto trigger = Make(true, -30);
    TavuProtocolMessage::Trigger message;
    trigger->Store(message);
    EXPECT_TRUE(message.has_trigger_at_note_on());
    EXPECT_TRUE(message.trigger_at_note_on().value());
    EXPECT_FLOAT_EQ(message.threshold_signed_percent().value(), -30.0f);
    // Performance modulator 1 is stored as 1000.
    EXPECT_EQ(static_cast<int>(message.source().type()), 1000);

    // Absent fields: threshold 0, note-on switch off, source "Off".
    trigger->Recall(TavuProtocolMessage::Trigger());
    // An absent switch field reads as off, although a newly made trigger has the switch on.
    EXPECT_EQ(trigger->GetThreshold().GetInt(), 0);
    EXPECT_EQ(trigger->GetThresholdQ14(), 0);
    EXPECT_EQ(trigger->GetTriggerAtNoteOn().GetInt(), 0);
    EXPECT_EQ(trigger->GetSource().GetSourceId(), 0);

    trigger->Recall(message);
    EXPECT_EQ(trigger->GetThreshold().GetInt(), -30);
    // -30 percent is -4915.2 in Q14, rounded to -4915.
    EXPECT_EQ(trigger->GetThresholdQ14(), -4915);
    EXPECT_EQ(trigger->GetTriggerAtNoteOn().GetInt(), 1);
    EXPECT_EQ(trigger->GetSource().GetSourceId(), kTriggerSourceId);

    auto without = Make(false, 20);
    TavuProtocolMessage::Trigger plain;
    // A trigger built without the switch leaves the field out altogether instead of storing it as
    // false.
    without->Store(plain);
    EXPECT_FALSE(plain.has_trigger_at_note_on());
    Drop(without);
    Drop(trigger);
}
} // namespace
} // namespace Quorvane
