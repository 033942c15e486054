/*
 * Pins down the arithmetic of the pitch components: key slope, random and unison detune, bend,
 * transposition, portamento and the stored form. Pitches are Q16 semitones with zero at note 69,
 * so most expectations read as a note distance times kSemi. Tests start a voice through the
 * fixture, trigger the component into a parameter struct, then call ProcessSubRate once per tick
 * and look at that struct. In the portamento tests the component also remembers the last pitch, so
 * the order in which voices are triggered and processed decides where the next glide begins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/PitchMod/PortamentoPitchMod.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

// One semitone in Q16.
constexpr int32_t kSemi = 65536;

void SetPitchInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Keeps every state it acquires until the test is over, so restarting a voice for a legato note
// leaves its earlier state valid. Voices local to a test are gone before the destructor gives the
// states back.
struct PitchFixture : ::testing::Test
{
    PitchFixture() : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))) {}
    ~PitchFixture() override
    {
        for (VoiceInitialState* s : states)
            VoiceInitialStatePool::mInstance.Free(s);
    }
    ModulationContext* Context() { return &patch->GetVoiceComponents(); }
    // Starts the voice on a new state and returns it, so that the call can stand inside an
    // expression. Afterwards states.back() is the state of the voice started last.
    Voice& Start(Voice& voice, int note, bool legato = false)
    {
        states.push_back(
            VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, note, 100)));
        voice.Init(states.back(), legato);
        return voice;
    }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    std::vector<VoiceInitialState*> states;
    Voice voice;
};

TEST_F(PitchFixture, SlopePivotsAtNote60)
{
    VoicePitchMod pitch(Context(), PitchQ16::kMax, true, "Pitch");
    EXPECT_EQ(pitch.GetSlope().GetInt(), 100);
    // Note 72 lies three semitones above note 69, the zero of the pitch scale.
    EXPECT_EQ(pitch.GetNoteOnPitch(&Start(voice, 72)), 3 * kSemi);
    // Slope 2.00 doubles the spacing around note 60: note 72 sounds note 84.
    SetPitchInt(pitch.GetSlope(), 200);
    // The voice is still on note 72; just the slope changed. 60 + 2 x 12 = 84, and 84 - 69 = 15.
    EXPECT_EQ(pitch.GetNoteOnPitch(&voice), 15 * kSemi);
    SetPitchInt(pitch.GetSlope(), 0);
    // With slope 0 the key no longer counts: each note sounds note 60, which is 60 - 69 = -9.
    for (int note : {0, 40, 60, 72, 127})
        EXPECT_EQ(pitch.GetNoteOnPitch(&Start(voice, note)), -9 * kSemi) << note;
    SetPitchInt(pitch.GetSlope(), -100);
    // A negative slope mirrors the keyboard around note 60, so note 61 sounds note 59, or -10.
    EXPECT_EQ(pitch.GetNoteOnPitch(&Start(voice, 61)), -10 * kSemi);
    SetPitchInt(pitch.GetSlope(), 150);
    // The offset is what the slope adds to the plain key pitch, (slope - 1) x (note - 60): 0.5 x 4
    // = 2 for note 64 and 0.5 x -5 = -2.5 for note 55.
    EXPECT_EQ(pitch.CalculateInitialPitchSlopeOffset(&Start(voice, 64)), 2 * kSemi);
    EXPECT_EQ(pitch.CalculateInitialPitchSlopeOffset(&Start(voice, 55)), -(5 * kSemi / 2));

    uint8_t note = 0;
    // Key pitch is limited to -128..69 semitones, and note receives the clamped pitch plus 69 as
    // an unsigned byte. The top gives 69 + 69 = 138; the bottom gives -128 + 69 = -59, which wraps
    // to 197.
    EXPECT_EQ(VoicePitchMod::ClampKeyPitch(int64_t{70} * kSemi, &note), 69 * kSemi);
    EXPECT_EQ(note, 138);
    EXPECT_EQ(VoicePitchMod::ClampKeyPitch(int64_t{-129} * kSemi, &note), -128 * kSemi);
    EXPECT_EQ(note, 197);
    EXPECT_EQ(VoicePitchMod::ClampKeyPitch(int64_t{3} * kSemi, &note), 3 * kSemi);
    EXPECT_EQ(note, 72);
    SetPitchInt(pitch.GetSlope(), 200);
    // Both ends pass the limits at slope 2: note 127 would reach 60 + 134 - 69 = 125, and note 0
    // would reach 60 - 120 - 69 = -129, one semitone too low.
    EXPECT_EQ(pitch.GetNoteOnPitch(&Start(voice, 127)), 69 * kSemi);
    EXPECT_EQ(pitch.GetNoteOnPitch(&Start(voice, 0)), -128 * kSemi);
}

TEST(PitchModTest, RandomDetuneKeepsItsRangeAt100Cents)
{
    // 1000 tenths of a cent: the full random value is one semitone either way.
    EXPECT_EQ(VoicePitchMod::RandomPitchQ16(1000, 65536), kSemi);
    EXPECT_EQ(VoicePitchMod::RandomPitchQ16(1000, -65536), -kSemi);
    // Twice the detune at half the random value (32768 is 0.5 in Q16) again makes one semitone.
    EXPECT_EQ(VoicePitchMod::RandomPitchQ16(2000, 32768), kSemi);
    EXPECT_EQ(VoicePitchMod::RandomPitchQ16(0, 65536), 0);
}

TEST(PitchModTest, UnisonTablesFollowTheRule)
{
    // A row belongs to one voice of a unison group, and its ten columns run from thickness 0 to
    // full thickness. Values are Q14, where -8192 and 8192 are half the detune down and up. The
    // middle voice of five starts at 0 and moves up as thickness grows.
    const int16_t row1[10] = {-4096, -2979, -1794, -602, 546, 1609, 2567, 3411, 4144, 4773};
    const int16_t row2[10] = {0, 1405, 2730, 3912, 4915, 5730, 6371, 6861, 7228, 7498};
    const int16_t row3[10] = {4096, 5092, 5929, 6596, 7099, 7463, 7716, 7887, 7999, 8071};
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(1, 5)[k], row1[k]) << k;
        EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(2, 5)[k], row2[k]) << k;
        EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(3, 5)[k], row3[k]) << k;
    }
    int exceptions = 0;
    for (int count = 2; count <= 16; ++count)
        for (int index = 0; index < count; ++index)
        {
            const int16_t* row = VoicePitchMod::GetUnisonPitchCoefficientsQ14(index, count);
            ASSERT_NE(row, nullptr);
            // Column 0 spreads the voices evenly. It is checked apart from the loop below because
            // the rule there would divide zero by zero at k = 0.
            EXPECT_EQ(row[0], std::floor(8192.0 * (2.0 * index / (count - 1) - 1.0)));
            // This line holds just the first and last voice to fixed values; an inner row is
            // compared with itself here and gets its real check in the loop below.
            EXPECT_EQ(row[9], index == 0 ? -8192 : index == count - 1 ? 8192 : row[9]);
            for (int k = 1; k < 10; ++k)
            {
                const double x = static_cast<double>(index) / (count - 1);
                // For voice 2 of 5 at k = 1, x is 0.5 and g is (1 - 0.7071) / 0.5 = 0.5858, so the
                // entry is floor(8192 x 0.1716) = 1405, as in row2.
                const double g = (1.0 - std::pow(2.0, -k * x)) / (1.0 - std::pow(2.0, -k));
                const int rule = static_cast<int>(std::floor(8192.0 * (2.0 * g - 1.0)));
                if (row[k] != rule)
                {
                    ++exceptions;
                    EXPECT_EQ(std::abs(row[k] - rule), 1);
                }
            }
        }
    // Three entries sit one away from the computed floor, and the next three lines fix them. The
    // first two share x = 3/7, where the rule comes to about 4890.9996 and the table holds 4891.
    EXPECT_EQ(exceptions, 3);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(3, 8)[5], 4891);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(6, 15)[5], 4891);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(3, 14)[2], -2212);
    // A lone voice has no spread and gets no row. An index outside the group or a count above 16
    // gives null as well.
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(0, 1), nullptr);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(5, 5), nullptr);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(-1, 5), nullptr);
    EXPECT_EQ(VoicePitchMod::GetUnisonPitchCoefficientsQ14(0, 17), nullptr);

    const int16_t* row = VoicePitchMod::GetUnisonPitchCoefficientsQ14(1, 5);
    EXPECT_EQ(VoicePitchMod::GetUnisonCoefficientQ14(row, 0), -4096);
    EXPECT_EQ(VoicePitchMod::GetUnisonCoefficientQ14(row, 1 << 30), 4773);
    // Half way between columns 4 and 5 (thickness 4.5 / 9).
    EXPECT_EQ(VoicePitchMod::GetUnisonCoefficientQ14(row, 1 << 29), (546 + 1609) / 2);
    // Without a row the coefficient is 0, so a voice outside a unison group is not detuned.
    EXPECT_EQ(VoicePitchMod::GetUnisonCoefficientQ14(nullptr, 1 << 29), 0);
}

TEST_F(PitchFixture, UnisonVoicesSpreadOverTheDetune)
{
    VoicePitchMod pitch(Context(), PitchQ16::kMax, true, "Pitch");
    // At thickness 0 the five coefficients are -0.5, -0.25, 0, 0.25 and 0.5, so a detune of 100
    // cents is the distance from the lowest voice to the highest.
    const int32_t expected[5] = {-kSemi / 2, -kSemi / 4, 0, kSemi / 4, kSemi / 2};
    for (int i = 0; i < 5; ++i)
    {
        Voice v;
        Start(v, 69);
        // Has to follow Start, which pushes the state that belongs to v.
        states.back()->unisonPitchCoefficients = VoicePitchMod::GetUnisonPitchCoefficientsQ14(i, 5);
        ComponentTestData data(v);
        data.modifiers.unisonDetuneCents = 100;
        data.modifiers.unisonThicknessQ30 = 0;
        EXPECT_EQ(pitch.CalculateModulatedPitch(&data, {0, 0}).first, expected[i]) << i;
    }
}

TEST_F(PitchFixture, BendRangesAndTransposition)
{
    VoicePitchMod pitch(Context(), PitchQ16::kMax, true, "Pitch");
    ComponentTestData data(Start(voice, 69));
    // The data bytes come low part first. 0, 0 is the bottom of the 14-bit range and 0, 0x40 its
    // centre, 8192.
    data.channel.HandleMidiBytes(0xE0, 0, 0);
    EXPECT_EQ(pitch.CalculatePitchBend(&data), -2 * kSemi);
    SetPitchInt(pitch.GetPitchBendRangeDown(), 5);
    // The down range is a signed target, so 5 makes a full downward bend raise the pitch.
    EXPECT_EQ(pitch.CalculatePitchBend(&data), 5 * kSemi);
    data.channel.HandleMidiBytes(0xE0, 0x7F, 0x7F);
    // The top value lies 8191 steps above the centre, not 8192, yet it has to reach the whole
    // range exactly.
    EXPECT_EQ(pitch.CalculatePitchBend(&data), 2 * kSemi);
    data.channel.HandleMidiBytes(0xE0, 0, 0x40);
    EXPECT_EQ(pitch.CalculatePitchBend(&data), 0);

    SetPitchInt(pitch.GetOctave(), 1);
    SetPitchInt(pitch.GetTranspose(), -3);
    SetPitchInt(pitch.GetTune(), 50);
    VoicePitchModSubRateParams params{};
    pitch.TriggerVoice(&voice, &params);
    EXPECT_EQ(params.notePitch, 0);
    // Octave and transpose make 12 - 3 = 9 semitones. The tune of 50 cents appears in pitch but
    // not in peakPitch.
    EXPECT_EQ(params.peakPitch, 9 * kSemi);
    EXPECT_EQ(params.pitch, 9 * kSemi + kSemi / 2);
    EXPECT_EQ(params.fastPitch, 0);

    // Legato to note 72: reported once as a fast transition.
    Start(voice, 72);
    pitch.TriggerLegatoVoice(&voice, &params);
    // A legato note leaves notePitch at the note that was triggered first and keeps the distance
    // in legatoOffset. The pending transition is handed out as fastPitch by the next
    // ProcessSubRate and is zero after that.
    EXPECT_EQ(params.legatoOffset, 3 * kSemi);
    EXPECT_EQ(params.pendingFastTransition, 3 * kSemi);
    pitch.ProcessSubRate(&voice, &params);
    EXPECT_EQ(params.notePitch, 0);
    EXPECT_EQ(params.pitch, 12 * kSemi + kSemi / 2);
    EXPECT_EQ(params.fastPitch, 3 * kSemi);
    EXPECT_EQ(params.pendingFastTransition, 0);
    pitch.ProcessSubRate(&voice, &params);
    EXPECT_EQ(params.fastPitch, 0);

    // A model's lower maximum clamps the pitch, not the peak.
    VoicePitchMod low(Context(), 10 * kSemi, false, "Pitch");
    SetPitchInt(low.GetOctave(), 2);
    VoicePitchModSubRateParams lowParams{};
    low.TriggerVoice(&Start(voice, 69), &lowParams);
    EXPECT_EQ(lowParams.pitch, 10 * kSemi);
    EXPECT_EQ(lowParams.peakPitch, 24 * kSemi);
    EXPECT_FALSE(low.HasBendAndBuiltIns());
    EXPECT_STREQ(low.GetPitchBendRangeUp().GetName(), "Pitch Bend Range Up (unused)");
}

// The glide runs from glidePitch to notePitch. At constant rate the first argument is the number
// of ticks per octave; at constant time it is the length of the whole glide, whatever the
// distance.
TEST_F(PitchFixture, ConstantRateAndTimeIncrements)
{
    VoicePortamentoPitchModSubRateParams params{};
    params.pitch.notePitch = 12 * kSemi;
    params.glidePitch = 0;
    VoicePortamentoPitchMod::UpdatePortamentoIncrement(1, VoicePortamentoPitchMod::kConstantRate, &params);
    EXPECT_EQ(params.increment, 12 * kSemi);
    EXPECT_EQ(params.glideLength, 1);
    VoicePortamentoPitchMod::UpdatePortamentoIncrement(1000000, VoicePortamentoPitchMod::kConstantRate,
                                                       &params);
    // An octave is 786432 steps, less than one per tick here. The increment stops at 1, so the
    // glide still ends, after 786432 ticks.
    EXPECT_EQ(params.increment, 1);
    EXPECT_EQ(params.glideLength, 12 * kSemi);
    params.pitch.notePitch = -kSemi;
    VoicePortamentoPitchMod::UpdatePortamentoIncrement(12, VoicePortamentoPitchMod::kConstantRate, &params);
    // One semitone at 12 ticks per octave takes a single tick, and the sign of the increment
    // follows the direction.
    EXPECT_EQ(params.increment, -kSemi);
    EXPECT_EQ(params.glideLength, 1);
    EXPECT_EQ(params.constantTime, 0);
    VoicePortamentoPitchMod::UpdatePortamentoIncrement(4, VoicePortamentoPitchMod::kConstantTime, &params);
    EXPECT_EQ(params.increment, -kSemi / 4);
    EXPECT_EQ(params.glideLength, 4);
    EXPECT_EQ(params.constantTime, 1);
}

TEST_F(PitchFixture, PortamentoGlidesFromTheLastPitch)
{
    VoicePortamentoPitchMod pitch(Context(), 1, PitchQ16::kMax, "Pitch");
    EXPECT_FALSE(pitch.GetTime().IsEnabled());
    EXPECT_EQ(pitch.GetTime().GetInt(), 375);
    SetPitchInt(pitch.GetPortamento(), 1);
    EXPECT_TRUE(pitch.GetTime().IsEnabled());
    SetPitchInt(pitch.GetType(), VoicePortamentoPitchMod::kConstantTime);
    EXPECT_EQ(pitch.GetTimeDescriptor().GetUnitText(), "secs");
    SetPitchInt(pitch.GetTime(), 4);

    Voice first;
    VoicePortamentoPitchModSubRateParams a{};
    pitch.TriggerVoice(&Start(first, 60), &a);
    EXPECT_TRUE(pitch.IsLastPitchValid());
    EXPECT_EQ(pitch.GetLastPitch(), -9 * kSemi);
    pitch.ProcessSubRate(&first, &a, &first);

    Voice second;
    VoicePortamentoPitchModSubRateParams b{};
    Start(second, 64);
    // The second voice begins at the pitch the first one left, not at its own -5.
    EXPECT_EQ(pitch.CalculateInitialKeyTrackPitchPlusPortamento(&second), -9 * kSemi);
    pitch.TriggerVoice(&second, &b);
    EXPECT_EQ(b.glidePitch, -9 * kSemi);
    EXPECT_EQ(b.glideLength, 4);
    // From -9 to -5 in four ticks is one semitone per tick. The first ProcessSubRate already
    // moves, so the glide reads -8, -7, -6, -5.
    EXPECT_EQ(b.increment, kSemi);
    const int32_t expected[4] = {-8 * kSemi, -7 * kSemi, -6 * kSemi, -5 * kSemi};
    for (int tick = 0; tick < 4; ++tick)
    {
        pitch.ProcessSubRate(&second, &b, &second);
        EXPECT_EQ(b.pitch.pitch, expected[tick]) << tick;
        EXPECT_EQ(second.GetKeyTrackPitch(), expected[tick]) << tick;
        EXPECT_EQ(pitch.GetLastPitch(), expected[tick]) << tick;
    }
    EXPECT_EQ(b.elapsed, b.glideLength);

    // Shortened to what has passed: the glide stops where it is.
    Voice third;
    VoicePortamentoPitchModSubRateParams c{};
    SetPitchInt(pitch.GetTime(), 10);
    pitch.TriggerVoice(&Start(third, 69), &c);
    pitch.ProcessSubRate(&third, &c, &third);
    pitch.ProcessSubRate(&third, &c, &third);
    // From -5 towards 0 in ten ticks is half a semitone per tick, so after two ticks the glide
    // stands at -4.
    const int32_t at = c.glidePitch;
    SetPitchInt(pitch.GetTime(), 2);
    pitch.ProcessSubRate(&third, &c, &third);
    EXPECT_EQ(c.elapsed, c.glideLength);
    EXPECT_EQ(pitch.GetLastPitch(), at);
    EXPECT_EQ(c.glidePitch, at);
    pitch.ProcessSubRate(&third, &c, &third);
    // With the glide over, the next tick goes straight to the note's own pitch.
    EXPECT_EQ(c.pitch.pitch, 0);
}

TEST_F(PitchFixture, FingeredPortamentoGlidesOnlyLegato)
{
    VoicePortamentoPitchMod pitch(Context(), 1, PitchQ16::kMax, "Pitch");
    SetPitchInt(pitch.GetPortamento(), 1);
    SetPitchInt(pitch.GetFingered(), 1);
    Voice first;
    VoicePortamentoPitchModSubRateParams a{};
    pitch.TriggerVoice(&Start(first, 60), &a);
    pitch.ProcessSubRate(&first, &a, &first);
    Voice second;
    VoicePortamentoPitchModSubRateParams b{};
    Start(second, 72);
    EXPECT_FALSE(pitch.CheckFingeredPortamento(&second));
    EXPECT_EQ(pitch.CalculateInitialKeyTrackPitchPlusPortamento(&second), 3 * kSemi);
    pitch.TriggerVoice(&second, &b);
    // Not legato, so no glide is set up and the first tick is already on the note.
    EXPECT_EQ(b.glideLength, 0);
    pitch.ProcessSubRate(&second, &b, &second);
    EXPECT_EQ(b.pitch.pitch, 3 * kSemi);

    // A legato note glides.
    Start(second, 76);
    // The state was started without the legato flag; this call alone makes the note legato, and
    // the glide leaves from the pitch sounding now.
    pitch.TriggerLegatoVoice(&second, &b);
    EXPECT_GT(b.glideLength, 0);
    EXPECT_EQ(b.glidePitch, 3 * kSemi);
    // So does a voice the allocator started legato.
    Voice third;
    Start(third, 50, true);
    EXPECT_TRUE(pitch.CheckFingeredPortamento(&third));
}

TEST_F(PitchFixture, StoredFormDecodesAndRecalls)
{
    VoicePortamentoPitchMod pitch(Context(), 1, PitchQ16::kMax, "Pitch");
    SetPitchInt(pitch.GetTranspose(), -5);
    SetPitchInt(pitch.GetSlope(), 150);
    SetPitchInt(pitch.GetPortamento(), 1);
    SetPitchInt(pitch.GetType(), 1);
    SetPitchInt(pitch.GetTime(), 750);
    TavuProtocolMessage::Pitch message;
    pitch.Store(message);
    // Decoding to text shows the units of the stored form: a slope of 150 is written as 1.5 and a
    // time of 750 as one second. The tune LFO route and the bend range are written although the
    // test never set them.
    const std::string text = Testing::DecodeWithProtoc(
        "TavuProtocolMessage.Pitch", "SubRate/Components/PitchMod/Pitch.proto", message.SerializeAsString());
    EXPECT_NE(text.find("transpose_semitones {\n  value: -5"), std::string::npos) << text;
    EXPECT_NE(text.find("slope {\n  value: 1.5"), std::string::npos) << text;
    EXPECT_NE(text.find("tune_lfo_modulation {"), std::string::npos) << text;
    EXPECT_NE(text.find("pitch_bend_range_down {\n  value: -2"), std::string::npos) << text;
    EXPECT_NE(text.find("type {\n    value: 1"), std::string::npos) << text;
    // The line break closes the number, so 1.5 would not match.
    EXPECT_NE(text.find("time_secs {\n    value: 1\n"), std::string::npos) << text;

    VoicePortamentoPitchMod copy(Context(), 1, PitchQ16::kMax, "Pitch");
    copy.Recall(message);
    EXPECT_EQ(copy.GetTranspose().GetInt(), -5);
    EXPECT_EQ(copy.GetSlope().GetInt(), 150);
    EXPECT_EQ(copy.GetType().GetInt(), 1);
    EXPECT_EQ(copy.GetTime().GetInt(), 750);
    EXPECT_EQ(copy.GetPitchBendRangeUp().GetInt(), 2);

    // Without a slope: 1.00.
    message.clear_slope();
    message.mutable_portamento()->mutable_type()->set_value(7);
    copy.Recall(message);
    EXPECT_EQ(copy.GetSlope().GetInt(), 100);
    EXPECT_EQ(copy.GetType().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
