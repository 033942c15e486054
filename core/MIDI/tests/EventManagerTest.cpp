/*
 * Tests two separate things: the event manager, which turns note calls and raw bytes into messages
 * for the internal MIDI group, and the velocity curves applied after MIDI input. In the event
 * manager tests a listener on the group records what arrives and from which source. The engine
 * services must exist before the event manager, which joins their group as an input. The listener
 * is destroyed before the engine, so each test removes it from the group first.
 */
#include "MIDI/EventManager.h"
#include "MIDI/PostMidiVelocity.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Quorvane::MidiTest;
using PostMidiVelocity::CurveTables;
using PostMidiVelocity::PostMidiVelocityConverter;

TEST(EventManager, NotesReachInternalMidiFromEventManager)
{
    TestEngineServices engine;
    RecordingListener listener;
    engine.internalGroup.AddListener(&listener);
    {
        EventManager events;
        EXPECT_TRUE(engine.internalGroup.HasInput(&events.GetInputDevice()));
        EXPECT_EQ(events.GetInputDevice().GetName(), "Event Manager");
        EXPECT_EQ(events.GetInputDevice().GetDeviceType(), nullptr);

        // Channels are numbered from 1 and limited to 1 to 16, so 0 gives status 90 and 40 gives
        // 8F. Velocities are limited to 0 to 127. A note number wraps to 7 bits instead: 188 - 128
        // = 60, which is 3C.
        events.NoteOn(0, 60, 100);
        events.NoteOn(16, 60, 300);
        events.NoteOn(3, 188, -20);
        events.NoteOff(1, 60, 64);
        events.NoteOff(40, 61, -1);
        EXPECT_TRUE(events.RawMidiMessage("\xB0\x07\x40", 3));
        EXPECT_EQ(listener.Received(), std::vector<std::string>({"90 3C 64", "9F 3C 7F", "92 3C 00",
                                                                 "80 3C 40", "8F 3D 00", "B0 07 40"}));
        for (const std::string& source : listener.Sources())
            EXPECT_EQ(source, "Event Manager");
    }
    EXPECT_EQ(engine.internalGroup.GetNumInputs(), 0u) << "it leaves the group when it goes";
    engine.internalGroup.RemoveListener(&listener);
}

// A raw message must start with a status byte, have exactly the length that status asks for and
// hold data bytes below 80. A SysEx must end with F7 and have no other status byte inside.
TEST(EventManager, RawMessagesMustBeWellFormed)
{
    TestEngineServices engine;
    RecordingListener listener;
    engine.internalGroup.AddListener(&listener);
    EventManager events;

    struct Case
    {
        const char* bytes;
        int length;
        bool accepted;
    };
    // The length is given separately because a message may contain a zero byte, which would end a
    // C string early.
    const std::vector<Case> cases = {
        {"\x90\x3C\x64", 3, true},
        {"\xC0\x05", 2, true},
        {"\xF8", 1, true},
        {"\xF0\x43\x12\x00\xF7", 5, true},
        {"\xF0\xF7", 2, true},
        {"", 0, false},
        {"\x90\x3C\x64", -1, false},
        {"\x90\x3C", 2, false},         // shorter than its status asks
        {"\x90\x3C\x64\x00", 4, false}, // longer
        {"\x3C\x64", 2, false},         // no status
        {"\x90\xBC\x64", 3, false},     // data byte with the high bit
        {"\xF0\x43\x12", 3, false},     // unterminated
        {"\xF0\x43\x90\xF7", 4, false},
        {"\xF0", 1, false},
    };
    int accepted = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(events.RawMidiMessage(c.bytes, c.length), c.accepted)
            << Hex(reinterpret_cast<const uint8_t*>(c.bytes), std::max(c.length, 0));
        accepted += c.accepted ? 1 : 0;
    }
    EXPECT_FALSE(events.RawMidiMessage(nullptr, 3));
    // One megabyte of well-formed SysEx is refused for its size alone.
    std::string bigSysEx(1 << 20, '\x01');
    bigSysEx.front() = '\xF0';
    bigSysEx.back() = '\xF7';
    EXPECT_FALSE(events.RawMidiMessage(bigSysEx.data(), static_cast<int>(bigSysEx.size())));
    // Cutting the string to the limit also cuts off its F7, so the end is written again. A message
    // of exactly the maximum size is accepted.
    bigSysEx.resize(EventManager::kMaxRawMessageBytes);
    bigSysEx.back() = '\xF7';
    EXPECT_TRUE(events.RawMidiMessage(bigSysEx.data(), static_cast<int>(bigSysEx.size())));
    ++accepted;
    // Each accepted message reached the listener once and no refused one did, since the counts
    // agree.
    EXPECT_EQ(listener.Received().size(), static_cast<std::size_t>(accepted));
    engine.internalGroup.RemoveListener(&listener);
}

// Each row samples one curve at nine velocities; the loops after it check properties of the whole
// tables.
TEST(PostMidiVelocity, CurvesMatchTheirTables)
{
    struct Row
    {
        int curve;
        int values[9];
    };
    const int velocities[9] = {1, 16, 32, 48, 64, 80, 96, 112, 127};
    const Row rows[] = {
        {0, {1, 4, 10, 16, 22, 30, 48, 86, 127}},     {1, {1, 7, 13, 21, 30, 45, 68, 98, 127}},
        {2, {1, 9, 19, 30, 45, 62, 85, 106, 127}},    {3, {1, 16, 32, 48, 64, 80, 96, 112, 127}},
        {4, {2, 20, 39, 63, 79, 95, 108, 118, 127}},  {5, {3, 26, 55, 81, 96, 109, 118, 125, 127}},
        {6, {2, 36, 63, 82, 93, 101, 108, 117, 127}}, {7, {3, 48, 70, 83, 93, 101, 108, 117, 127}},
        {8, {1, 6, 8, 32, 59, 78, 97, 113, 127}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(CurveTables::sCurves[row.curve][velocities[i]], row.values[i])
                << "curve " << row.curve << " at " << velocities[i];

    // Each curve starts at 1, ends at 127 and does not fall in between. A converted note-on
    // therefore cannot become 0, which MIDI reads as a note-off.
    for (int curve = 0; curve < PostMidiVelocity::kNumCurves; ++curve)
    {
        EXPECT_EQ(CurveTables::sCurves[curve][0], 1);
        EXPECT_EQ(CurveTables::sCurves[curve][127], 127);
        for (int v = 1; v < 128; ++v)
            EXPECT_LE(CurveTables::sCurves[curve][v - 1], CurveTables::sCurves[curve][v])
                << curve << " " << v;
    }
    // Curve 3 is the straight line: it changes nothing except 0, which becomes 1.
    for (int v = 1; v < 128; ++v)
        EXPECT_EQ(CurveTables::sCurves[3][v], v);
}

TEST(PostMidiVelocity, ConverterAppliesTheChosenCurveToNoteOns)
{
    PostMidiVelocityConverter converter;
    EXPECT_EQ(converter.GetIndex(), 0);
    EXPECT_FALSE(converter.IsEnabled());
    EXPECT_EQ(converter.GetTableValue(true, 10), 10) << "pre-MIDI: unchanged";

    converter.SetEnabled(true);
    struct Case
    {
        int index;
        bool noteOn;
        int velocity;
        int expected;
    };
    // An index outside the table is limited to 0 or 8, so 99 uses curve 8 and turns 64 into 59.
    // Note-on velocities are limited before the lookup: -30 gives 1 and 300 gives 127. Note-offs
    // skip both steps, so 300 comes back as 300.
    const Case cases[] = {
        {0, true, 10, 3}, {0, false, 10, 10}, {8, true, 64, 59},   {-4, true, 10, 3}, {99, true, 64, 59},
        {3, true, 0, 1},  {3, true, -30, 1},  {3, true, 300, 127}, {7, true, 1, 3},   {7, false, 300, 300},
    };
    for (const Case& c : cases)
    {
        converter.SetIndex(c.index);
        EXPECT_EQ(converter.GetTableValue(c.noteOn, c.velocity), c.expected)
            << c.index << " " << c.noteOn << " " << c.velocity;
    }
    // The limited index is what is stored, not the number that was passed in.
    converter.SetIndex(-4);
    EXPECT_EQ(converter.GetIndex(), 0);
    converter.SetIndex(99);
    EXPECT_EQ(converter.GetIndex(), 8);
}
