/*
 * Checks the chord settings: a relative note has an offset and a velocity scale, and a chord is a
 * list of such notes. Values are set through the parameters, which clip them, then stored in a
 * protocol message and recalled into a second object to show that nothing is lost. The limit on
 * notes applies both when notes are created and when they are recalled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MIDI/Chord.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"

namespace Quorvane
{
namespace
{

// Goes through the parameter's own SetValue, so the offset is clipped like any other: 40 ends up
// as 36.
void SetOffset(RelativeNote& note, int offset)
{
    note.GetNoteOffset().SetValue(ParameterValue(offset), Object::ChangeTypeInternal, false);
}

// The order of the children is fixed: the offset is child 0 and the velocity scale child 1.
TEST(RelativeNoteTest, ChildrenDefaultsAndLimits)
{
    RelativeNote note("0");
    ASSERT_EQ(note.GetNumChildObjects(), 2);
    EXPECT_STREQ(note.GetMutableChildObject(0)->GetName(), "Note Offset");
    EXPECT_STREQ(note.GetMutableChildObject(1)->GetName(), "Velocity Scale");
    EXPECT_EQ(note.GetNoteOffset().GetInt(), 0);
    EXPECT_EQ(note.GetVelocityScale().GetInt(), 100);
    EXPECT_STREQ(RelativeNote::GetNoteOffsetDescriptor()->GetName(), "RelativeNoteOffset");
    EXPECT_STREQ(RelativeNote::GetVelocityScaleDescriptor()->GetName(), "RelativeNoteVelocityScale");
    EXPECT_EQ(RelativeNote::GetVelocityScaleDescriptor()->GetUnitText(), "%");
    EXPECT_TRUE(RelativeNote::GetNoteOffsetDescriptor()->CanModulate());
    EXPECT_TRUE(RelativeNote::GetVelocityScaleDescriptor()->CanModulate());

    // The scale runs from 1 to 200 percent, so a request for 0 gives 1 and a note cannot be scaled
    // to silence.
    note.GetVelocityScale().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(note.GetVelocityScale().GetInt(), 1);
    note.GetVelocityScale().SetValue(ParameterValue(500), Object::ChangeTypeInternal, false);
    EXPECT_EQ(note.GetVelocityScale().GetInt(), 200);
    SetOffset(note, 40);
    EXPECT_EQ(note.GetNoteOffset().GetInt(), 36);
    SetOffset(note, -40);
    EXPECT_EQ(note.GetNoteOffset().GetInt(), -36);
}

TEST(RelativeNoteTest, StoredWithTheVelocityScaleAsFloatPercent)
{
    RelativeNote note("0");
    SetOffset(note, -12);
    note.GetVelocityScale().SetValue(ParameterValue(80), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::RelativeNote message;
    note.Store(message);
    EXPECT_EQ(message.note_offset().value(), -12);
    // The parameter is an integer but the message field is a float. 80 has an exact float form, so
    // comparing for equality is sound.
    EXPECT_EQ(message.velocity_scale().value(), 80.0f);

    // The copy has a different name to show that recall does not depend on it.
    RelativeNote copy("1");
    copy.Recall(message);
    EXPECT_EQ(copy.GetNoteOffset().GetInt(), -12);
    EXPECT_EQ(copy.GetVelocityScale().GetInt(), 80);

    // Stored values out of range clip; NaN reads as the clipped 0.
    message.mutable_note_offset()->set_value(99);
    message.mutable_velocity_scale()->set_value(std::numeric_limits<float>::quiet_NaN());
    // Recalling into a used object replaces both values, and stored values go through the same
    // limits as values that are set.
    copy.Recall(message);
    EXPECT_EQ(copy.GetNoteOffset().GetInt(), 36);
    EXPECT_EQ(copy.GetVelocityScale().GetInt(), 1);
}

// A chord has its base note when one of its notes has offset 0.
TEST(ChordTest, OneEntryPerNoteAndTheBaseNote)
{
    Chord chord("Chord");
    EXPECT_FALSE(chord.HasBaseNote());
    // Index -1 appends, and the result is the number of notes made. New notes start at offset 0,
    // so both offsets are changed before the base note is checked again.
    ASSERT_EQ(chord.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    SetOffset(*chord.GetNote(0), 4);
    SetOffset(*chord.GetNote(1), 7);
    EXPECT_FALSE(chord.HasBaseNote());
    // This note keeps its default offset 0, which makes it the base note. Its name, "2", is its
    // position in the chord.
    chord.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    EXPECT_TRUE(chord.HasBaseNote());
    EXPECT_STREQ(chord.GetNote(2)->GetName(), "2");

    TavuProtocolMessage::Chord message;
    chord.Store(message);
    ASSERT_EQ(message.note_size(), 3);
    EXPECT_EQ(message.note(0).note_offset().value(), 4);
    EXPECT_EQ(message.note(1).note_offset().value(), 7);
    // The base note gets its own entry even though its offset is the default; otherwise the
    // recalled chord would be one note short.
    EXPECT_EQ(message.note(2).note_offset().value(), 0);

    Chord copy("Chord");
    copy.Recall(message);
    ASSERT_EQ(copy.GetNumNotes(), 3);
    EXPECT_EQ(copy.GetNote(1)->GetNoteOffset().GetInt(), 7);
    EXPECT_TRUE(copy.HasBaseNote());

    // Recall replaces the notes instead of adding to them, so a message without notes empties the
    // chord.
    copy.Recall(TavuProtocolMessage::Chord::default_instance());
    EXPECT_EQ(copy.GetNumNotes(), 0);
}

TEST(ChordTest, AChordHoldsAtMostSixteenNotes)
{
    Chord chord("Chord");
    // A request beyond the limit is cut short, not refused: 20 asked for, 16 made. Once the chord
    // is full the result is 0.
    EXPECT_EQ(chord.CreateChildObjectsAt(-1, 20, Object::ChangeTypeInternal), kMaxChordNotes);
    EXPECT_EQ(chord.GetNumNotes(), 16);
    EXPECT_EQ(chord.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    EXPECT_FALSE(chord.CanCreateChild());

    TavuProtocolMessage::Chord message;
    for (int i = 0; i < 40; ++i)
        message.add_note()->mutable_note_offset()->set_value(i - 20);
    // The offsets run from -20 to 19, all within the limit of 36, so clipping does not blur the
    // result. The first 16 entries are kept, which ends at 15 - 20 = -5.
    Chord recalled("Chord");
    recalled.Recall(message);
    ASSERT_EQ(recalled.GetNumNotes(), 16);
    EXPECT_EQ(recalled.GetNote(0)->GetNoteOffset().GetInt(), -20);
    EXPECT_EQ(recalled.GetNote(15)->GetNoteOffset().GetInt(), -5);
}

// Callers share one instance, and it has no notes and therefore no base note.
TEST(ChordTest, TheEmptyChordIsSharedAndEmpty)
{
    EmptyChord* chord = EmptyChord::GetInstance();
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord, EmptyChord::GetInstance());
    EXPECT_EQ(chord->GetNumNotes(), 0);
    EXPECT_STREQ(chord->GetName(), "");
    EXPECT_FALSE(chord->HasBaseNote());
}

} // namespace
} // namespace Quorvane
