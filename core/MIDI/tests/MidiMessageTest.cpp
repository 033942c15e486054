/*
 * Checks the MIDI message value class byte by byte: parsing, building, copying, changing and
 * naming. Most tests turn hex text into a message and compare the result as hex text, so an
 * expected string shows the exact bytes. Two channel conventions meet here: the static builders
 * count channels from 1, while the channel index functions count from 0. Short messages are held
 * inline and longer ones on the heap, and several tests fix which of the two applies.
 */
#include "MIDI/MidiMessage.h"
#include "MidiBytes.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

TEST(MidiMessage, ParserReadsOneMessage)
{
    // lastStatus is the running status, used when the input starts with a data byte. used is the
    // number of input bytes consumed, so a status taken from lastStatus is not counted.
    struct Case
    {
        const char* input;
        unsigned char lastStatus;
        const char* expected;
        int used;
    };
    // For 3C 64 after 0x90 the message becomes 90 3C 64 but only 2 bytes are used. 0x40 has no
    // high bit and so is no status: the result is empty and nothing is consumed.
    const Case cases[] = {
        {"90 3C 64 80", 0, "90 3C 64", 3},
        {"3C 64", 0x90, "90 3C 64", 2},
        {"05 06", 0xC0, "C0 05", 1},
        {"3C 64", 0, "", 0},
        {"3C 64", 0x40, "", 0},
        {"90 3C", 0, "90 3C 00", 2}, // missing bytes read as 0, used stays within the input
        {"F8 90", 0, "F8", 1},
        {"F0 01 02 F7 90", 0, "F0 01 02 F7", 4},
        {"F0 01 02 90 3C", 0, "F0 01 02", 3}, // a status after data ends it
        {"F0 90 01 80", 0, "F0 90 01", 3},    // but one before the first data is kept
        {"F0 01 02", 0, "F0 01 02", 3},       // unterminated: as far as the input goes
        {"05 F7", 0xF0, "F0 05 F7", 2},
        {"FF 51 03 07 A1 20 00", 0, "FF 51 03 07 A1 20", 6},
        {"FF 51 03 07", 0, "FF 51 03 07", 4}, // limited to the input
        {"FF", 0, "FF", 1},
        {"FF 2F 00", 0, "FF 2F 00", 3},
        {"05", 0xFF, "FF 05", 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = Bytes(c.input);
        // Starts at a value no parse can give, so a path that forgets to set it shows up.
        int used = -99;
        MidiMessage message(bytes.data(), static_cast<int>(bytes.size()), used, c.lastStatus);
        EXPECT_EQ(Hex(message), c.expected) << c.input;
        EXPECT_EQ(used, c.used) << c.input;
    }
    int used = -99;
    // With no input even a valid running status yields no message.
    MidiMessage none(nullptr, 0, used, 0x90);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(used, 0);
}

TEST(MidiMessage, ParserKeepsExclusiveAndMetaOnTheHeap)
{
    // A parsed exclusive message goes to the heap even at two bytes, whereas the builder keeps the
    // same F0 F7 inline, as the next test shows. Code must therefore not infer the storage from
    // the size.
    const std::vector<uint8_t> sysex = Bytes("F0 F7");
    int used = 0;
    MidiMessage message(sysex.data(), 2, used, 0);
    EXPECT_TRUE(message.IsHeapAllocated());
    EXPECT_EQ(message.GetStatusByte(), 0) << "inline bytes are zero while on the heap";
    EXPECT_FALSE(message.IsChannelMessage());

    const std::vector<uint8_t> note = Bytes("90 3C 64");
    MidiMessage noteOn(note.data(), 3, used, 0);
    EXPECT_FALSE(noteOn.IsHeapAllocated());
}

TEST(MidiMessage, BuildersClampTheirArguments)
{
    // Note numbers keep their low seven bits, so 200 becomes 72 (48 hex) and 128 becomes 0.
    // Velocities are limited instead, so 200 becomes 127.
    EXPECT_EQ(Hex(MidiMessage::NoteOn(0, 200, 200)), "90 48 7F");
    // Channels count from 1 and are limited to 1..16: 17 is treated as 16 and gives status 9F,
    // while 0 and -3 are treated as 1.
    EXPECT_EQ(Hex(MidiMessage::NoteOn(17, 60, 10)), "9F 3C 0A");
    EXPECT_EQ(Hex(MidiMessage::NoteOff(16, 60, 0)), "8F 3C 00");
    EXPECT_EQ(Hex(MidiMessage::NoteOff(-3, 128, 64)), "80 00 40");
    EXPECT_EQ(Hex(MidiMessage::ControlChange(2, 123, 0)), "B1 7B 00");

    const MidiMessage empty = MidiMessage::CreateSysExMessage(nullptr, 0);
    EXPECT_EQ(Hex(empty), "F0 F7");
    EXPECT_FALSE(empty.IsHeapAllocated());
    const uint8_t two[] = {0x7E, 0x7F};
    // Two payload bytes plus F0 and F7 make four, which still fit inline; the 13 bytes below make
    // 15 and need the heap.
    EXPECT_FALSE(MidiMessage::CreateSysExMessage(two, 2).IsHeapAllocated());
    const uint8_t payload[13] = {0x7E, 0x7F, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const MidiMessage reply = MidiMessage::CreateSysExMessage(payload, 13);
    EXPECT_EQ(reply.GetRawDataSize(), 15);
    EXPECT_TRUE(reply.IsHeapAllocated());
    EXPECT_EQ(Hex(reply), "F0 7E 7F 06 02 01 02 03 04 05 06 07 08 09 F7");
}

TEST(MidiMessage, CopiesAreIndependent)
{
    MidiMessage note = MidiMessage::NoteOn(1, 60, 100);
    MidiMessage copy = note;
    copy.SetVelocity(10);
    EXPECT_EQ(Hex(note), "90 3C 64");
    EXPECT_EQ(Hex(copy), "90 3C 0A");

    const std::vector<uint8_t> bytes = Bytes("F0 01 02 03 04 05 F7");
    MidiMessage sysex(bytes.data(), static_cast<int>(bytes.size()));
    MidiMessage sysexCopy(sysex);
    // Different addresses prove that the copy has its own block; sharing one would let a change or
    // a release in one message reach the other.
    EXPECT_NE(sysexCopy.GetRawData(), sysex.GetRawData());
    EXPECT_EQ(sysexCopy, sysex);

    MidiMessage moved(std::move(sysexCopy));
    EXPECT_EQ(moved, sysex);
    // A moved-from message must be empty, so that the block has a single owner.
    EXPECT_TRUE(sysexCopy.IsEmpty());
    // Assigning an inline message over a heap one must also switch the storage back, not just
    // replace the bytes.
    moved = note;
    EXPECT_EQ(Hex(moved), "90 3C 64");
    EXPECT_FALSE(moved.IsHeapAllocated());
    moved = sysex;
    // Assigns the message to itself through a reference. An assignment that released its block
    // before copying would lose the bytes here.
    MidiMessage& self = moved;
    moved = self;
    EXPECT_EQ(moved, sysex);
}

TEST(MidiMessage, VelocityQueriesAndChanges)
{
    // A note-on with velocity 0 is a release; with true the query reports the default release
    // velocity 64, with false the stored 0. Messages that are not notes report 0.
    EXPECT_EQ(Message("90 3C 00").GetVelocity(true), 64);
    EXPECT_EQ(Message("90 3C 00").GetVelocity(false), 0);
    EXPECT_EQ(Message("B0 07 64").GetVelocity(true), 0);
    EXPECT_EQ(Message("80 3C 20").GetVelocity(true), 0x20);

    MidiMessage controller = Message("B0 07 64");
    controller.SetVelocity(5);
    EXPECT_EQ(Hex(controller), "B0 07 64");
    MidiMessage note = Message("80 3C 20");
    // 255 is limited to 127, so the data byte never gets its high bit set.
    note.SetVelocity(255);
    EXPECT_EQ(Hex(note), "80 3C 7F");

    EXPECT_EQ(Hex(Message("93 3C 64").WithVelocity(20)), "93 3C 14");
    // A zero-velocity note-on turns into a real note-off before the velocity is set. Left as a
    // note-on, 93 3C 14 would start the note instead of ending it.
    EXPECT_EQ(Hex(Message("93 3C 00").WithVelocity(20)), "83 3C 14");
    EXPECT_EQ(Hex(Message("83 3C 00").WithVelocity(200)), "83 3C 7F");
    EXPECT_EQ(Hex(Message("C3 05").WithVelocity(20)), "C3 05");
}

TEST(MidiMessage, TransposeFoldsByOctaves)
{
    struct Case
    {
        const char* input;
        int semitones;
        const char* expected;
    };
    // A note outside 0..127 moves by whole octaves until it is back in range, which keeps its
    // pitch class. Note 0 moved by -25 gives -25, and three octaves up make 11, which is 0B.
    // Messages without a note pass unchanged.
    const Case cases[] = {
        {"90 78 64", 12, "90 78 64"}, // 132 folds to 120
        {"90 02 64", -5, "90 09 64"}, // -3 folds to 9
        {"90 3C 64", 7, "90 43 64"},
        {"91 7F 64", 1, "91 74 64"},  // 128 -> 116
        {"91 00 64", -1, "91 0B 64"}, // -1 -> 11
        {"91 00 64", -25, "91 0B 64"},
        {"90 3C 00", 2, "80 3E 40"}, // a zero-velocity note-on becomes a note-off at 64
        {"85 3C 10", -12, "85 30 10"},
        {"B0 07 64", 5, "B0 07 64"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Message(c.input).Transposed(c.semitones)), c.expected)
            << c.input << " by " << c.semitones;
}

TEST(MidiMessage, ChannelIndexReplacesOnlyChannelStatus)
{
    EXPECT_EQ(Hex(Message("90 3C 64").WithChannelIndex(9)), "99 3C 64");
    EXPECT_EQ(Hex(Message("E5 00 40").WithChannelIndex(0)), "E0 00 40");
    // The index counts from 0, unlike the builders' channel, and is limited to 15, so 40 gives
    // status 9F.
    EXPECT_EQ(Hex(Message("90 3C 64").WithChannelIndex(40)), "9F 3C 64");
    EXPECT_EQ(Hex(Message("F8").WithChannelIndex(3)), "F8");
    EXPECT_EQ(Message("97 3C 64").GetChannelIndex(), 7);
    EXPECT_EQ(Message("F8").GetChannelIndex(), -1);
}

TEST(MidiMessage, WhatAFadingPerformanceStillHandles)
{
    struct Case
    {
        const char* message;
        bool handled;
    };
    // Messages that end sound still count: note-offs in both forms, the hold and sostenuto pedals
    // at either value, all sound off and all notes off. Pitch wheel counts too, since it bends
    // notes that are still ringing. Messages such as program changes, pressure and controller
    // reset do not.
    const Case cases[] = {
        {"80 3C 40", true}, {"90 3C 00", true}, {"90 3C 01", false}, {"E0 00 40", true},  {"B0 40 7F", true},
        {"B0 42 00", true}, {"B0 78 00", true}, {"B0 7B 00", true},  {"B0 41 7F", false}, {"B0 79 00", false},
        {"C0 05", false},   {"D0 40", false},   {"A0 3C 40", false}, {"F8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Message(c.message).ShouldHandleWhenDying(), c.handled) << c.message;
}

TEST(MidiMessage, MetaEventsRoundTrip)
{
    // 500000 microseconds per quarter note is 07 A1 20 in hex, stored high byte first; that is
    // half a second, or 120 BPM.
    const MidiMessage tempo = MidiMessage::TempoMetaEvent(500000);
    EXPECT_EQ(Hex(tempo), "FF 51 03 07 A1 20");
    EXPECT_TRUE(tempo.IsTempoMetaEvent());
    EXPECT_EQ(tempo.GetMetaEventLength(), 3);
    EXPECT_DOUBLE_EQ(tempo.GetTempoSecondsPerQuarterNote(), 0.5);
    EXPECT_DOUBLE_EQ(tempo.GetTempoMetaEventTickLength(480), 0.5 / 480);
    // A message that is no tempo event falls back to half a second per quarter note.
    EXPECT_DOUBLE_EQ(Message("90 3C 64").GetTempoMetaEventTickLength(96), 0.5 / 96);
    // A negative time format holds the negated frame rate in its high byte and the ticks per frame
    // in its low byte. 25 frames of 40 ticks make 1000 ticks a second, whatever the tempo says.
    const short smpte25 = static_cast<short>((-25 << 8) | 40);
    EXPECT_DOUBLE_EQ(tempo.GetTempoMetaEventTickLength(smpte25), 1.0 / 25 / 40);
    // Rate 29 stands for 29.97 frames a second, not for 29.
    const short smpte2997 = static_cast<short>((-29 << 8) | 80);
    EXPECT_DOUBLE_EQ(tempo.GetTempoMetaEventTickLength(smpte2997), 1.0 / 29.97 / 80);
    // A zero time format gives length 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(tempo.GetTempoMetaEventTickLength(0), 0.0);
    EXPECT_DOUBLE_EQ(Message("FF 58 04 03 02 01 60").GetTempoSecondsPerQuarterNote(), 0.0);

    // The denominator is stored as a power of two, so 7 becomes 8 and is written as exponent 3.
    const MidiMessage signature = MidiMessage::TimeSignatureMetaEvent(6, 7);
    EXPECT_EQ(Hex(signature), "FF 58 04 06 03 01 60");
    int numerator = 0, denominator = 0;
    signature.GetTimeSignatureInfo(numerator, denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
    tempo.GetTimeSignatureInfo(numerator, denominator);
    // Any message but a time signature reads as 4/4, and 4 * 10 + 4 folds both numbers into one
    // check.
    EXPECT_EQ(numerator * 10 + denominator, 44);
    // Exponent 28 hex is 40, too large for a shift in a 32-bit int, so the denominator reads as 0.
    Message("FF 58 04 03 28 01 60").GetTimeSignatureInfo(numerator, denominator);
    EXPECT_EQ(denominator, 0);

    EXPECT_EQ(Hex(MidiMessage::EndOfTrack()), "FF 2F 00");
    EXPECT_TRUE(MidiMessage::EndOfTrack().IsEndOfTrackMetaEvent());
    // The stored byte counts from 0 and the argument from 1: channel 10 is written as 09 and read
    // back as 10.
    EXPECT_EQ(Hex(MidiMessage::MidiChannelMetaEvent(10)), "FF 20 01 09");
    EXPECT_EQ(Hex(MidiMessage::MidiChannelMetaEvent(0)), "FF 20 01 00");
    EXPECT_TRUE(MidiMessage::MidiChannelMetaEvent(10).IsMidiChannelMetaEvent());
    EXPECT_EQ(MidiMessage::MidiChannelMetaEvent(10).GetMidiChannelMetaEventChannel(), 10);

    const MidiMessage name = Message("FF 03 05 48 65 6C 6C 6F");
    EXPECT_TRUE(name.IsTrackNameEvent());
    EXPECT_TRUE(name.IsTextMetaEvent());
    EXPECT_EQ(name.GetTextFromTextMetaEvent(), "Hello");
    // A stated length beyond the message is cut to what is there.
    EXPECT_EQ(Message("FF 01 7F 41 42").GetTextFromTextMetaEvent(), "AB");
    // 81 00 is a variable-length 128, seven bits per byte, but only one byte follows, so the
    // length is cut to 1.
    EXPECT_EQ(Message("FF 01 81 00 41").GetMetaEventLength(), 1);
    // The byte is signed: FD is -3, meaning three flats.
    EXPECT_EQ(Message("FF 59 02 FD 00").GetKeySignatureNumberOfSharpsOrFlats(), -3);
    EXPECT_EQ(Message("90 3C 64").GetMetaEventType(), -1);
    EXPECT_TRUE(Message("FF 00 02 00 01").IsTrackMetaEvent());
}

TEST(MidiMessage, TimeCodeAndMachineControl)
{
    const MidiMessage frame = MidiMessage::FullFrame(13, 42, 7, 24, SmpteTimecodeType::Fps30Drop);
    // The hours byte also carries the frame rate type from bit 5 up: 13 is 0D, and type 2 adds 40,
    // which gives 4D.
    EXPECT_EQ(Hex(frame), "F0 7F 7F 01 01 4D 2A 07 18 F7");
    ASSERT_TRUE(frame.IsFullFrame());
    int h = 0, m = 0, s = 0, f = 0;
    SmpteTimecodeType type = SmpteTimecodeType::Fps24;
    frame.GetFullFrameParameters(h, m, s, f, type);
    EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({13, 42, 7, 24}));
    EXPECT_EQ(type, SmpteTimecodeType::Fps30Drop);
    // One byte short of the ten a full frame has, so it must not be read as one.
    EXPECT_FALSE(Message("F0 7F 7F 01 01 4D 2A 07 F7").IsFullFrame());

    const MidiMessage play = MidiMessage::MidiMachineControl(MidiMachineControlCommand::Play);
    EXPECT_EQ(Hex(play), "F0 7F 00 06 02 F7");
    EXPECT_TRUE(play.IsMidiMachineControlMessage());
    EXPECT_TRUE(Message("F0 7F 33 06 01 F7").IsMidiMachineControlMessage()) << "device id is not tested";
    EXPECT_EQ(play.GetMidiMachineControlCommand(), MidiMachineControlCommand::Play);

    const MidiMessage jump = MidiMessage::MidiMachineControlGoto(1, 2, 3, 4);
    EXPECT_EQ(Hex(jump), "F0 7F 00 06 44 06 01 01 02 03 04 F7");
    // The hours byte 1A is 26, which reads back as 2. The output variables still hold the time
    // from the full frame above, so a match that failed to write them would show.
    EXPECT_TRUE(Message("F0 7F 00 06 44 06 01 1A 02 03 04 F7").IsMidiMachineControlGoto(h, m, s, f));
    EXPECT_EQ(h, 2) << "hours modulo 24";
    EXPECT_FALSE(play.IsMidiMachineControlGoto(h, m, s, f));
}

TEST(MidiMessage, NameTables)
{
    // The last argument is the octave number given to note 60, so 3 makes it C3. Note 0 lies five
    // octaves lower and becomes C-2.
    EXPECT_EQ(MidiMessage::GetMidiNoteName(60, true, true, 3), "C3");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(61, true, true, 4), "C#4");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(61, false, false, 4), "Db");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(0, true, true, 3), "C-2");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(70, false, true, 3), "Bb3");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(128, true, true, 3), "");
    EXPECT_EQ(MidiMessage::GetMidiNoteName(-1, true, true, 3), "");

    EXPECT_EQ(MidiMessage::GetGMInstrumentName(0), "Acoustic Grand Piano");
    EXPECT_EQ(MidiMessage::GetGMInstrumentName(16), "Drawbar Organ");
    EXPECT_EQ(MidiMessage::GetGMInstrumentName(127), "Gunshot");
    EXPECT_EQ(MidiMessage::GetGMInstrumentName(128), "");
    // A bank covers eight instruments: program 16 belongs to bank 2 and program 127 to bank 15.
    EXPECT_EQ(MidiMessage::GetGMInstrumentBankName(2), "Organ");
    EXPECT_EQ(MidiMessage::GetGMInstrumentBankName(15), "Sound Effects");
    EXPECT_EQ(MidiMessage::GetGMInstrumentBankName(16), "");
    EXPECT_EQ(MidiMessage::GetRhythmInstrumentName(35), "Acoustic Bass Drum");
    EXPECT_EQ(MidiMessage::GetRhythmInstrumentName(81), "Open Triangle");
    EXPECT_EQ(MidiMessage::GetRhythmInstrumentName(34), "");

    struct Case
    {
        int controller;
        const char* name;
    };
    // Controllers 32 and up repeat the lower ones as fine values, so 45 pairs with 13. Unassigned
    // numbers and numbers above 127 give an empty name, not a null or a placeholder.
    const Case cases[] = {
        {0, "Bank Select"},
        {1, "Modulation Wheel (coarse)"},
        {3, ""},
        {7, "Volume (coarse)"},
        {13, "Effect Control 2 (coarse)"},
        {19, "General Purpose Slider 4"},
        {20, ""},
        {32, "Bank Select (fine)"},
        {45, "Effect Control 2 (fine)"},
        {64, "Hold Pedal (on/off)"},
        {69, "Hold 2 Pedal (on/off)"},
        {74, "Sound Brightness"},
        {79, "Sound Control 10"},
        {83, "General Purpose Button 4 (on/off)"},
        {84, ""},
        {91, "Reverb Level"},
        {101, "Registered Parameter (coarse)"},
        {102, ""},
        {119, ""},
        {120, "All Sound Off"},
        {127, "Poly Operation"},
        {128, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MidiMessage::GetControllerName(c.controller), c.name) << c.controller;
}
