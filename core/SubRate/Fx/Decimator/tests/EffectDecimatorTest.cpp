/*
 * Drives the decimator through a host that sets parameters by name, ticks the effect and exposes
 * the block it wrote. The first two tests check the block's layout and its words, against
 * hand-worked values and a single-precision script. The third takes settings through the stored
 * message, including out-of-range, non-finite and empty ones. The last runs a long list of steps
 * and compares the outcome with golden data.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SubRate/Fx/Decimator/EffectDecimator.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectDecimatorTestImpl
{
using EffectTest::EffectHost;
using DecimatorBlock = DecimatorAudioRateParams;

TEST(EffectDecimatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectDecimator::kType);
    // The child list is checked in order, which pins the LFO between LFO Depth and High Damping.
    // 68 is the block size that the header also asserts.
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Decimator", Cost(16000, 5000), 68,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Pre LPF",
                                                 "Sampling Freq", "LFO Depth", "LFO", "High Damping",
                                                 "Resolution", "Output Level"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("LFO|Waveform").GetInt(), 0);
    EXPECT_STREQ(host.Child("Sampling Freq").GetParameterDescriptor()->GetName(),
                 "Decimator Sampling Frequency");
    EXPECT_STREQ(host.Child("Resolution").GetParameterDescriptor()->GetName(), "Decimator Bit");

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // Bytes 33 to 35 are the gap after the bit count, which the effect leaves alone.
    const std::vector<int> expected = EffectWordCheck::ByteRange(0, 67, {33, 34, 35});
    EffectWordCheck::ExpectWrittenWithin(written, expected);
    // The range check above only rejects stray writes. This one demands that bytes 8 to 32, from
    // the ratio word through the bit count, are really written.
    for (int b : EffectWordCheck::ByteRange(8, 32))
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    const DecimatorBlock& p = *reinterpret_cast<const DecimatorBlock*>(host.record.block);
    // The gap still holds the 0xA5 fill, so nothing wrote over it.
    EXPECT_EQ(p.unwritten33[0], 0xA5);
    EXPECT_EQ(p.unwritten33[2], 0xA5);
    EXPECT_EQ(p.highDamping, Q30ToQ31(host.Child("High Damping").GetValueNormalizedQ30()));
    EXPECT_EQ(p.bits, 24);
    EXPECT_EQ(p.fixed24, 0x7FFFFFFF);
    // The script rounds to single precision after each operation, in the same order as the C++
    // code, so the words can be compared exactly. Full level is 2^31 before truncation and
    // saturates to 0x7FFFFFFF.
    const std::vector<int64_t> reference = EffectWordCheck::PythonWords(
        "fs = f32(12000.0)\n"
        "print(trunc_sat(f32(f32(fs * 1073741824.0) / 48000.0)))\n"
        "print(trunc_sat(f32(f32(f32(48000.0 - fs) / 48000.0) * 2147483648.0)))\n"
        "print(trunc_sat(f32(1.0) * 2147483648.0))\n"
        "print(0)\n");
    // A failed script run stops the test here, before the four entries are read.
    ASSERT_EQ(reference.size(), 4u);
    EXPECT_EQ(p.samplingRatio, reference[0]);
    EXPECT_EQ(p.preLowPass, reference[1]);
    EXPECT_EQ(p.level, reference[2]);
    EXPECT_EQ(p.depth, reference[3]);
    // 12000 / 48000 is 1/4, and a quarter of 2^30 is 0x10000000. The low-pass takes the other 3/4,
    // of 2^31, which is 0x60000000.
    EXPECT_EQ(p.samplingRatio, 0x10000000);
    EXPECT_EQ(p.preLowPass, 0x60000000);
    EXPECT_EQ(p.depth, 0);
}

TEST(EffectDecimatorTest, RateLowPassDepthAndLevelWords)
{
    EffectHost host(EffectDecimator::kType);
    host.Set("Sampling Freq", 48000);
    // TickAs returns a reference, so these values are checked before another tick could overwrite
    // them.
    const DecimatorBlock& top = host.TickAs<DecimatorBlock>();
    EXPECT_EQ(top.samplingRatio, 0x40000000);
    EXPECT_EQ(top.preLowPass, 0);

    host.Set("Sampling Freq", 1000);
    const DecimatorBlock& bottom = host.TickAs<DecimatorBlock>();
    // Multiplies before dividing, as SamplingRatioWord does, so that the single-precision rounding
    // matches and equality holds.
    const float ratio = 1000.0f * 1073741824.0f / 48000.0f;
    const float lowPass = 47000.0f / 48000.0f * 2147483648.0f;
    EXPECT_EQ(bottom.samplingRatio, static_cast<int32_t>(ratio));
    EXPECT_EQ(bottom.preLowPass, static_cast<int32_t>(lowPass));

    host.Set("Pre LPF", 0);
    EXPECT_EQ(host.TickAs<DecimatorBlock>().preLowPass, 0);
    // With the switch on, 12000 Hz would give 0x60000000, so a zero here shows that the switch
    // decides and not the rate.
    host.Set("Sampling Freq", 12000);
    EXPECT_EQ(host.TickAs<DecimatorBlock>().preLowPass, 0);

    struct Case
    {
        int depth;
        int32_t word;
    } const depths[] = {{40, static_cast<int32_t>(2147483648.0 / 7)},
                        {80, static_cast<int32_t>(3 * 2147483648.0 / 7)},
                        {100, 0x7FFFFFFF}};
    // Depths 40 and 80 are where the expected words reach 1/7 and 3/7 of full scale, and 100 must
    // saturate to the largest positive word.
    for (const Case& c : depths)
    {
        host.Set("LFO Depth", c.depth);
        // The pieces of the curve are single precision: within a few steps.
        EXPECT_NEAR(host.TickAs<DecimatorBlock>().depth, c.word, 256) << c.depth;
    }
    // The bottom of the level range must give exactly zero, not just a small gain.
    host.Set("Output Level", -850);
    EXPECT_EQ(host.TickAs<DecimatorBlock>().level, 0);
    host.Set("Resolution", 4);
    EXPECT_EQ(host.TickAs<DecimatorBlock>().bits, 4);

    // A switch modulated below 1.0 is off; a rate modulated past 48 kHz stays within it.
    host.Set("Pre LPF", 1);
    // The negative route pulls the switch below 1.0, which is 16384 in Q14, so the shift by 14
    // yields 0. The rate is still 12000 Hz, where a switch that is on would give a nonzero word.
    ModulationTest::AddRoute(host.Child("Pre LPF"), EffectHost::kSource, -100);
    host.source->value = 8192;
    EXPECT_EQ(host.TickAs<DecimatorBlock>().preLowPass, 0);
    host.Set("Sampling Freq", 47000);
    // The base is 1000 Hz under the limit and the route pushes upward, so without clipping the
    // ratio would pass 0x40000000, the word for 48000 Hz.
    ModulationTest::AddRoute(host.Child("Sampling Freq"), EffectHost::kSource, 100);
    host.source->value = 16384;
    EXPECT_LE(host.TickAs<DecimatorBlock>().samplingRatio, 0x40000000);
}

TEST(EffectDecimatorTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectDecimator::kType);
    // The rate and resolution differ from their defaults of 12000 and 24, so a store or recall
    // that skipped them would show up.
    host.Set("Sampling Freq", 4410);
    host.Set("Resolution", 8);
    host.Set("LFO|Frequency", 1500);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectDecimator::kType);
    ASSERT_TRUE(message.has_decimator_effect());
    const auto& stored = message.decimator_effect();
    EXPECT_FLOAT_EQ(stored.sampling_frequency_hz().value(), 4410.0f);
    EXPECT_FLOAT_EQ(stored.bit().value(), 8.0f);
    EXPECT_EQ(stored.pre_lpf().value(), 1);
    EXPECT_TRUE(stored.has_effect_own_lfo());

    // A fresh host starts from defaults, so the LFO frequency can only come from the nested LFO
    // message.
    EffectHost other(EffectDecimator::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("LFO|Frequency").GetInt(), 1500);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*other.effect);
    EXPECT_NE(text.find("decimator_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("value: 4410"), std::string::npos) << text;

    TavuProtocolMessage::Effect bad;
    auto* decimator = bad.mutable_decimator_effect();
    // Finite overflow and infinity must land on the nearest limit: 1e30 on 48000 and minus
    // infinity on 4.
    decimator->mutable_sampling_frequency_hz()->set_value(1e30f);
    decimator->mutable_bit()->set_value(-std::numeric_limits<float>::infinity());
    decimator->mutable_high_damp_percent()->set_value(std::numeric_limits<float>::quiet_NaN());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Sampling Freq").GetInt(), 48000);
    EXPECT_EQ(other.Child("Resolution").GetInt(), 4);
    // For a NaN the test fixes no particular value, only that the result stays within 0 to 100.
    const int damping = other.Child("High Damping").GetInt();
    EXPECT_GE(damping, 0);
    EXPECT_LE(damping, 100);

    // An empty message recalls the message defaults, clipped.
    TavuProtocolMessage::Effect bare;
    bare.mutable_decimator_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    // Unset fields read as zero, which clips up to 1000 Hz and 4 bits. The constructor defaults of
    // 12000, 24 and a switched-on low-pass do not come back. Zero is within the level's range, so
    // it stays as it is.
    EXPECT_EQ(other.Child("Sampling Freq").GetInt(), 1000);
    EXPECT_EQ(other.Child("Resolution").GetInt(), 4);
    EXPECT_EQ(other.Child("Pre LPF").GetInt(), 0);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
}

TEST(EffectGoldenTest, Decimator)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {"Wet/Dry",      "Pre LPF",    "Sampling Freq", "LFO Depth",
                                          "High Damping", "Resolution", "Output Level"};
    // The first step changes nothing, so the golden data also covers the untouched defaults.
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    // 47999 sits one step below the top, where the low-pass word is small but not yet zero.
    for (int hz : {1000, 2000, 4410, 8000, 22050, 32000, 47999, 48000})
        steps.push_back({"Sampling Freq", [hz](EffectHost& h) { h.Set("Sampling Freq", hz); }});
    steps.push_back({"Pre LPF off", [](EffectHost& h) { h.Set("Pre LPF", 0); }});
    // The values crowd around 40 and 80, one below and one above each, to catch a jump where
    // pieces of the depth curve meet.
    for (int depth : {1, 20, 39, 40, 41, 60, 79, 80, 81, 99, 100})
        steps.push_back({"LFO Depth", [depth](EffectHost& h) { h.Set("LFO Depth", depth); }});
    steps.push_back({"Resolution 4, level -Inf", [](EffectHost& h)
                     {
                         h.Set("Resolution", 4);
                         h.Set("Output Level", -850);
                     }});
    // The last two steps push the listed parameters to an end of their range and route modulation
    // the opposite way.
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    CompareWithGolden("Decimator", RunScenario(EffectDecimator::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectDecimatorTestImpl
} // namespace Quorvane
