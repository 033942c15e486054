/*
 * Checks the chorus words, its handling of modulation and its stored form. The conversions are
 * tested both through a ticked host, reading words by byte offset, and by calling the static
 * functions with Q30 values. Recall is fed a normal, an out-of-range and a nearly empty message,
 * and a golden record covers a whole scenario.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/VintageChorus/EffectVintageChorus.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectVintageChorusTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectVintageChorusTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectVintageChorus::kType);
    ExpectAlgorithmAndChildren(
        host, "Vintage Chorus", Cost(8000, 8000), 24,
        {"I/O Meters", "Enable", "Wet/Dry", "Speed", "Depth", "Manual", "Output Mode"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    // The descriptor is shared, so its name differs from the child's.
    EXPECT_STREQ(host.Child("Manual").GetParameterDescriptor()->GetName(), "EP Effect Knob");
    EXPECT_STREQ(host.Child("Output Mode").GetParameterDescriptor()->GetName(), "Vintage Chorus Output Mode");
    const auto& p = host.TickAs<VintageChorusAudioRateParams>();
    // The default of 480 means 0.48 Hz: 0.48 x 2^32 / 48000 is 42949.67, cut to 42949.
    EXPECT_EQ(p.rate, 42949);
    // 0.42 has no exact Q31 form; the tolerance allows about 21 steps of the last bit.
    EXPECT_NEAR(p.invertedDepth / 2147483648.0, 0.42, 1e-8);
    EXPECT_EQ(p.manual, 0x7FFFFFFF);
    EXPECT_EQ(p.outputMode, VintageChorusAudioRateParams::Mono);
    // The pass may touch bytes 0 to 23, the whole struct, and nothing past it.
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 23));
}

TEST(EffectVintageChorusTest, DepthAndManualSaturateAtZero)
{
    EffectHost host(EffectVintageChorus::kType);
    // Manual at 50 gives a quarter of full scale, 0x20000000, because the remaining half is
    // squared; a linear law would give 0x40000000.
    ExpectWordsOfCases(host, {{"Depth", 0, 12, 0x7FFFFFFF},
                              {"Depth", 100, 12, 0},
                              {"Manual", 0, 16, 0x7FFFFFFF},
                              {"Manual", 100, 16, 0},
                              {"Manual", 50, 16, 0x20000000},
                              {"Output Mode", 1, 20, 1}});
    // The same end points without the host: 1 << 30 is 1.0 and 1 << 29 is one half in Q30.
    EXPECT_EQ(EffectVintageChorus::InvertedDepthWord(0), 0x7FFFFFFF);
    EXPECT_EQ(EffectVintageChorus::InvertedDepthWord(1 << 30), 0);
    EXPECT_EQ(EffectVintageChorus::ManualWord(0), 0x7FFFFFFF);
    EXPECT_EQ(EffectVintageChorus::ManualWord(1 << 29), 0x20000000);
    EXPECT_EQ(EffectVintageChorus::ManualWord(1 << 30), 0);
}

TEST(EffectVintageChorusTest, AModulatedOutputModeIsItsRoundedReading)
{
    EffectHost host(EffectVintageChorus::kType);
    // Routed at 100, a full-scale source of 16384 moves the mode from mono to stereo. Half scale,
    // 8192, rounds up to 1, 8191 rounds down to 0, and a negative source is held at 0.
    ModulationTest::AddRoute(host.Child("Output Mode"), EffectHost::kSource, 100);
    const struct
    {
        int source;
        int32_t word;
    } cases[] = {{16384, 1}, {8192, 1}, {8191, 0}, {0, 0}, {-16384, 0}};
    for (const auto& c : cases)
    {
        host.source->value = c.source;
        host.Tick();
        EXPECT_EQ(host.Word(20), c.word) << c.source;
    }
}

TEST(EffectVintageChorusTest, StoredFormAndBadInput)
{
    EffectHost host(EffectVintageChorus::kType);
    host.Set("Manual", 30);
    host.Set("Output Mode", 1);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectVintageChorus::kType);
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("vintage_chorus_effect")->number(),
              77);
    const auto& stored = message.vintage_chorus_effect();
    // Stored in hertz, while the parameter counts thousandths: 480 becomes 0.48.
    EXPECT_FLOAT_EQ(stored.speed_hz().value(), 0.48f);
    EXPECT_FLOAT_EQ(stored.manual().value(), 30.0f);
    EXPECT_EQ(stored.output_mode().value(), TavuProtocolMessage::VintageChorusEffect::OUTPUT_MODE_STEREO);
    TavuProtocolMessage::VintageChorusEffect odd = stored;
    // An unknown mode falls back to 0 and the hugely negative depth is held at its minimum. The
    // host was at stereo and depth 58 before, so both zeros must come from the recall.
    odd.mutable_output_mode()->set_value(7);
    odd.mutable_depth_percent()->set_value(-1e30f);
    ASSERT_TRUE(host.effect->RecallEffectMessage(odd));
    EXPECT_EQ(host.Child("Output Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Depth").GetInt(), 0);
    TavuProtocolMessage::VintageChorusEffect bare;
    // Creates the common submessage and leaves the effect's own fields absent.
    bare.mutable_common();
    ASSERT_TRUE(host.effect->RecallEffectMessage(bare));
    // An absent speed recalls as 100, which is 0.1 Hz, and not as the default of 480.
    EXPECT_EQ(host.Child("Speed").GetInt(), 100);
    EXPECT_EQ(host.Child("Manual").GetInt(), 0);
}

TEST(EffectVintageChorusTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry", "Speed", "Depth", "Manual", "Output Mode"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Stereo", [](EffectHost& h) { h.Set("Output Mode", 1); }},
        {"Mono, Depth 0, Manual 50",
         [](EffectHost& h)
         {
             // Puts back what the step before changed, since settings carry over from step to
             // step.
             h.Set("Output Mode", 0);
             h.Set("Depth", 0);
             h.Set("Manual", 50);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("VintageChorus", RunScenario(EffectVintageChorus::kType, steps));
}
} // namespace EffectVintageChorusTestImpl
} // namespace Quorvane
