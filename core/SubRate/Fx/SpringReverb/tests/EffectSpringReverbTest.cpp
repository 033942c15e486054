/*
 * Tests the spring reverb's block arithmetic, its stored form under bad and absent values, and its
 * recorded output. Expected numbers are worked out at 48000 samples per second and then at a
 * quarter of that rate, where the delays and line lengths are counted. The word tests read a block
 * right after a tick, while the storage test compares child settings after a recall. LineDamping
 * and To17_15 are also called directly, for inputs such as NaN that settings do not readily
 * produce.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/SpringReverb/EffectSpringReverb.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace EffectSpringReverbTestImpl
{
using EffectTest::EffectHost;
using SpringBlock = SpringReverbAudioRateParams;

TEST(EffectSpringReverbTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectSpringReverb::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Spring Reverb", Cost(91000, 12000), 84,
        {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Spring Reverb Level", "Late Reverb Level",
         "Spring Delay Time", "Spring Decay", "Spring Modulation Depth", "Spring Dispersion",
         "Spring Bandwidth", "Reverb Time", "Damping"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 20);
    // The descriptor keeps its own name, which differs from the child's name in the effect.
    EXPECT_STREQ(host.Child("Spring Delay Time").GetParameterDescriptor()->GetName(), "Delay Time");
    EXPECT_STREQ(host.Child("Reverb Time").GetParameterDescriptor()->GetName(), "T60");
    EXPECT_EQ(host.Child("Reverb Time").GetParameterDescriptor()->GetMinValue(), 500);

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // Every byte must be written, the two constants included; a word left out of both the table
    // and DoProcessSubRate would show up as a gap.
    EXPECT_EQ(written, EffectWordCheck::ByteRange(0, 83));
    const SpringBlock& p = *reinterpret_cast<const SpringBlock*>(host.record.block);
    EXPECT_EQ(p.constantA, 0xC000u);
    EXPECT_EQ(p.constantB, 0xC000u);
    EXPECT_EQ(p.inputTrim, 0x1FFFFFFF);
    EXPECT_EQ(p.springLevel, 0x7FFFFFFF);
    // 2064 samples, 516 at the quarter rate, less 75 x 0.3 / 1.7.
    EXPECT_NEAR(p.springDelay1 / 32768.0, 400.712, 0.001);
    EXPECT_NEAR(p.springDelay2 / 32768.0, 100.553, 0.001);
}

TEST(EffectSpringReverbTest, WordsOfTheSettings)
{
    EffectHost host(EffectSpringReverb::kType);
    // Each case gives a child, its setting, a byte offset and the word expected there. At a delay
    // of 0 the dispersion correction makes the remaining delay negative: word 40 stops at its
    // floor of 1.0, which is 32768 in 17.15, and word 44 becomes 0.
    EffectWordCheck::ExpectWordsOfCases(host, {
                                                  {"Input Trim", -850, 12, 0},
                                                  {"Input Trim", 0, 12, 0x1FFFFFFF},
                                                  {"Spring Reverb Level", -850, 28, 0},
                                                  {"Late Reverb Level", 0, 32, 0x7FFFFFFF},
                                                  {"Spring Decay", 100, 16, 0x7FFFFFFF},
                                                  {"Spring Bandwidth", 0, 36, 0},
                                                  {"Spring Delay Time", 0, 40, 32768},
                                                  {"Spring Delay Time", 0, 44, 0},
                                              });

    host.Set("Reverb Time", 30000);
    // 3 s is 144000 samples or 36000 at the quarter rate, and each gain is 10^(-length / 36000).
    const double gains[] = {0.89108, 0.87582, 0.86215, 0.85130};
    const SpringBlock& p = host.TickAs<SpringBlock>();
    for (int k = 0; k < SpringBlock::kNumLines; ++k)
    {
        EXPECT_NEAR(p.lineGain[k] / 2147483648.0, gains[k], 0.00001) << "line " << k + 1;
        // The same law in double precision, with a tighter tolerance than the rounded figures
        // above allow.
        EXPECT_NEAR(p.lineGain[k] / 2147483648.0,
                    std::pow(10.0, -EffectSpringReverb::kLineLengths[k] / 36000.0), 1e-6);
    }

    // 100 % damping makes a zero, and its infinity is written as 0.
    for (const auto& [damping, word] : {std::pair{0, 0x7FFFFFFF}, std::pair{100, 0}})
    {
        host.Set("Damping", damping);
        const SpringBlock& d = host.TickAs<SpringBlock>();
        for (int k = 0; k < SpringBlock::kNumLines; ++k)
            EXPECT_EQ(d.lineDamping[k], word) << damping << " % line " << k + 1;
    }
    EXPECT_EQ(EffectSpringReverb::LineDamping(0.9f, 0.0), 0.0);
    // This differs from the case before it: log10(1) is 0, and 0 times infinity is NaN, not minus
    // infinity.
    EXPECT_EQ(EffectSpringReverb::LineDamping(1.0f, 0.0), 0.0);
    EXPECT_EQ(EffectSpringReverb::To17_15(-3.0f), 0u);
    EXPECT_EQ(EffectSpringReverb::To17_15(std::numeric_limits<float>::quiet_NaN()), 0u);

    // A modulated dispersion counts by its rounded value.
    host.Set("Spring Delay Time", 430);
    // The route lifts dispersion from 0 to 100 %, where the correction 75 x (1 - 1) / 2 is 0. The
    // whole 516 samples remain, and a fifth of them is 103.2.
    host.Set("Spring Dispersion", 0);
    ModulationTest::AddRoute(host.Child("Spring Dispersion"), EffectHost::kSource, 100);
    host.source->value = 16384;
    EXPECT_NEAR(host.TickAs<SpringBlock>().springDelay2 / 32768.0, 0.2 * 516.0, 0.001);
}

TEST(EffectSpringReverbTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectSpringReverb::kType);
    host.Set("Spring Delay Time", 1234);
    host.Set("Late Reverb Level", -850);
    host.Set("Damping", 77);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectSpringReverb::kType);
    ASSERT_TRUE(message.has_spring_reverb_effect());
    const auto& stored = message.spring_reverb_effect();
    EXPECT_FLOAT_EQ(stored.delay_time_sec().value(), 0.1234f);
    EXPECT_FLOAT_EQ(stored.reverb_time_sec().value(), 3.0f);
    EXPECT_FLOAT_EQ(stored.damping_percent().value(), 77.0f);
    // The bottom setting of -850 is stored as -1000 dB, not as -85 dB.
    EXPECT_EQ(stored.fdn_level_db().value(), -1000.0f);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("spring_reverb_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("damping_percent {"), std::string::npos) << text;

    // A second host, still at its defaults, so the settings made above cannot hide a field that
    // recall skipped.
    EffectHost other(EffectSpringReverb::kType);
    TavuProtocolMessage::Effect bad = message;
    auto* spring = bad.mutable_spring_reverb_effect();
    spring->mutable_reverb_time_sec()->set_value(std::numeric_limits<float>::quiet_NaN());
    spring->mutable_delay_time_sec()->set_value(1e30f);
    spring->mutable_input_level_db()->set_value(std::numeric_limits<float>::infinity());
    spring->mutable_feedback_percent()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    // For NaN the test asks only that the setting lands within the limits, not where.
    const int time = other.Child("Reverb Time").GetInt();
    EXPECT_GE(time, 500);
    EXPECT_LE(time, 40000);
    // 1e30 s clips to the upper limit of 0.2 s, and minus infinity takes Spring Decay to 0 from
    // its default of 85.
    EXPECT_EQ(other.Child("Spring Delay Time").GetInt(), 2000);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);
    EXPECT_EQ(other.Child("Spring Decay").GetInt(), 0);

    // Absent fields read as 0 and overwrite what the last recall left: Reverb Time clips up to
    // 500, and Late Reverb Level becomes 0, not its default of -180.
    TavuProtocolMessage::Effect bare;
    bare.mutable_spring_reverb_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Reverb Time").GetInt(), 500);
    EXPECT_EQ(other.Child("Spring Delay Time").GetInt(), 0);
    EXPECT_EQ(other.Child("Late Reverb Level").GetInt(), 0);
    EXPECT_EQ(other.Child("Spring Decay").GetInt(), 0);
}

TEST(EffectSpringReverbTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Input Trim",
                                          "Spring Reverb Level",
                                          "Late Reverb Level",
                                          "Spring Delay Time",
                                          "Spring Decay",
                                          "Spring Modulation Depth",
                                          "Spring Dispersion",
                                          "Spring Bandwidth",
                                          "Reverb Time",
                                          "Damping"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The lambda captures damping by value because it runs after the loop has ended. The values
    // cover both ends, where the coefficient is 1 and 0, and their nearest neighbours.
    for (int damping : {0, 1, 50, 99, 100})
        steps.push_back({"Damping", [damping](EffectHost& h) { h.Set("Damping", damping); }});
    for (int time : {500, 12345, 40000})
        steps.push_back({"Reverb Time", [time](EffectHost& h) { h.Set("Reverb Time", time); }});
    // At the default dispersion, 0 drives the first spring delay to its floor, while 40 leaves 48
    // - 13.2 = 34.8 quarter-rate samples to split.
    for (int delay : {0, 40, 300, 2000})
        steps.push_back({"Spring Delay Time", [delay](EffectHost& h) { h.Set("Spring Delay Time", delay); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
    CompareWithGolden("SpringReverb", RunScenario(EffectSpringReverb::kType, steps));
}

TEST(EffectSpringReverbTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("SpringReverb", "spring_reverb_reference.py");
}
} // namespace EffectSpringReverbTestImpl
} // namespace Quorvane
