/*
 * Checks the dual chorus through a host that sets parameters by name, ticks the effect and exposes
 * the resulting block by byte offset. The tests cover the defaults, the output gain matrix, the
 * range ends of the words, the enable states of both switches, and the stored message with bad
 * input. A last test compares a whole scenario with golden records. A changed parameter reaches
 * the block only with a tick, so the words are read after Tick or after a helper that ticks.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SubRate/Fx/DualChorus/EffectDualChorus.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDualChorusTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// The largest Q31 value, used both for a gain of 1.0 and for a selector that is on. kHalf is 0.5,
// as 0x40000000 / 2^31.
constexpr int32_t kFull = 0x7FFFFFFF;
constexpr int32_t kHalf = 0x40000000;

struct Gains
{
    int32_t word[4];
};

// Ticks first, so the gains reflect what was set just before. The offsets follow the struct from
// oneToFirst at 92 to twoToSecond at 104.
Gains GainsOf(EffectHost& host)
{
    host.Tick();
    return {{host.Word(92), host.Word(96), host.Word(100), host.Word(104)}};
}

// Ticks the host through GainsOf, and callers rely on that when they read further words straight
// afterwards. A failure names the byte: i = 2 is byte 100, twoToFirst.
void ExpectGains(EffectHost& host, Gains expected, const char* what)
{
    const Gains g = GainsOf(host);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g.word[i], expected.word[i]) << what << ", byte " << 92 + 4 * i;
}

TEST(EffectDualChorusTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectDualChorus::kType);
    // The names are in child order, with both LFOs between "Phase Offset" and "Output Mode".
    ExpectAlgorithmAndChildren(host, "Dual Chorus", Cost(21000, 6000), 108,
                               {"I/O Meters", "Enable", "Wet/Dry", "Routing", "Chorus 1 Manual",
                                "Chorus 1 Depth", "Chorus 1 Feedback", "Chorus 2 Manual", "Chorus 2 Depth",
                                "Chorus 2 Feedback", "LFO 1/2 Phase Lock", "Phase Offset", "LFO 1", "LFO 2",
                                "Output Mode", "Chorus 1 Output Level", "Chorus 2 Output Level"});
    EXPECT_EQ(
        static_cast<const EffectDualChorus::Algorithm*>(host.effect->GetEffectAlgorithm())->GetRow().law,
        EffectBase::WetDryLaw::ConstantPower);
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    EXPECT_EQ(host.Child("LFO 1|Frequency").GetInt(), 1000);
    EXPECT_EQ(host.Child("LFO 2|Frequency").GetInt(), 5000);
    const auto& p = host.TickAs<DualChorusAudioRateParams>();
    EXPECT_EQ(p.parallel, kFull);
    EXPECT_EQ(p.serial, 0);
    EXPECT_EQ(p.locked, 0);
    EXPECT_EQ(p.freeRunning, kFull);
    EXPECT_EQ(p.phaseOffset, 0);
    // The expected word comes from the parameter's own normalized reading, without modulation
    // data, moved from Q30 to Q31.
    EXPECT_EQ(p.manual1,
              Q30ToQ31(host.Child("Chorus 1 Manual").GetValueWithModulationsNormalizedQ30(nullptr)));
    EXPECT_EQ(p.lfo1.rate, static_cast<EffectDualChorus&>(*host.effect).GetLfo1().GetRateWord());
    EXPECT_EQ(p.lfo2.rate, static_cast<EffectDualChorus&>(*host.effect).GetLfo2().GetRateWord());
    // The two default frequencies differ, so equal words here would mean that both blocks came
    // from one LFO.
    EXPECT_NE(p.lfo1.rate, p.lfo2.rate);
    // 0 dB is a linear 1.0 and is halved in parallel, which makes each of the four words
    // 0x40000000.
    ExpectGains(host, {{kHalf, kHalf, kHalf, kHalf}}, "Parallel, Mono, 0 dB");
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled());
    EXPECT_TRUE(host.Child("Chorus 2 Feedback").IsEnabled());
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
    EXPECT_TRUE(host.Child("LFO 2|Frequency").IsEnabled());
    // The first check keeps the writes inside bytes 0 to 107, the second wants 108 of them, so a
    // tick may neither leave a gap nor run past the block.
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 107));
    EXPECT_EQ(BytesWrittenOverPoison(host).size(), 108u) << "every word on every tick";
}

TEST(EffectDualChorusTest, TheOutputMatrix)
{
    EffectHost host(EffectDualChorus::kType);
    host.Set("Output Mode", 1);
    ExpectGains(host, {{kHalf, 0, 0, kHalf}}, "Parallel, Stereo");
    // Levels count tenths of a decibel. -850 is the bottom of the range and must give a gain of
    // exactly 0, not merely a small one.
    host.Set("Chorus 1 Output Level", -850);
    ExpectGains(host, {{0, 0, 0, kHalf}}, "Parallel, Stereo, chorus 1 at minus infinity");
    host.Set("Output Mode", 0);
    ExpectGains(host, {{0, 0, kHalf, kHalf}}, "Parallel, Mono, chorus 1 at minus infinity");
    // Chorus 1 is still at minus infinity here, so full gains in both passes show that series
    // routing ignores the levels as well as the output mode. Each pass ends in parallel again for
    // the code below.
    for (int outputMode : {0, 1})
    {
        host.Set("Output Mode", outputMode);
        host.Set("Routing", 1);
        ExpectGains(host, {{0, 0, kFull, kFull}}, "Serial");
        EXPECT_EQ(host.Word(84), 0);
        EXPECT_EQ(host.Word(88), kFull);
        host.Set("Routing", 0);
    }
    // -6 dB halved, to both sides in mono.
    host.Set("Output Mode", 0);
    host.Set("Chorus 1 Output Level", -60);
    const Gains g = GainsOf(host);
    // -6 dB is 10^(-6/20) = 0.501187, and half of that is about 0.2506. Dividing by 2^31 turns the
    // Q31 word back into a fraction.
    EXPECT_NEAR(g.word[0] / 2147483648.0, 0.5 * 0.501187, 1e-5);
    EXPECT_EQ(g.word[1], g.word[0]);
}

TEST(EffectDualChorusTest, DepthEndsAndTheWrappedPhaseOffset)
{
    EffectHost host(EffectDualChorus::kType);
    // Each case is a parameter, its value, the byte offset and the expected word. Depth is written
    // as 1 - depth, so 0 gives the full word and 100 gives 0. For the offset, 90 degrees is 0.5,
    // negated to -0.5 or 0xC0000000; +180 and -180 meet at 0x80000000 because the word wraps.
    ExpectWordsOfCases(host, {{"Chorus 1 Depth", 0, 16, kFull},
                              {"Chorus 1 Depth", 100, 16, 0},
                              {"Chorus 2 Depth", 0, 24, kFull},
                              {"Chorus 2 Depth", 100, 24, 0},
                              {"Chorus 1 Feedback", 100, 8, kFull},
                              {"Chorus 2 Manual", 100, 28, kFull},
                              {"Chorus 2 Manual", 0, 28, 0},
                              {"Phase Offset", 0, 32, 0},
                              {"Phase Offset", 180, 32, static_cast<int32_t>(0x80000000u)},
                              {"Phase Offset", -180, 32, static_cast<int32_t>(0x80000000u)},
                              {"Phase Offset", 90, 32, static_cast<int32_t>(0xC0000000u)},
                              {"Phase Offset", -90, 32, kHalf}});
    host.Set("Phase Offset", 1);
    host.Tick();
    EXPECT_LT(host.Word(32), 0) << "a positive offset writes a negative word";
}

TEST(EffectDualChorusTest, PhaseLockAndRoutingFollowTheStoredValues)
{
    EffectHost host(EffectDualChorus::kType);
    // A value other than the default 5000, so that the checks below can tell a disabled parameter
    // from a reset one.
    host.Set("LFO 2|Frequency", 7500);
    host.Set("LFO 1/2 Phase Lock", 1);
    EXPECT_TRUE(host.Child("Phase Offset").IsEnabled());
    for (const char* name : {"LFO 2|Frequency", "LFO 2|Tempo Sync", "LFO 2|Sync to Common FX LFO"})
        EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
    EXPECT_EQ(host.Child("LFO 2|Frequency").GetInt(), 7500) << "disabled, not changed";
    host.Tick();
    EXPECT_EQ(host.Word(36), kFull);
    EXPECT_EQ(host.Word(40), 0);
    // Byte 64 is the start of lfo2, where its rate word lies.
    EXPECT_EQ(host.Word(64), static_cast<EffectDualChorus&>(*host.effect).GetLfo2().GetRateWord())
        << "the locked LFO's block is still written";
    host.Set("LFO 1/2 Phase Lock", 0);
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
    EXPECT_TRUE(host.Child("LFO 2|Frequency").IsEnabled());
    EXPECT_EQ(host.Child("LFO 2|Frequency").GetInt(), 7500);

    host.Set("Routing", 1);
    for (const char* name :
         {"Output Mode", "Chorus 1 Output Level", "Chorus 2 Output Level", "Chorus 2 Feedback"})
        EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
    // Of the two feedbacks only the second is switched off in series.
    EXPECT_TRUE(host.Child("Chorus 1 Feedback").IsEnabled());
    host.Set("Routing", 0);
    EXPECT_TRUE(host.Child("Chorus 2 Feedback").IsEnabled());

    // Routed switches change the block through their rounded reading, not
    // the enable states.
    ModulationTest::AddRoute(host.Parameter("Routing"), EffectHost::kSource, 100);
    ModulationTest::AddRoute(host.Parameter("LFO 1/2 Phase Lock"), EffectHost::kSource, 100);
    // 16384 is 1.0 in Q14. Through a route of 100 it lifts both switches from their stored 0 to a
    // reading of 1.
    host.source->value = 16384;
    ExpectGains(host, {{0, 0, kFull, kFull}}, "Serial by modulation");
    // These words come from the tick that ExpectGains has just made.
    EXPECT_EQ(host.Word(36), kFull);
    EXPECT_EQ(host.Word(40), 0);
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled());
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
    EXPECT_TRUE(host.Child("LFO 2|Frequency").IsEnabled());
    // With the source at 0 the stored values show through again, so modulation has not overwritten
    // them.
    host.source->value = 0;
    ExpectGains(host, {{kHalf, kHalf, kHalf, kHalf}}, "back to parallel");
}

TEST(EffectDualChorusTest, StoredFormAndBadInput)
{
    EffectHost host(EffectDualChorus::kType);
    host.Set("Routing", 1);
    host.Set("LFO 1/2 Phase Lock", 1);
    host.Set("Phase Offset", -45);
    host.Set("Chorus 1 Manual", 95);
    ModulationTest::AddRoute(host.Child("Chorus 2 Depth"), EffectHost::kSource, -30);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectDualChorus::kType);
    // Protobuf finds a field by its number, so data already stored stays readable only while this
    // one is kept.
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("dual_chorus_effect")->number(), 88);
    const auto& stored = message.dual_chorus_effect();
    EXPECT_TRUE(stored.has_common());
    EXPECT_EQ(stored.mode().value(), 1);
    EXPECT_EQ(stored.lfo12_phase_lock().value(), 1);
    EXPECT_FLOAT_EQ(stored.phase_offset_degree().value(), -45.0f);
    EXPECT_FLOAT_EQ(stored.process1().manual_percent().value(), 95.0f);
    EXPECT_EQ(stored.process2().depth_percent().modulation_list().modulation_size(), 1);
    EXPECT_TRUE(stored.has_effect_own_lfo1());
    EXPECT_TRUE(stored.has_effect_own_lfo2());
    const std::string text = DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("dual_chorus_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("effect_own_lfo2 {"), std::string::npos) << text;

    // Numbers outside the lists recall index 0; a huge or NaN float clips;
    // an absent sub-message recalls 0.
    TavuProtocolMessage::DualChorusEffect odd = stored;
    odd.mutable_mode()->set_value(5);
    odd.mutable_output_mode()->set_value(-3);
    odd.mutable_process1()->mutable_manual_percent()->set_value(1e30f);
    // The result for NaN is only required to lie within 0 to 100; which value it takes is left
    // open.
    odd.mutable_process1()->mutable_depth_percent()->set_value(std::numeric_limits<float>::quiet_NaN());
    // Removes chorus 2's manual, depth, feedback and level at once, along with the route added to
    // its depth above.
    odd.clear_process2();
    ASSERT_TRUE(host.effect->RecallEffectMessage(odd));
    EXPECT_EQ(host.Child("Routing").GetInt(), 0);
    EXPECT_EQ(host.Child("Output Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Chorus 1 Manual").GetInt(), 100);
    EXPECT_GE(host.Child("Chorus 1 Depth").GetInt(), 0);
    EXPECT_LE(host.Child("Chorus 1 Depth").GetInt(), 100);
    EXPECT_EQ(host.Child("Chorus 2 Depth").GetInt(), 0);
    EXPECT_EQ(host.Child("Chorus 2 Depth").GetNumChildObjects(), 0) << "modulations cleared";
    EXPECT_EQ(host.Child("Chorus 2 Output Level").GetInt(), 0);
    EXPECT_TRUE(host.Child("Output Mode").IsEnabled()) << "recalled parallel";

    // Only an empty common part is present. The absent fields must recall as 0, whatever values
    // the effect held before.
    TavuProtocolMessage::DualChorusEffect bare;
    bare.mutable_common();
    ASSERT_TRUE(host.effect->RecallEffectMessage(bare));
    for (const char* name :
         {"Chorus 1 Manual", "Chorus 1 Depth", "Chorus 1 Feedback", "Phase Offset", "Chorus 1 Output Level"})
        EXPECT_EQ(host.Child(name).GetInt(), 0) << name;
    EXPECT_EQ(host.Parameter("LFO 1/2 Phase Lock").GetInt(), 0);
    EXPECT_FALSE(host.Child("Phase Offset").IsEnabled());
}

TEST(EffectDualChorusTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The names passed in are pieces of this effect's parameter names, as in "Chorus 1 Feedback".
    // A change to any recorded word shows up as a difference from the golden file.
    CompareWithGolden("DualChorus",
                      RunScenario(EffectDualChorus::kType,
                                  With(DualUnitSteps("Chorus", "Feedback"), LfoSteps(false, "LFO 1"))));
}

} // namespace EffectDualChorusTestImpl
} // namespace Quorvane
