// The note engine pinned as tables: a key script in, the stream of
// (count, on/off, note, velocity) out, at 480 counts per quarter note.

#include "ArpeggiatorScript.h"

#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include <set>

using namespace ArpeggiatorTesting;

namespace
{
// The values are the pattern numbers that ChangePatternNum takes.
enum Preset : unsigned short
{
    Up = 0,
    Down = 1,
    Alt1 = 2,
    Alt2 = 3,
    Random = 4,
};

void UsePreset(ArpScript& script, Preset preset, int octaveRange)
{
    script.Arp().ChangePatternNum(preset);
    script.Block().SetOctaveRange(octaveRange);
    // Flushed at once because HandleNoteOn checks the zone against the applied parameters.
    script.Arp().FlushParameters();
}

// The end count is included: running until 240 with steps of 120 gives three notes.
std::vector<int> PlayCEG(Preset preset, int octaveRange, std::uint32_t until)
{
    ArpScript script;
    UsePreset(script, preset, octaveRange);
    script.KeyOn(0, C);
    script.KeyOn(0, E);
    script.KeyOn(0, G);
    script.RunThrough(until);
    return script.PlayedNotes();
}
} // namespace

TEST(ArpeggiatorEngine, UpPlaysEachStepAtGate80WithTheKeyVelocity)
{
    ArpScript script;
    script.KeyOn(0, C, 100);
    script.KeyOn(0, E, 90);
    script.KeyOn(0, G, 80);
    script.RunThrough(480);
    // A 1/16 step is 120 counts, and 80 percent of it is 96, so every note ends 96 counts after it
    // starts. Note-offs carry the fixed velocity 64, whatever the key had.
    const std::vector<NoteEvent> expected = {
        {0, true, C, 100},   {96, false, C, 64},  {120, true, E, 90},
        {216, false, E, 64}, {240, true, G, 80},  {336, false, G, 64},
        {360, true, C, 100}, {456, false, C, 64}, {480, true, E, 90},
    };
    EXPECT_EQ(script.Events(), expected);
}

TEST(ArpeggiatorEngine, Gate100ReleasesEachNoteJustBeforeTheNextNoteOn)
{
    ArpScript script;
    script.Block().Write(script.Block().gate, 100);
    script.Arp().FlushParameters();
    script.KeyOn(0, C);
    script.KeyOn(0, E);
    script.RunThrough(240);
    // Off and on share a count here, so it is the order within the list that proves the old note
    // ends first.
    const std::vector<NoteEvent> expected = {
        {0, true, C, 100}, {120, false, C, 64}, {120, true, E, 100}, {240, false, E, 64}, {240, true, C, 100},
    };
    EXPECT_EQ(script.Events(), expected);
}

TEST(ArpeggiatorEngine, SortOrdersTheHeldNotes)
{
    for (const bool sort : {true, false})
    {
        ArpScript script;
        script.Block().SetSwitch(ArpParameter::SwitchSort, sort);
        script.Arp().FlushParameters();
        script.KeyOn(0, C);
        script.KeyOn(0, G);
        script.KeyOn(0, E);
        script.RunThrough(240);
        // G is pressed before E, so only the unsorted run plays it second.
        EXPECT_EQ(script.PlayedNotes(), sort ? std::vector<int>({C, E, G}) : std::vector<int>({C, G, E}))
            << "sort " << sort;
    }
}

TEST(ArpeggiatorEngine, PresetOrders)
{
    struct Case
    {
        Preset preset;
        int octaveRange;
        std::vector<int> notes;
    };
    // Alt1 turns without repeating the end notes, so six notes make a cycle of ten steps. Alt2
    // plays them twice, as in G, G and C, C. Down starts in the upper octave.
    const Case cases[] = {
        {Up, 1, {C, E, G, C + 12, E + 12, G + 12, C, E, G}},
        {Down, 1, {G + 12, E + 12, C + 12, G, E, C, G + 12}},
        {Alt1, 1, {C, E, G, C + 12, E + 12, G + 12, E + 12, C + 12, G, E, C, E, G}},
        {Alt2, 0, {C, E, G, G, E, C, C, E, G}},
    };
    for (const Case& c : cases)
    {
        // The first note falls on count 0, so a list of n notes spans n - 1 steps.
        const auto until = static_cast<std::uint32_t>(120 * (c.notes.size() - 1));
        EXPECT_EQ(PlayCEG(c.preset, c.octaveRange, until), c.notes) << "preset " << c.preset;
    }
}

TEST(ArpeggiatorEngine, RandomWithOneNoteAlwaysPlaysIt)
{
    ArpScript script;
    UsePreset(script, Random, 0);
    script.KeyOn(0, D);
    script.RunThrough(120 * 40);
    // Forty steps after the one at count 0 make 41 notes.
    EXPECT_EQ(script.PlayedNotes(), std::vector<int>(41, D));

    // Over two octaves every note drawn is a held note in one of them.
    const std::vector<int> notes = PlayCEG(Random, 1, 120 * 60);
    EXPECT_EQ(notes.size(), 61u);
    // The draw order is left open; the test checks the number of notes and that each belongs to
    // the held set.
    const std::set<int> allowed = {C, E, G, C + 12, E + 12, G + 12};
    for (const int note : notes)
        EXPECT_TRUE(allowed.count(note)) << note;
}

TEST(ArpeggiatorEngine, RandomRegisterFeedsBackTaps15And11And2And0)
{
    struct Case
    {
        std::uint16_t seed;
        std::uint16_t next;
    };
    // The register shifts left by one and takes the XOR of the four taps as its new bit 0. 0x0002
    // has no tap set and gives 0x0004. 0x8805 has all four, which cancel, and gives 0x100A; 0x0805
    // has three and gives 0x100B.
    const Case cases[] = {
        {0x0001, 0x0003}, {0x0002, 0x0004}, {0x0004, 0x0009}, {0x0800, 0x1001},
        {0x8000, 0x0001}, {0x8805, 0x100A}, {0x0805, 0x100B},
    };
    for (const Case& c : cases)
    {
        ArpProcess::randomSeed = c.seed;
        EXPECT_EQ(ArpProcess::Random(), c.next) << std::hex << c.seed;
    }
    // The seed is the low 16 bits of the count. 0x10000 leaves 0, a state the feedback could never
    // get out of, so 1 is used instead.
    ArpProcess::SeedRandom(0x10000);
    EXPECT_EQ(ArpProcess::randomSeed, 1);
    ArpProcess::SeedRandom(0x12345);
    EXPECT_EQ(ArpProcess::randomSeed, 0x2345);
}

TEST(ArpeggiatorEngine, LatchKeepsTheArpeggioAndANewKeyReplacesTheReleasedOnes)
{
    ArpScript script;
    script.Block().SetSwitch(ArpParameter::SwitchLatch, true);
    script.Arp().FlushParameters();
    script.KeyOn(0, C);
    script.KeyOn(0, E);
    script.KeyOn(0, G);
    for (const int note : {C, E, G})
        script.KeyOff(50, note);
    script.RunThrough(600);
    // The keys were let go at 50, yet all six steps from 0 to 600 sound.
    EXPECT_EQ(script.PlayedNotes(), std::vector<int>({C, E, G, C, E, G}));

    script.ClearEvents();
    script.KeyOn(650, D);
    script.KeyOff(660, D);
    script.RunThrough(1080);
    // D sounds at 720, 840, 960 and 1080: the new key takes over at the next step and does not
    // move the grid.
    EXPECT_EQ(script.PlayedNotes(), std::vector<int>(4, D));

    // Latch off: the released keys go at the next pass, which also ends the
    // sounding note.
    script.Block().SetSwitch(ArpParameter::SwitchLatch, false);
    script.ClearEvents();
    script.RunThrough(2000);
    // The last D started at 1080 and ends 96 counts later, and nothing follows it.
    const std::vector<NoteEvent> expected = {{1176, false, D, 64}};
    EXPECT_EQ(script.Events(), expected);
}

TEST(ArpeggiatorEngine, KeySyncRestartsOnTheFirstKeyAfterAllWereReleased)
{
    auto replay = [](bool keySync)
    {
        ArpScript script;
        script.Block().SetSwitch(ArpParameter::SwitchKeySync, keySync);
        script.Block().SetOctaveRange(1);
        script.Arp().FlushParameters();
        for (const int note : {C, E, G})
            script.KeyOn(0, note);
        for (const int note : {C, E, G})
            script.KeyOff(400, note);
        script.RunThrough(900);
        script.ClearEvents();
        for (const int note : {C, E, G})
            script.KeyOn(1000, note);
        script.RunThrough(1500);
        return script.PlayedNotes();
    };
    // A restart plays from the lowest note in the first octave. The four notes match the steps at
    // 1080, 1200, 1320 and 1440, so the pattern restarts while the grid runs on.
    EXPECT_EQ(replay(true), std::vector<int>({C, E, G, C + 12}));
    // Without sync the position carries over, so it is enough that the notes differ from a fresh
    // start.
    EXPECT_NE(replay(false), std::vector<int>({C, E, G, C + 12}));
}

TEST(ArpeggiatorEngine, KeyboardSwitchDecidesWhetherZoneKeysAlsoSound)
{
    ArpScript script;
    script.Block().Write(script.Block().keyBottom, 48);
    script.Arp().FlushParameters();
    EXPECT_FALSE(script.KeyOn(0, C)); // in the zone: feeds the arpeggio only
    EXPECT_TRUE(script.KeyOn(0, 36)); // below it: sounds normally
    // A note-off has to answer as its note-on did, or the track would receive one without the
    // other.
    EXPECT_FALSE(script.KeyOff(10, C));
    EXPECT_TRUE(script.KeyOff(10, 36));

    script.Block().SetSwitch(ArpParameter::SwitchKeyboard, true);
    script.Arp().FlushParameters();
    EXPECT_TRUE(script.KeyOn(20, C));
    EXPECT_TRUE(script.KeyOn(20, 36));
    EXPECT_TRUE(script.KeyOff(30, C));

    // Without a running engine the key sounds on the track, although it lies inside the zone.
    ArpScript stopped(false);
    EXPECT_TRUE(stopped.KeyOn(0, C));
    EXPECT_TRUE(stopped.KeyOff(10, C));
}

TEST(ArpeggiatorEngine, NoteOffOutsideTheVelocityZonePassesToTheTrack)
{
    ArpScript script;
    EXPECT_FALSE(script.KeyOn(0, C, 100));
    // The zone is tested with the release velocity, so C passes on although it was pressed at 100
    // and fed the arpeggio.
    EXPECT_TRUE(script.KeyOff(10, C, 0)); // the engine's own zone starts at velocity 1
    EXPECT_FALSE(script.KeyOn(20, E, 100));
    EXPECT_FALSE(script.KeyOff(30, E, 64));
}

TEST(ArpeggiatorEngine, NotesAboveTheTopDropByOctaves)
{
    ArpScript script;
    UsePreset(script, Up, 2);
    script.KeyOn(0, 110);
    script.RunThrough(240);
    // Octave 1 gives 122. Octave 2 would give 134, which drops by 12 to 122 again.
    EXPECT_EQ(script.PlayedNotes(), std::vector<int>({110, 122, 122}));
}

TEST(ArpeggiatorEngine, ResolutionCodesGiveTheStepLengths)
{
    struct Case
    {
        int code;
        std::uint32_t length;
    };
    // Lengths are fractions of a whole note of 1920 counts: 1/48 is 40 and 1/4 is 480. The codes
    // do not ascend with length, as 6 and 7 are the shortest.
    const Case cases[] = {{6, 40}, {7, 60}, {0, 80}, {1, 120}, {2, 160}, {3, 240}, {4, 320}, {5, 480}};
    for (const Case& c : cases)
    {
        ArpScript script;
        script.Block().SetResolutionCode(c.code);
        script.Arp().FlushParameters();
        script.KeyOn(0, C);
        script.RunThrough(2 * c.length);
        const std::vector<NoteEvent> ons = script.NoteOns();
        ASSERT_EQ(ons.size(), 3u) << "code " << c.code;
        EXPECT_EQ(ons[1].count, c.length) << "code " << c.code;
        EXPECT_EQ(ons[2].count, 2 * c.length) << "code " << c.code;
    }
}

TEST(ArpeggiatorEngine, EmptyHeldListAndPatternsAbove1032StepSilently)
{
    ArpScript empty;
    empty.RunThrough(1200);
    EXPECT_TRUE(empty.Events().empty());
    // The clock keeps stepping with no keys held, about one pass per 120 counts.
    EXPECT_GE(empty.GetNumPasses(), 10);
    EXPECT_LE(empty.GetDue(), 120);

    ArpScript beyond;
    // Written directly because ChangePatternNum would limit the number to 1032. The flag has to be
    // set by hand as well, or the flush would ignore the edit.
    beyond.Block().patternNumber = 2000;
    beyond.Block().changed = 1;
    beyond.Arp().FlushParameters();
    beyond.KeyOn(0, C);
    beyond.RunThrough(1200);
    EXPECT_TRUE(beyond.Events().empty());
    EXPECT_EQ(beyond.GetDue(), 120);
    // The upper bound shows that a silent step still waits its full length instead of asking for a
    // pass at every count.
    EXPECT_LE(beyond.GetNumPasses(), 12);

    // The user-pattern numbers stop at 1032.
    beyond.Arp().ChangePatternNum(5000);
    EXPECT_EQ(beyond.Block().patternNumber, 1032);
    EXPECT_NE(beyond.Arp().GetUserPatternSource(), nullptr);
    beyond.Arp().ChangePatternNum(4);
    EXPECT_EQ(beyond.Arp().GetUserPatternSource(), nullptr);
}

TEST(ArpeggiatorEngine, StopReleasesEverythingAndStartForgetsHeldKeys)
{
    ArpScript script;
    script.KeyOn(0, C);
    script.RunThrough(50);
    script.Arp().Stop();
    // C would have lasted until 96, so an off at 50 can only come from the stop.
    EXPECT_EQ(script.Events().back(), (NoteEvent{50, false, C, 64}));
    EXPECT_EQ(script.Arp().GetOutput().GetOrderStatus().numSounding, 0);
    script.Arp().Start();
    script.ClearEvents();
    script.RunThrough(1000);
    // C was never released, so silence after the restart shows that the key was forgotten.
    EXPECT_TRUE(script.Events().empty());
}

namespace
{
// Only counts, so the owner makes no heap calls of its own while they are being counted.
class QuietOwner : public ArpeggiatorOwner
{
  public:
    void OnArpeggiatorNoteOn(int, int) override { ++notes; }
    void OnArpeggiatorNoteOff(int, int) override {}
    long notes = 0;
};
} // namespace

TEST(ArpeggiatorEngine, AllocatesNothingOnceBuilt)
{
    QuietOwner owner;
    Arpeggiator arp(480);
    arp.SetOwner(&owner);
    arp.ChangePatternNum(5);
    ArpPattern& pattern = arp.GetEditPattern();
    pattern.WriteLength(16);
    for (int s = 0; s < 16; ++s)
    {
        pattern.WriteStepTone(s, s % 8, true);
        pattern.WriteStepTone(s, (s + 3) % 8, true);
        // Every third step is flammed so that the deferred notes are exercised too: with two tones
        // and a step of 120 counts, the second comes 24 counts late.
        pattern.WriteStepFlam(s, s % 3 == 0 ? 40 : 0);
    }
    arp.Start();
    // Counting starts after construction and setup, so only the keys and the passes are measured.
    Quorvane::Testing::StartCountingHeapCalls();
    for (int note = 60; note < 68; ++note)
        arp.HandleNoteOn(note, 100);
    int due = 0;
    for (int pass = 0; pass < 10000; ++pass)
        due = arp.Process(due);
    EXPECT_EQ(Quorvane::Testing::StopCountingHeapCalls(), 0);
    // Guards against passing on silence: without notes, the absence of heap calls would prove
    // little.
    EXPECT_GT(owner.notes, 1000);
}
