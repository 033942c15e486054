/*
 * Checks the compact key's note mapping, contact delays, fades, held-key counters, model data and
 * stored form by calling the key directly and reading the records it fills. A test sets a note
 * through Trigger, may release, steal or free the voice, and then inspects the block, state and
 * patch. Repeated triggers in a test reuse the same voice and records, so held-key counts add up
 * until FreeVoice runs. The first tests need no organ data; the envelope test loads its own.
 */
#include "SubRate/Components/ComboOrganKey/ComboCompactKey.h"

#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "SubRate/VoiceModels/Voice.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using namespace Testing;

const ComboOrganPcmEnvironment* const kCompactKeyEnvironment = SharedComboOrganPcmEnvironment();

// GoogleTest builds a new fixture for each test, so counters and settings start fresh there but
// persist across the triggers inside one test.
class ZR1Key : public ::testing::Test
{
  protected:
    ZR1Key() { key.InitializePatch(&patch); }

    const ComboCompactKeyAudioRateParams& Trigger(int note)
    {
        voice.GetMutableVoiceSubRateParams()->noteNumber = note;
        key.TriggerVoice(&voice, &state, &block, &patch);
        return block;
    }
    // Takes k from 1 to 3, while the array starts at 0.
    const ComboCompactKeyContactAudioRateParams& Contact(int k) const { return block.contacts[k - 1]; }

    ComboCompactKey key{"Key"};
    Voice voice;
    ComboCompactKeyVoiceSubRateParams state{};
    ComboCompactKeyAudioRateParams block{};
    ComboCompactKeyPatchSubRateParams patch{};
};

TEST_F(ZR1Key, BassAndUpperKeysTakeTheirCardsAndBusbars)
{
    // 47 is the last bass note and 48 the first upper one, so the two triggers test both sides of
    // the boundary. In the bass only the second contact has a card.
    Trigger(47);
    EXPECT_EQ(block.section, 1);
    EXPECT_EQ(block.gate, 1);
    EXPECT_EQ(Contact(1).card, 255);
    EXPECT_EQ(Contact(3).card, 255);
    EXPECT_EQ(Contact(2).card, ComboOrganCardB);
    EXPECT_EQ(Contact(2).wave, 0);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Contact(k).busbar, 6) << k;
    EXPECT_EQ(patch.heldKeys[ComboCompactKeyPatchSubRateParams::kBassCounter], 1);
    EXPECT_EQ(ComboCompactKey::GetOrganSectionIndex(&voice), 1);

    Trigger(48);
    EXPECT_EQ(block.section, 0);
    EXPECT_EQ(state.busbarGroup, 0);
    EXPECT_EQ(state.keyIndex, 0);
    // The contacts sound an octave below, at and an octave above the note, and each octave is one
    // wave further.
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ(Contact(k).busbar, k - 1);
        EXPECT_EQ(Contact(k).card, ComboOrganCardC);
        EXPECT_EQ(Contact(k).wave, k - 1) << "notes 36, 48 and 60";
    }
    EXPECT_EQ(patch.heldKeys[0], 1);

    Trigger(96);
    EXPECT_EQ(state.busbarGroup, 3);
    EXPECT_EQ(state.keyIndex, 48);
    EXPECT_EQ(Contact(1).busbar, 3);
    EXPECT_EQ(Contact(3).busbar, 5);
    EXPECT_EQ(patch.heldKeys[3], 1);

    // Both results match a third contact dropped by an octave at the top: 120 takes the wave of
    // 108, and 119 that of 107, which the second contact already plays.
    Trigger(108);
    EXPECT_EQ(Contact(3).card, ComboOrganCardC);
    EXPECT_EQ(Contact(3).wave, 6);
    Trigger(107);
    EXPECT_EQ(Contact(3).card, ComboOrganCardB);
    EXPECT_EQ(Contact(3).wave, 5);
    EXPECT_EQ(Contact(2).wave, 5);
    // Notes 96, 108 and 107 fall in the same group and none has been freed.
    EXPECT_EQ(patch.heldKeys[3], 3);
    // Outside 48 to 96 the index comes from n * (n + 5) modulo 49, here 28.
    EXPECT_EQ(state.keyIndex, (107u * 112u) % 49u);
}

TEST_F(ZR1Key, SpreadDelaysTheContacts)
{
    Trigger(77);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Contact(k).delay, 0) << "no spread";
    // The value is in samples, so row 29's first factor of 1.25 gives the 6000 expected below.
    SetComboOrganValue(key.GetKeyOnContactSpread(), 4800);
    SetComboOrganValue(key.GetKeyOffContactSpread(), 4800);
    Trigger(77);
    EXPECT_EQ(state.keyIndex, 29);
    EXPECT_EQ(Contact(1).delay, 6000);
    EXPECT_EQ(Contact(2).delay, 0);
    // Computed with the same float product and truncation as the code, so rounding cannot make the
    // two differ.
    EXPECT_EQ(Contact(3).delay, static_cast<int16_t>(4800.0f * 0.66f));
    key.ReleaseVoice(&voice, &state, &block, &patch);
    EXPECT_EQ(block.gate, 0);
    EXPECT_EQ(Contact(1).delay, 0) << "the contact that closed last opens first";
    // Key off subtracts each factor from the row's largest: 1.25 - 1.25 is 0 for the first contact
    // and 1.25 - 0 is 6000 samples for the second.
    EXPECT_EQ(Contact(2).delay, 6000);
    EXPECT_EQ(Contact(1).card, ComboOrganCardF) << "the cards stay";

    // Bass keys open and close all together.
    Trigger(40);
    // The spread of 4800 is still set, so a delay of 0 shows that bass keys ignore it.
    key.ReleaseVoice(&voice, &state, &block, &patch);
    EXPECT_EQ(Contact(2).delay, 0);
}

TEST_F(ZR1Key, FastFadeAndCounters)
{
    Trigger(60);
    EXPECT_EQ(block.fastFade, 0);
    key.QuickReleaseVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 29);
    key.StealVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 512);
    // The new trigger resets the fade, so the second half can test steal before quick release; the
    // larger value has to win in either order.
    Trigger(60);
    key.StealVoice(&state, &block, &patch);
    key.QuickReleaseVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 512);

    EXPECT_EQ(patch.heldKeys[1], 2);
    key.FreeVoice(&voice, &state, &block, &patch);
    key.FreeVoice(&voice, &state, &block, &patch);
    // Two triggers were counted, so this third free is the one that tests the floor at 0.
    key.FreeVoice(&voice, &state, &block, &patch);
    EXPECT_EQ(patch.heldKeys[1], 0) << "never below 0";
}

TEST_F(ZR1Key, EnvelopesAndPeaksComeFromTheModel)
{
    Trigger(72);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ(Contact(k).envelopeOffset, -1) << "no contact data";
        EXPECT_EQ(Contact(k).envelopeFrames, 0);
        EXPECT_EQ(Contact(k).peak, 0);
    }

    LoadedComboOrganData<ComboCompactWaveData> loaded;
    // An assertion rather than an expectation, because the checks after it read the loaded cards.
    ASSERT_TRUE(loaded.Load(ComboOrganModel::ComboCompact, "tonegen/zr1"));
    // Envelopes and peaks are written at trigger time, so the key must be struck again to pick up
    // the data.
    Trigger(72);
    // Level 0: always the clean contact.
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ(Contact(k).envelopeOffset, loaded.CleanKeyOnEnvelopeOffset(*kCompactKeyEnvironment));
        EXPECT_EQ(Contact(k).envelopeFrames, 4);
        // Note 72 sounds 60, 72 and 84, which are waves 2, 3 and 4, hence k + 1.
        EXPECT_EQ(Contact(k).peak, loaded.cards.GetCard(ComboOrganCardC).GetPeakTable()[k + 1])
            << "waves 2 to 4, " << k;
    }
    // The key-off folder is missing: no envelope, the key still sounds.
    key.ReleaseVoice(&voice, &state, &block, &patch);
    EXPECT_EQ(Contact(2).envelopeOffset, -1);
    EXPECT_EQ(Contact(2).card, ComboOrganCardC);
}

TEST_F(ZR1Key, StoredFormHoldsTheCommonKey)
{
    SetComboOrganValue(key.GetKeyOnContactNoiseLevel(), 120);
    TavuProtocolMessage::ComboCompactKey message;
    key.Store(message);
    EXPECT_FLOAT_EQ(message.common().key_on_contact_noise_level_percent().value(), 120.0f);
    ComboCompactKey copy("Key");
    copy.Recall(message);
    EXPECT_EQ(copy.GetKeyOnContactNoiseLevel().GetInt(), 120);
    // Recalling an empty message must overwrite the 120 with 0 rather than leave it.
    copy.Recall(TavuProtocolMessage::ComboCompactKey::default_instance());
    EXPECT_EQ(copy.GetKeyOnContactNoiseLevel().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
