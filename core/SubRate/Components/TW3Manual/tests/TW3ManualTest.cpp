/*
 * Checks octave folding, the routing and key counting of TW3Manual, and the drawbar sets with
 * their selection. The fixture plays the part of the organ patch: it initializes the patch state
 * once, Route then runs InitializeVoice for a note, and Press adds TriggerVoice. The patch state
 * and the gain slice last for a whole test, so later checks build on the keys pressed and
 * parameters set before them. The drawbar tests need no rig and work on the objects and their
 * protobuf messages directly.
 */
#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Manual/TW3Folding.h"
#include "SubRate/Components/TW3Manual/TW3ManualDrawbars.h"
#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;
using Testing::TW3OrganTestRig;

struct TW3ManualFixture : ::testing::Test
{
    TW3ManualFixture()
    {
        // The slice lies in the rig's patch block, which starts filled with 0xAA, so a gain of
        // 32767 in a test must have been written by the manual.
        slice = rig.PatchSlice<TW3ManualPatchAudioRateParams>(Testing::kTW3ManualSliceOffset);
        manual.InitializePatchSubRate(nullptr, &patchState, slice);
    }
    // Voice v's manual and key for `note` on channel index `channel`.
    TW3ManualVoiceSubRateParams Route(int channel, int note, int v = 0)
    {
        // The rig frees the slot's previous initial state, so one v can be routed again and again.
        // The result is a copy and outlives the next call.
        manual.InitializeVoice(&rig.StartVoice(v, channel, note), &voiceStates[v], &patchState);
        return voiceStates[v];
    }
    void Press(int v, int channel, int note)
    {
        // Routing comes first because TriggerVoice takes the voice's state as const and needs its
        // manual index to pick the count to raise.
        Route(channel, note, v);
        manual.TriggerVoice(&voiceStates[v], &patchState, slice);
    }

    // Declared first and so destroyed last: slice points into the rig's memory.
    TW3OrganTestRig rig;
    TW3Manual manual;
    TW3ManualPatchSubRateParams patchState{};
    TW3ManualPatchAudioRateParams* slice = nullptr;
    // One state for each rig voice, 128 in all, which leaves room for the 101 voices of the chord
    // test.
    TW3ManualVoiceSubRateParams voiceStates[TW3OrganTestRig::kNumRigVoices]{};
};

TEST(TW3FoldingTest, PitchClassIsNeverNegative)
{
    // The remainder operator alone would fail below zero: -1 % 12 is -1 in C++, while key 11 less
    // an octave must give 11.
    for (int key = 0; key < 12; ++key)
    {
        EXPECT_EQ(TW3Folding::PitchClass(key), key);
        EXPECT_EQ(TW3Folding::PitchClass(key - 12), key);
        EXPECT_EQ(TW3Folding::PitchClass(key - 48), key);
    }
    EXPECT_EQ(TW3Folding::PitchClass(24), 0);
    EXPECT_EQ(TW3Folding::PitchClass(36), 0);
    EXPECT_EQ(TW3Folding::PitchClass(96), 0);
    // -14 % 12 is -2, and one octave more gives 10.
    EXPECT_EQ(TW3Folding::PitchClass(-14), 10);
    // Folding moves by whole octaves until the key fits, and the upper limit itself is allowed: -1
    // + 12 = 11, 128 - 12 = 116, 151 - 24 = 127, and 79 - 12 = 67 under a limit of 78.
    EXPECT_EQ(TW3Folding::FoldIntoRange(-1, 127), 11);
    EXPECT_EQ(TW3Folding::FoldIntoRange(128, 127), 116);
    EXPECT_EQ(TW3Folding::FoldIntoRange(151, 127), 127);
    EXPECT_EQ(TW3Folding::FoldIntoRange(79, 78), 67);
}

TEST_F(TW3ManualFixture, ParametersAndDefaults)
{
    const char* const names[] = {"Manual Select", "Split On/Off",       "Split On/Off Modulation Mode",
                                 "Split Point",   "Lower Octave Shift", "Upper Octave Shift"};
    // An assertion, since the loop below dereferences six children. The switch comes before its
    // modulation mode here, the reverse of their declaration order in the class.
    ASSERT_EQ(manual.GetNumChildObjects(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(manual.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_STREQ(manual.GetName(), "Manual");
    EXPECT_STREQ(manual.GetStorageTypeName(), "TW3Manual");
    EXPECT_EQ(manual.GetManualSelect().GetInt(), 1);
    EXPECT_EQ(manual.GetSplitPoint().GetInt(), 60);
    EXPECT_STREQ(manual.GetManualSelect().GetParameterDescriptor()->GetName(), "TW-3 Manual");
    EXPECT_EQ(manual.GetManualSelect().ConvertValueToText(ParameterValue(0)), "Lower");
    EXPECT_STREQ(manual.GetLowerOctaveShift().GetParameterDescriptor()->GetName(), "TW-3 Octave Shift");
    EXPECT_EQ(manual.GetLowerOctaveShift().GetParameterDescriptor()->GetMinValue(), -2);
    EXPECT_EQ(manual.GetUpperOctaveShift().GetParameterDescriptor()->GetMaxValue(), 2);
    // With no key held, both manuals start at full Q15 gain.
    EXPECT_EQ(slice->noteCountGain[0], 32767);
    EXPECT_EQ(slice->noteCountGain[1], 32767);
}

TEST_F(TW3ManualFixture, SplitAndChannelChooseTheManual)
{
    // Split off: "Manual Select" decides.
    EXPECT_EQ(Route(0, 40).manualIndex, 1);
    SetInternal(manual.GetManualSelect(), 0);
    // A high note still goes to the lower manual, so the split point of 60 plays no part while the
    // split is off.
    EXPECT_EQ(Route(0, 90).manualIndex, 0);

    SetInternal(manual.GetSplitOnOff(), 1);
    struct Case
    {
        int channel;
        int note;
        int manualIndex;
    } const cases[] = {{0, 59, 0}, {0, 60, 1}, {1, 59, 0}, {1, 60, 0}, {2, 59, 1}, {2, 60, 1}, {3, 30, 0}};
    // On channel index 0 the note decides, and the split key itself belongs to the upper manual:
    // 59 is lower, 60 upper. Index 1 stays lower and index 2 upper on both sides of the split.
    // "Manual Select" is still 0 here, so the upper results show that it no longer decides.
    for (const Case& c : cases)
    {
        const TW3ManualVoiceSubRateParams state = Route(c.channel, c.note);
        EXPECT_EQ(state.manualIndex, c.manualIndex) << "channel " << c.channel << " note " << c.note;
        EXPECT_EQ(state.keyNumber, c.note);
        EXPECT_EQ(state.released, 0);
    }
    // The patch state was initialized while the split was off and no update is called in this
    // test, so only InitializeVoice can have written the 1.
    EXPECT_EQ(patchState.splitEnabled, 1) << "refreshed by the voice";
}

TEST_F(TW3ManualFixture, OctaveShiftFoldsIntoTheKeyRange)
{
    // The split is off, yet channel indices 1 and 2 still reach the lower and the upper manual, so
    // both shifts can be tested without touching "Manual Select".
    SetInternal(manual.GetLowerOctaveShift(), -2);
    SetInternal(manual.GetUpperOctaveShift(), 2);
    EXPECT_EQ(Route(1, 10).keyNumber, 10) << "-14 folds to 10";
    // 30 - 24 = 6 is already in range, so nothing is folded.
    EXPECT_EQ(Route(1, 30).keyNumber, 6);
    EXPECT_EQ(Route(2, 120).keyNumber, 120) << "144 folds to 120";
    EXPECT_EQ(Route(2, 127).keyNumber, 115 + 12) << "151 folds to 127";
    EXPECT_EQ(Route(2, 60).keyNumber, 84);

    // The split point looks at the note as played.
    SetInternal(manual.GetLowerOctaveShift(), 1);
    SetInternal(manual.GetSplitOnOff(), 1);
    // 59 lies below the split at 60 and goes to the lower manual, whose shift then gives 59 + 12 =
    // 71. Shifting first would put 71 above the split and choose the upper manual.
    const TW3ManualVoiceSubRateParams state = Route(0, 59);
    EXPECT_EQ(state.manualIndex, 0);
    EXPECT_EQ(state.keyNumber, 71);
}

TEST_F(TW3ManualFixture, HeldKeysCompressTheirManual)
{
    // Zero and one key share full gain. With two, each key is scaled by 30611 / 32767, about 0.93,
    // so together they reach about 1.87 times one key instead of twice. From 61 keys on, the gain
    // stays at about 0.24.
    EXPECT_EQ(TW3Manual::GetNoteCountCompression(0), 32767);
    EXPECT_EQ(TW3Manual::GetNoteCountCompression(1), 32767);
    EXPECT_EQ(TW3Manual::GetNoteCountCompression(2), 30611);
    EXPECT_EQ(TW3Manual::GetNoteCountCompression(61), 7929);
    EXPECT_EQ(TW3Manual::GetNoteCountCompression(100), 7929);

    // Voice 0 is never released, so it shows whether the lower manual's chord leaks into the upper
    // gain.
    Press(0, 2, 60);
    EXPECT_EQ(patchState.heldKeyCounts[1], 1);
    EXPECT_EQ(slice->noteCountGain[1], 32767);
    // A 100-key chord on the lower manual: the last 40 keep the gain at its floor.
    for (int v = 1; v <= 100; ++v)
        Press(v, 1, v);
    // The count is not capped where the gain table ends; it has to reach 100 for the releases
    // below to bring it back to exactly 0.
    EXPECT_EQ(patchState.heldKeyCounts[0], 100);
    EXPECT_EQ(slice->noteCountGain[0], 7929);
    EXPECT_EQ(slice->noteCountGain[1], 32767) << "the manuals count apart";

    // Release then steal of one voice counts it down once.
    manual.ReleaseVoice(&voiceStates[1], &patchState, slice);
    EXPECT_EQ(voiceStates[1].released, 1);
    // The released flag from the first call makes this one leave the count alone: 99, not 98.
    manual.ReleaseVoice(&voiceStates[1], &patchState, slice);
    EXPECT_EQ(patchState.heldKeyCounts[0], 99);
    for (int v = 2; v <= 100; ++v)
        manual.ReleaseVoice(&voiceStates[v], &patchState, slice);
    // The loop starts at voice 2 because voice 1 is already counted down: 99 releases take 99 to
    // 0.
    EXPECT_EQ(patchState.heldKeyCounts[0], 0);
    EXPECT_EQ(slice->noteCountGain[0], 32767);

    // A count at 0 stays there and the gain is rewritten.
    slice->noteCountGain[0] = 0;
    // Called directly, this bypasses the released flag. The count is unsigned 16-bit, so going
    // below 0 would wrap to 65535 and drop the gain to its floor. The gain was zeroed above so
    // that the rewrite can be seen.
    manual.DecrementNoteCounter(&voiceStates[1], &patchState, slice);
    EXPECT_EQ(patchState.heldKeyCounts[0], 0);
    EXPECT_EQ(slice->noteCountGain[0], 32767);
}

TEST_F(TW3ManualFixture, RecallAppliesTheManualsOwnDefaults)
{
    // Each value set here differs from its default, so a field lost on the way would show up in
    // the copy.
    SetInternal(manual.GetManualSelect(), 0);
    SetInternal(manual.GetSplitPoint(), 48);
    SetInternal(manual.GetSplitOnOff(), 1);
    SetInternal(manual.GetLowerOctaveShift(), -1);
    TavuProtocolMessage::TW3Manual stored;
    manual.Store(stored);
    // The lower manual is value 0 and must still be stored as present, since an absent field
    // recalls as the upper manual.
    EXPECT_TRUE(stored.has_manual_index());

    TW3Manual copy;
    copy.Recall(stored);
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 0);
    EXPECT_EQ(copy.GetSplitPoint().GetInt(), 48);
    EXPECT_EQ(copy.GetSplitOnOff().GetInt(), 1);
    EXPECT_EQ(copy.GetLowerOctaveShift().GetInt(), -1);

    // Nothing stored: upper manual, split at 60, no shift.
    copy.Recall(TavuProtocolMessage::TW3Manual::default_instance());
    // The copy still held the values recalled above, so an absent field must reset its parameter,
    // not leave it as it was.
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 1);
    EXPECT_EQ(copy.GetSplitPoint().GetInt(), 60);
    EXPECT_EQ(copy.GetSplitOnOff().GetInt(), 0);
    EXPECT_EQ(copy.GetLowerOctaveShift().GetInt(), 0);

    // A stored manual index that names neither manual reads as the upper one.
    stored.mutable_manual_index()->set_value(7);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 1);
    stored.mutable_manual_index()->set_value(0);
    // Back to 0 on the same object: the upper result came from the 7 and does not stick.
    copy.Recall(stored);
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 0);
}

TEST_F(TW3ManualFixture, ModulatedReadsAndRoutesDroppedByRecall)
{
    Testing::TW3TestRouteScope routes(1 << 30);
    SetInternal(manual.GetSplitOnOff(), 1);
    // Without the route, note 100 would lie above the split at 60 and go to the upper manual.
    Testing::TW3TestRouteScope::AddRoute(manual.GetSplitPoint());
    EXPECT_EQ(Route(0, 100).manualIndex, 0) << "the split point modulated to the top";
    Testing::TW3TestRouteScope::AddRoute(manual.GetLowerOctaveShift());
    // The route lifts the shift from 0 to its maximum of 2: 100 + 24 = 124, which fits below 127
    // without folding.
    EXPECT_EQ(Route(0, 100).keyNumber, 124) << "two octaves up";

    Testing::TW3TestRouteScope::AddRoute(manual.GetManualSelect());
    manual.Recall(TavuProtocolMessage::TW3Manual::default_instance());
    // A route is a child object of its parameter, so no children means that recalling a message
    // without routes removed it.
    EXPECT_EQ(manual.GetManualSelect().GetNumChildObjects(), 0);
    EXPECT_EQ(manual.GetSplitPoint().GetNumChildObjects(), 0);
    EXPECT_EQ(manual.GetLowerOctaveShift().GetNumChildObjects(), 0);
}

TEST(TW3ManualDrawbarsTest, SetsSelectionAndTheirCap)
{
    // The second registration has a different value for each footage, so an index that is off by
    // one cannot pass, and its null name tests the empty-name case.
    const TW3DrawbarRegistration registrations[] = {{{0, 0, 8, 8, 0, 0, 0, 0, 0}, "Lower Default 1"},
                                                    {{1, 2, 3, 4, 5, 6, 7, 8, 0}, nullptr}};
    TW3ManualDrawbars drawbars("");
    // Before Initialize there are no sets, and the selection already reads as none.
    EXPECT_EQ(drawbars.GetDrawbarSetSelect().GetInt(), -1);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), nullptr);
    drawbars.Initialize("Lower Drawbars", registrations, 2);
    EXPECT_STREQ(drawbars.GetName(), "Lower Drawbars");
    ASSERT_EQ(drawbars.GetNumChildObjects(), 2);
    EXPECT_STREQ(drawbars.GetMutableChildObject(0)->GetName(), "Drawbar Sets");
    EXPECT_STREQ(drawbars.GetMutableChildObject(1)->GetName(), "Drawbar Set Select");
    EXPECT_STREQ(drawbars.GetDrawbarSets().GetChildStorageTypeName(), "TW3DrawbarSet");
    ASSERT_EQ(drawbars.GetDrawbarSets().GetNumChildObjects(), 2);
    TW3DrawbarSet* second = drawbars.GetDrawbarSets().GetChild(1);
    // The object name is the set's index in the group; the name a user sees is a separate
    // parameter, empty here.
    EXPECT_STREQ(second->GetName(), "1");
    EXPECT_EQ(second->GetSetName().GetNativeValue(), "");
    EXPECT_EQ(second->GetDrawbar(7).GetInt(), 8);
    EXPECT_EQ(drawbars.GetDrawbarSetSelect().GetInt(), 0);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), drawbars.GetDrawbarSets().GetChild(0));

    // A client's new set.
    ASSERT_EQ(drawbars.GetDrawbarSets().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    // Index -1 appends, so the new set lands at 2, behind the two registrations.
    TW3DrawbarSet* added = drawbars.GetDrawbarSets().GetChild(2);
    EXPECT_EQ(added->GetSetName().GetNativeValue(), "New Set");
    const char* const footage[] = {"Name",   "16'", "5 1/3'", "8'",     "4'",
                                   "2 2/3'", "2'",  "1 3/5'", "1 1/3'", "1'"};
    // Ten children: the name, then the nine drawbars.
    for (int j = 0; j < 10; ++j)
        EXPECT_STREQ(added->GetMutableChildObject(j)->GetName(), footage[j]);
    for (int j = 0; j < kTW3NumDrawbars; ++j)
        EXPECT_EQ(added->GetDrawbar(j).GetInt(), 8);
    EXPECT_STREQ(added->GetDrawbar(0).GetParameterDescriptor()->GetName(), "TW-3 Drawbar");

    SetInternal(drawbars.GetDrawbarSetSelect(), 2);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), added);
    SetInternal(drawbars.GetDrawbarSetSelect(), -1);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), nullptr);

    // Thousands asked for: the group stops at 3000, with distinct names.
    EXPECT_EQ(drawbars.GetDrawbarSets().CreateChildObjectsAt(-1, 5000, Object::ChangeTypeInternal), 2997);
    // Three sets existed, so only 3000 - 3 = 2997 of the 5000 were made, and the call returned
    // that number.
    EXPECT_EQ(drawbars.GetDrawbarSets().GetNumChildObjects(), 3000);
    EXPECT_FALSE(drawbars.GetDrawbarSets().CanCreateChild());
    EXPECT_STREQ(drawbars.GetDrawbarSets().GetChild(2999)->GetName(), "2999");
    // The last index under the cap can still be selected.
    SetInternal(drawbars.GetDrawbarSetSelect(), 2999);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), drawbars.GetDrawbarSets().GetChild(2999));

    TavuProtocolMessage::TW3Osc_ManualDrawbars stored;
    for (int i = 0; i < 3500; ++i)
        stored.add_drawbar_set()->set_name("x");
    stored.mutable_drawbar_set_select()->set_value(1);
    TW3ManualDrawbars recalled("Upper Drawbars");
    recalled.Recall(stored);
    // The 500 stored sets past the cap are dropped without failing the recall; the selection after
    // them is still read.
    EXPECT_EQ(recalled.GetDrawbarSets().GetNumChildObjects(), 3000);
    EXPECT_EQ(recalled.GetDrawbarSetSelect().GetInt(), 1);
}

TEST(TW3ManualDrawbarsTest, StoreAndRecall)
{
    const TW3DrawbarRegistration registrations[] = {{{8, 8, 8, 4, 4, 0, 0, 0, 0}, "Upper Default 1"},
                                                    {{8, 8, 8, 8, 8, 8, 8, 8, 8}, "Upper Default 2"}};
    TW3ManualDrawbars drawbars("");
    drawbars.Initialize("Upper Drawbars", registrations, 2);
    SetInternal(drawbars.GetDrawbarSetSelect(), 1);
    TavuProtocolMessage::TW3Osc_ManualDrawbars stored;
    drawbars.Store(stored);
    ASSERT_EQ(stored.drawbar_set_size(), 2);
    EXPECT_EQ(stored.drawbar_set(0).name(), "Upper Default 1");
    // The 4' drawbar is entry 3 of the registration, and its value of 4 differs from the 8 before
    // it.
    EXPECT_EQ(stored.drawbar_set(0).four_foot().value(), 4);
    EXPECT_EQ(stored.drawbar_set_select().value(), 1);

    TW3ManualDrawbars copy("");
    copy.Recall(stored);
    ASSERT_EQ(copy.GetDrawbarSets().GetNumChildObjects(), 2);
    EXPECT_EQ(copy.GetDrawbarSets().GetChild(0)->GetDrawbar(3).GetInt(), 4);
    EXPECT_EQ(copy.GetDrawbarSets().GetChild(1)->GetSetName().GetNativeValue(), "Upper Default 2");
    EXPECT_EQ(copy.GetDrawbarSetSelect().GetInt(), 1);

    // Absent fields of a set: empty name, drawbar 0; absent message: no sets, "None".
    TavuProtocolMessage::TW3Osc_ManualDrawbars sparse;
    sparse.add_drawbar_set();
    // A set is built with "New Set" and drawbars at 8, so the empty name and the 0 below must come
    // from the recalled message.
    copy.Recall(sparse);
    EXPECT_EQ(copy.GetDrawbarSets().GetChild(0)->GetSetName().GetNativeValue(), "");
    EXPECT_EQ(copy.GetDrawbarSets().GetChild(0)->GetDrawbar(0).GetInt(), 0);
    copy.Recall(TavuProtocolMessage::TW3Osc_ManualDrawbars::default_instance());
    EXPECT_EQ(copy.GetDrawbarSets().GetNumChildObjects(), 0);
    // With no sets left, Recall forces the selection to -1 after reading the stored one.
    EXPECT_EQ(copy.GetDrawbarSetSelect().GetInt(), -1);
    EXPECT_EQ(copy.GetSelectedSet(nullptr), nullptr);
}

TEST(TW3ManualDrawbarsTest, TheSelectionFollowsItsSetWhenSetsMove)
{
    const TW3DrawbarRegistration registrations[] = {{{8, 8, 8, 8, 8, 8, 8, 8, 8}, "A"},
                                                    {{0, 0, 8, 8, 0, 0, 0, 0, 0}, "B"}};
    TW3ManualDrawbars drawbars("");
    drawbars.Initialize("Lower Drawbars", registrations, 2);
    SetInternal(drawbars.GetDrawbarSetSelect(), 1);
    // The pointer identifies set B while its index changes; B itself is never deleted, so it stays
    // valid throughout.
    const TW3DrawbarSet* b = drawbars.GetDrawbarSets().GetChild(1);
    // Two sets inserted at the front push B from index 1 to 3, and the selection must move with
    // it.
    ASSERT_EQ(drawbars.GetDrawbarSets().CreateChildObjectsAt(0, 2, Object::ChangeTypeInternal), 2);
    EXPECT_EQ(drawbars.GetDrawbarSetSelect().GetInt(), 3);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), b);
    EXPECT_STREQ(b->GetName(), "3") << "renamed by its new index";
    // Removing the first three sets, the two new ones and A, leaves B alone at index 0.
    drawbars.GetDrawbarSets().DeleteChildObjects(0, 3, Object::ChangeTypeInternal);
    EXPECT_EQ(drawbars.GetDrawbarSetSelect().GetInt(), 0);
    EXPECT_EQ(drawbars.GetSelectedSet(nullptr), b);
}

TEST(TW3ManualDrawbarsTest, SignalLevels)
{
    // The levels are written out again instead of being read from the table, so a changed entry
    // there fails the test.
    const int16_t expected[] = {0, 767, 1535, 3327, 5375, 9983, 16895, 23295, 32767};
    for (int position = 0; position <= 8; ++position)
        EXPECT_EQ(TW3DrawbarUtil::GetDrawbarSignalLevel(position), expected[position]);
}
} // namespace
} // namespace Quorvane
