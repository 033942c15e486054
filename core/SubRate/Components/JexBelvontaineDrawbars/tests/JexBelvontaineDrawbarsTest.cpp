/*
 * Tests the drawbars from the bottom up: first the ladder and the voicing table as plain
 * functions, then a whole drawbars object with a tone counter and an output block. The fixture
 * initializes the object once, and each test changes parameters or counts, calls Process and reads
 * the block. Other tests cover the child order, storing and recalling, and the limit on the number
 * of sets. Null modulation data is passed throughout, so the expected numbers follow from the
 * parameter values alone.
 */
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using JexBelvontaineDrawbarUtil::FootageDrawbarInput;

// Takes an Object so that it can set a set selection as well as a drawbar.
void SetDrawbarValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The levels start at zero, so no result can be left over from an earlier call.
JexBelvontaineFootageDrawbarLevels Ladder(const FootageDrawbarInput& input)
{
    JexBelvontaineFootageDrawbarLevels levels{};
    JexBelvontaineDrawbarUtil::CalculateManualFootageDrawbarLevels(levels, input);
    return levels;
}

TEST(JexDrawbarLadder, SingleToneLevels)
{
    // Indexed by position, for one tone and no other load. The taps aren't evenly spaced: position
    // 4 gives 14456, not half of 32767.
    const int16_t expected[9] = {0, 3870, 7447, 10922, 14456, 18204, 22341, 27091, 32767};
    for (int p = 0; p <= 8; ++p)
        EXPECT_EQ(Ladder({{{p, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}).levels[0], expected[p]) << p;
}

TEST(JexDrawbarLadder, LoadsShareTheLadder)
{
    // Eight tones instead of one pull the same tap down from 14456 to 7927.
    EXPECT_EQ(Ladder({{{4, 8}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}).levels[0], 7927);
    // Alone, these would give 14456 and 27091. Each tone also loads the other's tap, so both come
    // out lower.
    const JexBelvontaineFootageDrawbarLevels both = Ladder({{{4, 1}, {7, 1}, {0, 0}, {0, 0}, {0, 0}}});
    EXPECT_EQ(both.levels[0], 13672);
    EXPECT_EQ(both.levels[1], 26661);
    // Two busbars drawn at one tap load it together.
    const JexBelvontaineFootageDrawbarLevels shared = Ladder({{{4, 4}, {4, 4}, {0, 0}, {0, 0}, {0, 0}}});
    // 4 + 4 tones at position 4 must match the 8 tones on one busbar above.
    EXPECT_EQ(shared.levels[0], 7927);
    EXPECT_EQ(shared.levels[1], 7927);
    // Past 60 tones every further tone loads the tap fully; nothing overflows.
    const int16_t heavy = Ladder({{{3, 1000}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}).levels[0];
    // Only bounds are checked here. A negative level would mean that the result had wrapped in 16
    // bits, and one tone at this position gives 10922.
    EXPECT_GE(heavy, 0);
    EXPECT_LT(heavy, 1000);
}

TEST(JexDrawbarLadder, VoicingTables)
{
    // With one drawbar at 0 its half of the word is 0, so these cases show which half belongs to
    // which drawbar.
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(0, 8, 0), 24061u);
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(0, 0, 8), 9147u << 16);
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(0, 4, 4), 4088u | (1565u << 16));
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(1, 8, 0), 32767u);
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(1, 0, 8), 31704u << 16);
    // Drawn together they weaken each other: flute falls from 32767 to 22357 and reed from 31704
    // to 16139.
    EXPECT_EQ(JexBelvontaineDrawbarUtil::GetItalianDrawbarLevels(1, 8, 8), 22357u | (16139u << 16));
}

class JexDrawbars : public ::testing::Test
{
  protected:
    // The members declared below are already built when this body runs, so their addresses can be
    // passed on.
    JexDrawbars() { drawbars.Initialize(nullptr, &state, &block); }

    // Returns the live block, not a copy, so references taken from it see the results of later
    // passes.
    const JexBelvontaineDrawbarsAudioRateParams& Process()
    {
        drawbars.ProcessSubRate(nullptr, &state, &block);
        return block;
    }
    // The index must name an existing set, because the child pointer is dereferenced directly.
    JexBelvontaineLowerDrawbarSet& Lower(int i) { return *drawbars.GetLower().GetDrawbarSets().GetChild(i); }
    JexBelvontaineUpperDrawbarSet& Upper(int i) { return *drawbars.GetUpper().GetDrawbarSets().GetChild(i); }

    JexBelvontaineDrawbars drawbars{"Drawbars"};
    JexBelvontaineBusbarToneCounter counter{};
    JexBelvontaineDrawbarsSubRateParams state{&counter};
    JexBelvontaineDrawbarsAudioRateParams block{};
};

TEST_F(JexDrawbars, ChildrenAndIndices)
{
    ASSERT_EQ(drawbars.GetNumChildObjects(), 2);
    EXPECT_STREQ(drawbars.GetMutableChildObject(0)->GetName(), "Lower");
    JexBelvontaineLowerDrawbarSet& lower = Lower(0);
    JexBelvontaineUpperDrawbarSet& upper = Upper(0);
    const char* const lowerNames[] = {"Name", "16'", "8'", "4'", "IV", "Flute", "Reed"};
    const char* const upperNames[] = {"Name", "16'", "8'", "4'", "II", "III", "Flute", "Reed"};
    ASSERT_EQ(lower.GetNumChildObjects(), 7);
    ASSERT_EQ(upper.GetNumChildObjects(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(lower.GetMutableChildObject(i)->GetName(), lowerNames[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(upper.GetMutableChildObject(i)->GetName(), upperNames[i]);
    EXPECT_EQ(lower.GetSetName().GetNativeValue(), "New Set");
    EXPECT_EQ(lower.GetMixtureIV().GetInt(), 8);

    // The name is child 0 but not a drawbar, so drawbar i is child i + 1.
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(lower.GetDrawbarParam(i)->GetName(), lowerNames[i + 1]) << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(upper.GetDrawbarParam(i)->GetName(), upperNames[i + 1]) << i;
    EXPECT_EQ(lower.GetDrawbarParam(6), nullptr);
    EXPECT_EQ(upper.GetDrawbarParam(7), nullptr);
    EXPECT_EQ(upper.GetDrawbarParam(-1), nullptr);
    EXPECT_EQ(upper.GetAdditionalDrawbarParam(0), nullptr);
    // A new manual starts with a single set, at index 0.
    EXPECT_EQ(drawbars.GetUpper().GetDrawbarSet(1), nullptr);
}

TEST_F(JexDrawbars, CountsAndPositionsMakeTheManualRecords)
{
    JexBelvontaineUpperDrawbarSet& upper = Upper(0);
    SetDrawbarValue(upper.GetSixteenFoot(), 4);
    SetDrawbarValue(upper.GetEightFoot(), 7);
    SetDrawbarValue(upper.GetFourFoot(), 0);
    SetDrawbarValue(upper.GetMixtureII(), 0);
    SetDrawbarValue(upper.GetMixtureIII(), 0);
    SetDrawbarValue(upper.GetFlute(), 8);
    SetDrawbarValue(upper.GetReed(), 0);
    // One tone each on 16' at 4 and 8' at 7 is the case from the ladder test, so 13672 and 26661
    // must come back here through the parameters and counts.
    counter.manuals[1].counts[0] = 1;
    counter.manuals[1].counts[1] = 1;
    const JexBelvontaineDrawbarsAudioRateParams::Manual& record = Process().manuals[1];
    EXPECT_EQ(record.busbarLevels[0], 13672);
    EXPECT_EQ(record.busbarLevels[1], 26661);
    EXPECT_EQ(record.busbarLevels[2], 0);
    EXPECT_EQ(record.flute, 24061);
    EXPECT_EQ(record.reed, 0);

    // The lower manual draws everything fully: 32767 whatever the load.
    const JexBelvontaineDrawbarsAudioRateParams::Manual& lower = block.manuals[0];
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lower.busbarLevels[k], 32767) << k;
    EXPECT_EQ(lower.busbarLevels[4], 0) << "no fifth busbar";
    // Flute and reed at 8 together give 23696, a little below the 24061 of the flute alone.
    EXPECT_EQ(lower.flute, 23696);
    EXPECT_EQ(lower.reed, 9071);
}

TEST_F(JexDrawbars, TheLadderRunsOnlyOnChange)
{
    JexBelvontaineUpperDrawbarSet& upper = Upper(0);
    SetDrawbarValue(upper.GetSixteenFoot(), 4);
    counter.manuals[1].counts[0] = 1;
    Process();
    // Busbars without tones put no load on the ladder, so this equals the single tone value for
    // position 4.
    EXPECT_EQ(block.manuals[1].busbarLevels[0], 14456);
    // A marker that the ladder never produced here: it survives only if the next pass leaves the
    // levels alone.
    block.manuals[1].busbarLevels[0] = 1234;
    SetDrawbarValue(upper.GetReed(), 8);
    SetDrawbarValue(upper.GetFlute(), 0);
    Process();
    EXPECT_EQ(block.manuals[1].busbarLevels[0], 1234) << "same positions and loads";
    EXPECT_EQ(block.manuals[1].reed, 9147) << "the voicing is written every time";
    // A changed load is enough to run the ladder again, although no drawbar has moved.
    counter.manuals[1].counts[0] = 8;
    Process();
    EXPECT_EQ(block.manuals[1].busbarLevels[0], 7927);
    block.manuals[1].busbarLevels[0] = 1234;
    // The input is compared only when a pass runs, so a move to 3 and back to 4 between passes
    // counts as no change.
    SetDrawbarValue(upper.GetSixteenFoot(), 3);
    SetDrawbarValue(upper.GetSixteenFoot(), 4);
    Process();
    EXPECT_EQ(block.manuals[1].busbarLevels[0], 1234);
}

TEST_F(JexDrawbars, NoSelectedSetSilencesTheManual)
{
    Process();
    // Makes sure that the manual sounds first, or the zeros below would prove nothing.
    ASSERT_NE(block.manuals[1].flute, 0);
    drawbars.GetUpper().GetDrawbarSetSelect().SetValue(ParameterValue(-1), Object::ChangeTypeInternal, false);
    // A marker on the last busbar shows that silencing clears all five levels.
    block.manuals[1].busbarLevels[4] = 77;
    Process();
    const JexBelvontaineDrawbarsAudioRateParams::Manual& record = block.manuals[1];
    for (int16_t level : record.busbarLevels)
        EXPECT_EQ(level, 0);
    EXPECT_EQ(record.flute, 0);
    EXPECT_EQ(record.reed, 0);
    EXPECT_EQ(drawbars.GetUpper().GetFootageInput(), FootageDrawbarInput{});
    EXPECT_EQ(block.manuals[0].flute, 23696) << "the other manual still sounds";

    // Selected again: the levels come back at once.
    drawbars.GetUpper().GetDrawbarSetSelect().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    Process();
    // No tones are counted, yet a fully drawn busbar reads full level. This also shows that the
    // cleared input made the ladder run again.
    EXPECT_EQ(block.manuals[1].busbarLevels[0], 32767);

    // The selection still holds its index after the only set is deleted, and must then act like no
    // selection.
    drawbars.GetLower().GetDrawbarSets().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    Process();
    EXPECT_EQ(block.manuals[0].busbarLevels[0], 0);
    EXPECT_EQ(block.manuals[0].flute, 0);
}

TEST_F(JexDrawbars, StoreAndRecall)
{
    auto& sets = drawbars.GetUpper().GetDrawbarSets();
    // With the initial set this makes three, so indices 0 to 2 are valid.
    sets.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    SetDrawbarValue(Upper(2).GetMixtureIII(), 3);
    Upper(2).GetSetName().SetValue(ParameterValue("Third"), Object::ChangeTypeInternal, false);
    SetDrawbarValue(drawbars.GetUpper().GetDrawbarSetSelect(), 2);
    SetDrawbarValue(Lower(0).GetMixtureIV(), 5);
    TavuProtocolMessage::JexBelvontaineDrawbars message;
    drawbars.Store(message);
    ASSERT_EQ(message.upper_drawbars().drawbar_set_size(), 3);
    // Each manual writes only the mixtures that it has.
    EXPECT_FALSE(message.upper_drawbars().drawbar_set(0).has_mixture_iv());
    EXPECT_FALSE(message.lower_drawbars().drawbar_set(0).has_mixture_ii());
    EXPECT_EQ(message.lower_drawbars().drawbar_set(0).mixture_iv().value(), 5);

    // The copy starts with one set per manual, so recalling three also tests that the group grows.
    JexBelvontaineDrawbars copy("Drawbars");
    copy.Recall(message);
    auto& copied = copy.GetUpper().GetDrawbarSets();
    ASSERT_EQ(copied.GetNumChildObjects(), 3);
    // The object name comes from the index and the user's name from the parameter, so both are
    // checked.
    EXPECT_STREQ(copied.GetChild(2)->GetName(), "2");
    EXPECT_EQ(copied.GetChild(2)->GetSetName().GetNativeValue(), "Third");
    EXPECT_EQ(copied.GetChild(2)->GetMixtureIII().GetInt(), 3);
    EXPECT_EQ(copy.GetUpper().GetSelectedDrawbarSet(nullptr), copied.GetChild(2));
    EXPECT_EQ(copy.GetLower().GetDrawbarSets().GetChild(0)->GetMixtureIV().GetInt(), 5);

    // An absent manual has no sets; an absent drawbar reads 0.
    message.clear_lower_drawbars();
    message.mutable_upper_drawbars()->mutable_drawbar_set(0)->clear_four_foot();
    copy.Recall(message);
    EXPECT_EQ(copy.GetLower().GetDrawbarSets().GetNumChildObjects(), 0);
    EXPECT_EQ(copy.GetLower().GetSelectedDrawbarSet(nullptr), nullptr);
    // The reference taken before the second recall still holds, because the group is a member of
    // copy and only its contents change.
    EXPECT_EQ(copied.GetChild(0)->GetFourFoot().GetInt(), 0);
}

TEST_F(JexDrawbars, SetsStopAtTheMaximum)
{
    TavuProtocolMessage::JexBelvontaineDrawbars message;
    // 3005 sets are offered and 3000 must be kept.
    for (int i = 0; i < JexBelvontaineManualDrawbarsBase::kMaxNumDrawbarSets + 5; ++i)
        message.mutable_lower_drawbars()->add_drawbar_set();
    drawbars.Recall(message);
    auto& sets = drawbars.GetLower().GetDrawbarSets();
    EXPECT_EQ(sets.GetNumChildObjects(), JexBelvontaineManualDrawbarsBase::kMaxNumDrawbarSets);
    // A full group creates nothing and reports 0, and it offers no room when asked for 10.
    EXPECT_EQ(sets.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    EXPECT_EQ(sets.GetNumCreatableChildObjects(10), 0);
}
} // namespace
} // namespace Quorvane
