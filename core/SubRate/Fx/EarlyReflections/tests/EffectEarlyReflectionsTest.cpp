/*
 * Checks the early-reflection effect by setting parameters on a test host, ticking it and reading
 * the block back as its struct. The expected taps and delays are recomputed in float and compared
 * exactly, so a change in the rounding or order of the arithmetic can fail a test. Storage is
 * tried with a normal message, one full of bad values and an empty one, and the golden scenarios
 * record whole slots.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/EarlyReflections/EffectEarlyReflections.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <limits>

namespace Quorvane
{
namespace EffectEarlyReflectionsTestImpl
{
using EffectTest::EffectHost;
using ReflectionsBlock = EarlyReflectionsAudioRateParams;

TEST(EffectEarlyReflectionsTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectEarlyReflections::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Early Reflections", Cost(108000, 15000), 192,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Input Trim",
                                                 "Low EQ Freq", "Low EQ Gain", "High EQ Freq", "High EQ Gain",
                                                 "Pre-Delay", "Type", "ER Time", "High Density"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 30);
    EXPECT_EQ(host.Child("ER Time").GetInt(), 300);
    EXPECT_STREQ(host.Child("ER Time").GetParameterDescriptor()->GetName(), "EarlyReflections Time");
    EXPECT_STREQ(host.Child("Type").GetParameterDescriptor()->GetName(), "EarlyReflections Type");

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // Bytes 9 to 11 and 25 to 27 follow the shift bytes of the low and high shelves at 8 and 24;
    // 188 is the type byte, the last one written.
    EffectWordCheck::ExpectWrittenWithin(written,
                                         EffectWordCheck::ByteRange(0, 188, {9, 10, 11, 25, 26, 27}));
    const ReflectionsBlock& p = *reinterpret_cast<const ReflectionsBlock*>(host.record.block);
    EXPECT_EQ(p.unused[0], 0xA5);
    EXPECT_EQ(p.unused[2], 0xA5);
    // Sharp is 0 and the dense pattern adds 4.
    EXPECT_EQ(p.type, 4);
    EXPECT_EQ(p.inputTrim, 1073741824);
    // 300 ms at 48 kHz, one float step above 14400. The comparison below is exact, so the rounding
    // of the time conversion has to be reproduced here.
    const float t = 14400.001f;
    for (int k = 0; k < ReflectionsBlock::kNumTaps; ++k)
    {
        const float tap =
            (static_cast<float>(EffectEarlyReflections::kDensePattern[k]) * t / 32768.0f + 1.0f);
        EXPECT_EQ(p.tap[k], static_cast<int32_t>(tap * 8192.0f)) << k;
    }
}

TEST(EffectEarlyReflectionsTest, TapsTypeCodesAndTrim)
{
    EffectHost host(EffectEarlyReflections::kType);
    host.Set("Type", ERTypeReverse);
    EXPECT_EQ(host.TickAs<ReflectionsBlock>().type, 7);

    // Sparse: the type alone, and the last 16 taps on the pre-delay.
    host.Set("High Density", 0);
    host.Set("Pre-Delay", 100);
    const ReflectionsBlock& sparse = host.TickAs<ReflectionsBlock>();
    EXPECT_EQ(sparse.type, ERTypeReverse);
    // 100 ms is 4800 samples; the zero-filled pattern entries add no offset, just the one extra
    // sample.
    for (int k = 16; k < ReflectionsBlock::kNumTaps; ++k)
        EXPECT_EQ(sparse.tap[k], (4800 + 1) * 8192) << k;
    EXPECT_GT(sparse.tap[15], sparse.tap[14]);

    // A density modulated below one half is off.
    host.Set("High Density", 1);
    // With the source at 10000 the route takes the set 1 down to 0; with the source at 0 it has no
    // effect and the dense pattern returns.
    ModulationTest::AddRoute(host.Child("High Density"), EffectHost::kSource, -100);
    host.source->value = 10000;
    EXPECT_EQ(host.TickAs<ReflectionsBlock>().type, ERTypeReverse);
    host.source->value = 0;
    EXPECT_EQ(host.TickAs<ReflectionsBlock>().type, ERTypeReverse + 4);

    // The longest time after the longest pre-delay stays well inside 31 bits.
    host.Set("ER Time", 1600);
    host.Set("Pre-Delay", 200);
    const ReflectionsBlock& longest = host.TickAs<ReflectionsBlock>();
    // A word that passed 2^31 would show up as negative.
    for (int32_t tap : longest.tap)
        EXPECT_GT(tap, 0);
    // 200 ms is 9600 samples and 1600 ms is 76800. The time delay checked next has no pre-delay
    // term.
    EXPECT_EQ(longest.tap[31],
              static_cast<int32_t>((9600.0f + 32767.0f * 76800.0f / 32768.0f + 1.0f) * 8192.0f));
    EXPECT_EQ(longest.timeDelay[0], static_cast<int32_t>((76800.0f * 53.0f / 2000.0f + 1.0f) * 32768.0f));

    // -850 is the bottom of the trim range and must give exact silence, not a small leftover gain.
    EffectWordCheck::ExpectWordsOfCases(host,
                                        {{"Input Trim", -850, 184, 0}, {"Input Trim", 0, 184, 1073741824}});
}

TEST(EffectEarlyReflectionsTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectEarlyReflections::kType);
    host.Set("Type", ERTypeModulated);
    host.Set("ER Time", 1200);
    host.Set("High Density", 0);
    host.Set("High EQ Freq", 1);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectEarlyReflections::kType);
    ASSERT_TRUE(message.has_early_reflections_effect());
    const auto& stored = message.early_reflections_effect();
    // The type is stored as the message's own enum and the time in seconds, so 1200 becomes 1.2.
    EXPECT_EQ(stored.er_type().value(), TavuProtocolMessage::EarlyReflectionsEffect::TYPE_MODULATED);
    EXPECT_FLOAT_EQ(stored.er_time_seconds().value(), 1.2f);
    EXPECT_EQ(stored.hidens().value(), 0);
    EXPECT_EQ(stored.pre_heq_fc().value(), 1);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("early_reflections_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("er_time_seconds {"), std::string::npos) << text;

    EffectHost other(EffectEarlyReflections::kType);
    TavuProtocolMessage::Effect bad = message;
    auto* reflections = bad.mutable_early_reflections_effect();
    // Values the parameters cannot hold: 7 matches no entry of the type list, and the three floats
    // are NaN, far too large and minus infinity.
    reflections->mutable_er_type()->set_value(7);
    reflections->mutable_er_time_seconds()->set_value(std::numeric_limits<float>::quiet_NaN());
    reflections->mutable_pre_delay_seconds()->set_value(1e30f);
    reflections->mutable_trim_db()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Type").GetInt(), ERTypeSharp);
    // For the NaN just the range is checked, since no particular time follows from it.
    const int time = other.Child("ER Time").GetInt();
    EXPECT_GE(time, 10);
    EXPECT_LE(time, 1600);
    EXPECT_EQ(other.Child("Pre-Delay").GetInt(), 200);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), -850);

    TavuProtocolMessage::Effect bare;
    // Absent fields read as zero, so the time clips to its 10 ms minimum and the density goes off,
    // although their defaults are 300 and 1.
    bare.mutable_early_reflections_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("ER Time").GetInt(), 10);
    EXPECT_EQ(other.Child("High Density").GetInt(), 0);
    EXPECT_EQ(other.Child("Type").GetInt(), ERTypeSharp);
}

TEST(EffectEarlyReflectionsTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The two EQ frequencies and the type are left out because DoProcessSubRate reads them without
    // modulation.
    const std::vector<const char*> all = {"Wet/Dry",   "Input Trim", "Low EQ Gain", "High EQ Gain",
                                          "Pre-Delay", "ER Time",    "High Density"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // The type is captured by value because the step is called after this loop has ended, when the
    // loop variable is gone.
    for (int type = 0; type < NumERTypes; ++type)
        steps.push_back(
            {ERTypeParameterDescriptor::kNames[type], [type](EffectHost& h) { h.Set("Type", type); }});
    steps.push_back({"sparse", [](EffectHost& h) { h.Set("High Density", 0); }});
    steps.push_back({"shelves Mid-Low +9 dB, Mid-High -9 dB", [](EffectHost& h)
                     {
                         // The frequencies are positions in a list, while the gains are in tenths
                         // of a decibel, so 90 is +9 dB.
                         h.Set("Low EQ Freq", 1);
                         h.Set("High EQ Freq", 1);
                         h.Set("Low EQ Gain", 90);
                         h.Set("High EQ Gain", -90);
                     }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back({"source at rest", [](EffectHost& h) { h.source->value = 0; }});
    steps.push_back(Disabled());
    CompareWithGolden("EarlyReflections", RunScenario(EffectEarlyReflections::kType, steps));
}

TEST(EffectEarlyReflectionsTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("EarlyReflections", "early_reflections_reference.py");
}
} // namespace EffectEarlyReflectionsTestImpl
} // namespace Quorvane
