/*
 * Checks the state kept for a MIDI channel: held notes, gate, triggers, controllers, pitch bend
 * and aftertouch. Bytes go in through HandleMidiBytes, DoProcessSubRate runs the countdowns, and
 * the getters show the result. Time comes from a fake service whose tick the fixture moves by
 * hand, so delays can be checked tick by tick. The controller defaults table, the note history and
 * the filter that splits damper from other controllers are tested as well.
 */
#include <gtest/gtest.h>

#include "MIDI/ChannelValues.h"
#include "MIDI/ControlChangeDescriptorTable.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiMessage.h"

namespace Quorvane
{
namespace
{

// The engine's tick counter, advanced by the test.
class TickServices : public MidiEngineServices
{
  public:
    // The pool and the groups are null, so code that needs one of them cannot be tested with this
    // service.
    ThreadPool* GetHighPriorityPool() override { return nullptr; }
    MidiDeviceGroup* GetInternalMidiGroup() override { return nullptr; }
    MidiDeviceGroup* GetExternalMidiGroup() override { return nullptr; }
    int32_t GetCurrentAudioTick() override { return tick; }
    int32_t tick = 1000;
};

// Members are built before the constructor body runs, so the values object is created before the
// service is installed. The destructor body removes the service before the members go, which
// leaves no global pointer to a dead object.
class ChannelValuesTest : public ::testing::Test
{
  protected:
    ChannelValuesTest() { MidiEngineServices::SetInstance(&services); }
    ~ChannelValuesTest() override { MidiEngineServices::SetInstance(nullptr); }
    // The second data byte defaults to 0 for messages that have just one, such as channel
    // aftertouch.
    void Send(int status, int d1, int d2 = 0) { values.HandleMidiBytes(status, d1, d2); }
    // The counter moves before the processing call, so each pass sees a new tick.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            ++services.tick;
            values.DoProcessSubRate();
        }
    }

    TickServices services;
    ChannelValuesBase values;
};

// In the Q14 columns 16384 stands for 1.0. Pan, controller 10, defaults to 64, which is 8192 (one
// half) unipolar and 0 (the centre) bipolar. Controller 16 also defaults to 64 but has zero in
// both columns, and the numbers -1 and 128 outside the range give an all-zero descriptor.
TEST(ControlChangeDescriptorTableTest, Defaults)
{
    const ControlChangeDescriptorTable& table = *ControlChangeDescriptorTable::GetInstance();
    struct Case
    {
        int number, value, unipolar, bipolar;
    };
    const Case cases[] = {{7, 127, 16384, 16384}, {10, 64, 8192, 0}, {11, 127, 16384, 16384}, {16, 64, 0, 0},
                          {1, 0, 0, 0},           {64, 0, 0, 0},     {-1, 0, 0, 0},           {128, 0, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(table.GetDescriptor(c.number).defaultValue, c.value) << c.number;
        EXPECT_EQ(table.GetDescriptor(c.number).unipolarQ14, c.unipolar) << c.number;
        EXPECT_EQ(table.GetDescriptor(c.number).bipolarQ14, c.bipolar) << c.number;
    }
}

// The history is a list in playing order with a fixed limit; when it is full, a new note pushes
// out the oldest.
TEST(NoteNumberHistoryTest, NotesWithoutNoteOffsKeepTheNewest128)
{
    NoteNumberHistory history;
    // An hour of note-ons without note-offs stays within the cap.
    for (int i = 0; i < 100000; ++i)
        history.Add(static_cast<uint8_t>(i % 128));
    // After 100000 notes the oldest one kept is number 99872, which is note 32, and the newest is
    // number 99999, which is note 31.
    ASSERT_EQ(history.GetNumNotes(), NoteNumberHistory::kMaxNotes);
    EXPECT_EQ(history.GetNote(0), (100000 - 128) % 128) << "the oldest made room";
    EXPECT_EQ(history.GetNote(127), 99999 % 128);

    history.Clear();
    for (uint8_t note : {60, 64, 60, 67})
        history.Add(note);
    // The same note may be held twice. Remove takes the oldest match and closes the gap, and
    // returns false for a note that is not held.
    EXPECT_TRUE(history.Remove(60));
    EXPECT_FALSE(history.Remove(61));
    ASSERT_EQ(history.GetNumNotes(), 3);
    EXPECT_EQ(history.GetNote(0), 64) << "the first 60 went";
    EXPECT_EQ(history.GetNote(1), 60);
    EXPECT_EQ(history.GetNote(2), 67);
}

TEST_F(ChannelValuesTest, FreshStateHoldsTheDefaults)
{
    EXPECT_EQ(values.GetControllerValue(7), 127);
    EXPECT_EQ(values.GetControllerValue(11), 127);
    EXPECT_EQ(values.GetControllerValue(10), 64);
    // A default is not a received value: controller 7 reads 127 while its received flag is still
    // false.
    for (int c = 0; c < 128; ++c)
        EXPECT_FALSE(values.IsControllerReceived(c)) << c;
    EXPECT_EQ(values.GetLastNote(), 60);
    EXPECT_EQ(values.GetVelocity(), 100);
    EXPECT_EQ(values.GetReleaseVelocity(), 100);
    EXPECT_FALSE(values.GetGate());
    Send(0x90, 60, 100);
    EXPECT_TRUE(values.GetGate()) << "a fresh state had no gate-off: no delay";
    // The prototype is one shared object, so each call returns the same address.
    EXPECT_EQ(&ChannelValuesPrototype::Get(), &ChannelValuesPrototype::Get());
    EXPECT_EQ(ChannelValuesPrototype::Get().GetControllerValue(7), 127);
}

// The gate stays open until the last held note is released. The gate with damper also stays open
// while controller 64 is down.
TEST_F(ChannelValuesTest, GateFollowsHeldNotesAndTheDamper)
{
    Send(0x90, 60, 100);
    Send(0x90, 64, 90);
    Send(0x80, 60, 30);
    EXPECT_TRUE(values.GetGate()) << "64 still held";
    EXPECT_EQ(values.GetReleaseVelocity(), 30);
    Send(0x80, 64, 40);
    EXPECT_FALSE(values.GetGate());
    EXPECT_FALSE(values.GetGatePlusDamper());
    // No tick has passed since the start, so the gate-off is stamped with the initial 1000.
    EXPECT_EQ(values.GetLastGateOffTick(), 1000);

    // Moves past the tick of the gate-off, so that the next note-on is not delayed.
    Ticks(1);
    Send(0xB0, 64, 127);
    Send(0x90, 62, 100);
    Send(0x80, 62, 0);
    EXPECT_FALSE(values.GetGate());
    EXPECT_TRUE(values.GetGatePlusDamper()) << "held by the damper";
    Send(0xB0, 64, 0);
    EXPECT_FALSE(values.GetGatePlusDamper());

    Send(0x80, 70, 55);
    EXPECT_EQ(values.GetReleaseVelocity(), 55) << "a note that is not held still sets the release velocity";
    // A note-on with velocity 0 counts as a note-off, and the release velocity becomes 64, not 0.
    Send(0x90, 70, 0);
    EXPECT_EQ(values.GetReleaseVelocity(), 64);
}

// Without the delay, a release and a new note in one tick would leave the gate open and hide the
// retrigger. The countdown starts at 2, so the gate is closed after the first tick and opens on
// the second.
TEST_F(ChannelValuesTest, ANoteInTheTickOfAGateOffOpensTwoTicksLater)
{
    Send(0x90, 60, 100);
    Send(0x80, 60, 0);
    Send(0x90, 62, 100); // same tick
    EXPECT_FALSE(values.GetGate());
    EXPECT_EQ(values.GetGateDelayCountdown(), 2);
    Ticks(1);
    EXPECT_FALSE(values.GetGate());
    Ticks(1);
    EXPECT_TRUE(values.GetGate());
    EXPECT_TRUE(values.GetGatePlusDamper());
}

// A note-on holds the triggers low for 16 ticks, and they rise if the note, or for the second one
// the damper, is still down.
TEST_F(ChannelValuesTest, TriggersReturnSixteenTicksAfterANoteOn)
{
    Send(0x90, 60, 100);
    EXPECT_FALSE(values.GetNoteOnTrigger());
    Ticks(15);
    EXPECT_FALSE(values.GetNoteOnTrigger());
    Ticks(1);
    EXPECT_TRUE(values.GetNoteOnTrigger());
    EXPECT_TRUE(values.GetNoteOnTriggerPlusDamper());
    Send(0x80, 60, 0);
    EXPECT_FALSE(values.GetNoteOnTrigger()) << "the countdown is over: the release clears it";

    // The damper goes down before the short note, which is released within its countdown. After 16
    // ticks the plain trigger therefore stays low and the damper version rises.
    Send(0xB0, 64, 100);
    Send(0x90, 61, 100);
    Send(0x80, 61, 0);
    Ticks(16);
    EXPECT_FALSE(values.GetNoteOnTrigger());
    EXPECT_TRUE(values.GetNoteOnTriggerPlusDamper()) << "the damper holds it";
}

TEST_F(ChannelValuesTest, PitchBendAftertouchAndControllerReset)
{
    struct Case
    {
        int lsb, msb, bend;
    };
    // The raw value is lsb + msb * 128 with its centre at 8192, and each step away from the centre
    // counts 2. Raw 8193 gives 2 and raw 8191 gives -2. The top, raw 16383, is 8191 steps up and
    // would give 16382, but it reads as the full 16384.
    const Case cases[] = {
        {0x7F, 0x7F, 16384}, {0x00, 0x40, 0}, {0x00, 0x00, -16384}, {0x01, 0x40, 2}, {0x7F, 0x3F, -2}};
    for (const Case& c : cases)
    {
        Send(0xE0, c.lsb, c.msb);
        EXPECT_EQ(values.GetPitchBend(), c.bend) << c.lsb << " " << c.msb;
        EXPECT_EQ(values.GetPitchBendRaw(), c.lsb + c.msb * 128);
    }
    // The low half of the status byte is the channel, and it is not checked here: a message for
    // another channel still changes these values.
    Send(0xD3, 77);
    EXPECT_EQ(values.GetChannelAfterTouch(), 77);
    Send(0xA0, 0xC5, 0xFF); // out-of-range data bytes are taken as 7 bits
    EXPECT_EQ(values.GetPolyAfterTouch(0x45), 0x7F);

    Send(0xB0, 1, 90);
    EXPECT_TRUE(values.IsControllerReceived(1));
    // Controller 121 resets the controllers by clearing their received flags.
    Send(0xB0, 121, 0);
    EXPECT_FALSE(values.IsControllerReceived(1));
    EXPECT_EQ(values.GetControllerValue(1), 90) << "the value itself stays";
}

// The channel of a message is ignored here too: channels 3 and 16 both change the same object.
TEST_F(ChannelValuesTest, MessagesFromTheBuildersAndTheFilter)
{
    values.HandleMidiMessage(nullptr, MidiMessage::NoteOn(3, 67, 90));
    EXPECT_EQ(values.GetLastNote(), 67);
    EXPECT_EQ(values.GetVelocity(), 90);
    values.HandleMidiMessage(nullptr, MidiMessage::ControlChange(16, 1, 33));
    EXPECT_EQ(values.GetControllerValue(1), 33);
    const unsigned char payload[] = {0x43, 0x10, 0x4C};
    values.HandleMidiMessage(nullptr, MidiMessage::CreateSysExMessage(payload, 3));
    values.HandleMidiMessage(nullptr, MidiMessage());
    EXPECT_EQ(values.GetNumHeldNotes(), 1) << "system messages change nothing";

    // The first flag lets the damper through, the second the other controllers and pitch bend.
    const ChannelValuesBase::Filter damperOnly{true, false};
    EXPECT_TRUE(damperOnly.ShouldHandleMidiMessage(MidiMessage::ControlChange(1, 64, 127)));
    EXPECT_FALSE(damperOnly.ShouldHandleMidiMessage(MidiMessage::ControlChange(1, 7, 127)));
    EXPECT_TRUE(damperOnly.ShouldHandleMidiMessage(MidiMessage::NoteOn(1, 60, 1)));
    const unsigned char bend[] = {0xE0, 0x00, 0x40};
    EXPECT_FALSE(damperOnly.ShouldHandleMidiMessage(MidiMessage(bend, 3)));
    const ChannelValuesBase::Filter controllersOnly{false, true};
    EXPECT_FALSE(controllersOnly.ShouldHandleMidiMessage(MidiMessage::ControlChange(1, 64, 127)));
    EXPECT_TRUE(controllersOnly.ShouldHandleMidiMessage(MidiMessage(bend, 3)));
}

// A filtered object takes what its filter admits from the channel and the rest from the defaults,
// both when it is built and when the filter changes.
TEST_F(ChannelValuesTest, FilterKeepsTheSourceChannelsValues)
{
    ChannelValuesBase::Filter notControllers{true, false};
    ChannelValuesBase channel;
    channel.HandleMidiBytes(0xB0, 1, 50);
    channel.HandleMidiBytes(0xB0, 64, 127);
    ChannelValuesBase filtered(notControllers, ChannelValuesPrototype::Get(), channel);
    EXPECT_FALSE(filtered.IsControllerReceived(1)) << "controllers from the defaults";
    EXPECT_TRUE(filtered.IsDamperDown()) << "the damper from the channel";
    EXPECT_TRUE(filtered.GetGatePlusDamper());

    // Both messages are dropped on arrival, so the bend stays at 0 and controller 1 stays
    // unreceived.
    filtered.HandleMidiBytes(0xE0, 0x7F, 0x7F);
    filtered.HandleMidiBytes(0xB0, 1, 99);
    EXPECT_EQ(filtered.GetPitchBend(), 0);
    EXPECT_FALSE(filtered.IsControllerReceived(1));
    filtered.HandleMidiBytes(0x90, 60, 100);
    EXPECT_TRUE(filtered.GetGate()) << "notes pass";
    filtered.HandleMidiBytes(0x80, 60, 0);
    filtered.HandleMidiBytes(0xB0, 64, 0);
    EXPECT_FALSE(filtered.IsDamperDown()) << "the damper passes";

    // Swapping the flags reloads both groups: controller 1 is now copied from the channel, and the
    // damper returns to the default.
    filtered.UpdateFilter({false, true}, ChannelValuesPrototype::Get(), channel);
    EXPECT_TRUE(filtered.IsControllerReceived(1)) << "controllers now from the channel";
    EXPECT_FALSE(filtered.IsDamperDown()) << "the damper from the defaults";
    // The damper is down again although the filtered object was sent a damper-up, because the
    // channel's own value was not touched by that and still is 127.
    filtered.UpdateFilter({true, true}, ChannelValuesPrototype::Get(), channel);
    EXPECT_TRUE(filtered.IsDamperDown());
    filtered.UpdateFilter({false, true}, ChannelValuesPrototype::Get(), channel);
    EXPECT_FALSE(filtered.IsDamperDown()) << "the defaults' damper is up";
    EXPECT_FALSE(filtered.GetGatePlusDamper());
}

} // namespace
} // namespace Quorvane
