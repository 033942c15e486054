/*
 * Checks the block words, the pan law and the stored form of the swept pitch shift effect. Most
 * tests set parameters on an EffectHost, tick it and compare words with exact literals, so a
 * change to the speed table or to rounding fails here. The golden test at the end runs a list of
 * named steps and compares the records with a saved set.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/PitchShiftMod/EffectPitchShiftMod.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectPitchShiftModTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectPitchShiftModTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectPitchShiftMod::kType);
    ExpectAlgorithmAndChildren(
        host, "Pitch Shift Mod.", Cost(20000, 8000), 84,
        {"I/O Meters", "Enable", "Wet/Dry", "Pitch Shift", "Depth", "Pan", "LFO Waveform", "LFO"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    const auto& p = host.TickAs<PitchShiftModAudioRateParams>();
    EXPECT_EQ(p.level, 0x7FFFFFFF);
    EXPECT_EQ(p.baseSpeed, 1556480);
    EXPECT_EQ(p.constant16, 0x04000000);
    // Equal to the base because -5 and -10 cents lie in the same 10-cent interval, where the speed
    // is linear: 3112960 - 1556480.
    EXPECT_EQ(p.sweepDepth, 1556480);
    EXPECT_EQ(p.triangle, 0);
    EXPECT_EQ(p.square, 0x7FFFFFFF);
    EXPECT_EQ(p.constant56, 0x5B640000);
    EXPECT_EQ(p.constant60, 0x54000000);
    // 0 to 83 is the whole 84-byte block.
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 83));
}

TEST(EffectPitchShiftModTest, SpeedWords)
{
    EffectHost host(EffectPitchShiftMod::kType);
    // The sweep is the speed at pitch plus depth less the base. For -100 and -100 that is
    // 117112832 / 2 - 60227584 / 2 = 58556416 - 30113792 = 28442624.
    const struct
    {
        int pitch, depth;
        int32_t base, sweep;
    } cases[] = {
        {0, 0, 0, 0},
        {100, 100, -31916032, -33685504},
        {-100, -100, 30113792, 28442624},
        {-5, -5, 1556480, 1556480},
    };
    for (const auto& c : cases)
    {
        host.Set("Pitch Shift", c.pitch);
        host.Set("Depth", c.depth);
        const auto& p = host.TickAs<PitchShiftModAudioRateParams>();
        EXPECT_EQ(p.baseSpeed, c.base) << c.pitch << " " << c.depth;
        EXPECT_EQ(p.sweepDepth, c.sweep) << c.pitch << " " << c.depth;
    }
    // Beyond the table the ends hold.
    EXPECT_EQ(EffectPitchShiftMod::CalcPitchSpeedCoeff(250.0f), -65601536);
    // 200 is the last point inside the table and must agree with the clamped 250 above.
    EXPECT_EQ(EffectPitchShiftMod::CalcPitchSpeedCoeff(200.0f), -65601536);
    EXPECT_EQ(EffectPitchShiftMod::CalcPitchSpeedCoeff(-260.0f), 58556416);
}

TEST(EffectPitchShiftModTest, PanWordsAndWaveform)
{
    EffectHost host(EffectPitchShiftMod::kType);
    // The centre and both ends of the pan. The first two words swap between the ends; of the other
    // four, one pair moves on the left half and the other on the right, so at centre both pairs
    // rest at their fixed values.
    const struct
    {
        int pan;
        int32_t words[6];
    } cases[] = {
        {0, {0x60000000, 0x60000000, 0, 0x3FFFFFFF, 0x3FFFFFFF, 0}},
        {-100, {0x7FFFFFFF, 0, 0, 0x3FFFFFFF, 0, 0x3FFFFFFF}},
        {100, {0, 0x7FFFFFFF, 0x3FFFFFFF, 0, 0x3FFFFFFF, 0}},
    };
    for (const auto& c : cases)
    {
        host.Set("Pan", c.pan);
        const auto& p = host.TickAs<PitchShiftModAudioRateParams>();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(p.pan[i], c.words[i]) << c.pan << " word " << i + 1;
    }
    // 0 is the position in the waveform list, not the number that is stored.
    host.Set("LFO Waveform", 0);
    const auto& triangle = host.TickAs<PitchShiftModAudioRateParams>();
    EXPECT_EQ(triangle.triangle, 0x7FFFFFFF);
    EXPECT_EQ(triangle.square, 0);
}

TEST(EffectPitchShiftModTest, StoredFormAndWaveformFallback)
{
    EffectHost host(EffectPitchShiftMod::kType);
    host.Set("Pan", -37);
    host.Set("LFO|Frequency", 2500);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectPitchShiftMod::kType);
    // The stored value is the LFO message's own waveform number, not the list position. The next
    // checks also pin the field's name in the decoded text, so renaming it fails this test.
    EXPECT_EQ(message.pitch_shift_mod_effect().lfo_wavefrom().value(),
              TavuProtocolMessage::EffectOwnLfo::WAVEFORM_SQUARE);
    EXPECT_FLOAT_EQ(message.pitch_shift_mod_effect().pan().value(), -37.0f);
    EXPECT_NE(DecodeStoredEffect(*host.effect).find("lfo_wavefrom"), std::string::npos);

    // Of these numbers only 5 reads as Square. Ones the list does not know fall back to Triangle,
    // its first entry, although the parameter's default is Square.
    const struct
    {
        int stored;
        const char* text;
    } cases[] = {{5, "Square"}, {1, "Triangle"}, {2, "Triangle"}, {6, "Triangle"}, {0, "Triangle"}};
    for (const auto& c : cases)
    {
        TavuProtocolMessage::PitchShiftModEffect stored;
        stored.mutable_lfo_wavefrom()->set_value(c.stored);
        host.effect->RecallEffectMessage(stored);
        EXPECT_EQ(host.Child("LFO Waveform").ValueToString(false), c.text) << c.stored;
    }
    // The messages above set nothing but the waveform. An unset field reads as 0, so recall gives
    // 0 here and not the default of -5.
    EXPECT_EQ(host.Child("Pitch Shift").GetInt(), 0);
}

TEST(EffectPitchShiftModTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Pitch Shift", "Depth", "Pan"};
    // 37 cents falls between table entries, at 23.7, while 37 + 63 = 100 lands exactly on one, so
    // the first changed step covers both kinds of lookup. Negative pan is left, as in L40.
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Triangle, +37 cents, depth +63, pan L40",
         [](EffectHost& h)
         {
             h.Set("LFO Waveform", 0);
             h.Set("Pitch Shift", 37);
             h.Set("Depth", 63);
             h.Set("Pan", -40);
         }},
        {"Square, pan R75",
         [](EffectHost& h)
         {
             h.Set("LFO Waveform", 1);
             h.Set("Pan", 75);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    // Added after the end steps, so the LFO steps extend the same scenario.
    for (Step& step : LfoSteps(false))
        steps.push_back(step);
    CompareWithGolden("PitchShiftMod", RunScenario(EffectPitchShiftMod::kType, steps));
}
} // namespace EffectPitchShiftModTestImpl
} // namespace Quorvane
