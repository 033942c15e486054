// The combo organ played through the engine's slice and read back from the
// ring blocks the DSP stand-in takes, and from the status it writes.
#include "SubRate/VoiceModels/JexBelvontaine/ProgramPatchJexBelvontaine.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/tests/support/OrganWithDspFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

// The organ's recorded data is not loaded: its records describe no PCM.
class JexWithDsp : public Testing::OrganWithDspFixture<VoiceModelJexBelvontaine, ProgramPatchJexBelvontaine>
{
  protected:
    JexWithDsp() : OrganWithDspFixture("Combo Organ") {}

    void SetUp() override
    {
        // The shared test models' stand-in organ has this type.
        RegisterOrgan();
        OrganWithDspFixture::SetUp();
    }

    // Child 0 is the set a patch starts with; the helpers do not check that it exists.
    JexBelvontaineUpperDrawbarSet& UpperSet()
    {
        return *patch->GetDrawbars().GetUpper().GetDrawbarSets().GetChild(0);
    }
    JexBelvontaineLowerDrawbarSet& LowerSet()
    {
        return *patch->GetDrawbars().GetLower().GetDrawbarSets().GetChild(0);
    }
    // Manual 0 is the lower and 1 the upper; busbars run from 0 to 4. The value counts tones, not
    // keys, so one key can add more than one.
    int32_t Count(int manual, int busbar) const
    {
        return patch->GetBusbarToneCounter().manuals[manual].counts[busbar];
    }
};

TEST_F(JexWithDsp, ThePatchSliceIsWrittenEveryTwelfthTick)
{
    ASSERT_NO_FATAL_FAILURE(ExpectPatchBlockEveryTwelfthTick(328));
    // Every drawbar of the first sets out: the full level whatever the load.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284), 32767);
    // The lower manual's fifth level: index 4 of 16-bit words, so 8 bytes past the start of the
    // drawbars at 284.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 8), 0) << "the lower manual has no fifth busbar";
    // The upper manual starts 14 bytes after the lower one, at 298. Its fifth level is at 306, and
    // two unsigned words follow at 308 and 310.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 14 + 8), 32767);
    EXPECT_EQ(Ring<uint16_t>(PatchOffset() + 284 + 14 + 10), 23696);
    EXPECT_EQ(Ring<uint16_t>(PatchOffset() + 284 + 14 + 12), 9071);
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 4), 255) << "no bass note";
    EXPECT_EQ(Ring<int32_t>(PatchOffset() + 44), -1) << "no cards loaded";
}

TEST_F(JexWithDsp, ANoteOnWritesTheKeyAndTheLevelsAtOnce)
{
    SetTestValue(UpperSet().GetSixteenFoot(), 4);
    SetTestValue(UpperSet().GetEightFoot(), 0);
    // Twelve ticks contain one processing step, so the new drawbar positions are in the block
    // before a key adds its load.
    Ticks(12);
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 14), 14456) << "one tone's level at 4";
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 14 + 2), 0);
    Keyboard(0x90, 60, 100);
    Voice* voice = TickUntilVoiceOf(60);
    ASSERT_NE(voice, nullptr);
    // The organ's key slice starts 32 bytes into the voice's block.
    const std::size_t area = VoiceOffset(voice) + 32;
    EXPECT_EQ(Ring<uint8_t>(area), 1) << "the gate";
    EXPECT_EQ(Ring<int8_t>(area + 4), 1) << "the upper manual";
    // The tone entries start at byte 6 and take 6 bytes each. The eighth is at 6 + 42 = 48 and
    // ends at 54, where the contact count sits. Its first byte is the card, the next one the
    // octave.
    EXPECT_EQ(Ring<uint8_t>(area + 6 + 6 * 7), 0) << "1' on card C";
    // Note 60 gives octave 60 / 12 - 3 = 2 at its own pitch, and 1' lies three octaves higher,
    // which makes 5.
    EXPECT_EQ(Ring<uint8_t>(area + 6 + 6 * 7 + 1), 5);
    EXPECT_EQ(Ring<int8_t>(area + 54), 5) << "five contacts";
    // The fifth busbar gets three tones from a single key, while the first gets one.
    EXPECT_EQ(Count(1, 4), 3);
    EXPECT_FALSE(patch->IsVoiceReleaseComplete(voice));
    Tick();
    EXPECT_FALSE(patch->IsVoiceReleaseComplete(voice)) << "still held";

    // Seven more keys load the tap at once, before the next processing step.
    for (int note = 61; note <= 67; ++note)
        Keyboard(0x90, note, 100);
    // Stops as soon as all eight voices exist and after four ticks at most, so the level checked
    // below comes from the triggers and not from the regular step.
    for (int i = 0; i < 4 && OrganVoices().size() < 8; ++i)
        Tick();
    ASSERT_EQ(OrganVoices().size(), 8u);
    EXPECT_EQ(Count(1, 0), 8);
    // Eight tones on one tap leave a little over half of the 14456 that a single tone had.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 14), 7927);
}

TEST_F(JexWithDsp, AReleasedVoiceKeepsItsLoadUntilTheDspFreesIt)
{
    Keyboard(0x90, 64, 100);
    Ticks(3);
    Voice* voice = VoiceOf(64);
    ASSERT_NE(voice, nullptr);
    Keyboard(0x80, 64, 0);
    Ticks(2);
    EXPECT_EQ(Ring<uint8_t>(VoiceOffset(voice) + 32), 0) << "the gate fell";
    // The release path does not touch the counter, so the load drops when the voice is freed and
    // not when the key goes up.
    EXPECT_EQ(Count(1, 0), 1) << "released, not yet freed";
    const int ticks = TicksUntilVoicesFreed();
    EXPECT_TRUE(OrganVoices().empty());
    EXPECT_GE(ticks, 3) << "not before the DSP's report";
    // All five busbars are checked, because one key loads each of them and a free must take back
    // exactly what the trigger added.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(Count(1, b), 0) << b;
}

TEST_F(JexWithDsp, TheSplitAndTheBass)
{
    SetTestValue(patch->GetManual().GetSplitOnOff(), 1);
    SetTestValue(patch->GetBass().GetEnable(), 1);
    // Long enough for a processing step to pick up the split and the bass switch before the first
    // key arrives.
    Ticks(13);
    Keyboard(0x90, 48, 100);
    Keyboard(0x90, 43, 100);
    Keyboard(0x90, 60, 100);
    Ticks(4);
    // A multiset ignores the order of the voices but keeps duplicates, so two lower keys and one
    // upper key can be told apart from one of each.
    std::multiset<int> manuals;
    for (Voice* voice : OrganVoices())
        manuals.insert(Ring<int8_t>(VoiceOffset(voice) + 32 + 4));
    EXPECT_EQ(manuals, (std::multiset<int>{0, 0, 1}));
    EXPECT_EQ(Count(0, 1), 2);
    EXPECT_EQ(Count(1, 1), 1);
    // The card is the note modulo 12 and the octave is note / 12 - 3, so 43 gives card 7 in octave
    // 0 and 48 gives card 0 in octave 1.
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 4), 7) << "43 sounds: card G";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 5), 0);
    // Kept so that the release can be shown to count as a single change of the bass note, from 43
    // back to the still held 48.
    const uint32_t changes = Ring<uint32_t>(PatchOffset() + 312);
    Keyboard(0x80, 43, 0);
    Ticks(2);
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 4), 0) << "48: card C";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 5), 1);
    EXPECT_EQ(Ring<uint32_t>(PatchOffset() + 312), changes + 1);
}

TEST_F(JexWithDsp, AKeyStruckAgainQuickReleasesItsSoundingVoiceFirst)
{
    SetTestValue(patch->GetManual().GetManualSelect(), 0);
    SetTestValue(patch->GetBass().GetEnable(), 1);
    Ticks(13);
    Keyboard(0x90, 40, 100);
    Ticks(3);
    Voice* first = VoiceOf(40);
    ASSERT_NE(first, nullptr);
    // Struck again with no note-off between, so the engine itself has to end the first voice.
    Keyboard(0x90, 40, 100);
    Ticks(3);
    Voice* second = VoiceOf(40);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_GE(Ring<int16_t>(VoiceOffset(first) + 32 + 2), 29) << "the old voice fades fast";
    // Two strikes add two entries and the quick release takes one away. Removing none would leave
    // 2, removing both 0.
    EXPECT_EQ(patch->GetBass().GetNoteHistory().GetNumNotes(), 1) << "the old voice's entry left once";
    // 40 modulo 12 is 4: the bass still sounds the key, so the old voice's departure did not
    // silence the new one.
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 312 + 4), 4);
}

TEST_F(JexWithDsp, SoundingAllocatesNothing)
{
    SetTestValue(patch->GetManual().GetSplitOnOff(), 1);
    SetTestValue(patch->GetBass().GetEnable(), 1);
    SetTestValue(patch->GetVibrato().GetEnable(), 1);
    for (int note : {36, 43, 48, 60, 64, 67, 72})
        Keyboard(0x90, note, 100);
    // Lets the held chord start before counting begins, so the count covers steady playing plus
    // the triggers and releases of the loop.
    Ticks(6);
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 50; ++i)
    {
        // A bass line under the held chord.
        Keyboard(0x90, 38 + (i % 5), 100);
        // Ten ticks down and ten up make 20 for each note, so at least one patch step falls within
        // each round.
        Ticks(10);
        Keyboard(0x80, 38 + (i % 5), 0);
        Ticks(10);
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    // The seven held keys must still sound. More voices are allowed, since the last bass note may
    // not have been freed yet.
    EXPECT_EQ(OrganVoices().size() >= 7u, true);
}

// Split chords, octave shifts, drawbar and set changes under held keys, bass
// lines, vibrato, releases and frees: each ring block the stand-in took.
TEST_F(JexWithDsp, GoldenBlocksOfAScenario)
{
    // The sizes of the patch block and of the voice slice, matching what the model reports.
    Testing::OrganGoldenBlocks golden(328, 100);
    // Each manual's last ladder input and the level words it gave, for the
    // float port of the ladder beside the test.
    const std::string ladderPath =
        ::testing::TempDir() + "/jex_ladder_" + std::to_string(::getpid()) + ".txt";
    std::ofstream ladder(ladderPath);
    const auto run = [&](int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // The tick is recorded first, so the ladder input and the levels read below both
            // belong to the state after it.
            RecordTick(golden);
            const JexBelvontaineManualDrawbarsBase* manuals[2] = {&patch->GetDrawbars().GetLower(),
                                                                  &patch->GetDrawbars().GetUpper()};
            // Writes one line for each manual, lower first: the position and load pairs, then the
            // five levels from that manual's 14 bytes of the block.
            for (int m = 0; m < 2; ++m)
            {
                for (const auto& pair : manuals[m]->GetFootageInput().pairs)
                    ladder << pair.position << " " << pair.load << " ";
                for (int k = 0; k < 5; ++k)
                    ladder << " " << Ring<int16_t>(PatchOffset() + 284 + 14 * m + 2 * k);
                ladder << "\n";
            }
        }
    };
    run(12);
    SetTestValue(patch->GetManual().GetSplitOnOff(), 1);
    // Puts the split inside the chord below, with 52 under it and 55 exactly on it.
    SetTestValue(patch->GetManual().GetSplitPoint(), 55);
    SetTestValue(patch->GetBass().GetEnable(), 1);
    SetTestValue(patch->GetBass().GetSustain(), 40);
    SetTestValue(patch->GetBass().GetFlute(), 6);
    SetTestValue(patch->GetBass().GetReed(), 3);
    run(12);
    for (int note : {36, 43, 48, 52, 55, 60, 64, 67, 72, 76})
        Keyboard(0x90, note, 100);
    // Runs of 13 and 14 ticks shift later events against the 12-tick step. This one ends at tick
    // 38, two past a multiple of 12, so the changes that follow do not land on a step.
    run(14);
    SetTestValue(UpperSet().GetSixteenFoot(), 3);
    SetTestValue(UpperSet().GetMixtureII(), 5);
    SetTestValue(UpperSet().GetMixtureIII(), 2);
    SetTestValue(UpperSet().GetFlute(), 4);
    SetTestValue(LowerSet().GetEightFoot(), 6);
    SetTestValue(LowerSet().GetMixtureIV(), 1);
    // The shifts change while ten keys are held, so those keys must later take off the tones they
    // added, not those the new shift would give.
    SetTestValue(patch->GetManual().GetUpperOctaveShift(), 1);
    SetTestValue(patch->GetManual().GetLowerOctaveShift(), -1);
    SetTestValue(patch->GetVibrato().GetEnable(), 1);
    run(13);
    for (int note : {79, 84, 88, 91})
        Keyboard(0x90, note, 100);
    Keyboard(0x80, 36, 0);
    run(12);
    // A second upper set, selected under the held keys.
    patch->GetDrawbars().GetUpper().GetDrawbarSets().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    // The new set is child 1. It is filled in before it is selected, so the held keys go over to
    // finished settings.
    JexBelvontaineUpperDrawbarSet& second = *patch->GetDrawbars().GetUpper().GetDrawbarSets().GetChild(1);
    SetTestValue(second.GetFourFoot(), 5);
    SetTestValue(second.GetEightFoot(), 7);
    SetTestValue(second.GetReed(), 6);
    SetTestValue(patch->GetDrawbars().GetUpper().GetDrawbarSetSelect(), 1);
    Keyboard(0x90, 40, 100);
    run(13);
    Keyboard(0x80, 43, 0);
    Keyboard(0x80, 40, 0);
    run(12);
    // The twelve keys still down: fifteen were struck, and 36, 43 and 40 have already been
    // released.
    for (int note : {48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 91})
        Keyboard(0x80, note, 0);
    // Gives the last voices time to fade, be reported and be freed, which the checks below depend
    // on.
    run(40);
    ASSERT_NO_FATAL_FAILURE(ExpectEveryBlockTakenAndVoicesFree());
    // Any rest would mean that a shift, a set change or a release upset the balance between tones
    // added and tones removed.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(Count(0, b) + Count(1, b), 0) << b;
    golden.MatchesGolden(QUORVANE_JEX_TEST_DIR "/JexBelvontaineGoldenBlocks.txt");
    // Closing flushes the file, so the script started next reads all of it.
    ladder.close();
    // The single quotes keep paths with spaces in one piece for the shell.
    const std::string command = std::string("'") + QUORVANE_PYTHON +
                                "' '" QUORVANE_JEX_TEST_DIR "/jex_ladder.py' '" + ladderPath +
                                "' > /dev/null";
    // The script reports a mismatch through its exit status; its normal output is discarded.
    EXPECT_EQ(std::system(command.c_str()), 0) << "the float port of the ladder disagrees: " << command;
    std::remove(ladderPath.c_str());
}
} // namespace
} // namespace Quorvane
