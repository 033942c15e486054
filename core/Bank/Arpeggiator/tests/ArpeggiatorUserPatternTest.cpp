// The engine's playback of a user pattern, with keys C E G held.

#include "ArpeggiatorScript.h"

#include <gtest/gtest.h>

using namespace ArpeggiatorTesting;

namespace
{
// A pattern of the given length whose steps all play `mask` at gate 80.
void UseUserPattern(ArpScript& script, int length, std::uint16_t mask)
{
    // Number 5 selects the user pattern. Below, bit t of mask switches tone t, so 0b101 sets tones
    // 0 and 2 and clears the others.
    script.Arp().ChangePatternNum(5);
    ArpPattern& pattern = script.Pattern();
    pattern.WriteLength(length);
    for (int s = 0; s < length; ++s)
        for (int tone = 0; tone < ArpPattern::kNumTones; ++tone)
            pattern.WriteStepTone(s, tone, (mask >> tone) & 1);
    // Also covers block values written before this helper is called; tests that change the block
    // afterwards flush again.
    script.Arp().FlushParameters();
}

// RunBefore(0) runs no pass, because the first is due at 0 itself, so the first step already sees
// the whole chord, each key at KeyOn's default velocity 100.
void HoldCEG(ArpScript& script)
{
    script.KeyOn(0, C);
    script.KeyOn(0, E);
    script.KeyOn(0, G);
}

// Leaves out a note at exactly end, since RunThrough(end) also runs the pass due there.
std::vector<NoteEvent> OnsBefore(const ArpScript& script, std::uint32_t end)
{
    std::vector<NoteEvent> ons;
    for (const NoteEvent& e : script.NoteOns())
        if (e.count < end)
            ons.push_back(e);
    return ons;
}
} // namespace

// A step lasts 120 counts, so gate 80 releases after 120 * 80 / 100 = 96, and the second step
// sounds from 120 to 216. Count 240 already belongs to the next cycle.
TEST(ArpeggiatorUserPattern, TonesOfAStepSoundTogether)
{
    ArpScript script;
    UseUserPattern(script, 2, 0b101);
    HoldCEG(script);
    script.RunThrough(240);
    const std::vector<NoteEvent> expected = {
        {0, true, C, 100},   {0, true, G, 100},   {96, false, C, 64},  {96, false, G, 64},
        {120, true, C, 100}, {120, true, G, 100}, {216, false, C, 64}, {216, false, G, 64},
        {240, true, C, 100}, {240, true, G, 100},
    };
    EXPECT_EQ(script.Events(), expected);
}

// Three held keys fill tones 0 to 2, and the step asks for tone 4. Running up wraps to 4 % 3 = 1,
// which is E; the fill type repeats the last key, G; up and down counts C E G E C and lands on C.
TEST(ArpeggiatorUserPattern, ToneBeyondTheHeldNotesFollowsTheType)
{
    struct Case
    {
        int type;
        int note; // -1: silence
    };
    const Case cases[] = {
        {ArpPattern::TypeRunningUp, E},
        {ArpPattern::TypeAsPlayed, -1},
        {ArpPattern::TypeAsPlayedFill, G},
        {ArpPattern::TypeUpAndDown, C},
    };
    for (const Case& c : cases)
    {
        ArpScript script;
        UseUserPattern(script, 1, 1u << 4);
        script.Pattern().WriteFlags(ArpPattern::FlagTypeMask, static_cast<std::uint8_t>(c.type << 2));
        HoldCEG(script);
        script.RunThrough(100);
        EXPECT_EQ(script.PlayedNotes(), c.note < 0 ? std::vector<int>() : std::vector<int>({c.note}))
            << "type " << c.type;
    }
}

// Flam 50 spreads three entries over half the step: 60 / 3 = 20 counts apart. A negative flam
// keeps the times and reverses the notes. Stopping at 119 leaves out the repeat at 120.
TEST(ArpeggiatorUserPattern, FlamSpreadsTheEntriesOverTheStep)
{
    for (const int flam : {50, -50})
    {
        ArpScript script;
        UseUserPattern(script, 1, 0b111);
        script.Pattern().WriteStepFlam(0, flam);
        HoldCEG(script);
        script.RunThrough(119);
        const std::vector<NoteEvent> up = {{0, true, C, 100}, {20, true, E, 100}, {40, true, G, 100}};
        const std::vector<NoteEvent> down = {{0, true, G, 100}, {20, true, E, 100}, {40, true, C, 100}};
        EXPECT_EQ(script.NoteOns(), flam > 0 ? up : down) << "flam " << flam;
    }
}

// Both patterns carry step pitch 12. It lifts the held C to C + 12 but leaves the fixed tone 50 as
// it is.
TEST(ArpeggiatorUserPattern, StepPitchActsInNormalToneModeOnly)
{
    ArpScript normal;
    UseUserPattern(normal, 1, 0b1);
    normal.Pattern().WriteStepPitch(0, 12);
    HoldCEG(normal);
    normal.RunThrough(100);
    EXPECT_EQ(normal.PlayedNotes(), std::vector<int>({C + 12}));

    ArpScript fixed;
    UseUserPattern(fixed, 1, 0b1);
    fixed.Pattern().WriteStepPitch(0, 12);
    fixed.Pattern().WriteFlags(ArpPattern::FlagToneModeFixed, ArpPattern::FlagToneModeFixed);
    fixed.Pattern().WriteFixedTone(0, 50);
    HoldCEG(fixed);
    fixed.RunThrough(100);
    EXPECT_EQ(fixed.PlayedNotes(), std::vector<int>({50}));
}

TEST(ArpeggiatorUserPattern, ParallelMotionAddsTheUpperOctaves)
{
    ArpScript script;
    UseUserPattern(script, 1, 0b1);
    script.Pattern().WriteFlags(ArpPattern::FlagOctaveMotionMask, ArpPattern::OctaveMotionParallel);
    script.Block().SetOctaveRange(1);
    script.Arp().FlushParameters();
    HoldCEG(script);
    script.RunThrough(100);
    const std::vector<NoteEvent> expected = {
        {0, true, C, 100}, {0, true, C + 12, 100}, {96, false, C, 64}, {96, false, C + 12, 64}};
    EXPECT_EQ(script.Events(), expected);
}

// Range 2 gives three positions, and the turn repeats neither end, so a cycle is four steps.
// Running through 960 inclusive plays nine: two cycles and the start of a third.
TEST(ArpeggiatorUserPattern, OctaveMotionBothRunsUpAndDown)
{
    ArpScript script;
    UseUserPattern(script, 1, 0b1);
    script.Pattern().WriteFlags(ArpPattern::FlagOctaveMotionMask, ArpPattern::OctaveMotionBoth);
    script.Block().SetOctaveRange(2);
    script.Arp().FlushParameters();
    HoldCEG(script);
    script.RunThrough(120 * 8);
    EXPECT_EQ(script.PlayedNotes(),
              std::vector<int>({C, C + 12, C + 24, C + 12, C, C + 12, C + 24, C + 12, C}));
}

// Gate 101, one above full percent, carries the note over the empty steps 1 and 2 to 3 * 120 =
// 360. There the off must precede the new on of the same note.
TEST(ArpeggiatorUserPattern, LegatoHoldsToTheCycleEndWhichReleasesEverything)
{
    ArpScript script;
    script.Block().Write(script.Block().gate, ArpParameter::kGateFromStep);
    UseUserPattern(script, 3, 0);
    script.Pattern().WriteStepTone(0, 0, true);
    script.Pattern().WriteStepGate(0, 101);
    HoldCEG(script);
    script.RunThrough(360);
    const std::vector<NoteEvent> expected = {{0, true, C, 100}, {360, false, C, 64}, {360, true, C, 100}};
    EXPECT_EQ(script.Events(), expected);
}

// Gate 50 ends step 0 at 60, and gate 0 mutes step 1. Step 2 runs from 240 to 240 + 96 = 336 at
// the key's velocity 110.
TEST(ArpeggiatorUserPattern, StepGateAndVelocityCodes)
{
    ArpScript script;
    script.Block().Write(script.Block().gate, ArpParameter::kGateFromStep);
    script.Block().Write(script.Block().velocity, ArpParameter::kVelocityFromStep);
    UseUserPattern(script, 3, 0b1);
    ArpPattern& pattern = script.Pattern();
    pattern.WriteStepGate(0, 50);
    pattern.WriteStepVelocity(0, 30);
    pattern.WriteStepGate(1, 0); // no note
    pattern.WriteStepGate(2, 80);
    pattern.WriteStepVelocity(2, ArpParameter::kVelocityFromKey);
    script.KeyOn(0, C, 110);
    script.RunThrough(359);
    const std::vector<NoteEvent> expected = {
        {0, true, C, 30}, {60, false, C, 64}, {240, true, C, 110}, {336, false, C, 64}};
    EXPECT_EQ(script.Events(), expected);
}

// Swing 50 delays every second step by half a step: 120 becomes 180 and 360 becomes 420, while
// step 2 stays at 240.
TEST(ArpeggiatorUserPattern, SwingShiftsTheOffBeatSteps)
{
    ArpScript script;
    script.Block().Write(script.Block().swing, 50);
    UseUserPattern(script, 2, 0b1);
    HoldCEG(script);
    script.RunThrough(480);
    const std::vector<NoteEvent> ons = OnsBefore(script, 480);
    ASSERT_EQ(ons.size(), 4u);
    EXPECT_EQ(ons[1].count, 180u);
    EXPECT_EQ(ons[2].count, 240u);
    EXPECT_EQ(ons[3].count, 420u);
}

// Setting 0 delays steps 1, 3, 5 and 7, setting 1 steps 2 and 6, setting 2 step 4 alone. Steps
// after a delayed one keep their own time, so the shifts do not add up.
TEST(ArpeggiatorUserPattern, StepsPerBeatChooseTheSwingSteps)
{
    struct Case
    {
        int stepsPerBeat;
        std::vector<std::uint32_t> onCounts; // steps 0..7 of 120 counts, swing 50: +60
    };
    const Case cases[] = {
        {0, {0, 180, 240, 420, 480, 660, 720, 900}},
        {1, {0, 120, 300, 360, 480, 600, 780, 840}},
        {2, {0, 120, 240, 360, 540, 600, 720, 840}},
    };
    for (const Case& c : cases)
    {
        ArpScript script;
        script.Block().Write(script.Block().swing, 50);
        UseUserPattern(script, 8, 0b1);
        script.Pattern().WriteStepsPerBeat(c.stepsPerBeat);
        script.Arp().FlushParameters();
        script.KeyOn(0, C);
        script.RunThrough(959);
        std::vector<std::uint32_t> counts;
        for (const NoteEvent& e : OnsBefore(script, 960))
            counts.push_back(e.count);
        EXPECT_EQ(counts, c.onCounts) << "steps per beat " << c.stepsPerBeat;
    }
}

// The key's number 72 is not played; it only lends its velocity 90 to the tones.
TEST(ArpeggiatorUserPattern, TriggerAllTonesPlaysTheFixedTonesFromOneKey)
{
    ArpScript script;
    UseUserPattern(script, 1, 0b111);
    ArpPattern& pattern = script.Pattern();
    pattern.WriteFlags(ArpPattern::FlagToneModeFixed | ArpPattern::FlagTriggerAllTones,
                       ArpPattern::FlagToneModeFixed | ArpPattern::FlagTriggerAllTones);
    pattern.WriteFixedTone(0, 40);
    pattern.WriteFixedTone(1, 43);
    pattern.WriteFixedTone(2, 47);
    script.Arp().FlushParameters();
    script.KeyOn(0, 72, 90);
    script.RunThrough(100);
    const std::vector<NoteEvent> ons = {{0, true, 40, 90}, {0, true, 43, 90}, {0, true, 47, 90}};
    EXPECT_EQ(script.NoteOns(), ons);
    // The last key released ends every note at once.
    script.KeyOff(50, 72);
    EXPECT_EQ(script.Events().size(), 6u);
    EXPECT_EQ(script.Arp().GetOutput().GetOrderStatus().numSounding, 0);
}

// The pattern is selected but no tone is written, and 2000 counts span more than sixteen steps of
// 120.
TEST(ArpeggiatorUserPattern, EmptyRecordPlaysNothing)
{
    ArpScript script;
    script.Arp().ChangePatternNum(5);
    script.Arp().FlushParameters();
    HoldCEG(script);
    script.RunThrough(2000);
    EXPECT_TRUE(script.Events().empty());
}
