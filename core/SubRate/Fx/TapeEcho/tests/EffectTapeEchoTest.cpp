/*
 * Checks the tape echo through a host that sets parameters by name, runs a sub-rate tick and reads
 * back the block of words meant for the DSP. The cases cover the default words, the main tap's
 * time free and at a tempo, the scaling of depth, pan, trim and damping, and the stored message.
 * Each case builds its own host, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/TapeEcho/EffectTapeEcho.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectTapeEchoTestImpl
{
using EffectTest::EffectHost;
using TapeEchoTestBlock = TapeEchoAudioRateParams;

TEST(EffectTapeEchoTest, AlgorithmChildrenAndDefaultWords)
{
    EffectHost host(EffectTapeEcho::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Tape Echo", Cost(18000, 10000), 88,
        {"I/O Meters",     "Enable",        "Wet/Dry",         "Input Trim",    "Pre Tone",
         "LFO Frequency",  "LFO Depth",     "Tap1 Delay Time", "Tap1 Sync",     "Tap1 BPM",
         "Tap1 Base Note", "Tap1 Times",    "Tap1 Time Over",  "Tap1 Level",    "Tap1 Pan",
         "Tap1 Feedback",  "Tap2 Position", "Tap2 Level",      "Tap2 Pan",      "Tap2 Feedback",
         "Tap3 Position",  "Tap3 Level",    "Tap3 Pan",        "Tap3 Feedback", "High Damping",
         "Low Damping",    "Saturation",    "Feedback"});
    // Bytes 0 to 87 are the whole block, 22 words of 4 bytes; a write outside them fails here.
    EffectWordCheck::ExpectWrittenWithin(EffectWordCheck::BytesWrittenOverPoison(host),
                                         EffectWordCheck::ByteRange(0, 87));
    // A word that still holds the fill pattern was skipped by the tick, so this finds gaps that
    // the range check lets through.
    for (int offset = 0; offset < 88; offset += 4)
        EXPECT_NE(host.Word(offset), static_cast<int32_t>(0xA5A5A5A5)) << offset;
    const TapeEchoTestBlock& p = host.TickAs<TapeEchoTestBlock>();
    EXPECT_EQ(p.inputTrim, 0x40000000);
    EXPECT_EQ(p.preTone, 0x40000000);
    // The product 57600 * 8192 is 471859200; the 32 on top is the rounding of 1.2, about 0.004
    // samples.
    EXPECT_EQ(p.tap1Delay, 471859232) << "1.2 s, 57600.004 samples in single precision";
    // The step is 0.2 * 2^32 / 48000 = 17895.7, with the fraction dropped.
    EXPECT_EQ(p.lfoRate, 17895) << "0.2 Hz";
    EXPECT_EQ(p.tapGains[0].left, p.tapGains[0].right) << "centre";
    EXPECT_FALSE(host.Child("Tap1 Time Over").IsEnabled());
}

TEST(EffectTapeEchoTest, TheMainTapFreeAndAtATempo)
{
    EffectHost host(EffectTapeEcho::kType);
    host.Set("Tap1 Sync", 2);
    // The tempo is still the default 40.00: 3 s would be 144000 samples, so the word stops at
    // 131071, times 8192 for Q13.
    EXPECT_EQ(host.TickAs<TapeEchoTestBlock>().tap1Delay, 131071 * 8192) << "3 s at 40.00 is over";
    EXPECT_EQ(host.Child("Tap1 Time Over").GetInt(), 1);
    EXPECT_EQ(host.Child("Tap1 Time Over").ValueToString(false), "OVER!");
    // The tempo counts in hundredths, so 12000 is 120.00; the same note length shrinks to a third,
    // 1 s.
    host.Set("Tap1 BPM", 12000);
    EXPECT_EQ(host.TickAs<TapeEchoTestBlock>().tap1Delay, 48000 * 8192);
    EXPECT_EQ(host.Child("Tap1 Time Over").GetInt(), 0);

    // Free times leave the indicator where the tempo left it.
    host.Set("Tap1 BPM", 4000);
    // This tick works out the 3 s at 40.00 while sync is still on. The free 2.7 s that follows is
    // 129600 samples and fits the line, yet the indicator keeps its 1.
    host.Tick();
    host.Set("Tap1 Sync", 0);
    host.Set("Tap1 Delay Time", 27000);
    EXPECT_EQ(host.TickAs<TapeEchoTestBlock>().tap1Delay, 129600 * 8192);
    EXPECT_EQ(host.Child("Tap1 Time Over").GetInt(), 1);
}

TEST(EffectTapeEchoTest, DepthPanTrimAndDamping)
{
    EffectHost host(EffectTapeEcho::kType);
    // The curve is not linear: 40 gives about 68.6 samples, 80 three times that, and 100 the full
    // 480, which is 10 ms at 48 kHz.
    for (const auto& [depth, samples] : {std::pair{40, 480.0 / 7}, {80, 1440.0 / 7}, {100, 480.0}, {0, 0.0}})
    {
        host.Set("LFO Depth", depth);
        EXPECT_NEAR(host.TickAs<TapeEchoTestBlock>().lfoDepth, samples * 8192, 1.0) << depth;
    }
    host.Set("Tap1 Pan", -100);
    host.Set("Tap1 Level", 0);
    host.Set("Input Trim", -850);
    host.Set("Low Damping", 0);
    const TapeEchoTestBlock& p = host.TickAs<TapeEchoTestBlock>();
    EXPECT_EQ(p.tapGains[0].left, 0x7FFFFFFF);
    EXPECT_EQ(p.tapGains[0].right, 0);
    EXPECT_EQ(p.inputTrim, 0);
    // The word is negative and shrinks in size as the percentage grows, from -0.999 at 0 to -0.5
    // at 100.
    EXPECT_NEAR(p.lowDamping, -0.999 * 2147483648.0, 300);
    host.Set("Low Damping", 100);
    EXPECT_NEAR(host.TickAs<TapeEchoTestBlock>().lowDamping, -0.5 * 2147483648.0, 300);
}

TEST(EffectTapeEchoTest, StoredFormAndBadSyncs)
{
    EffectHost host(EffectTapeEcho::kType);
    host.Set("Tap1 Sync", 1);
    host.Set("Tap2 Pan", 30);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectTapeEcho::kType);
    ASSERT_TRUE(message.has_tape_echo_effect());
    EXPECT_EQ(message.tape_echo_effect().tap_1_delay().sync().value(), 1);
    // The free time is stored even while sync is on, here at its default.
    EXPECT_FLOAT_EQ(message.tape_echo_effect().tap_1_delay().delay_time_sec().value(), 1.2f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("tape_echo_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("tap_1_delay {"), std::string::npos) << text;

    // A sync outside the table recalls "Off", and with it the free time.
    TavuProtocolMessage::Effect bad = message;
    bad.mutable_tape_echo_effect()->mutable_tap_1_delay()->mutable_sync()->set_value(7);
    EffectStorageUtil::RecallEffect(*host.effect, bad);
    EXPECT_EQ(host.Child("Tap1 Sync").GetInt(), 0);
    EXPECT_TRUE(host.Child("Tap1 Delay Time").IsEnabled());
    EXPECT_FALSE(host.Child("Tap1 Times").IsEnabled());
}
} // namespace EffectTapeEchoTestImpl
} // namespace Quorvane
