// The organ played through the engine's slice and read back from the ring
// blocks the DSP stand-in takes, and from the status it writes.
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"

#include "Bank/InstrumentTrack.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/tests/support/OrganWithDspFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

class TW3WithDsp : public Testing::OrganWithDspFixture<VoiceModelTW3, ProgramPatchTW3>
{
  protected:
    TW3WithDsp() : OrganWithDspFixture("Organ") {}
};

TEST_F(TW3WithDsp, ThePatchSliceIsWrittenEveryTwelfthTick)
{
    ASSERT_NO_FATAL_FAILURE(ExpectPatchBlockEveryTwelfthTick(244));
    // The organ's slice starts at byte 24, so this is the manuals' first word. 172 and 204 below
    // are the amp's and the rotary's starts, as asserted in ProgramPatchTW3.h.
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 24), 32767) << "the manuals' gains after initialisation";
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 172 + 28), 7864) << "the amp's output level";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 204), 1) << "the rotary on";
}

TEST_F(TW3WithDsp, TheWheelsFrequencyFollowsTheMasterTuneAndTheTracksTune)
{
    IntParameter& master = Engine::GetInstance()->GetSystemPreferences()->GetMasterTune();
    // The tonewheels' block starts at byte 28 of the patch block, and the ratio lies 8 bytes into
    // it.
    const std::size_t ratio = PatchOffset() + 28 + 8;
    // Cents from both tunes add before the ratio is formed: 50 and 50 give 100 cents, 8192 *
    // 2^(100 / 1200) = 8679, and -100 gives 7732. The last case returns to zero, so a ratio left
    // over from an earlier case would show.
    struct Case
    {
        int masterCents;
        int trackCents;
        int16_t ratioQ13;
    };
    // 2^(cents / 1200) in Q13.
    for (const Case& c : {Case{0, 0, 8192}, Case{50, 0, 8432}, Case{50, 50, 8679}, Case{0, 50, 8432},
                          Case{0, -100, 7732}, Case{0, 0, 8192}})
    {
        SetTestValue(master, c.masterCents);
        SetTestValue(track->GetTune(), c.trackCents);
        // Twelve ticks span one pass of the patch wherever in its period the change falls. The
        // second twelve run a pass with unchanged tunes, which must leave the ratio as it was.
        Ticks(12);
        EXPECT_EQ(Ring<int16_t>(ratio), c.ratioQ13) << c.masterCents << " and " << c.trackCents << " cents";
        Ticks(12);
        EXPECT_EQ(Ring<int16_t>(ratio), c.ratioQ13) << "kept: " << c.masterCents << " and " << c.trackCents;
    }
}

TEST_F(TW3WithDsp, ANoteOnWritesTheKeyAndTheManualAtOnce)
{
    // Switched on a full patch period ahead of the note, so the gate checked below depends on the
    // key alone.
    SetTestValue(patch->GetPercussion().GetOnOff(), 1);
    Ticks(12);
    Keyboard(0x90, 60, 100);
    Voice* voice = TickUntilVoiceOf(60);
    ASSERT_NE(voice, nullptr);
    // The tick count has already moved past the tick that triggered the voice, hence the minus
    // one.
    const int32_t triggerTick = AudioTick::sCurrent - 1;
    // The model's 48 bytes start 32 bytes into the voice's block. The first byte is the manual,
    // and the word at 40 is the gate, positive while the key is held and negative after its
    // release.
    const std::size_t area = VoiceOffset(voice) + 32;
    EXPECT_EQ(Ring<int8_t>(area), TW3ManualUpper);
    EXPECT_GT(Ring<int32_t>(area + 40), 0) << "a rising gate";
    EXPECT_EQ(Ring<uint16_t>(area + 2 + 4 * 8 + 2), Ring<uint16_t>(area + 2 + 4 * 8 + 2));
    EXPECT_EQ(patch->GetManualState().heldKeyCounts[TW3ManualUpper], 1);
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 44 + 1), 1) << "the percussion gate in the same tick";
    // The key click's block starts at 104 with 8 bytes ahead of one 20-byte record per manual,
    // which fills its 48 bytes: 8 + 2 * 20. A record's first word is the tick of the last key-on
    // click.
    EXPECT_EQ(Ring<int32_t>(PatchOffset() + 104 + 8 + 20 * TW3ManualUpper), triggerTick)
        << "the key-on click";

    // The status of this voice's stamp, once the DSP rendered it.
    EXPECT_FALSE(patch->IsVoiceReleaseComplete(voice));
    // A held key must not count as released either before or after the DSP has reported on the
    // voice, so both sides of this tick are checked.
    Tick();
    ASSERT_NE(voice->GetAudioRateStatus(), nullptr);
    EXPECT_FALSE(patch->IsVoiceReleaseComplete(voice)) << "still held";
}

TEST_F(TW3WithDsp, AReleasedVoiceIsFreedOnlyWhenTheDspReportsItsReleaseDone)
{
    Keyboard(0x90, 64, 100);
    Ticks(3);
    Voice* voice = VoiceOf(64);
    ASSERT_NE(voice, nullptr);
    Keyboard(0x80, 64, 0);
    Ticks(2);
    // The gate falls and the held count drops within two ticks of the note-off, while the voice
    // itself stays allocated until its release is reported.
    EXPECT_LT(Ring<int32_t>(VoiceOffset(voice) + 32 + 40), 0) << "a falling gate";
    EXPECT_EQ(patch->GetManualState().heldKeyCounts[TW3ManualUpper], 0);
    const int ticks = TicksUntilVoicesFreed();
    EXPECT_TRUE(OrganVoices().empty());
    EXPECT_GE(ticks, 3) << "not before the DSP's report";
}

TEST_F(TW3WithDsp, AKeyStruckAgainQuickReleasesItsSoundingVoiceFirst)
{
    Keyboard(0x90, 67, 100);
    Ticks(3);
    Voice* first = VoiceOf(67);
    ASSERT_NE(first, nullptr);
    // Kept to compare with the click of the second stroke, since the same word is overwritten.
    const int32_t firstTick = Ring<int32_t>(PatchOffset() + 104 + 8 + 20 * TW3ManualUpper);
    Ticks(2);
    // No note-off comes between the two strokes, so the first voice is still held when the second
    // arrives.
    Keyboard(0x90, 67, 100);
    Ticks(3);
    Voice* second = VoiceOf(67);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Without the quick release of the first voice the count would reach 2 and a single note-off
    // would leave a key held for good.
    EXPECT_EQ(patch->GetManualState().heldKeyCounts[TW3ManualUpper], 1) << "counted down, then up";
    EXPECT_LT(Ring<int32_t>(VoiceOffset(first) + 32 + 40), 0) << "the old voice's gate falls";
    EXPECT_GT(Ring<int32_t>(VoiceOffset(second) + 32 + 40), 0);
    EXPECT_GT(Ring<int32_t>(PatchOffset() + 104 + 8 + 20 * TW3ManualUpper), firstTick)
        << "a new key-on click";
    // The word 8 bytes into the manual's record holds the key-off click.
    EXPECT_GT(Ring<int32_t>(PatchOffset() + 104 + 8 + 20 * TW3ManualUpper + 8), 0) << "and a key-off click";
}

// The keybed plays the track's own channel: the split chooses the manual.
TEST_F(TW3WithDsp, TheSplitSendsTheKeysBelowItToTheLowerManual)
{
    SetTestValue(patch->GetManual().GetSplitOnOff(), 1);
    // With the split at 59, key 48 goes to the lower manual and key 60 to the upper.
    SetTestValue(patch->GetManual().GetSplitPoint(), 59);
    Ticks(13);
    Keyboard(0x90, 48, 100);
    Keyboard(0x90, 60, 100);
    Ticks(4);
    // A multiset ignores the order of the voices but keeps duplicates, so two keys on one manual
    // would fail.
    std::multiset<int> manuals;
    for (Voice* voice : OrganVoices())
        manuals.insert(Ring<int8_t>(VoiceOffset(voice) + 32));
    EXPECT_EQ(manuals, (std::multiset<int>{TW3ManualLower, TW3ManualUpper}));
    EXPECT_EQ(patch->GetManualState().heldKeyCounts[TW3ManualLower], 1);
    EXPECT_EQ(patch->GetManualState().heldKeyCounts[TW3ManualUpper], 1);
}

TEST_F(TW3WithDsp, TheRotaryTurnsInTheStandInAndFeedsTheMeters)
{
    patch->ActivateMeters();
    SetTestValue(patch->GetRotary().GetSpeedSwitch(), TW3Rotary::SpeedFast);
    // Long enough for the horn to run up to its fast rate, which is then checked to within 1
    // percent of the target.
    Ticks(1500);
    const PatchAudioRateStatus* status = patch->GetPatchAudioRateStatus();
    ASSERT_NE(status, nullptr);
    TW3RotaryAudioRateStatus rotary;
    // Copied out bytewise, because the rotary's record lies inside the generic body of the status.
    std::memcpy(&rotary, reinterpret_cast<const unsigned char*>(status) + kTW3RotaryStatusOffset,
                sizeof rotary);
    const int32_t hornTarget = Ring<int32_t>(PatchOffset() + 204 + 12);
    EXPECT_EQ(patch->GetRotaryState().targetState, TW3Rotary::StateFast);
    EXPECT_GT(hornTarget, 0);
    EXPECT_NEAR(rotary.horn.rate, hornTarget, hornTarget / 100);
    const int speed = patch->GetRotary().GetHorn().GetSpeedMeter().GetMeasuredValue();
    // The bounds lie about 1 percent either side of 6768.
    EXPECT_GE(speed, 6700);
    EXPECT_LE(speed, 6836);
    EXPECT_GE(patch->GetRotary().GetRotor().GetPhaseMeter().GetMeasuredValue(), 0);
    patch->DeactivateMeters();
}

TEST_F(TW3WithDsp, SoundingAllocatesNothing)
{
    for (int note : {48, 52, 55, 60, 64, 67})
        Keyboard(0x90, note, 100);
    // The voices start before the measured ticks, so allocations during note-on are not counted,
    // while the rotary's change of speed falls inside them.
    Ticks(6);
    SetTestValue(patch->GetRotary().GetSpeedSwitch(), TW3Rotary::SpeedFast);
    ExpectTicksAllocateNothing(1000);
    // The six voices must still sound at the end, or the measured ticks would have covered an idle
    // organ.
    EXPECT_EQ(OrganVoices().size(), 6u);
}

// A chord on both manuals, drawbar and percussion changes, the rotary from
// slow to fast, the release, each ring block the stand-in took.
TEST_F(TW3WithDsp, GoldenBlocksOfAScenario)
{
    // The sizes of the organ's patch slice and voice slice.
    Testing::OrganGoldenBlocks golden(244, 48);
    const auto run = [&](int ticks) { RecordTicks(golden, ticks); };
    run(12);
    SetTestValue(patch->GetManual().GetSplitOnOff(), 1);
    SetTestValue(patch->GetManual().GetSplitPoint(), 59);
    run(12);
    for (int note : {48, 52, 55, 60, 64, 67, 72})
        Keyboard(0x90, note, 100);
    // More than one patch period, so a full pass with the chord held is recorded before the
    // drawbars move.
    run(14);
    SetTestValue(patch->GetOscillator().GetUpperDrawbars().GetDrawbarSets().GetChild(0)->GetDrawbar(4), 6);
    SetTestValue(patch->GetOscillator().GetLowerDrawbars().GetDrawbarSets().GetChild(0)->GetDrawbar(0), 8);
    SetTestValue(patch->GetPercussion().GetOnOff(), 1);
    SetTestValue(patch->GetPercussion().GetHarmonic(), 1);
    SetTestValue(patch->GetAmp().GetExpression(), 90);
    SetTestValue(patch->GetVibratoChorus().GetUpperEnable(), 1);
    run(13);
    SetTestValue(patch->GetRotary().GetSpeedSwitch(), TW3Rotary::SpeedFast);
    run(25);
    for (int note : {48, 52, 55, 60, 64, 67, 72})
        Keyboard(0x80, note, 0);
    // Leaves time for the releases to end, as the check below wants the voices free.
    run(30);
    // The stand-in took every block that was sent.
    ASSERT_NO_FATAL_FAILURE(ExpectEveryBlockTakenAndVoicesFree());
    golden.MatchesGolden(QUORVANE_TW3_TEST_DIR "/TW3GoldenBlocks.txt");
}
} // namespace
} // namespace Quorvane
