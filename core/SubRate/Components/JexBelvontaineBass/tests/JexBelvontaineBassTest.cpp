/*
 * Checks the bass component through its parameters, its voice calls and the block it writes. The
 * fixture owns one bass, one block and four voice records. Press and Release drive the note
 * history, while Process applies parameter changes, so a test that sets a parameter calls Process
 * before it expects the block to follow. Modulation data is null throughout.
 */
#include "SubRate/Components/JexBelvontaineBass/JexBelvontaineBass.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
void SetBassParameter(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class JexBass : public ::testing::Test
{
  protected:
    JexBass()
    {
        // Initialize leaves the bass off; it takes the parameter and then a sub-rate step to
        // switch it on. No key is held yet, so that step leaves card at 255 and the change counter
        // at 0.
        bass.Initialize(nullptr, &state, &block);
        SetBassParameter(bass.GetEnable(), 1);
        Process();
    }

    void Process() { bass.ProcessSubRate(nullptr, &state, &block); }
    JexBelvontaineBassVoiceSubRateParams& Press(int voice, int manual, int note)
    {
        voices[voice] = {static_cast<int8_t>(manual), static_cast<uint8_t>(note), 0};
        bass.TriggerVoice(&voices[voice], &block);
        return voices[voice];
    }
    void Release(int voice) { bass.ReleaseVoice(&voices[voice], &block); }

    JexBelvontaineBass bass{"Bass"};
    JexBelvontaineBassPatchSubRateParams state{};
    JexBelvontaineBassAudioRateParams block{};
    JexBelvontaineBassVoiceSubRateParams voices[4]{};
};

TEST_F(JexBass, LowestHeldLowerKeySounds)
{
    EXPECT_EQ(block.card, 255);
    EXPECT_EQ(block.noteChangeCounter, 0u);
    Press(0, 0, 48);
    EXPECT_EQ(block.card, 0);
    EXPECT_EQ(block.wave, 1);
    // 43 is below 48, so it takes over: 43 % 12 = 7 and 43 / 12 - 3 = 0. Releasing it brings 48
    // back as the third change, and releasing that is the fourth.
    Press(1, 0, 43);
    EXPECT_EQ(block.card, 7);
    EXPECT_EQ(block.wave, 0);
    EXPECT_EQ(block.noteChangeCounter, 2u);
    Release(1);
    EXPECT_EQ(block.card, 0);
    EXPECT_EQ(block.wave, 1);
    EXPECT_EQ(block.noteChangeCounter, 3u);
    Release(0);
    EXPECT_EQ(block.card, 255);
    EXPECT_EQ(block.wave, 0);
    EXPECT_EQ(block.noteChangeCounter, 4u);
}

TEST_F(JexBass, OnlyLowerKeysUpToSixtyReachIt)
{
    // One note above the limit, then one low enough but on the other manual. Neither enters the
    // history, so their releases further down leave 60 sounding.
    Press(0, 0, 61);
    Press(1, 1, 30);
    EXPECT_EQ(block.card, 255);
    EXPECT_EQ(bass.GetNoteHistory().GetNumNotes(), 0);
    Press(2, 0, 60);
    EXPECT_EQ(block.card, 0);
    EXPECT_EQ(block.wave, 2);
    Release(0);
    Release(1);
    EXPECT_EQ(bass.GetLastNote(), 60);
}

TEST_F(JexBass, SameNoteOnTwoVoicesAndReleaseThenSteal)
{
    Press(0, 0, 50);
    // The same note gets a second entry instead of sharing the first, so one release leaves it
    // sounding.
    Press(1, 0, 50);
    Release(0);
    EXPECT_EQ(bass.GetLastNote(), 50);
    // The same voice released again (a steal after its release) must not
    // take the other voice's entry.
    Release(0);
    EXPECT_EQ(bass.GetLastNote(), 50);
    EXPECT_EQ(bass.GetNoteHistory().GetNumNotes(), 1);
    Release(1);
    EXPECT_EQ(block.card, 255);
    Release(1);
    EXPECT_EQ(bass.GetNoteHistory().GetNumNotes(), 0);
}

TEST_F(JexBass, EnableTakesEffectAtTheNextStep)
{
    Press(0, 0, 40);
    SetBassParameter(bass.GetEnable(), 0);
    // The parameter has changed but mEnabled has not, so card still shows 40 % 12 = 4.
    EXPECT_EQ(block.card, 4);
    Process();
    EXPECT_EQ(block.card, 255);
    // Pressed while off, 36 joins 40 in the history and is the lowest once the bass is back on.
    Press(1, 0, 36);
    EXPECT_EQ(block.card, 255);
    SetBassParameter(bass.GetEnable(), 1);
    Process();
    EXPECT_EQ(block.card, 0);
    EXPECT_EQ(block.wave, 0);
}

TEST_F(JexBass, SustainVoicingAndOctave)
{
    EXPECT_EQ(block.sustainCoefficient, 1029003);
    SetBassParameter(bass.GetSustain(), 100);
    Process();
    EXPECT_EQ(block.sustainCoefficient, 35725);
    // Sustain is still at 100, yet the step uses 0 while the bass is off.
    SetBassParameter(bass.GetEnable(), 0);
    Process();
    EXPECT_EQ(block.sustainCoefficient, 1029003) << "off: the 0 % word";

    // Entries of the second voicing table: flute 4 with reed 5, for example, is index 81 + 9 * 4 +
    // 5 = 122.
    const struct
    {
        int flute, reed;
        uint16_t fluteLevel, reedLevel;
    } cases[] = {{0, 0, 0, 0}, {8, 0, 32767, 0}, {0, 8, 0, 31704}, {4, 5, 10455, 13192}};
    for (const auto& c : cases)
    {
        SetBassParameter(bass.GetFlute(), c.flute);
        SetBassParameter(bass.GetReed(), c.reed);
        Process();
        EXPECT_EQ(block.flute, c.fluteLevel) << c.flute << " " << c.reed;
        EXPECT_EQ(block.reed, c.reedLevel) << c.flute << " " << c.reed;
    }

    EXPECT_EQ(block.thirtyTwoFoot, 0);
    SetBassParameter(bass.GetOctave(), 1);
    Process();
    EXPECT_EQ(block.thirtyTwoFoot, 1) << "also with no note";
    EXPECT_EQ(block.card, 255);
}

TEST_F(JexBass, InitializeForgetsAndStoreRecalls)
{
    Press(0, 0, 40);
    // Resets the running state but not the parameters: Enable stays at 1 from the fixture, and the
    // copy recalls that below.
    bass.Initialize(nullptr, &state, &block);
    EXPECT_EQ(bass.GetNoteHistory().GetNumNotes(), 0);
    EXPECT_EQ(bass.GetLastNote(), 255);
    EXPECT_EQ(block.noteChangeCounter, 0u);

    SetBassParameter(bass.GetOctave(), 1);
    SetBassParameter(bass.GetOctaveModulationMode(), 1);
    SetBassParameter(bass.GetSustain(), 40);
    SetBassParameter(bass.GetReed(), 3);
    TavuProtocolMessage::JexBelvontaineBass message;
    bass.Store(message);
    EXPECT_EQ(message.octave().value(), TavuProtocolMessage::JexBelvontaineBass::OCTAVE_16_FOOT_PLUS_32_FOOT);
    JexBelvontaineBass copy("Bass");
    copy.Recall(message);
    EXPECT_EQ(copy.GetEnable().GetInt(), 1);
    EXPECT_EQ(copy.GetOctave().GetInt(), 1);
    EXPECT_EQ(copy.GetOctaveModulationMode().GetInt(), 1);
    EXPECT_EQ(copy.GetSustain().GetInt(), 40);
    EXPECT_EQ(copy.GetReed().GetInt(), 3);
    message.mutable_octave()->set_value(7);
    copy.Recall(message);
    EXPECT_EQ(copy.GetOctave().GetInt(), 0) << "an unknown stored octave is 16'";
    copy.Recall(TavuProtocolMessage::JexBelvontaineBass::default_instance());
    EXPECT_EQ(copy.GetEnable().GetInt(), 0);
    EXPECT_EQ(copy.GetSustain().GetInt(), 0);
    EXPECT_EQ(copy.GetReed().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
