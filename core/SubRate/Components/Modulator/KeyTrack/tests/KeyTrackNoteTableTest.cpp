#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
namespace
{
void SetKeyValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A voice playing one key.
struct KeyData : ModulationTest::ChannelData
{
    // The pitch is relative to key 69 in 1/65536 semitones, the form KeyTrack expects; fraction
    // adds a part of a semitone without changing the note number.
    int GetKeyTrackPitch() const override { return (note - 69) * 65536 + fraction; }
    int GetNoteNumber() const override { return note; }
    int note = 60;
    int fraction = 0;
};

int KeyValue(const KeyTrack& track, int note)
{
    KeyData data;
    data.note = note;
    // A fresh zeroed record for each call shows that the value depends on the note and the
    // parameters alone.
    ModulatorBaseSubRateParams record{};
    track.ProcessNoteOn(&data, record);
    EXPECT_EQ(record.outputDiscontinuity, 0);
    return record.outputValue;
}

TEST(KeyTrackTest, DefaultsMakeOneLineThroughTheMidKey)
{
    KeyTrack track;
    EXPECT_STREQ(track.GetModulatorTypeName(), "Key Track");
    EXPECT_EQ(track.GetModulationSourceCategory(), ModulationSourceCategoryKeyTrack);
    EXPECT_EQ(track.GetSubRateCost(), 5500);
    const char* names[] = {"Low Slope",      "Low Key",  "Low-Mid Slope", "Mid Key",
                           "Mid-High Slope", "High Key", "High Slope"};
    ASSERT_EQ(track.GetNumChildObjects(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(track.GetMutableChildObject(i)->GetName(), names[i]);
    // Each value is the line at one unit per 60 semitones: key 96 gives (12 + 24) / 60 * 16384 =
    // 9830.4, so 9830. Keys 0 and 120 just reach full scale, and 127 is past it and is limited.
    const struct
    {
        int note;
        int value;
    } cases[] = {{60, 0},      {72, 3276},   {48, -3276}, {0, -16384}, {30, -8192},
                 {120, 16384}, {127, 16384}, {36, -6553}, {84, 6553},  {96, 9830}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyValue(track, c.note), c.value) << c.note;
    // Between keys the pitch counts: half a semitone above C4.
    KeyData half;
    half.fraction = 32768;
    ModulatorBaseSubRateParams record{};
    track.ProcessSubRate(&half, record);
    // 0.5 / 60 * 16384 = 136.5, cut to 136.
    EXPECT_EQ(record.outputValue, 136);
}

TEST(KeyTrackTest, InfiniteSlopesAndTheirEnablement)
{
    KeyTrack track;
    SetKeyValue(track.GetLowMidSlope(), 1201);
    // Keys 0 and 35 lie below the low key and 36 and 59 between low and mid, so both lower
    // branches must give full scale.
    for (int note : {0, 35, 36, 59})
        EXPECT_EQ(KeyValue(track, note), 16384) << note;
    EXPECT_EQ(KeyValue(track, 60), 0);
    EXPECT_FALSE(track.GetLowKey().IsEnabled());
    EXPECT_FALSE(track.GetLowSlope().IsEnabled());
    // A finite slope must bring back the key and slope that the infinite one disabled.
    SetKeyValue(track.GetLowMidSlope(), 50);
    EXPECT_TRUE(track.GetLowKey().IsEnabled());
    EXPECT_TRUE(track.GetLowSlope().IsEnabled());

    KeyTrack high;
    SetKeyValue(high.GetHighSlope(), -1201);
    // The high key itself still belongs to the finite mid-high piece, 24 / 60 of full scale; the
    // step shows only from the next key on.
    EXPECT_EQ(KeyValue(high, 84), 6553);
    EXPECT_EQ(KeyValue(high, 85), -16384);
    EXPECT_EQ(KeyValue(high, 127), -16384);
    SetKeyValue(high.GetMidHighSlope(), -1201);
    EXPECT_FALSE(high.GetHighKey().IsEnabled());
    EXPECT_EQ(KeyValue(high, 61), -16384);

    const KeyTrackSlopeParameterDescriptor& slope = KeyTrackSlopeParameterDescriptor::Instance();
    EXPECT_EQ(slope.ConvertValueToText(ParameterValue(-1201)), "-Inf");
    EXPECT_EQ(slope.ConvertValueToText(ParameterValue(1201)), "+Inf");
    EXPECT_EQ(slope.ConvertValueToText(ParameterValue(150)), "+1.50");
    EXPECT_EQ(slope.ConvertValueToText(ParameterValue(0)), "0.00");
}

TEST(KeyTrackTest, KeysStayInOrder)
{
    KeyTrack track;
    // The steps build on each other. Mid stops at low, 36; low then stops at mid, still 36; with
    // mid back at 60, low can rise to 60 but not to 70, and high can fall only to 60.
    SetKeyValue(track.GetMidKey(), 30);
    EXPECT_EQ(track.GetMidKey().GetInt(), 36);
    SetKeyValue(track.GetLowKey(), 70);
    EXPECT_EQ(track.GetLowKey().GetInt(), 36);
    SetKeyValue(track.GetMidKey(), 60);
    SetKeyValue(track.GetLowKey(), 70);
    EXPECT_EQ(track.GetLowKey().GetInt(), 60);
    SetKeyValue(track.GetHighKey(), 10);
    EXPECT_EQ(track.GetHighKey().GetInt(), 60);

    // The first two sets lie below and above the default keys, so each needs a different outer key
    // moved before the mid key. The third has two equal keys at the top, and the last is out of
    // order and must only come out ordered.
    const struct
    {
        int low, mid, high;
    } stored[] = {{10, 20, 30}, {100, 110, 120}, {0, 127, 127}, {50, 40, 30}};
    for (const auto& s : stored)
    {
        KeyTrack into;
        TavuProtocolMessage::KeyTrack message;
        message.mutable_low_key()->set_value(s.low);
        message.mutable_mid_key()->set_value(s.mid);
        message.mutable_high_key()->set_value(s.high);
        into.Recall(message);
        EXPECT_LE(into.GetLowKey().GetInt(), into.GetMidKey().GetInt());
        EXPECT_LE(into.GetMidKey().GetInt(), into.GetHighKey().GetInt());
        if (s.low <= s.mid && s.mid <= s.high)
        {
            EXPECT_EQ(into.GetLowKey().GetInt(), s.low);
            EXPECT_EQ(into.GetMidKey().GetInt(), s.mid);
            EXPECT_EQ(into.GetHighKey().GetInt(), s.high);
        }
    }
    // Absent fields: 0 everywhere, slopes too.
    KeyTrack empty;
    // A stored mid key of 0 is below the default low key, so low drops first and mid can follow it
    // down to 0.
    empty.Recall(TavuProtocolMessage::KeyTrack());
    EXPECT_EQ(empty.GetMidKey().GetInt(), 0);
    EXPECT_EQ(empty.GetLowSlope().GetInt(), 0);
    TavuProtocolMessage::KeyTrack round;
    track.Store(round);
    // The message holds slopes in whole units, so the default -100 is stored as -1.0.
    EXPECT_FLOAT_EQ(round.low_slope().value(), -1.0f);
    EXPECT_EQ(round.mid_key().value(), 60);
}

TEST(NoteTableTest, EntriesAndTheNoteCache)
{
    NoteTable table;
    ASSERT_EQ(table.GetNumChildObjects(), 128);
    EXPECT_STREQ(table.GetMutableChildObject(0)->GetName(), "C-1");
    EXPECT_STREQ(table.GetMutableChildObject(60)->GetName(), "C4");
    EXPECT_STREQ(table.GetMutableChildObject(69)->GetName(), "A4");
    EXPECT_STREQ(table.GetMutableChildObject(127)->GetName(), "G9");
    EXPECT_STREQ(table.GetModulatorTypeName(), "Note Table");
    EXPECT_EQ(table.GetSubRateCost(), 2000);

    ModulatorBaseSubRateParams record{};
    KeyData data;
    // This caches note 60 with its entry still at 0, which the edits below don't refresh.
    table.ProcessNoteOn(&data, record);
    EXPECT_EQ(record.outputValue, 0);
    SetKeyValue(table.GetEntry(60), 5000);
    SetKeyValue(table.GetEntry(61), -10000);
    SetKeyValue(table.GetEntry(62), 3333);
    SetKeyValue(table.GetEntry(127), 2500);
    // Notes outside the table are held to its ends: 200 reads entry 127, 25 percent or 4096, and
    // -5 reads entry 0.
    const struct
    {
        int note;
        int value;
    } cases[] = {{60, 8192}, {61, -16384}, {62, 5460}, {200, 4096}, {-5, 0}};
    // Forgets the cached note 60; without this the first case would still see 0 instead of 8192.
    table.InitializeCommon(&data, record);
    for (const auto& c : cases)
    {
        table.ProcessForNoteNumber(record, c.note);
        EXPECT_EQ(record.outputValue, c.value) << c.note;
    }
    // While the note holds, an edit changes nothing; a new note-on does.
    data.note = 60;
    table.ProcessNoteOn(&data, record);
    // The sub-rate call after this edit finds the same note and keeps 8192; only the next note-on
    // resets the record and reads -5000.
    SetKeyValue(table.GetEntry(60), -5000);
    table.ProcessSubRate(&data, record);
    EXPECT_EQ(record.outputValue, 8192);
    table.ProcessNoteOn(&data, record);
    EXPECT_EQ(record.outputValue, -8192);
}

TEST(NoteTableTest, StoredTables)
{
    NoteTable table;
    // Leaves nonzero values in the upper half, so the recall of 64 values below shows that the
    // rest are cleared and not kept.
    for (int n = 0; n < 128; ++n)
        SetKeyValue(table.GetEntry(n), n * 10);
    TavuProtocolMessage::NoteTable message;
    table.Store(message);
    ASSERT_EQ(message.table_value_signed_percent_size(), 128);
    EXPECT_FLOAT_EQ(message.table_value_signed_percent(127).value(), 12.7f);

    TavuProtocolMessage::NoteTable half;
    for (int n = 0; n < 64; ++n)
        half.add_table_value_signed_percent()->set_value(50.0f);
    table.Recall(half);
    EXPECT_EQ(table.GetEntry(63).GetInt(), 5000);
    EXPECT_EQ(table.GetEntry(64).GetInt(), 0);
    EXPECT_EQ(table.GetEntry(127).GetInt(), 0);

    TavuProtocolMessage::NoteTable many;
    // The surplus values differ from the first 128, so an overrun that wrapped or shifted the
    // entries would show in entry 127.
    for (int n = 0; n < 200; ++n)
        many.add_table_value_signed_percent()->set_value(n < 128 ? -1.0f : 99.0f);
    table.Recall(many);
    EXPECT_EQ(table.GetEntry(127).GetInt(), -100);
}
} // namespace
} // namespace Quorvane
