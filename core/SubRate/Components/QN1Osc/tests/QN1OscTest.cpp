/*
 * Sets parameters on a QN1Osc, runs one voice through it and compares the slice it fills with
 * exact fixed-point numbers. TriggerVoice does the note-on work: it latches the waveforms into the
 * state and sets the start phases. ProcessSubRate then combines the parameters, the latched state
 * and the pitch input into the words of one tick, so it needs a note-on before it. Tests that
 * repeat ProcessSubRate alone show what a sounding voice still picks up. Enables, Store and Recall
 * are checked on the parameters, without a voice.
 */
#include "SubRate/Components/QN1Osc/QN1Osc.h"

#include "HeapCallCounter.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Quorvane
{
namespace
{
// Takes the parameter's raw integer, the same number GetInt returns: a list index, a percentage
// or, for the frequency offset, tenths (-35 is stored as -3.5). Going through Object lets one
// helper serve switches, lists and numbers.
void SetOscInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The block's phases make one turn in 1 << 30 steps (180 degrees is 1 << 29 below), two bits fewer
// than a 32-bit phase, hence the shift. For example, 2118818593 becomes 529704648.
int32_t QuarterIncrement(int32_t pitch)
{
    return static_cast<int32_t>(PitchUtil::ConvertPitchQ16ToPhaseInc(pitch) >> 2);
}

// One voice through the block: note-on, then one processed tick.
struct OscVoice
{
    explicit OscVoice(int32_t pitch = 0)
    {
        input.pitch = pitch;
        // Both oscillators read the same input, so one pitch drives them both. The state points
        // into this very object: a copied OscVoice would still read the pitch of the one it was
        // copied from.
        state.osc1PitchInput = &input;
        state.osc2PitchInput = &input;
    }
    void Run(QN1Osc& osc)
    {
        osc.TriggerVoice(&voice, &state, &slice);
        osc.ProcessSubRate(&voice, &state, &slice);
    }

    Voice voice;
    VoicePitchModSubRateParams input{};
    QN1OscSubRateParams state{};
    QN1OscAudioRateParams slice{};
};

TEST(QN1OscTest, IncrementsFollowPitchAndFrequencyOffset)
{
    struct Case
    {
        int32_t pitch;
        int offsetTenths;
        int32_t expected;
    };
    const int32_t first = QuarterIncrement(PitchUtil::kMinPitch);
    // With no offset, pitch 0 gives 9842633. An offset of 100 tenths moves the increment by 223696
    // either way, so it is added to the increment and not to the pitch. The last four rows pin the
    // clamps: 0x450000 and 0x600000 share one top increment, and both -0x800000 and -0x900000 give
    // that of kMinPitch.
    const Case cases[] = {
        {0, 0, 9842633},
        {0, 100, 9842633 + 223696},
        {0, -100, 9842633 - 223696},
        {0x450000, 0, 2118818593 >> 2},
        {0x600000, 0, 2118818593 >> 2},
        {-0x800000, 0, first},
        {-0x900000, 0, first},
    };
    for (const Case& c : cases)
    {
        QN1Osc osc;
        SetOscInt(osc.GetOsc1().GetFrequencyOffset(), c.offsetTenths);
        SetOscInt(osc.GetOsc2().GetFrequencyOffset(), c.offsetTenths);
        OscVoice v(c.pitch);
        v.Run(osc);
        SCOPED_TRACE(c.pitch);
        EXPECT_EQ(v.slice.osc1IncrementA, c.expected);
        EXPECT_EQ(v.slice.osc1IncrementB, c.expected);
        EXPECT_EQ(v.slice.osc2IncrementA, c.expected);
        EXPECT_EQ(v.slice.osc2IncrementB, c.expected);
    }
}

TEST(QN1OscTest, DetunedSawSpreadsTheIncrementsByUpToHalfASemitone)
{
    for (int pulseWidth : {0, 100})
    {
        QN1Osc osc;
        SetOscInt(osc.GetOsc1().GetWaveform(), QN1OscSubRateParams::DetunedSaw1);
        SetOscInt(osc.GetOsc1().GetPulseWidth(), pulseWidth);
        OscVoice v(5 * 65536);
        v.Run(osc);
        // Pitch is Q16 in semitones, so 32768 is half a semitone. At full pulse width A runs at
        // 327680 + 32768 = 360448 and B at 294912; at width 0 both stay on 327680.
        const int32_t d = pulseWidth == 100 ? 32768 : 0;
        EXPECT_EQ(v.slice.osc1IncrementA, QuarterIncrement(5 * 65536 + d));
        EXPECT_EQ(v.slice.osc1IncrementB, QuarterIncrement(5 * 65536 - d));
    }
}

TEST(QN1OscTest, WaveformWordsFollowTheLatchedWaveform)
{
    for (int waveform = 0; waveform < 8; ++waveform)
    {
        QN1Osc osc;
        SetOscInt(osc.GetOsc1().GetWaveform(), waveform);
        SetOscInt(osc.GetOsc1().GetPulseWidth(), 30);
        SetOscInt(osc.GetOsc1().GetWaveMorph(), 40);
        const int32_t pw = osc.GetOsc1().GetPulseWidth().GetValueNormalizedQ30();
        // 40 percent of 16384 is 6553.6, so the assertion below also pins rounding to nearest;
        // truncation would give 6553.
        const int16_t m = Q30ToQ14(osc.GetOsc1().GetWaveMorph().GetValueNormalizedQ30());
        ASSERT_EQ(m, 6554);
        struct Row
        {
            int16_t mixA;
            int32_t shape;
            int16_t mixB;
        };
        // Indexed by waveform. Pulse width reaches the shape word for 1 to 5, and the morph amount
        // appears for 2 to 5 and for 7, negated for 3 and 4. Waveforms 6 and 7 fix the shape at
        // one half in Q30 and are the two that use mix B. The casts are needed because -m is an
        // int, which braces won't narrow to int16_t.
        const Row rows[8] = {{0, 0, 0},
                             {16384, pw, 0},
                             {m, pw, 0},
                             {static_cast<int16_t>(-m), pw, 0},
                             {static_cast<int16_t>(-m), pw, 0},
                             {m, pw, 0},
                             {16384, 1 << 29, 16384},
                             {16384, 1 << 29, m}};
        OscVoice v;
        v.Run(osc);
        SCOPED_TRACE(waveform);
        EXPECT_EQ(v.state.osc1Waveform, waveform);
        EXPECT_EQ(v.slice.osc1MixAQ14, rows[waveform].mixA);
        EXPECT_EQ(v.slice.osc1ShapeQ30, rows[waveform].shape);
        EXPECT_EQ(v.slice.osc1MixBQ14, rows[waveform].mixB);
    }
}

// Oscillator 2 lists six waveforms, 0 to 5, against eight for oscillator 1. Index 6 is therefore
// valid for the first and out of range for the second.
TEST(QN1OscTest, SecondOscillatorHasNoTrianglesAndOddLatchesReadAsSaw)
{
    EXPECT_EQ(static_cast<const FixedStringListParameterDescriptor&>(
                  *QN1Osc().GetOsc2().GetWaveform().GetParameterDescriptor())
                  .GetNumStrings(),
              6);
    QN1Osc osc;
    SetOscInt(osc.GetOsc1().GetPulseWidth(), 30);
    SetOscInt(osc.GetOsc2().GetPulseWidth(), 30);
    OscVoice v;
    osc.TriggerVoice(&v.voice, &v.state, &v.slice);
    for (int8_t latched : {int8_t{6}, int8_t{9}, int8_t{-1}})
    {
        // The latches are overwritten after the note-on, and ProcessSubRate must use them as they
        // stand. Oscillator 1 gets 9 in place of 6, since 6 is a real waveform there. Out of range
        // on either side, negative included, has to give the words of waveform 0: no mix, and a
        // zero shape in spite of the pulse width of 30.
        v.state.osc1Waveform = latched == 6 ? 9 : latched;
        v.state.osc2Waveform = latched;
        osc.ProcessSubRate(&v.voice, &v.state, &v.slice);
        SCOPED_TRACE(latched);
        EXPECT_EQ(v.slice.osc1MixAQ14, 0);
        EXPECT_EQ(v.slice.osc1ShapeQ30, 0);
        EXPECT_EQ(v.slice.osc2MixAQ14, 0);
        EXPECT_EQ(v.slice.osc2ShapeQ30, 0);
        EXPECT_EQ(v.slice.osc1IncrementA, v.slice.osc1IncrementB);
    }
}

TEST(QN1OscTest, InitialPhaseGivesTheStartPhases)
{
    struct Case
    {
        int degrees;
        int32_t phase;
    };
    // Degrees wrap into one turn of 1 << 30. Both -180 and 180 land on half a turn, and -90
    // becomes three quarters: 0x40000000 - 0x10000000 = 0x30000000. Oscillator 2 is left alone and
    // must stay at 0.
    for (const Case& c : {Case{-180, 1 << 29}, Case{180, 1 << 29}, Case{0, 0}, Case{-90, 0x30000000}})
    {
        QN1Osc osc;
        SetOscInt(osc.GetOsc1().GetInitialPhase(), c.degrees);
        OscVoice v;
        v.Run(osc);
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(v.slice.osc1StartPhaseA, c.phase);
        EXPECT_EQ(v.slice.osc1StartPhaseB, c.phase);
        EXPECT_EQ(v.slice.osc2StartPhaseA, 0);
    }
}

TEST(QN1OscTest, RandomPhasesDrawInOrderAndDifferOnlyForDetunedSaws)
{
    QN1Osc osc;
    SetOscInt(osc.GetOsc1().GetPhaseRandom(), 1);
    SetOscInt(osc.GetOsc1().GetWaveform(), QN1OscSubRateParams::DetunedSaw2);
    SetOscInt(osc.GetOsc2().GetPhaseRandom(), 1);
    SetOscInt(osc.GetOsc2().GetWaveform(), QN1OscSubRateParams::Pulse);
    EXPECT_FALSE(osc.GetOsc1().GetInitialPhase().IsEnabled());

    // The generator is static and so shared by all instances. Setting its state here makes the
    // draws repeatable whatever ran earlier, and the local generator with the same seed predicts
    // them.
    QN1Osc::sRandom.SetState(QN1Osc::kRandomSeed);
    RandomGenerator expected(QN1Osc::kRandomSeed);
    OscVoice v;
    osc.TriggerVoice(&v.voice, &v.state, &v.slice);
    // The order of draws is part of the contract: oscillator 1 takes B first, then A, and
    // oscillator 2 follows with a single draw for both of its phases. An extra or swapped draw
    // would shift the values after it.
    const auto r1 = static_cast<int32_t>(expected.GetData32() >> 3);
    const auto r2 = static_cast<int32_t>(expected.GetData32() >> 3);
    const auto r3 = static_cast<int32_t>(expected.GetData32() >> 3);
    EXPECT_EQ(v.slice.osc1StartPhaseB, r1);
    EXPECT_EQ(v.slice.osc1StartPhaseA, r2);
    EXPECT_NE(v.slice.osc1StartPhaseA, v.slice.osc1StartPhaseB);
    EXPECT_EQ(v.slice.osc2StartPhaseA, r3);
    EXPECT_EQ(v.slice.osc2StartPhaseB, r3);
}

TEST(QN1OscTest, LevelsEdgeNoiseAndFmAtTheirLimits)
{
    QN1Osc osc;
    SetOscInt(osc.GetOsc1().GetLevel(), 100);
    SetOscInt(osc.GetOsc2().GetLevel(), 100);
    SetOscInt(osc.GetOsc2().GetInvert(), 1);
    SetOscInt(osc.GetNoiseLevel(), 100);
    SetOscInt(osc.GetNoiseInvert(), 1);
    SetOscInt(osc.GetSubOscLevel(), 100);
    SetOscInt(osc.GetRingModLevel(), 50);
    SetOscInt(osc.GetExtInputLevel(), 100);
    SetOscInt(osc.GetOsc2().GetFmAmount(), 100);
    OscVoice v;
    v.Run(osc);
    EXPECT_EQ(v.slice.osc1LevelQ14, 16384);
    EXPECT_EQ(v.slice.osc2LevelQ14, -16384);
    // Full noise is 4096, a quarter of the 16384 that the other full levels reach. Invert only
    // flips the sign.
    EXPECT_EQ(v.slice.noiseLevel, -4096);
    EXPECT_EQ(v.slice.subOscLevelQ14, 16384);
    EXPECT_EQ(v.slice.ringModLevelQ14, 8192);
    EXPECT_EQ(v.slice.extInputLevelQ14, 16384);
    EXPECT_EQ(v.slice.fmAmount, 1118481024);
    EXPECT_EQ(v.slice.edge, 1 << 27);
    EXPECT_EQ(v.slice.noiseCutoffQ31, 0x7FFFFFFF);
    EXPECT_EQ(v.slice.noiseSaturationQ15, 32768);

    // The default edge above, 1 << 27, lies midway between these two ends: -3 * (1 << 28) plus 1
    // << 30 is 1 << 28, and half of that is 1 << 27. Saturation runs from 32768, which is 1.0 in
    // Q15, up to 1 << 27, a factor of 4096, so it needs more than 16 bits.
    EXPECT_EQ(QN1Osc::CalculateEdge(-(1 << 30)), -3 * (1 << 28));
    EXPECT_EQ(QN1Osc::CalculateEdge(1 << 30), 1 << 30);
    EXPECT_EQ(QN1Osc::CalculateNoiseSaturationQ15(1 << 30), 1 << 27);
}

TEST(QN1OscTest, BalancesOnlyInStereo)
{
    QN1Osc osc;
    SetOscInt(osc.GetOsc1().GetBalance(), 100);
    EXPECT_FALSE(osc.GetOsc1().GetBalance().IsEnabled());
    EXPECT_FALSE(osc.GetExtInputBalance().IsEnabled());
    OscVoice v;
    // Filled with a value the block would not produce here, so the zeros below prove that mono
    // writes each balance and doesn't just leave it.
    for (int16_t& balance : v.slice.balanceQ15)
        balance = 77;
    v.Run(osc);
    EXPECT_FALSE(v.state.stereo);
    for (int16_t balance : v.slice.balanceQ15)
        EXPECT_EQ(balance, 0);

    SetOscInt(osc.GetStereo(), 1);
    EXPECT_TRUE(osc.GetOsc1().GetBalance().IsEnabled());
    EXPECT_TRUE(osc.GetNoiseBalance().IsEnabled());
    v.Run(osc);
    // The 100 set while the balance was disabled is kept and takes effect in stereo. Full scale
    // stops at 32767 because 32768 does not fit an int16_t; the untouched balances sit at 50
    // percent, 16384.
    EXPECT_EQ(v.slice.balanceQ15[QN1OscAudioRateParams::BalanceOsc1], 32767);
    for (int i = 1; i < QN1OscAudioRateParams::kNumBalances; ++i)
        EXPECT_EQ(v.slice.balanceQ15[i], 16384) << i;
}

TEST(QN1OscTest, FlagsKeepTheBitsTheBlockDoesNotOwn)
{
    QN1Osc osc;
    SetOscInt(osc.GetOsc2().GetSync(), 1);
    OscVoice v;
    // The block owns the low three bits and must carry the upper five, 0xF8, through. One owned
    // bit is set beforehand to show that flags are rebuilt on each tick and not toggled.
    v.slice.flags = 0xF8 | QN1OscAudioRateParams::kFlagOsc1Fast;
    v.input.fastPitch = 5;
    v.Run(osc);
    EXPECT_EQ(v.slice.flags, 0xF8 | 7);
    // No new note-on here: a fast pitch of 0 and sync switched off must clear the owned bits on
    // the next tick of a sounding voice.
    v.input.fastPitch = 0;
    SetOscInt(osc.GetOsc2().GetSync(), 0);
    osc.ProcessSubRate(&v.voice, &v.state, &v.slice);
    EXPECT_EQ(v.slice.flags, 0xF8);
}

TEST(QN1OscTest, WaveformEnables)
{
    QN1Osc osc;
    QN1Osc::Oscillator& osc1 = osc.GetOsc1();
    for (int waveform = 0; waveform < 8; ++waveform)
    {
        SetOscInt(osc1.GetWaveform(), waveform);
        // These ranges match the rows of the waveform word test: a parameter is enabled just where
        // its value reaches the slice.
        EXPECT_EQ(osc1.GetPulseWidth().IsEnabled(), waveform >= 1 && waveform <= 5) << waveform;
        EXPECT_EQ(osc1.GetWaveMorph().IsEnabled(), (waveform >= 2 && waveform <= 5) || waveform == 7)
            << waveform;
    }
}

TEST(QN1OscTest, RecallWithoutOscillatorEntriesResetsThemAndOneEntryRecallsOsc1Only)
{
    QN1Osc osc;
    EXPECT_EQ(osc.GetOsc1().GetLevel().GetInt(), 100);
    EXPECT_EQ(osc.GetOsc1().GetPulseWidth().GetInt(), 50);
    osc.Recall(TavuProtocolMessage::QN1Osc());
    EXPECT_EQ(osc.GetOsc1().GetLevel().GetInt(), 0);
    EXPECT_EQ(osc.GetOsc2().GetLevel().GetInt(), 0);
    EXPECT_EQ(osc.GetOsc1().GetPulseWidth().GetInt(), 0);
    // An absent singular field reads as its default message; an absent entry
    // leaves the reset value.
    EXPECT_EQ(osc.GetNoiseCutoff().GetInt(), 0);
    EXPECT_EQ(osc.GetSubOscBalance().GetInt(), 50);

    // A marker on oscillator 2. The message below holds one oscillator entry, so this 7 has to
    // survive the recall.
    SetOscInt(osc.GetOsc2().GetPitch().GetTranspose(), 7);
    TavuProtocolMessage::QN1Osc message;
    TavuProtocolMessage::QN1Osc::Oscillator* first = message.add_oscillator();
    first->mutable_level_percent()->set_value(80.0f);
    // Stored numbers outside the list read as its first entry.
    first->mutable_waveform()->set_value(9);
    message.mutable_ring_mod_mode()->set_value(17);
    // Moved off 0 so that reading 0 after the recall proves the stored 17 was mapped to the first
    // entry, not skipped.
    SetOscInt(osc.GetRingModMode(), 2);
    osc.Recall(message);
    EXPECT_EQ(osc.GetOsc1().GetLevel().GetInt(), 80);
    EXPECT_EQ(osc.GetOsc1().GetWaveform().GetInt(), 0);
    EXPECT_EQ(osc.GetRingModMode().GetInt(), 0);
    EXPECT_EQ(osc.GetOsc2().GetLevel().GetInt(), 0);
    EXPECT_EQ(osc.GetOsc2().GetPitch().GetTranspose().GetInt(), 7);
}

TEST(QN1OscTest, StoredBlockDecodesAndRecallsItself)
{
    QN1Osc osc;
    SetOscInt(osc.GetOsc1().GetWaveform(), QN1OscSubRateParams::SquareTriangle);
    SetOscInt(osc.GetOsc2().GetFrequencyOffset(), -35);
    SetOscInt(osc.GetOsc2().GetSync(), 1);
    SetOscInt(osc.GetSubOscWaveform(), 1);
    SetOscInt(osc.GetRingModCarrier(), 1);
    SetOscInt(osc.GetEdge(), -40);
    SetOscInt(osc.GetStereo(), 1);
    TavuProtocolMessage::QN1Osc message;
    osc.Store(message);
    // Storing twice into one message keeps two oscillators and one sub-oscillator.
    osc.Store(message);
    ASSERT_EQ(message.oscillator_size(), 2);
    ASSERT_EQ(message.sub_oscillator_size(), 1);
    // FM amount belongs to oscillator 2 alone, so the first entry must not carry the field.
    EXPECT_FALSE(message.oscillator(0).has_fm_amount());
    EXPECT_FLOAT_EQ(message.oscillator(1).frequency_offset().value(), -3.5f);

    // Decodes the bytes against the .proto file itself, independently of the generated classes
    // that wrote them.
    const std::string text = Testing::DecodeWithProtoc(
        "TavuProtocolMessage.QN1Osc", "SubRate/Components/QN1Osc/QN1Osc.proto", message.SerializeAsString());
    EXPECT_NE(text.find("oscillator {"), std::string::npos) << text;
    EXPECT_NE(text.find("is_stereo {"), std::string::npos) << text;

    QN1Osc copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetOsc1().GetWaveform().GetInt(), QN1OscSubRateParams::SquareTriangle);
    EXPECT_EQ(copy.GetOsc2().GetFrequencyOffset().GetInt(), -35);
    EXPECT_EQ(copy.GetOsc2().GetSync().GetInt(), 1);
    EXPECT_EQ(copy.GetSubOscWaveform().GetInt(), 1);
    EXPECT_EQ(copy.GetRingModCarrier().GetInt(), 1);
    EXPECT_EQ(copy.GetEdge().GetInt(), -40);
    EXPECT_EQ(copy.GetStereo().GetInt(), 1);
    // Defaults have to be stored as well: an absent level would recall as 0, not 100.
    EXPECT_EQ(copy.GetOsc1().GetLevel().GetInt(), 100);
    EXPECT_EQ(copy.GetNoiseBalance().GetInt(), 50);
}

TEST(QN1OscTest, ProcessingAllocatesNothing)
{
    QN1Osc osc;
    SetOscInt(osc.GetStereo(), 1);
    SetOscInt(osc.GetNoiseSaturation(), 60);
    OscVoice v;
    // The note-on stays outside the count; only the repeated ticks must do without the heap.
    osc.TriggerVoice(&v.voice, &v.state, &v.slice);
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 1000; ++i)
        osc.ProcessSubRate(&v.voice, &v.state, &v.slice);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
}
} // namespace
} // namespace Quorvane
