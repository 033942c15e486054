/*
 * Tests the note-length clock tables and the MidiSync parameters: defaults, storage with its
 * reversed order, and values under modulation. The fixture hangs the sync object below a context
 * owner in an object tree, so that a route on one of its parameters can find the source the owner
 * supplies. The modulation test sets source.value and reads the effect through GetNoteLength.
 */
#include <gtest/gtest.h>

#include "MIDI/MidiTempo.h"
#include "SubRate/Components/MidiSync/MidiSync.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

constexpr ModulationSourceId kMidiSyncSource = 275;

class MidiSyncTest : public ::testing::Test
{
  protected:
    // The initialiser list needs owner before source, since AddSource supplies the FixedSource
    // that source refers to; the member order below secures this.
    MidiSyncTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          source(owner.AddSource(kMidiSyncSource, "Source", 0)), sync("MIDI Sync")
    {
        tree.root.AddChildObject(&owner);
        owner.AddChildObject(&sync);
    }
    ~MidiSyncTest() override
    {
        // Undoes the constructor from the inside out. These objects are fixture members, so they
        // are taken out of the tree before they are destroyed.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(&sync), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }

    Tree tree;
    ContextOwner owner;
    FixedSource& source;
    MidiSync sync;
    ChannelData data;
};

TEST(MidiTempoTest, ClocksOfTheNoteLengthsAndTheirReciprocals)
{
    // At 24 MIDI clocks to a quarter note, index 6 is the quarter and index 9, with 96 clocks, the
    // whole note.
    const uint16_t clocks[] = {3, 4, 6, 8, 12, 16, 24, 32, 48, 96};
    for (int i = 0; i < MidiTempo::kNumBaseNotes; ++i)
    {
        EXPECT_EQ(MidiTempo::sBaseNoteClockTable[i], clocks[i]) << i;
        EXPECT_DOUBLE_EQ(MidiTempo::sOneOverBaseNoteClockTable[i], 1.0 / clocks[i]) << i;
    }
    // 32 whole notes.
    EXPECT_EQ(MidiTempo::sBaseNoteClockTable[9] * 32, 3072);
}

TEST_F(MidiSyncTest, ChildrenAndDefaults)
{
    ASSERT_EQ(sync.GetNumChildObjects(), 3);
    EXPECT_STREQ(sync.GetMutableChildObject(0)->GetName(), "Tempo Sync");
    EXPECT_STREQ(sync.GetMutableChildObject(1)->GetName(), "Note Length");
    EXPECT_STREQ(sync.GetMutableChildObject(2)->GetName(), "Note Length Multiplier");
    EXPECT_STREQ(sync.GetStorageTypeName(), "MidiSync");
    EXPECT_EQ(sync.GetTempoSync().GetInt(), 0);
    EXPECT_EQ(sync.GetNoteLength(&data), 6);
    EXPECT_EQ(sync.GetLengthMultiplier(&data), 1);
    EXPECT_EQ(sync.GetNoteLengthParameter().ConvertValueToText(ParameterValue(6)), "1/4");
    const BasicParameterDescriptor& multiplier = MidiSync::m_paramDescNoteLengthMultiplier;
    EXPECT_STREQ(multiplier.GetName(), "MidiSync Note Length Multiplier");
    EXPECT_EQ(multiplier.GetMinValue(), 1);
    EXPECT_EQ(multiplier.GetMaxValue(), 32);
    EXPECT_TRUE(multiplier.CanModulate());
    EXPECT_TRUE(sync.GetTempoSync().GetParameterDescriptor()->CanModulate());
    EXPECT_TRUE(sync.GetNoteLengthParameter().GetParameterDescriptor()->CanModulate());
}

TEST_F(MidiSyncTest, NoteLengthsStoreCountingFromTheWholeNoteDown)
{
    // Index 0 is stored as 9 - 0 = 9: the message counts the lengths in the opposite direction.
    sync.GetNoteLengthParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    sync.GetMultiplierParameter().SetValue(ParameterValue(32), Object::ChangeTypeInternal, false);
    sync.GetTempoSync().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::MidiSync message;
    sync.Store(message);
    EXPECT_EQ(message.duration().value(), 9);
    EXPECT_EQ(message.times().value(), 32);
    EXPECT_TRUE(message.midi_sync_on().value());

    // Absent fields: off, "Whole", multiplier 1 (0 clipped).
    sync.Recall(TavuProtocolMessage::MidiSync());
    EXPECT_EQ(sync.GetTempoSync().GetInt(), 0);
    EXPECT_EQ(sync.GetNoteLengthParameter().GetInt(), 9);
    EXPECT_EQ(sync.GetNoteLengthParameter().ConvertValueToText(ParameterValue(9)), "Whole");
    EXPECT_EQ(sync.GetLengthMultiplier(&data), 1);

    // Within 0 to 9 the index is 9 minus the stored duration, so 3 gives 6; 12 and -1 lie outside
    // and both give 0. Multipliers are clipped to 1 to 32: 99 becomes 32 and -3 becomes 1.
    const struct
    {
        int storedDuration, storedTimes, noteLength, multiplier;
    } cases[] = {{0, 99, 9, 32}, {9, -3, 0, 1}, {3, 7, 6, 7}, {12, 1, 0, 1}, {-1, 32, 0, 32}};
    for (const auto& c : cases)
    {
        message.Clear();
        message.mutable_duration()->set_value(c.storedDuration);
        message.mutable_times()->set_value(c.storedTimes);
        sync.Recall(message);
        EXPECT_EQ(sync.GetNoteLength(&data), c.noteLength) << c.storedDuration;
        EXPECT_EQ(sync.GetLengthMultiplier(&data), c.multiplier) << c.storedTimes;
    }
}

TEST_F(MidiSyncTest, ModulatedValuesRoundHalvesAwayFromZero)
{
    IntParameter& length = sync.GetNoteLengthParameter();
    // From 6 there are three steps up and six down before the clamp takes hold: 9102 moves the
    // length by about 5 to nearly 11 and reads 9, -12743 moves it by about -7 and reads 0.
    length.SetValue(ParameterValue(6), Object::ChangeTypeInternal, false);
    // The route's full scale is the list's nine steps: a source of s moves
    // the length by 9 s / 2^14 steps at full intensity.
    AddRoute(length, kMidiSyncSource, 9);
    const struct
    {
        int source; // 9 x source / 2^14 steps: 911 is 6.5004 in all, 892 6.49
        int expected;
    } cases[] = {{911, 7}, {892, 6}, {-892, 6}, {-911, 5}, {5462, 9}, {9102, 9}, {-12743, 0}};
    for (const auto& c : cases)
    {
        source.value = c.source;
        EXPECT_EQ(sync.GetNoteLength(&data), c.expected) << c.source;
    }
    // The stored value alone reads back exactly without a route.
    length.DeleteChildObjects(0, length.GetNumChildObjects(), Object::ChangeTypeInternal);
    // A source at full scale would move the length by nine steps if the route were still there.
    source.value = 16384;
    EXPECT_EQ(sync.GetNoteLength(&data), 6);
}
} // namespace
} // namespace Quorvane
