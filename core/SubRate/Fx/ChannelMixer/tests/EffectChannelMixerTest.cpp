/*
 * Checks the channel mixer's children and defaults, the gain words a tick leaves in the block, and
 * the stored message that carries the settings. The tests set parameters on an EffectHost by a
 * path such as "Left Channel|Pan", tick it and read words back by byte offset. The left channel's
 * pair of gains sits at bytes 8 and 12, the right's at 16 and 20. The golden test runs one
 * scenario of settings and compares its result with a recorded one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SubRate/Fx/ChannelMixer/EffectChannelMixer.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectChannelMixerTestImpl
{
using EffectTest::EffectHost;
using MixerBlock = ChannelMixerAudioRateParams;

// A centred pan leaves both outputs at full level, so a fresh mixer sends either input to both
// sides and its four gain words are equal.
TEST(EffectChannelMixerTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectChannelMixer::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Channel Mixer", Cost(3000, 6000), 24,
        {"I/O Meters", "Enable", "Wet/Dry", "Left Channel", "Right Channel"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    EXPECT_EQ(host.Child("Right Channel|Pan").GetInt(), 0);

    // Bytes 0 to 23 are the full 24-byte block, wet and dry words included, so a word the tick
    // left alone would be missing from the list.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    EXPECT_EQ(written, EffectWordCheck::ByteRange(0, 23));
    const MixerBlock& p = *reinterpret_cast<const MixerBlock*>(host.record.block);
    // Linear law at 100 %.
    EXPECT_EQ(p.wetGain, 0x7FFFFFFF);
    EXPECT_EQ(p.dryGain, 0);
    // The reference repeats the sum in single precision. There 0x7FFFFFFF rounds up to 2^31, and
    // the saturating truncation brings the product back to 0x7FFFFFFF.
    const std::vector<int64_t> reference =
        EffectWordCheck::PythonWords("g = f32(1.0)\n"
                                     "w = f32(float(0x7FFFFFFF))\n"
                                     "print(*[trunc_sat(f32(g * w))] * 4)\n");
    ASSERT_EQ(reference.size(), 4u);
    EXPECT_EQ(p.leftToLeft, reference[0]);
    EXPECT_EQ(p.leftToRight, reference[1]);
    EXPECT_EQ(p.rightToLeft, reference[2]);
    EXPECT_EQ(p.rightToRight, reference[3]);
    EXPECT_EQ(p.rightToRight, 0x7FFFFFFF);
}

// Pan -100 keeps the left output and silences the right; +100 does the reverse. Inverted full
// scale is INT32_MIN while the upright one stops at 0x7FFFFFFF, because int32_t holds -2^31 but
// not +2^31.
TEST(EffectChannelMixerTest, PanPolarityAndTrimWords)
{
    struct Case
    {
        const char* channel;
        int pan;
        int invert;
        // Tenths of a decibel. The bottom, -850, means minus infinity, so both gains are 0
        // whatever the pan and polarity.
        int trim;
        int32_t first;
        int32_t second;
    } const cases[] = {
        {"Left Channel", -100, 0, 0, 0x7FFFFFFF, 0},
        {"Left Channel", 100, 0, 0, 0, 0x7FFFFFFF},
        {"Left Channel", 0, 1, 0, INT32_MIN, INT32_MIN},
        {"Right Channel", 0, 1, 0, INT32_MIN, INT32_MIN},
        {"Right Channel", 100, 0, 0, 0, 0x7FFFFFFF},
        {"Right Channel", -37, 1, -850, 0, 0},
        {"Left Channel", 100, 0, -850, 0, 0},
    };
    for (const Case& c : cases)
    {
        EffectHost host(EffectChannelMixer::kType);
        const std::string channel = c.channel;
        host.Set((channel + "|Pan").c_str(), c.pan);
        host.Set((channel + "|Invert").c_str(), c.invert);
        host.Set((channel + "|Input Trim").c_str(), c.trim);
        const int offset = channel == "Left Channel" ? 8 : 16;
        host.Tick();
        EXPECT_EQ(host.Word(offset), c.first)
            << c.channel << " " << c.pan << " " << c.invert << " " << c.trim;
        EXPECT_EQ(host.Word(offset + 4), c.second) << c.channel << " " << c.pan;
        // The other channel stays at its defaults.
        EXPECT_EQ(host.Word(offset == 8 ? 16 : 8), 0x7FFFFFFF);
    }
    // Half a gain half way left: the right side falls linearly.
    int left = 0;
    int right = 0;
    // Pan -0x40000000 is half way left in Q31. The left gain keeps the level 0.5, which is
    // 0x40000000; the right gets 0.5 x (1 - 0.5) = 0.25, which is 0x20000000.
    EffectChannelMixer::Channel::Gains(0.5f, -0x40000000, false, left, right);
    EXPECT_EQ(left, 0x40000000);
    EXPECT_EQ(right, 0x20000000);
}

TEST(EffectChannelMixerTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectChannelMixer::kType);
    host.Set("Left Channel|Input Trim", -850);
    host.Set("Right Channel|Invert", 1);
    host.Set("Right Channel|Pan", 42);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectChannelMixer::kType);
    ASSERT_TRUE(message.has_channel_mixer_effect());
    const auto& stored = message.channel_mixer_effect();
    // The trim's minus infinity is stored as the finite number -1000.
    EXPECT_FLOAT_EQ(stored.left_params().input_trim().value(), -1000.0f);
    EXPECT_TRUE(stored.right_params().invert().value());
    EXPECT_FLOAT_EQ(stored.right_params().pan().value(), 42.0f);

    EffectHost other(EffectChannelMixer::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*other.effect);
    EXPECT_NE(text.find("channel_mixer_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("right_params {"), std::string::npos) << text;

    // Out-of-range floats clip; missing channels recall as empty ones.
    TavuProtocolMessage::Effect bad;
    auto* mixer = bad.mutable_channel_mixer_effect();
    mixer->mutable_left_params()->mutable_pan()->set_value(1e30f);
    mixer->mutable_left_params()->mutable_input_trim()->set_value(std::numeric_limits<float>::quiet_NaN());
    // This host still holds the right channel's Invert 1 and Pan 42 from the first recall, so the
    // zeros below show that a missing channel is reset and not left as it was.
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Left Channel|Pan").GetInt(), 100);
    // NaN has no nearest value to clip to, so the test asks just for a result inside the trim's
    // range.
    const int trim = other.Child("Left Channel|Input Trim").GetInt();
    EXPECT_GE(trim, -850);
    EXPECT_LE(trim, 0);
    EXPECT_EQ(other.Child("Right Channel|Invert").GetInt(), 0);
    EXPECT_EQ(other.Child("Right Channel|Pan").GetInt(), 0);
    TavuProtocolMessage::Effect bare;
    bare.mutable_channel_mixer_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Left Channel|Pan").GetInt(), 0);
    EXPECT_EQ(other.Child("Left Channel|Input Trim").GetInt(), 0);
}

TEST(EffectGoldenTest, ChannelMixer)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {
        "Wet/Dry",          "Left Channel|Input Trim",  "Left Channel|Invert",
        "Left Channel|Pan", "Right Channel|Input Trim", "Right Channel|Invert",
        "Right Channel|Pan"};
    // A step sets just what it changes and builds on the ones before: the fourth puts the right
    // trim back to 0 because the third took it to -850.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Left full left, Right full right",
         [](EffectHost& h)
         {
             h.Set("Left Channel|Pan", -100);
             h.Set("Right Channel|Pan", 100);
         }},
        {"Left inverted at -6.0 dB, Right at -Inf",
         [](EffectHost& h)
         {
             h.Set("Left Channel|Invert", 1);
             h.Set("Left Channel|Input Trim", -60);
             h.Set("Right Channel|Input Trim", -850);
         }},
        {"Left L37, Right R63 inverted",
         [](EffectHost& h)
         {
             h.Set("Left Channel|Pan", -37);
             h.Set("Right Channel|Input Trim", 0);
             h.Set("Right Channel|Pan", 63);
             h.Set("Right Channel|Invert", 1);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        {"disabled", [](EffectHost& h)
         { h.effect->GetEnableParameter().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false); }},
    };
    CompareWithGolden("ChannelMixer", RunScenario(EffectChannelMixer::kType, steps));
}
} // namespace EffectChannelMixerTestImpl
} // namespace Quorvane
