/*
 * Checks the chorus's block words, mode coefficients and stored form through a host that sets
 * parameters by name and ticks the effect. The coefficients are tested both on the static function
 * and through the block; further cases modulate the list parameters, recall odd and empty
 * messages, and compare scenario records with golden data.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/BlackChorus/EffectBlackChorus.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectBlackChorusTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;
using Mode = EffectBlackChorus::ModeCoefficients;

TEST(EffectBlackChorusTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectBlackChorus::kType);
    ExpectAlgorithmAndChildren(host, "Black Chorus", Cost(19000, 10000), 36,
                               {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Speed", "Intensity",
                                "Effect Mode", "Width", "Output Mode"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("Wet/Dry").GetParameterDescriptor()->GetMinValue(), 0);
    EXPECT_EQ(host.Child("Input Trim").GetInt(), -94);
    EXPECT_STREQ(host.Child("Input Trim").GetParameterDescriptor()->GetName(), "Black Chorus Input Trim");
    EXPECT_STREQ(host.Child("Effect Mode").GetParameterDescriptor()->GetName(), "Black Chorus Effect Mode");
    EXPECT_EQ(host.Child("Effect Mode").GetParameterDescriptor()->ConvertValueToText(ParameterValue(1)),
              "Pitch Modulation");
    const auto& p = host.TickAs<BlackChorusAudioRateParams>();
    // The trim counts tenths of a decibel: -94 is -9.4 dB, and 10^(-9.4 / 20) is about 0.339.
    EXPECT_NEAR(p.inputTrim / 2147483648.0, 0.339, 5e-4) << "-9.4 dB";
    // Speed counts thousandths of a hertz, and a full phase is 2^32: 0.8 / 48000 x 2^32 = 71582.8,
    // cut to 71582.
    EXPECT_EQ(p.rate, 71582);
    EXPECT_EQ(p.stereo, 0);
    const std::vector<int> written = BytesWrittenOverPoison(host);
    // The block has 36 bytes, but the last one written is the stereo flag at byte 32. Bytes 33 to
    // 35 must still hold the 0xA5 poison, so writing the flag as a whole word would fail here.
    ExpectWrittenWithin(written, ByteRange(0, 32));
    for (int b : {33, 34, 35})
        EXPECT_EQ(host.record.block[b], 0xA5) << b;
}

TEST(EffectBlackChorusTest, TheModeTableAtBothEndsOfTheIntensity)
{
    const struct
    {
        int mode;
        Mode atZero;
        Mode atOne;
    } cases[] = {
        {0, {{0x26666666, 0x7FFFFFFF, 0}}, {{0x7FFFFFFF, 0x7FFFFFFF, 0}}},
        {1, {{0x7FFFFFFF, 0x4CCCCCCC, 0}}, {{0x7FFFFFFF, 0x0CCCCCCC, 0}}},
        {2, {{0x40000000, 0x40000000, 0x20000000}}, {{0x40000000, 0x40000000, 0x6CCCCCCC}}},
        // A reading that names no mode is the chorus.
        {3, {{0x26666666, 0x7FFFFFFF, 0}}, {{0x7FFFFFFF, 0x7FFFFFFF, 0}}},
        {-1, {{0x26666666, 0x7FFFFFFF, 0}}, {{0x7FFFFFFF, 0x7FFFFFFF, 0}}},
    };
    EffectHost host(EffectBlackChorus::kType);
    for (const auto& c : cases)
    {
        EXPECT_EQ(EffectBlackChorus::CalculateModeCoefficients(c.mode, 0), c.atZero) << c.mode;
        EXPECT_EQ(EffectBlackChorus::CalculateModeCoefficients(c.mode, 1 << 30), c.atOne) << c.mode;
        // Modes outside the list are checked on the function alone; the listed ones also go
        // through the parameters and the block.
        if (c.mode < 0 || c.mode > 2)
            continue;
        host.Set("Effect Mode", c.mode);
        for (const auto& [intensity, expected] : {std::pair{0, c.atZero}, std::pair{100, c.atOne}})
        {
            host.Set("Intensity", intensity);
            host.Tick();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(host.Word(20 + 4 * i), expected.word[i]) << c.mode << " " << intensity;
        }
    }
}

TEST(EffectBlackChorusTest, WidthStereoFlagAndModulatedSwitches)
{
    EffectHost host(EffectBlackChorus::kType);
    // Each case is name, value, byte offset and expected word. Trim -850 gives a gain of exactly
    // 0, where -85 dB as a plain level would leave a small remainder. Speed 100 is 0.1 Hz: 0.1 /
    // 48000 x 2^32 = 8947.8, cut to 8947.
    ExpectWordsOfCases(host, {{"Width", 100, 16, 0x7FFFFFFF},
                              {"Width", 0, 16, 0},
                              {"Input Trim", 0, 8, 0x7FFFFFFF},
                              {"Input Trim", -850, 8, 0},
                              {"Speed", 100, 12, 8947},
                              {"Speed", 10000, 12, 894784}});
    host.Set("Output Mode", 1);
    EXPECT_EQ(host.Tick()[32], 1);
    host.Set("Output Mode", 0);
    ModulationTest::AddRoute(host.Child("Output Mode"), EffectHost::kSource, 100);
    ModulationTest::AddRoute(host.Child("Effect Mode"), EffectHost::kSource, 100);
    // 16384 is full scale in Q14, so a route of 100 moves each list by its whole span: output mode
    // 0 to 1, effect mode 0 to 2.
    host.source->value = 16384;
    EXPECT_EQ(host.Tick()[32], 1);
    // With intensity 0 the words are the modes' starting values, so the block shows which mode is
    // in use.
    host.Set("Intensity", 0);
    host.Tick();
    EXPECT_EQ(host.Word(20), 0x40000000) << "mode 0 routed up by the whole list reads 2";
    EXPECT_EQ(host.Word(28), 0x20000000);
    // 4096 / 16384 = 0.25 of a span of 2 is 0.5, which rounds up to Pitch Modulation.
    host.source->value = 4096;
    host.Tick();
    EXPECT_EQ(host.Word(20), 0x7FFFFFFF) << "a quarter of the way rounds to 1";
    EXPECT_EQ(host.Word(24), 0x4CCCCCCC);
    // A full negative swing from 0 would land at -1 and -2; both readings stay at the first entry.
    host.source->value = -16384;
    EXPECT_EQ(host.Tick()[32], 0);
    EXPECT_EQ(host.Word(20), 0x26666666) << "clipped to the list";
}

TEST(EffectBlackChorusTest, StoredFormAndBadInput)
{
    EffectHost host(EffectBlackChorus::kType);
    host.Set("Effect Mode", 2);
    host.Set("Output Mode", 1);
    host.Set("Width", 75);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectBlackChorus::kType);
    // Pins the field number, which identifies the effect in the protobuf wire format; messages
    // already stored depend on it.
    EXPECT_EQ(TavuProtocolMessage::Effect::descriptor()->FindFieldByName("black_chorus_effect")->number(),
              79);
    const auto& stored = message.black_chorus_effect();
    EXPECT_FLOAT_EQ(stored.witdh().value(), 75.0f);
    EXPECT_FLOAT_EQ(stored.input_trim_db().value(), -9.4f);
    EXPECT_FLOAT_EQ(stored.speed_hz().value(), 0.8f);
    EXPECT_EQ(stored.effect_mode().value(), TavuProtocolMessage::BlackChorusEffect::EFFECT_MODE_FLANGER);
    EXPECT_EQ(stored.output_mode().value(), TavuProtocolMessage::BlackChorusEffect::OUTPUT_MODE_STEREO);
    EXPECT_NE(DecodeStoredEffect(*host.effect).find("witdh {"), std::string::npos);

    // Neither 9 nor -2 is in its list, and both recall as entry 0; an intensity far beyond the
    // range is limited to 100.
    TavuProtocolMessage::BlackChorusEffect odd = stored;
    odd.mutable_effect_mode()->set_value(9);
    odd.mutable_output_mode()->set_value(-2);
    odd.mutable_intensity()->set_value(1e30f);
    ASSERT_TRUE(host.effect->RecallEffectMessage(odd));
    EXPECT_EQ(host.Child("Effect Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Output Mode").GetInt(), 0);
    EXPECT_EQ(host.Child("Intensity").GetInt(), 100);
    TavuProtocolMessage::BlackChorusEffect bare;
    bare.mutable_common();
    ASSERT_TRUE(host.effect->RecallEffectMessage(bare));
    // Missing fields recall as 0 rather than as the constructor's defaults of -94, 800 and 58.
    // Speed ends at 100, which is 0.1 Hz, instead of 0.
    EXPECT_EQ(host.Child("Input Trim").GetInt(), 0) << "0 dB";
    EXPECT_EQ(host.Child("Speed").GetInt(), 100);
    EXPECT_EQ(host.Child("Width").GetInt(), 0);
}

TEST(EffectBlackChorusTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The two list parameters are left out here and set by the named steps instead.
    const std::vector<const char*> all = {"Wet/Dry", "Input Trim", "Speed", "Intensity", "Width"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Pitch Modulation", [](EffectHost& h) { h.Set("Effect Mode", 1); }},
        {"Flanger, Stereo",
         [](EffectHost& h)
         {
             h.Set("Effect Mode", 2);
             h.Set("Output Mode", 1);
         }},
        {"Chorus, Mono",
         [](EffectHost& h)
         {
             h.Set("Effect Mode", 0);
             h.Set("Output Mode", 0);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    CompareWithGolden("BlackChorus", RunScenario(EffectBlackChorus::kType, steps));
}
} // namespace EffectBlackChorusTestImpl
} // namespace Quorvane
