// The ZR-1 organ played through the engine's slice and read back from the
// ring blocks the DSP stand-in takes, and from the status it writes.
#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactBusbarCompressionUtil.h"
#include "SubRate/VoiceModels/ComboCompact/ProgramPatchComboCompact.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/ComboCompact/tests/support/ZR1TestData.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/OrganWithDspFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane
{
namespace
{
using Testing::SetTestValue;

using Booster = ComboCompactToneStopSet::MultiToneBooster;

// Runs a ZR-1 patch on the organ fixture with the complete test data loaded. The teardown also
// checks each test: once the voices are released, no key group may still count a held key.
class ZR1WithDsp : public Testing::OrganWithDspFixture<VoiceModelComboCompact, ProgramPatchComboCompact>
{
  protected:
    ZR1WithDsp() : OrganWithDspFixture("Combo") {}

    void SetUpOrganData() override
    {
        // A failed assertion returns here, so loaded stays false and the teardown does not unload
        // data that never came.
        ASSERT_TRUE(Testing::LoadZR1Data(Testing::ZR1DataVariant::Complete));
        loaded = true;
        // The generator is shared by all keys and runs on from test to test. Reseeding it gives
        // each test the same sequence, without which the golden blocks would depend on the tests
        // run before.
        ComboOrganKey::sRandomGenerator.SetState(ComboOrganKey::kRandomSeed);
    }

    void TearDown() override
    {
        // The voices let go first, so that no key stays counted.
        ReleaseOrganVoices();
        // The patch is null when the set-up stopped before making one.
        if (patch != nullptr)
            for (int counter : patch->GetKeyState().heldKeys)
                EXPECT_EQ(counter, 0);
        // The PCM heap lies over the host's pool, so the data goes back before the base class
        // tears down.
        if (loaded)
            Testing::UnloadZR1Data();
        OrganWithDspFixture::TearDown();
    }

    // One set of tone stops, selected.
    ComboCompactToneStopSet& SelectNewSet()
    {
        // Position -1 appends, so the new set is the last child and its index is the count less
        // one. On a new patch the first call selects index 0 and the second index 1.
        ComboCompactToneMixer::ToneStopSetGroup& sets = patch->GetToneMixer().GetToneStopSets();
        EXPECT_EQ(sets.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        SetTestValue(patch->GetToneMixer().GetToneStopSetSelect(), sets.GetNumChildObjects() - 1);
        return *sets.GetChild(sets.GetNumChildObjects() - 1);
    }

    bool loaded = false;
};

TEST_F(ZR1WithDsp, ThePatchBlockIsWrittenEveryTwelfthTick)
{
    ASSERT_NO_FATAL_FAILURE(ExpectPatchBlockEveryTwelfthTick(300));
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 312), 32767) << "a new patch's preamp";
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 304), 32767) << "the bass busbar without keys";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 306), 1) << "the preset bass filter";
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 308), 0) << "no bass switch on";
    EXPECT_EQ(Ring<uint8_t>(PatchOffset() + 315), 0) << "the pan output in mono";
    // Six 16-bit gains, one per busbar, lie at 284, 286 and so on up to 294.
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 2 * b), 0) << "no set selected";
    EXPECT_GE(Ring<int32_t>(PatchOffset() + 24), 0) << "the vibrato wave is in the PCM pool";
}

TEST_F(ZR1WithDsp, TriggersAndFreesRewriteTheToneMixerInTheirOwnTick)
{
    ComboCompactToneStopSet& set = SelectNewSet();
    SetTestValue(set.GetToneStops().GetStop(5), 1); // "Strings 8"
    // One tick more than the patch's period of 12, so a patch pass has seen the new stop before
    // the first key goes down.
    Ticks(13);
    const std::size_t gain1 = PatchOffset() + 284 + 2;
    EXPECT_EQ(Ring<int16_t>(gain1), 0);
    Keyboard(0x90, 60, 100); // group 1 on the 8' busbar 2
    Keyboard(0x90, 50, 100); // group 0 on busbar 1
    Voice* voice = nullptr;
    // Stops ticking once the voice is there, so that the gain read below is the one from the
    // trigger's own tick.
    for (int i = 0; i < 4 && (voice = VoiceOf(50)) == nullptr; ++i)
        Tick();
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(VoiceOf(60), nullptr);
    EXPECT_EQ(patch->GetKeyState().heldKeys[0], 1);
    EXPECT_EQ(patch->GetKeyState().heldKeys[1], 1);
    // One key on busbar 1 and one on busbar 2; the other four busbars carry none.
    const int loads[6] = {0, 1, 1, 0, 0, 0};
    EXPECT_EQ(Ring<int16_t>(gain1),
              ComboCompactBusbarCompressionUtil::CalculateTrebleBusbarCompression(1, loads));
    EXPECT_EQ(Ring<uint8_t>(VoiceOffset(voice) + 32), 1) << "the key's gate";

    Keyboard(0x80, 50, 0);
    Tick();
    EXPECT_EQ(Ring<uint8_t>(VoiceOffset(voice) + 32), 0);
    // The stand-in reports the release; the free rewrites the mixer at once.
    int ticks = 0;
    // Ends as soon as group 0 counts no key, so the gains are read in the tick of the free; 40
    // ticks bound the wait.
    while (VoiceOf(50) == nullptr && patch->GetKeyState().heldKeys[0] != 0 && ticks < 40)
    {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(patch->GetKeyState().heldKeys[0], 0);
    EXPECT_EQ(Ring<int16_t>(gain1), 0) << "busbar 1 carries no key any more";
    EXPECT_EQ(Ring<int16_t>(PatchOffset() + 284 + 4), 32767) << "busbar 2 with its one key";
}

TEST_F(ZR1WithDsp, SoundingAllocatesNothing)
{
    ComboCompactToneStopSet& set = SelectNewSet();
    SetTestValue(set.GetToneStops().GetStop(2), 1);
    SetTestValue(patch->GetVibrato().GetEnable(), 1);
    for (int note : {40, 44, 60, 64, 67, 72})
        Keyboard(0x90, note, 100);
    // Lets the six triggers pass before allocations are watched. The 1000 ticks that follow hold
    // at least 83 patch passes, one every 12 ticks.
    Ticks(6);
    ExpectTicksAllocateNothing(1000);
    EXPECT_EQ(OrganVoices().size(), 6u);
}

// Bass and upper chords, tone stop set changes, the booster, the vibrato on
// and fast, the release and the frees: each ring block the stand-in took.
TEST_F(ZR1WithDsp, GoldenBlocksOfAScenario)
{
    Testing::OrganGoldenBlocks golden(300, 58);
    // Each run below lasts at least 12 ticks, so a patch pass falls between any two steps of the
    // scenario. Changing a length or the order of the steps changes the recorded blocks.
    const auto run = [&](int ticks) { RecordTicks(golden, ticks); };
    ComboCompactToneStopSet& flutes = SelectNewSet();
    SetTestValue(flutes.GetToneStops().GetStop(2), 1);
    SetTestValue(flutes.GetToneStops().GetStop(6), 1);
    SetTestValue(patch->GetBass().GetMf(), 1);
    run(12);
    for (int note : {36, 43, 60, 64, 67, 84})
        Keyboard(0x90, note, 100);
    run(14);
    ComboCompactToneStopSet& booster = SelectNewSet();
    SetTestValue(booster.GetMultiToneBooster().GetSwitch(Booster::Enable), 1);
    SetTestValue(booster.GetMultiToneBooster().GetSwitch(Booster::SixteenFoot), 1);
    SetTestValue(booster.GetMultiToneBooster().GetSwitch(Booster::FourFoot), 1);
    SetTestValue(patch->GetToneMixer().GetBoosterAmount(), 60);
    run(13);
    SetTestValue(patch->GetVibrato().GetEnable(), 1);
    SetTestValue(patch->GetVibrato().GetSpeed(), 1);
    // Goes back to the flutes, which stayed at index 0 when the booster's set was appended as
    // index 1.
    SetTestValue(patch->GetToneMixer().GetToneStopSetSelect(), 0);
    run(25);
    for (int note : {36, 43, 60, 64, 67, 84})
        Keyboard(0x80, note, 0);
    run(30);
    ASSERT_NO_FATAL_FAILURE(ExpectEveryBlockTakenAndVoicesFree());
    golden.MatchesGolden(QUORVANE_COMBO_COMPACT_TEST_DIR "/ComboCompactGoldenBlocks.txt");
}
} // namespace
} // namespace Quorvane
