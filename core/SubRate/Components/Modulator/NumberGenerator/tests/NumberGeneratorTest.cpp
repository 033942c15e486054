/*
 * Tests the number generator inside a small object tree whose two modulation sources are set by
 * hand. The fixture keeps one record for the whole of a test, so each call continues from the
 * state the last one left, much as in a running voice. Outputs are compared in Q14, where 16384 is
 * full scale. The random generator outlives the fixtures, so the test that expects particular
 * draws seeds it first.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

constexpr ModulationSourceId kControlId = 275;
constexpr ModulationSourceId kTriggerId = 276;

class NumberGeneratorTest : public ::testing::Test
{
  protected:
    NumberGeneratorTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          control(owner.AddSource(kControlId, "Control", 0)),
          trigger(owner.AddSource(kTriggerId, "Trigger", 0))
    {
        tree.root.AddChildObject(&owner);
        generator = std::make_unique<NumberGenerator>(&owner);
        owner.AddChildObject(generator.get());
    }
    ~NumberGeneratorTest() override
    {
        // Taken down in the reverse order of construction: the generator leaves its owner before
        // it is freed, and the owner leaves the root before both are destroyed as members.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(generator.get()), 1, false);
        generator.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    static void Set(Object& object, int value)
    {
        // Going through SetValue lets the generator hear of the change, which the checks on the
        // enables depend on.
        object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    const NumberGeneratorSubRateParams& State()
    {
        return ModulatorStateOf<NumberGeneratorSubRateParams>(record);
    }

    Tree tree;
    ContextOwner owner;
    FixedSource& control;
    FixedSource& trigger;
    std::unique_ptr<NumberGenerator> generator;
    ChannelData data;
    // Zeroed here for each test; ProcessNoteOn or InitializeCommon then sets up the trigger part.
    ModulatorBaseSubRateParams record{};
};

TEST_F(NumberGeneratorTest, IdentityChildrenAndEnablement)
{
    EXPECT_STREQ(generator->GetModulatorTypeName(), "Number Generator");
    EXPECT_STREQ(generator->GetAbbreviatedModulatorTypeName(), "Num Generator");
    EXPECT_EQ(generator->GetSubRateCost(), 1000);
    EXPECT_EQ(generator->GetModulationSourceCategory(), ModulationSourceCategoryOther);
    EXPECT_EQ(generator->GetSubRateModulo(), 1);
    EXPECT_TRUE(generator->IsValid(&data));
    ASSERT_EQ(generator->GetNumChildObjects(), 3);
    EXPECT_STREQ(generator->GetMutableChildObject(0)->GetName(), "Value");
    EXPECT_STREQ(generator->GetMutableChildObject(1)->GetName(), "Random");
    EXPECT_STREQ(generator->GetMutableChildObject(2)->GetName(), "Trigger");
    // The generator builds its trigger with false for the note-on switch, since a start draws a
    // number in any case.
    EXPECT_FALSE(generator->GetTrigger().HasNoteOnSwitch());
    EXPECT_TRUE(generator->GetValue().IsEnabled());
    EXPECT_FALSE(generator->GetTrigger().IsEnabled());
    Set(generator->GetRandom(), 1);
    EXPECT_FALSE(generator->GetValue().IsEnabled());
    EXPECT_TRUE(generator->GetTrigger().IsEnabled());
    EXPECT_EQ(generator->GetValue().ConvertValueToText(ParameterValue(5000)), "+50.00");
}

TEST_F(NumberGeneratorTest, TheValueInQ14FollowsItsRoutesEachStep)
{
    // Values are in hundredths of a percent: 5000 is 50 %, half of 16384. The pair 1 and -1 checks
    // the rounding, as 0.0001 x 16384 = 1.64 must give 2 and its negative -2.
    const struct
    {
        int hundredths;
        int q14;
    } cases[] = {{0, 0}, {5000, 8192}, {10000, 16384}, {-10000, -16384}, {2500, 4096}, {1, 2}, {-1, -2}};
    for (const auto& c : cases)
    {
        Set(generator->GetValue(), c.hundredths);
        generator->ProcessNoteOn(&data, record);
        EXPECT_EQ(State().outputValue, c.q14) << c.hundredths;
        EXPECT_EQ(State().outputDiscontinuity, 0);
    }
    Set(generator->GetValue(), 0);
    AddRoute(generator->GetValue(), kControlId, 100);
    generator->InitializeCommon(&data, record);
    EXPECT_EQ(State().outputValue, 0);
    // The source moves after the start, so the output has to follow at the next step without a new
    // note-on.
    control.value = 16384;
    generator->ProcessSubRate(&data, record);
    const int full = State().outputValue;
    EXPECT_GT(full, 0);
    control.value = 8192;
    generator->ProcessSubRate(&data, record);
    // Only proportion is checked, not the level at full modulation; the tolerance of 1 covers the
    // rounding and the integer halving of an odd number.
    EXPECT_NEAR(State().outputValue, full / 2, 1);
    EXPECT_EQ(State().outputDiscontinuity, 0);
}

TEST_F(NumberGeneratorTest, RandomDrawsAtStartAndAtEachTrigger)
{
    Set(generator->GetRandom(), 1);
    Set(generator->GetTrigger().GetSource(), kTriggerId);
    // What program start sets; the first three draws are fixed by it.
    NumberGenerator::GetRandomGenerator().SetState(NumberGenerator::kRandomSeed);
    generator->ProcessNoteOn(&data, record);
    EXPECT_EQ(State().outputValue, -4559);
    EXPECT_EQ(State().trigger.triggered, 1);
    // The source is still at 0, so nothing fires and the number from the start is held.
    generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, -4559);
    trigger.value = 9000; // crosses 50
    generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, 10660);
    EXPECT_EQ(State().outputDiscontinuity, 0);
    // The source stays above the threshold, and only the crossing fires, so no second draw
    // follows.
    generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, 10660);
    // Falling back below the threshold rearms the trigger without drawing; a draw here would make
    // the next expected number the fourth instead of the third.
    trigger.value = 0;
    generator->ProcessSubRate(&data, record);
    // Exactly half of 16384, which shows that reaching the threshold is enough to fire.
    trigger.value = 8192;
    generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, 738);

    // Without a trigger source the number drawn at the start stays.
    Set(generator->GetTrigger().GetSource(), 0);
    // The start draws even with no source selected, and the five steps after it must leave that
    // number alone.
    generator->ProcessNoteOn(&data, record);
    const int drawn = State().outputValue;
    for (int i = 0; i < 5; ++i)
        generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, drawn);

    // Random off: the value at once.
    Set(generator->GetRandom(), 0);
    Set(generator->GetValue(), -5000);
    // Neither a new start nor a trigger is needed: -5000 is -50 %, so a single step gives -8192.
    generator->ProcessSubRate(&data, record);
    EXPECT_EQ(State().outputValue, -8192);
}

TEST_F(NumberGeneratorTest, StoreAndRecall)
{
    Set(generator->GetValue(), 1234);
    Set(generator->GetRandom(), 1);
    Set(generator->GetTrigger().GetThreshold(), -20);
    TavuProtocolMessage::NumberGenerator message;
    generator->Store(message);
    // The message holds percent, so 1234 hundredths are stored as 12.34.
    EXPECT_FLOAT_EQ(message.value_percent().value(), 12.34f);
    EXPECT_TRUE(message.random().value());
    EXPECT_FLOAT_EQ(message.trigger().threshold_signed_percent().value(), -20.0f);
    // Without a note-on switch the trigger leaves this field unset.
    EXPECT_FALSE(message.trigger().has_trigger_at_note_on());

    // An empty message takes the parameters back to 0 instead of leaving them as they were, and
    // Random at 0 enables the value again.
    generator->Recall(TavuProtocolMessage::NumberGenerator());
    EXPECT_EQ(generator->GetValue().GetInt(), 0);
    EXPECT_EQ(generator->GetRandom().GetInt(), 0);
    EXPECT_EQ(generator->GetTrigger().GetThreshold().GetInt(), 0);
    EXPECT_TRUE(generator->GetValue().IsEnabled());

    generator->Recall(message);
    EXPECT_EQ(generator->GetValue().GetInt(), 1234);
    EXPECT_EQ(generator->GetRandom().GetInt(), 1);
    EXPECT_FALSE(generator->GetValue().IsEnabled());
}

TEST(NumberGeneratorState, FitsTheRecord)
{
    // These two sizes decide whether the state can lie in the generic record, so a field that
    // makes it too large stops the build.
    static_assert(sizeof(NumberGeneratorSubRateParams) <= sizeof(ModulatorBaseSubRateParams));
    static_assert(alignof(VoiceModulatorSubRateParams) == 8);
    static_assert(sizeof(VoiceModulatorSubRateParams::records) == 32 * 80);
    // Two 16-bit fields fill the first 4 bytes, so the trigger state follows without padding.
    EXPECT_EQ(offsetof(NumberGeneratorSubRateParams, trigger), 4u);
}
} // namespace
} // namespace Quorvane
