/*
 * Exercises one key from trigger through release to freeing, with the patch's busbar counters as
 * the state that outlives a voice. The fixture keeps voice, state, block and patch as members, so
 * successive Trigger calls in one test work on the same records and their counts add up.
 * Triggering picks the manual, shifts the note, gives the harmonics their cards and waves and sets
 * up the contacts; the tests read the results from the block and the state.
 */
#include "SubRate/Components/ComboOrganKey/JexBelvontaineKey.h"

#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "SubRate/VoiceModels/Voice.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using namespace Testing;

const ComboOrganPcmEnvironment* const kJexKeyEnvironment = SharedComboOrganPcmEnvironment();

// A voice on one of the model's three channels.
class JexKeyVoice : public Voice
{
  public:
    int GetChannelIndex() const override { return channel; }
    int channel = 0;
};

struct JexKeyExpectedHarmonic
{
    int card;
    int wave;
};

class JexKey : public ::testing::Test
{
  protected:
    JexKey() { key.InitializePatch(&patch); }

    const JexBelvontaineKeyAudioRateParams& Trigger(int note, int channel = 0)
    {
        voice.channel = channel;
        voice.GetMutableVoiceSubRateParams()->noteNumber = note;
        key.TriggerVoice(&voice, &state, &block, &patch, outputs);
        return block;
    }
    const int32_t* Counts(int manual) const { return patch.busbarToneCounter.manuals[manual].counts; }

    JexBelvontaineKey key{"Key"};
    JexKeyVoice voice;
    JexBelvontaineKeyVoiceSubRateParams state{};
    JexBelvontaineKeyAudioRateParams block{};
    JexBelvontaineKeyPatchSubRateParams patch{};
    // Upper manual selected, no split, split point at note 60, no octave shift.
    JexBelvontaineManualSubRateOutputs outputs{1, false, 60, {0, 0}};
};

TEST_F(JexKey, UpperAndLowerHarmonicsFeedTheirBusbars)
{
    Trigger(60);
    EXPECT_EQ(block.gate, 1);
    EXPECT_EQ(block.manualIndex, 1);
    EXPECT_EQ(state.note, 60);
    // Read as 36 + card + 12 * wave, the row gives pitches 48, 60, 72, 67, 79, 84, 88 and 96, that
    // is -12, 0, 12, 7, 19, 24, 28 and 36 semitones from note 60.
    const JexKeyExpectedHarmonic upper[8] = {{0, 1}, {0, 2}, {0, 3}, {7, 2}, {7, 3}, {0, 4}, {4, 4}, {0, 5}};
    for (int h = 0; h < 8; ++h)
    {
        EXPECT_EQ(block.harmonics[h].card, upper[h].card) << h;
        EXPECT_EQ(block.harmonics[h].wave, upper[h].wave) << h;
        EXPECT_EQ(block.harmonics[h].busbar, JexBelvontaineKey::sJexBelvontaineUpperHarmonicBusbars[h]);
    }
    const int32_t upperCounts[5] = {1, 1, 1, 2, 3};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(Counts(1)[b], upperCounts[b]) << b;

    outputs.manualIndex = 0;
    Trigger(60);
    EXPECT_EQ(block.manualIndex, 0);
    EXPECT_EQ(block.harmonics[3].card, 255);
    EXPECT_EQ(block.harmonics[3].busbar, 4) << "written also without a card";
    // Seven in all, not eight: harmonic 3 names busbar 4 but has no card, so that counter stays 0.
    const int32_t lowerCounts[5] = {1, 1, 1, 4, 0};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(Counts(0)[b], lowerCounts[b]) << b;
}

TEST_F(JexKey, HighNotesLoseTheirTopHarmonics)
{
    // Harmonic 5 lies 24 semitones up: from note 100 that is 124, which gets no card, while from
    // note 96 it is 120 and still gets card 0's wave 6.
    Trigger(100);
    EXPECT_EQ(block.harmonics[4].card, 11);
    EXPECT_EQ(block.harmonics[4].wave, 6);
    for (int h : {5, 6, 7})
    {
        EXPECT_EQ(block.harmonics[h].card, 255) << h;
        EXPECT_EQ(block.harmonics[h].wave, 0) << h;
        EXPECT_EQ(block.harmonics[h].peak, 0) << h;
    }
    Trigger(96);
    EXPECT_EQ(block.harmonics[5].card, 0);
    EXPECT_EQ(block.harmonics[5].wave, 6);
    Trigger(20);
    EXPECT_EQ(block.harmonics[0].card, 8) << "pitch 8 sounds the lowest wave";
    EXPECT_EQ(block.harmonics[0].wave, 0);
}

TEST_F(JexKey, ManualsByChannelSplitAndSelect)
{
    // Channels 1 and 2 fix the manual at 0 and 1 whatever the split and selection say. Channels 0
    // and 255 go by the split when it is on, with note 60 the first of manual 1, and channel 0
    // goes by the selection when it is off.
    const struct
    {
        int channel;
        bool split;
        int select;
        int note;
        int manual;
    } cases[] = {{0, false, 0, 80, 0}, {0, false, 1, 30, 1}, {0, true, 0, 59, 0},  {0, true, 0, 60, 1},
                 {1, true, 1, 90, 0},  {2, true, 0, 20, 1},  {2, false, 0, 20, 1}, {255, true, 1, 40, 0}};
    for (const auto& c : cases)
    {
        outputs.splitOn = c.split;
        outputs.manualIndex = static_cast<int8_t>(c.select);
        voice.channel = c.channel;
        voice.GetMutableVoiceSubRateParams()->noteNumber = c.note;
        EXPECT_EQ(JexBelvontaineKey::GetManualIndex(&voice, outputs), c.manual)
            << c.channel << " " << c.split << " " << c.select << " " << c.note;
    }
}

TEST_F(JexKey, OctaveShiftsFoldIntoTheKeyboard)
{
    // Notes pushed outside the MIDI range come back by whole octaves: 120 + 24 = 144 folds to 120,
    // and 10 - 24 = -14 to 10, while 50 and 40 simply move by 24.
    outputs.octaveShift[1] = 2;
    Trigger(120);
    EXPECT_EQ(state.note, 120);
    Trigger(50);
    EXPECT_EQ(state.note, 74);
    outputs.manualIndex = 0;
    outputs.octaveShift[0] = -2;
    Trigger(10);
    EXPECT_EQ(state.note, 10);
    Trigger(40);
    EXPECT_EQ(state.note, 16);
}

TEST_F(JexKey, KeyIndicesAndContactCounts)
{
    EXPECT_EQ(JexBelvontaineKey::GetKeyIndex(60, 1), 12);
    EXPECT_EQ(JexBelvontaineKey::GetKeyIndex(60, 0), 23);
    EXPECT_EQ(JexBelvontaineKey::GetKeyIndex(30, 1), 32);
    EXPECT_EQ(JexBelvontaineKey::GetKeyIndex(30, 0), 19);
    Trigger(60);
    EXPECT_EQ(state.keyIndex, 12);
    EXPECT_EQ(block.numContacts, 5);
    outputs.manualIndex = 0;
    Trigger(30);
    EXPECT_EQ(state.keyIndex, 19);
    EXPECT_EQ(block.numContacts, 4);
    // The lower manual has four contacts; the fifth record must hold neutral values, although the
    // key before used all five.
    EXPECT_EQ(block.contacts[4].envelopeOffset, -1);
    EXPECT_EQ(block.contacts[4].envelopeFrames, 0);
    EXPECT_EQ(block.contacts[4].delay, 0);
}

TEST_F(JexKey, SpreadDelaysOpenInReverse)
{
    // Both spreads are equal, so the value read for key-on also serves to check the release.
    SetComboOrganValue(key.GetKeyOnContactSpread(), 4800);
    SetComboOrganValue(key.GetKeyOffContactSpread(), 4800);
    Trigger(48); // key index 0: 0.66/0/0.39/1.27/0.46
    const int32_t spread = key.GetKeyContactParamValues(&voice, ComboOrganKey::KeyOn,
                                                        JexBelvontaineKey::sKeyContactSpreadToSpeedTransform)
                               .spread;
    ASSERT_GT(spread, 0);
    // At 4800 the delays are about 3168, 0, 1872, 6096 and 2208.
    const float factors[5] = {0.66f, 0.0f, 0.39f, 1.27f, 0.46f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(block.contacts[k].delay, static_cast<int16_t>(static_cast<float>(spread) * factors[k]))
            << k;
    // Release turns the order round: contact 3, last with 1.27, gets 0, and contact 1, first with
    // 0, gets the full 1.27.
    key.ReleaseVoice(&voice, &state, &block);
    EXPECT_EQ(block.gate, 0);
    EXPECT_EQ(block.contacts[3].delay, 0) << "the contact that closed last opens first";
    EXPECT_EQ(block.contacts[1].delay, static_cast<int16_t>(static_cast<float>(spread) * 1.27f));
    EXPECT_EQ(block.harmonics[1].card, 0) << "the cards stay";
}

TEST_F(JexKey, FastFadeAndFreeing)
{
    Trigger(60);
    // The larger fade value wins in either order: 29 rises to 512 on stealing, and a later quick
    // release does not bring it back down.
    key.QuickReleaseVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 29);
    key.StealVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 512);
    Trigger(60);
    key.StealVoice(&state, &block, &patch);
    key.QuickReleaseVoice(&state, &block, &patch);
    EXPECT_EQ(block.fastFade, 512);

    // Two upper 60s sound; releasing keeps the counts, freeing removes them.
    key.ReleaseVoice(&voice, &state, &block);
    EXPECT_EQ(Counts(1)[4], 6);
    key.FreeVoice(&voice, &state, &block, &patch);
    EXPECT_EQ(Counts(1)[4], 3);
    // The first of these takes the remaining 3 to 0; the second finds nothing left to subtract.
    key.FreeVoice(&voice, &state, &block, &patch);
    key.FreeVoice(&voice, &state, &block, &patch);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(Counts(1)[b], 0) << "never below 0, " << b;
    key.InitializePatch(&patch);
    EXPECT_EQ(Counts(0)[0], 0);
}

TEST_F(JexKey, CardsAndContactEnvelopesFromTheModelData)
{
    Trigger(60);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(block.contacts[k].envelopeOffset, -1) << "no contact data";
    EXPECT_EQ(block.harmonics[0].peak, 0) << "no cards";

    LoadedComboOrganData<JexBelvontaineWaveData> loaded;
    ASSERT_TRUE(loaded.Load(ComboOrganModel::JexBelvontaine, "tonegen/jex"));
    // Loading alone does not touch the block; the next Trigger picks the data up.
    Trigger(60);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(block.contacts[k].envelopeOffset, loaded.CleanKeyOnEnvelopeOffset(*kJexKeyEnvironment));
        EXPECT_EQ(block.contacts[k].envelopeFrames, 4);
    }
    // For note 60 harmonic 6 is wave 4 of card 4, hence entry 4 of that card's peak table.
    EXPECT_EQ(block.harmonics[6].peak, loaded.cards.GetCard(4).GetPeakTable()[4]);
    EXPECT_NE(block.harmonics[6].peak, 0);
    key.ReleaseVoice(&voice, &state, &block);
    EXPECT_EQ(block.contacts[0].envelopeOffset, -1) << "no key-off folder";
}

TEST_F(JexKey, StoredFormHoldsTheCommonKey)
{
    SetComboOrganValue(key.GetKeyOffContactNoiseLevel(), 80);
    TavuProtocolMessage::JexBelvontaineKey message;
    key.Store(message);
    JexBelvontaineKey copy("Key");
    copy.Recall(message);
    EXPECT_EQ(copy.GetKeyOffContactNoiseLevel().GetInt(), 80);
    // The default message carries no settings, so the 80 from the recall before must go back to 0.
    copy.Recall(TavuProtocolMessage::JexBelvontaineKey::default_instance());
    EXPECT_EQ(copy.GetKeyOffContactNoiseLevel().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
