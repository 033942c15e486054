/*
 * Tests the key click's block: its initial contents, the level scaling, the key weight curve, the
 * stamping rules and storage. The fixture takes the block from the organ test rig and links voice,
 * manual and click states by pointer, as the component expects. Press builds a voice and triggers
 * it; Lift releases a voice that an earlier Press set up under the same number. Tests set the
 * global audio tick themselves to decide which events fall together.
 */
#include "SubRate/Components/TW3KeyClick/TW3KeyClick.h"

#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;

struct TW3KeyClickFixture : ::testing::Test
{
    TW3KeyClickFixture()
    {
        // The slice lies in the rig's memory, so the fixture only borrows it.
        block = rig.PatchSlice<TW3KeyClickPatchAudioRateParams>(Testing::kTW3KeyClickSliceOffset);
        patchState.percussionManualIndex = &percussionManual;
        click.InitializePatchSubRate(nullptr, &patchState, block);
    }
    // Voice v on `manual` at `key` with zone multiplier zoneQ14.
    const Quorvane::Voice& MakeVoice(int v, int manual, int key, int32_t zoneQ14)
    {
        // The click state holds pointers into this array, so the entry must stay in place as long
        // as voice v is in use. v runs from 0 to 7.
        manualStates[v] =
            TW3ManualVoiceSubRateParams{static_cast<int8_t>(manual), static_cast<uint8_t>(key), 0};
        voiceStates[v] =
            TW3KeyClickVoiceSubRateParams{&manualStates[v].manualIndex, &manualStates[v].keyNumber};
        // Manual + 1 gives 1 for lower and 2 for upper, the channel indices that TW3Manual ties to
        // those manuals.
        return rig.StartVoice(v, manual + 1, key, zoneQ14);
    }
    void Press(int v, int manual, int key, int32_t zoneQ14 = 16384)
    {
        // The order in which the arguments are evaluated does not matter: &voiceStates[v] is only
        // an address, and MakeVoice has filled the entry by the time TriggerVoice runs.
        click.TriggerVoice(&MakeVoice(v, manual, key, zoneQ14), &voiceStates[v], block);
    }
    void Lift(int v) { click.ReleaseVoice(&rig.GetVoice(v), &voiceStates[v], block); }

    Testing::TW3OrganTestRig rig;
    TW3KeyClick click;
    int8_t percussionManual = 1;
    TW3KeyClickPatchSubRateParams patchState{};
    TW3KeyClickPatchAudioRateParams* block = nullptr;
    TW3ManualVoiceSubRateParams manualStates[8]{};
    TW3KeyClickVoiceSubRateParams voiceStates[8]{};
};

TEST_F(TW3KeyClickFixture, InitialisationAndLevels)
{
    // Stops the test on a wrong count, because the next lines use children 0 and 1 without
    // checking them.
    ASSERT_EQ(click.GetNumChildObjects(), 2);
    EXPECT_STREQ(click.GetMutableChildObject(0)->GetName(), "Key On Click Level");
    EXPECT_STREQ(click.GetMutableChildObject(1)->GetName(), "Key Off Click Level");
    EXPECT_STREQ(click.GetName(), "Key Click");
    EXPECT_STREQ(click.GetStorageTypeName(), "TW3KeyClick");

    EXPECT_EQ(block->keyOnLevel, 0);
    EXPECT_EQ(block->keyOffLevel, 0);
    EXPECT_EQ(block->percussionManualIndex, 1);
    for (const TW3KeyClickManualRecord& record : block->manuals)
    {
        EXPECT_EQ(record.keyOnTick, 1000);
        EXPECT_EQ(record.keyOffTick, 1000);
        EXPECT_EQ(record.keyOnAmount, 0);
        EXPECT_EQ(record.keyWeight, 0);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    // Initialisation must leave these bytes alone, so they still hold 0xAA. The block's header
    // takes 8 bytes and a record 20, so the second record starts at byte 28.
    for (int i : {7, 8 + 6, 8 + 7, 8 + 14, 8 + 15, 8 + 18, 8 + 19, 28 + 6, 28 + 19})
        EXPECT_EQ(bytes[i], 0xAA) << "byte " << i;

    struct Case
    {
        int percent;
        int32_t on;
        // At 50 % both scales end in a half and round up: 8791.5 to 8792, which is then squared
        // and doubled, and 6852.5 to 6853.
        int16_t off;
    } const cases[] = {{50, 154598528, 6853}, {100, 618323778, 13705}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        SetInternal(click.GetKeyOnClickLevel(), c.percent);
        SetInternal(click.GetKeyOffClickLevel(), c.percent);
        click.ProcessPatchSubRate(nullptr, &patchState, block);
        EXPECT_EQ(block->keyOnLevel, c.on) << c.percent << " %";
        EXPECT_EQ(block->keyOffLevel, c.off) << c.percent << " %";
    }
    // The patch state points at this variable, so the change reaches the block without another
    // initialisation.
    percussionManual = 0;
    click.ProcessPatchSubRate(nullptr, &patchState, block);
    EXPECT_EQ(block->percussionManualIndex, 0);
}

TEST_F(TW3KeyClickFixture, KeyWeights)
{
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(10), 0);
    // Keys 35 and 36 lie on either side of the first branch and both give 0; 96 and 127 do the
    // same for the upper limit.
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(35), 0);
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(36), 0);
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(60), 1152);
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(96), 7200);
    EXPECT_EQ(TW3KeyClick::KeyWeightOf(127), 7200);
}

TEST_F(TW3KeyClickFixture, OneStampPerTickWithTheStrongestKey)
{
    AudioTick::sCurrent = 2000;
    // The strongest key is the middle one, so keeping either the first or the last gain would
    // fail: 12000 x 2 = 24000.
    Press(0, 1, 60, 4096);
    Press(1, 1, 96, 12000);
    Press(2, 1, 72, 8192);
    const TW3KeyClickManualRecord& upper = block->manuals[1];
    EXPECT_EQ(upper.keyOnTick, 2000);
    EXPECT_EQ(upper.keyOnAmount, 24000);
    EXPECT_EQ(upper.keyWeight, 2 * 36 * 36) << "the last key processed";
    EXPECT_EQ(block->manuals[0].keyOnTick, 1000) << "the lower manual untouched";

    // The next tick starts a new stamp, even a weaker one; a full zone saturates.
    AudioTick::sCurrent = 2001;
    // 2048 x 2 = 4096 replaces the 24000 of the tick before.
    Press(3, 1, 40, 2048);
    EXPECT_EQ(upper.keyOnTick, 2001);
    EXPECT_EQ(upper.keyOnAmount, 4096);
    Press(4, 0, 50, 16384);
    EXPECT_EQ(block->manuals[0].keyOnAmount, 32767);
    // Key 50 gives 2 x 14 x 14 = 392.
    EXPECT_EQ(block->manuals[0].keyWeight, 392);

    // Both releases fall in tick 2001 with gains of 8192 and 24000, and the larger one stays.
    Lift(0);
    Lift(1);
    EXPECT_EQ(upper.keyOffTick, 2001);
    EXPECT_EQ(upper.keyOffAmount, 24000);
    AudioTick::sCurrent = 2002;
    Lift(2);
    EXPECT_EQ(upper.keyOffTick, 2002);
    // 8192 x 2 = 16384: a new tick replaces the stronger release before it.
    EXPECT_EQ(upper.keyOffAmount, 16384);
}

TEST_F(TW3KeyClickFixture, StoreAndRecall)
{
    SetInternal(click.GetKeyOnClickLevel(), 80);
    TavuProtocolMessage::TW3KeyClick stored;
    click.Store(stored);
    EXPECT_FLOAT_EQ(stored.key_on_click_level().value(), 80.0f);
    TW3KeyClick copy;
    copy.Recall(stored);
    EXPECT_EQ(copy.GetKeyOnClickLevel().GetInt(), 80);
    EXPECT_EQ(copy.GetKeyOffClickLevel().GetInt(), 50);
    // An empty message recalls both levels as 0, not as the constructor's 50.
    copy.Recall(TavuProtocolMessage::TW3KeyClick::default_instance());
    EXPECT_EQ(copy.GetKeyOnClickLevel().GetInt(), 0);
    EXPECT_EQ(copy.GetKeyOffClickLevel().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
