/*
 * Checks the phaser's sub-rate side: parameters are set by name on an EffectHost, a tick fills the
 * 144-byte block, and its words are compared by byte offset with literals or with the results of
 * helper functions. Tests that use a host build their own, and inside a test the settings carry
 * over from one case to the next, so the order of cases matters. Sweep Mode is 0 for the LFO, 1
 * for the envelope and 2 for the modulation value, and it decides which words are live and which
 * parameters are enabled. The stored form and a golden scenario come last.
 */
#include <gtest/gtest.h>

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/Phaser/EffectPhaser.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectSweepGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cstring>

namespace Quorvane
{
namespace EffectPhaserTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Bytes 36 to 72 in LFO mode at the default settings, ten words in block order. Values with the
// top bit set are written unsigned and cast, because such a literal does not fit int32_t.
constexpr int32_t kLfoColumn[] = {0x732F0000, 0x6B810000, static_cast<int32_t>(0xC6670000u),
                                  0,          0,          static_cast<int32_t>(0xC7AF0000u),
                                  0x3FFFFFFF, 0x151C0000, 0x7FFCD37F,
                                  0};

// Covers the rest of the block: 17 words from byte 76 end at 76 + 68 = 144. It is called once
// Sweep Mode has left 0, so it pins what this area holds while the LFO is not in use.
void ExpectIdleLfoArea(EffectHost& host)
{
    const int32_t expected[17] = {0x00900000, 0x7FFFFFFF, 0, 0,          0,          0x7FFFFFFF, 0, 0, 0,
                                  0,          0,          0, 0x08000000, 0x7FFFFFFF, 0,          0, 0};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(host.Word(76 + 4 * i), expected[i]) << "byte " << 76 + 4 * i;
}

TEST(EffectPhaserTest, AlgorithmChildrenAndTheLfoModeWords)
{
    EffectHost host(EffectPhaser::kType);
    ExpectAlgorithmAndChildren(
        host, "Phaser", Cost(18000, 10000), 144,
        {"I/O Meters", "Enable", "Wet/Dry", "Manual", "Depth", "Resonance", "High Damping", "Sweep Mode",
         "LFO", "EG Trigger Source", "EG Trigger Threshold", "EG Attack", "EG Decay", "Modulation Value",
         "Left Manual Bottom", "Left Manual Top", "Right Manual Bottom", "Right Manual Top"});
    EXPECT_EQ(static_cast<const EffectPhaser::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
              EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    EXPECT_EQ(host.Child("EG Attack").GetInt(), 30);
    EXPECT_EQ(host.Child("EG Decay").GetInt(), 500);
    host.Tick();
    EXPECT_EQ(host.Word(24), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(28), 0x7FFFFFFF);
    EXPECT_EQ(host.Word(32), 0x7FFFFFFF);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(host.Word(36 + 4 * i), kLfoColumn[i]) << "byte " << 36 + 4 * i;
    // A selected source above the threshold changes nothing in "LFO" mode.
    host.Set("EG Trigger Source", EffectHost::kSource);
    // 16384 is full scale in Q14. Byte 60 must still hold the 0x3FFFFFFF it has in kLfoColumn, not
    // one of the gate words that TheTriggerGate expects in the other modes.
    host.source->value = 16384;
    host.Tick();
    EXPECT_EQ(host.Word(60), 0x3FFFFFFF);
    // Manual and depth are written in every mode.
    ExpectWordsOfCases(host, {{"Manual", 100, 8, 0x7FFFFFFF},
                              {"Manual", 0, 8, 0},
                              {"Resonance", -100, 16, -0x7FFFFFFF},
                              {"High Damping", 100, 20, 0x7FFFFFFF},
                              {"Sweep Mode", 1, 8, 0}});
    // The last case left the effect in mode 1, so byte 32, full scale in LFO mode, has to drop to
    // 0. Byte 8 reads 0 in that case because Manual was last set to 0.
    EXPECT_EQ(host.Word(32), 0);
    ExpectIdleLfoArea(host);
}

TEST(EffectPhaserTest, EnvelopeAndModulationPositions)
{
    EffectHost host(EffectPhaser::kType);
    host.Set("Sweep Mode", 1);
    host.Tick();
    // The left sweep starts out as 95 % to 50 %. The bottom word maps 0 to 100 % onto INT32_MIN to
    // 0x7FFFFFFF, so 95 % gives 1932735282. The range word is (bottom - top) / 100 in Q31: 0.45
    // gives 966367616 after rounding to single precision.
    EXPECT_EQ(host.Word(36), 1932735282);
    EXPECT_EQ(host.Word(44), 966367616);
    EXPECT_EQ(host.Word(52), 0);
    EXPECT_EQ(host.Word(56), 0);
    // The right channel has its own ends, 92 % and 48 %, so its range differs from the left one.
    EXPECT_EQ(host.Word(48), EffectPhaser::RangeWord(92 * 16384, 48 * 16384));
    host.Set("Sweep Mode", 2);
    host.Tick();
    // Mode 2 moves the left range from byte 44 to byte 52 and clears the word that mode 1 used, so
    // the two modes never drive the sweep together.
    EXPECT_EQ(host.Word(44), 0);
    EXPECT_EQ(host.Word(52), 966367616);
    // The signs matter here: a top above the bottom gives a negative range, as 40 to 60 gives
    // -0.2, or -429496736. The middle of the bottom scale lies between -1 and 0, hence -1 at 50 %.
    // A range of +1.0 saturates at 0x7FFFFFFF while -1.0 is exactly INT32_MIN.
    const struct
    {
        int bottom, top;
        int32_t bottomWord, rangeWord;
    } cases[] = {{50, 50, -1, 0},
                 {100, 0, 0x7FFFFFFF, 0x7FFFFFFF},
                 {0, 100, INT32_MIN, INT32_MIN},
                 {40, 60, EffectPhaser::BottomWord(40 * 16384), -429496736}};
    for (const auto& c : cases)
    {
        host.Set("Left Manual Bottom", c.bottom);
        host.Set("Left Manual Top", c.top);
        host.Tick();
        EXPECT_EQ(host.Word(36), c.bottomWord) << c.bottom << " " << c.top;
        EXPECT_EQ(host.Word(52), c.rangeWord) << c.bottom << " " << c.top;
    }
}

TEST(EffectPhaserTest, TheModulationValueKeepsBothChannelsInRange)
{
    EffectHost host(EffectPhaser::kType);
    host.Set("Sweep Mode", 2);
    // Equal ends take the right channel out of the calculation, so the left one alone decides the
    // limit. With the default 92 to 48, a value of -100 would push the right position to 92 + 44 =
    // 136 % and limit the word as well.
    host.Set("Right Manual Bottom", 50);
    host.Set("Right Manual Top", 50);
    // The position is bottom + (top - bottom) * value / 100 and has to stay within 0 to 100 %. For
    // 20 to 80 at -100 that would be -40 %, so the value is cut to -20 / 60 of full scale: 100 *
    // 16384 / 3 truncates to 546133, and the word becomes -715827445.
    const struct
    {
        int bottom, top, value;
        int32_t word;
    } cases[] = {
        {95, 50, 100, 0x7FFFFFFF},    // left at 50 %
        {50, 100, -100, -0x7FFFFFFF}, // left at exactly 0 %
        {20, 80, -100, -715827445},   // limited to -546133
        {50, 50, 100, 0x7FFFFFFF},    // equal ends never limit nor divide
        {0, 0, -100, -0x7FFFFFFF},
    };
    for (const auto& c : cases)
    {
        host.Set("Left Manual Bottom", c.bottom);
        host.Set("Left Manual Top", c.top);
        host.Set("Modulation Value", c.value);
        host.Tick();
        EXPECT_EQ(host.Word(72), c.word) << c.bottom << " " << c.top << " " << c.value;
    }
    // The limited case again, straight through the function, with the right ends equal at 0
    // instead of 50. The word must not depend on where the equal ends lie.
    EXPECT_EQ(EffectSweep::ModulationWord(-1638400, 1638400, 1638400, 20 * 16384, 80 * 16384, 0, 0),
              -715827445);
}

TEST(EffectPhaserTest, AttackAndDecayWords)
{
    EffectHost host(EffectPhaser::kType);
    host.Set("Sweep Mode", 1);
    // The attack word falls in inverse proportion to the time: 30 gives a third of the word for
    // 10, and 100000 about a ten-thousandth.
    ExpectWordsOfCases(host, {{"EG Attack", 10, 64, 1145324672},
                              {"EG Attack", 30, 64, 381774880},
                              {"EG Attack", 100000, 64, 114532}});
    host.Set("EG Decay", 500);
    host.Tick();
    EXPECT_EQ(host.Word(68),
              EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient(500 * 16384, 0));
}

TEST(EffectPhaserTest, TheTriggerGate)
{
    EffectHost host(EffectPhaser::kType);
    host.Set("Sweep Mode", 1);
    // Full scale over a threshold of 0 would open the gate, so the zeros below can only come from
    // the missing source.
    host.source->value = 16384;
    host.Set("EG Trigger Threshold", 0);
    EXPECT_EQ(host.TickAs<PhaserAudioRateParams>().sweep.trigger, 0) << "no source selected";
    // An id that names no source of the context reads as off.
    host.Set("EG Trigger Source", 999);
    EXPECT_EQ(host.TickAs<PhaserAudioRateParams>().sweep.trigger, 0);
    host.Set("EG Trigger Source", EffectHost::kSource);
    // The threshold is a percentage of 16384 and the comparison is strict: 50 % is 8192, which
    // stays closed, while 8193 opens. A threshold of 100 can therefore not be passed by a
    // full-scale source, nor a threshold of 0 by a source at 0.
    const struct
    {
        int threshold, source;
        int32_t gate;
    } cases[] = {{50, 8192, 0}, {50, 8193, 0x40000000}, {100, 16384, 0}, {0, 1, 0x40000000},
                 {0, 0, 0},     {0, -16384, 0},         {100, -1, 0}};
    // The gate is worked out in mode 2 just as in mode 1, although the trigger parameters are
    // disabled there.
    for (int mode : {1, 2})
        for (const auto& c : cases)
        {
            host.Set("Sweep Mode", mode);
            host.Set("EG Trigger Threshold", c.threshold);
            host.source->value = c.source;
            EXPECT_EQ(host.TickAs<PhaserAudioRateParams>().sweep.trigger, c.gate)
                << mode << " " << c.threshold << " " << c.source;
        }
}

TEST(EffectPhaserTest, EnablementFollowsTheSweepMode)
{
    EffectHost host(EffectPhaser::kType);
    auto enabled = [&](const char* name)
    { return host.effect->GetMutableChildObjectByPath(name)->IsEnabled(); };
    // Mode 0 comes again at the end, so that the way back from mode 2 is checked as well as the
    // starting state.
    const struct
    {
        int mode;
        bool manual, positions, envelope, value, lfo;
    } cases[] = {{0, true, false, false, false, true},
                 {1, false, true, true, false, false},
                 {2, false, true, false, true, false},
                 {0, true, false, false, false, true}};
    for (const auto& c : cases)
    {
        // No tick follows: the enablement has to change with the parameter itself, not with the
        // next pass of the sub-rate code.
        host.Set("Sweep Mode", c.mode);
        EXPECT_EQ(enabled("Manual"), c.manual) << c.mode;
        EXPECT_EQ(enabled("Depth"), c.manual) << c.mode;
        for (const char* name :
             {"Left Manual Bottom", "Left Manual Top", "Right Manual Bottom", "Right Manual Top"})
            EXPECT_EQ(enabled(name), c.positions) << c.mode << " " << name;
        for (const char* name : {"EG Trigger Source", "EG Trigger Threshold", "EG Attack", "EG Decay"})
            EXPECT_EQ(enabled(name), c.envelope) << c.mode << " " << name;
        EXPECT_EQ(enabled("Modulation Value"), c.value) << c.mode;
        EXPECT_EQ(enabled("LFO|Frequency"), c.lfo) << c.mode;
        EXPECT_TRUE(enabled("Resonance"));
        EXPECT_TRUE(enabled("High Damping"));
    }
}

TEST(EffectPhaserTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectPhaser::kType);
    host.Set("Sweep Mode", 2);
    host.Set("EG Trigger Source", EffectHost::kSource);
    host.Set("EG Trigger Threshold", 64);
    host.Set("EG Attack", 1500);
    host.Set("Left Manual Top", 12);
    host.Set("LFO|Frequency", 2500);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectPhaser::kType);
    ASSERT_TRUE(message.has_phaser_effect());
    const TavuProtocolMessage::PhaserEffect& stored = message.phaser_effect();
    EXPECT_EQ(stored.sweep_mode().value(), 2);
    EXPECT_EQ(stored.eg_trigger_source().type(),
              host.Child("EG Trigger Source").GetValueForStorage().GetInt32());
    EXPECT_FLOAT_EQ(stored.eg_threshold_unsigned_percent().value(), 64.0f);
    // Times are set in milliseconds and stored in seconds, so 1500 becomes 1.5.
    EXPECT_FLOAT_EQ(stored.envelope_attack_sec().value(), 1.5f);
    EXPECT_FLOAT_EQ(stored.left_manual_top_percent().value(), 12.0f);
    EXPECT_TRUE(stored.has_effect_own_step_lfo());
    const std::string decoded = DecodeStoredEffect(*host.effect);
    EXPECT_NE(decoded.find("phaser_effect"), std::string::npos) << decoded;

    TavuProtocolMessage::Effect bare;
    bare.mutable_phaser_effect();
    // A field missing from the message is recalled as zero and not as the parameter's default: EG
    // Attack starts at 30, but ends at its minimum of 10 here. The host still carries the earlier
    // settings, so a field that recall skipped would show.
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Sweep Mode").GetInt(), 0);
    // Recall takes Sweep Mode from 2 back to 0, and the enablement has to follow as it does for a
    // direct change.
    EXPECT_TRUE(host.effect->GetMutableChildObjectByPath("Manual")->IsEnabled());
    EXPECT_EQ(host.Child("Manual").GetInt(), 0);
    EXPECT_EQ(host.Child("EG Trigger Source").GetInt(), 0);
    EXPECT_EQ(host.Child("EG Attack").GetInt(), 10) << "0 s is raised to 0.010 s";
}

TEST(EffectPhaserTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // Manual and Depth are enabled in mode 0 only, so the steps that drive this list are placed
    // after the one that returns to the LFO.
    const std::vector<const char*> all = {"Wet/Dry", "Manual", "Depth", "Resonance", "High Damping"};
    std::vector<Step> steps = With({{"defaults", [](EffectHost&) {}}}, EnvelopeTriggerSteps());
    steps = With(steps,
                 {
                     {"Mod, value -100, left 20 % to 80 %",
                      [](EffectHost& h)
                      {
                          // The limited case of TheModulationValueKeepsBothChannelsInRange, but
                          // without setting the right ends to 50, so the right channel can take
                          // part in the limit.
                          h.Set("Sweep Mode", 2);
                          h.Set("Modulation Value", -100);
                          h.Set("Left Manual Bottom", 20);
                          h.Set("Left Manual Top", 80);
                      }},
                 });
    steps = With(
        steps, SweepEnds("Left Manual Bottom", "Left Manual Top", "Right Manual Bottom", "Right Manual Top"));
    steps = With(With(steps,
                      {
                          {"LFO", [](EffectHost& h) { h.Set("Sweep Mode", 0); }},
                          Ends("all at the top, routed down", all, true),
                          Ends("all at the bottom, routed up", all, false),
                      }),
                 LfoSteps());
    CompareWithGolden("Phaser", RunScenario(EffectPhaser::kType, steps));
}

} // namespace EffectPhaserTestImpl
} // namespace Quorvane
