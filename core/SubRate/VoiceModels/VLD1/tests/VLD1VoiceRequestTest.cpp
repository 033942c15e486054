/*
 * Strikes notes on a piano patch and checks the voice initial states that result: which notes
 * sound, in what order, and with which velocity, zones, layers and levels. The struck key's record
 * comes first, and the records after it are resonance voices for keys that are held or have no
 * damper. Some tests use the fixture's Request, one calls the patch directly, and the last goes
 * through the track into the allocator's queue. They set parameters on the fixture's piano and let
 * go of their held keys at the end.
 */
#include "SubRate/VoiceModels/VLD1/tests/PianoTrackFixture.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/VoiceModels/VLD1/VldResonance.h"
#include "Util/FixedPoint.h"

#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

class PianoRequests : public Testing::PianoTrackFixture
{
};

// One table row: the settings and controller values to apply, the note to strike and the result to
// expect. An empty notes list means that the request must give no voice at all.
struct RequestScenario
{
    const char* name;
    int keybed = 0;
    int damper = 0;
    int soft = 0;
    std::vector<int> held;
    bool mono = false;
    int note = 60;
    bool stringResonance = true;
    bool useUnaCorda = false;
    int bias = 0;
    int velocity = 100;
    // Notes of the states in order; the first is the struck key.
    std::vector<int> notes;
    int firstVelocity = 100;
    int unaCorda = 0;
    // Layers 1..63 and 64..127; the una-corda set has one.
    int pianoZone = 1;
};

TEST_F(PianoRequests, ScenariosGiveTheExpectedVoiceInitialStates)
{
    // With 88 as the last damped key, 91 and 96 ring without being held. They lie 31 and 36
    // semitones above 60, which is why a plain C4 row expects {60, 91, 96}.
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    // Each row names only what differs from the defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    const RequestScenario scenarios[] = {
        {.name = "keybed 97 plays 12", .keybed = 2, .note = 12, .notes = {12}},
        {.name = "keybed 97 not 11", .keybed = 2, .note = 11, .notes = {}},
        {.name = "keybed 88 not 20", .note = 20, .notes = {}},
        {.name = "keybed 88 plays 21", .note = 21, .stringResonance = false, .notes = {21}},
        {.name = "keybed 92 plays 17", .keybed = 1, .note = 17, .stringResonance = false, .notes = {17}},
        {.name = "above 108", .note = 109, .notes = {}},
        {.name = "pedal up, C4 alone", .note = 60, .notes = {60, 91, 96}},
        {.name = "with G4 held", .held = {67}, .note = 60, .notes = {60, 67, 91, 96}},
        {.name = "held key equal to the struck one", .held = {60}, .note = 60, .notes = {60, 91, 96}},
        {.name = "a held key above the dampers counts once", .held = {91}, .note = 60, .notes = {60, 91, 96}},
        {.name = "held value with bit 7 set is 127, outside the range",
         .held = {0xC3},
         .notes = {60, 91, 96}},
        {.name = "key 108 adds none", .note = 108, .notes = {108}},
        {.name = "pedal at 80 adds none", .damper = 80, .notes = {60}},
        {.name = "pedal at 79 still rings", .damper = 79, .notes = {60, 91, 96}},
        {.name = "mono adds none", .mono = true, .notes = {60}},
        {.name = "string resonance off", .stringResonance = false, .notes = {60}},
        {.name = "bias +100 %",
         .stringResonance = false,
         .bias = 100,
         .velocity = 64,
         .notes = {60},
         .firstVelocity = 95},
        {.name = "bias +100 % keeps 127",
         .stringResonance = false,
         .bias = 100,
         .velocity = 127,
         .notes = {60},
         .firstVelocity = 127},
        {.name = "bias -100 % lowers",
         .stringResonance = false,
         .bias = -100,
         .velocity = 64,
         .notes = {60},
         .firstVelocity = 32,
         .pianoZone = 0},
        {.name = "una corda needs the switch",
         .soft = 100,
         .stringResonance = false,
         .notes = {60},
         .firstVelocity = 88,
         .unaCorda = 0},
        {.name = "una corda with the switch at 64",
         .soft = 64,
         .stringResonance = false,
         .useUnaCorda = true,
         .notes = {60},
         .unaCorda = 1,
         .pianoZone = 0},
        {.name = "una corda switch, pedal at 63",
         .soft = 63,
         .stringResonance = false,
         .useUnaCorda = true,
         .notes = {60},
         .unaCorda = 0},
    };
#pragma GCC diagnostic pop
    for (const RequestScenario& s : scenarios)
    {
        SCOPED_TRACE(s.name);
        // Every setting is written again for each row, so nothing carries over from the row
        // before.
        SetTestValue(piano->GetPianoType().GetKeybedSize(), s.keybed);
        SetTestValue(piano->GetStringResonance(), s.stringResonance ? 1 : 0);
        SetTestValue(piano->GetUseUnaCorda(), s.useUnaCorda ? 1 : 0);
        SetTestValue(piano->GetVelocityBias(), s.bias);
        SetTestValue(track->GetProgram()->GetVoiceAssignmentSettings().GetVoiceAssignMode(),
                     s.mono ? VoiceAssignModeDescriptor::ModeMono : VoiceAssignModeDescriptor::ModePoly);
        Channel().HandleMidiBytes(0xB0, 64, static_cast<uint8_t>(s.damper));
        Channel().HandleMidiBytes(0xB0, 67, static_cast<uint8_t>(s.soft));
        ReleaseHeld();
        // Values above 127 go straight into the held notes, since no MIDI key can carry them. 0xC3
        // is 67 with bit 7 set: masking that bit would turn it into G4 and add a resonance voice,
        // which the row rules out.
        for (int key : s.held)
            if (key > 127)
                HeldNotes().Add(static_cast<uint8_t>(key));
            else
                Hold(key);
        std::vector<int> notes;
        const std::vector<VldVoiceInitialState> records = Request(s.note, s.velocity, &notes);
        EXPECT_EQ(notes, s.notes);
        if (records.empty())
            continue;
        EXPECT_EQ(records[0].resonanceVoice, 0);
        // With a bias of +100 a velocity of 64 is expected as 95. With -100 it is expected as 32,
        // which also moves the note into the lower layer, zone 0.
        EXPECT_EQ(records[0].velocity, s.firstVelocity);
        EXPECT_EQ(records[0].unaCorda, s.unaCorda);
        EXPECT_EQ(records[0].pianoZone, s.pianoZone);
        // Damper resonance is on; the resonance oscillator's una-corda set is empty.
        EXPECT_EQ(records[0].resonanceZone, s.unaCorda != 0 ? 255 : 0);
        // Two layers are the piano sound plus the damper resonance; with no resonance zone only
        // the piano layer remains.
        EXPECT_EQ(records[0].layerCount, s.unaCorda != 0 ? 1 : 2);
        EXPECT_EQ(records[0].volumeQ14, 16384);
        for (std::size_t i = 1; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].resonanceVoice, 1);
            EXPECT_EQ(records[i].resonanceEntry.key, notes[i]);
            EXPECT_EQ(records[i].velocity, 63) << "the softest zone's top";
            EXPECT_EQ(records[i].pianoZone, 0);
        }
    }
    // The last row leaves the soft pedal at 63, so both controllers go back to zero.
    ReleaseHeld();
    Channel().HandleMidiBytes(0xB0, 64, 0);
    Channel().HandleMidiBytes(0xB0, 67, 0);
}

TEST_F(PianoRequests, ResonanceVoicesCarryTheirEntryAndLevel)
{
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    SetTestValue(piano->GetStringResonance(), 1);
    SetTestValue(piano->GetStringResonanceDepth(), -60);
    SetTestValue(piano->GetPianoType().GetStringResonanceLevel(0), 50);
    SetTestValue(piano->GetVolume(), -60);
    SetTestValue(piano->GetDamperResonance(), 0);
    Hold(67);
    const std::vector<VldVoiceInitialState> records = Request(60, 100);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].layerCount, 1) << "no damper resonance";
    EXPECT_EQ(records[0].resonanceZone, 255);
    const int64_t d = FloatToQ14(GainDecibelParameterDescriptor::CalculateLinearGain(-60 << 14));
    // The volume counts tenths of a decibel: -60 is -6 dB, a factor of about 0.501 or 8211 in Q14.
    // The tolerance of 2 leaves room for rounding.
    const int32_t volume = FloatToQ14(std::pow(10.0f, -0.3f));
    EXPECT_NEAR(records[0].volumeQ14, volume, 2);
    struct Expected
    {
        int key;
        int row;
        int offset;
        int gain;
        int pan;
        int percent;
    };
    // The held key first, then the undamped strings; levels by entry index.
    const Expected expected[] = {
        {67, 8, 12, 10977, -153391696, 50}, {91, 6, 0, 9338, 0, 100}, {96, 10, 0, 8192, 0, 100}};
    for (int i = 0; i < 3; ++i)
    {
        const VldVoiceInitialState& r = records[static_cast<std::size_t>(i) + 1];
        const Expected& e = expected[i];
        EXPECT_EQ(r.resonanceEntry.key, e.key);
        EXPECT_EQ(r.resonanceEntry.row, e.row);
        EXPECT_EQ(r.resonanceEntry.offset, e.offset);
        EXPECT_EQ(r.resonanceEntry.gainQ14, e.gain);
        EXPECT_EQ(r.resonanceEntry.panQ30, e.pan);
        const int64_t p = e.percent * 16384 / 100;
        // Each Q14 product is shifted back before the next multiplication. The comparison is
        // exact, so the order of the shifts matters: one combined shift could round differently.
        // At 50 percent p is 8192.
        EXPECT_EQ(r.resonanceLevelQ14, (((e.gain * d) >> 14) * p) >> 14) << e.key;
        EXPECT_EQ(r.volumeQ14, records[0].volumeQ14);
    }
    // The offset counts semitones from the resonating key up to the partial it shares with the
    // struck note. 67 + 12 is 79, which is also 19 above 60, the third partial of C4.
    EXPECT_EQ(67 + records[1].resonanceEntry.offset, 79) << "G4 sounds at 79";
    ReleaseHeld();
}

TEST_F(PianoRequests, NeverMoreThanSixteenResonanceVoices)
{
    // Every one of the 17 partners of C4 held under its damper.
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 108);
    SetTestValue(piano->GetStringResonance(), 1);
    const int partners[] = {72, 48, 79, 41, 84, 36, 91, 29, 67, 53, 96, 24, 55, 65, 77, 43, 31};
    for (int key : partners)
        Hold(key);
    std::vector<int> notes;
    const std::vector<VldVoiceInitialState> records = Request(60, 100, &notes);
    ASSERT_EQ(records.size(), 17u) << "the struck key and 16 resonance voices";
    // Key 31 was held last, so it is the one left out.
    EXPECT_EQ(std::vector<int>(notes.begin() + 1, notes.end()), std::vector<int>(partners, partners + 16))
        << "in the order the keys were held";
    VldResonanceVoiceList list;
    int added = 0;
    // Here the keys arrive in ascending order, so the list is full at 91 and the partner refused
    // is 96.
    for (int key = 21; key <= 108; ++key)
        added += list.PrepareList(key, 60) ? 1 : 0;
    EXPECT_EQ(added, 16) << "the list stops at 16";
    EXPECT_EQ(list.GetCount(), 16);
    EXPECT_FALSE(list.PrepareList(72, 60));
    ReleaseHeld();
}

// The first pass may still allocate while things warm up; only the second is required to make no
// heap call.
TEST_F(PianoRequests, ARequestWithResonanceVoicesAllocatesNothing)
{
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    SetTestValue(piano->GetStringResonance(), 1);
    // Keys 40 to 59 contain five partners of 60: 41, 43, 48, 53 and 55. With the undamped 91 and
    // 96 and the struck key that makes 8 states, well above 4.
    for (int key = 40; key < 60; ++key)
        Hold(key);
    std::vector<VoiceInitialState*> states;
    // Reserved before counting, so that growth of this vector is not charged to the piano.
    states.reserve(64);
    const MidiMessage note = MidiMessage::NoteOn(1, 60, 100);
    for (int pass = 0; pass < 2; ++pass)
    {
        Testing::StartCountingHeapCalls();
        piano->AppendRequiredVoiceInfo(note, 1, states, &Channel());
        // Counting ends before the expectations, which may allocate themselves.
        const long calls = Testing::StopCountingHeapCalls();
        EXPECT_GT(states.size(), 4u);
        if (pass == 1)
            EXPECT_EQ(calls, 0);
        // Handing the states back lets the second pass draw on the pool again, and clear keeps the
        // vector's capacity.
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
        states.clear();
    }
    ReleaseHeld();
}

TEST_F(PianoRequests, ANoteOnThroughTheTrackQueuesThePianosVoices)
{
    SetTestValue(piano->GetPianoType().GetLastNoteWithDamper(), 88);
    SetTestValue(piano->GetStringResonance(), 1);
    TimbreVoiceAllocator* allocator = sounding->GetVoiceAllocator();
    // No budget: the note-on waits in the allocator's queue with its states.
    cost.SetDspVoiceStealingThreshold(0);
    track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, 60, 100));
    ASSERT_EQ(allocator->GetNumPendingTriggers(), 1);
    const TimbreVoiceAllocator::QueuedTrigger& info = allocator->GetPendingTrigger(0);
    std::vector<int> notes;
    std::vector<int> resonance;
    for (VoiceInitialState* state : info.states)
    {
        EXPECT_EQ(state->patch, piano);
        notes.push_back(state->noteMessage.GetNoteNumber());
        resonance.push_back(VldVoiceInitialState::Read(state).resonanceVoice);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 91, 96}));
    EXPECT_EQ(resonance, (std::vector<int>{0, 1, 1}));
    // The key goes up while its trigger still waits. The reference info points into the
    // allocator's queue, so all reads of it come before the ticks below.
    track->HandleMidiMessage(nullptr, MidiMessage::NoteOff(1, 60, 40));
    cost.SetDspVoiceStealingThreshold(100);
    for (int i = 0; i < 40; ++i)
        Tick();
    // Controller 123 is All Notes Off; the ticks after it give voices that still sound time to
    // end.
    track->HandleMidiMessage(nullptr, MidiMessage::ControlChange(1, 123, 0));
    for (int i = 0; i < 40; ++i)
        Tick();
}
} // namespace
} // namespace Quorvane
