/*
 * Checks the multitap delay through a host that sets parameters by name, ticks the effect and
 * returns its parameter block. The cases cover the default words, the routing of the four modes,
 * the end points of damping, width and feedback, tempo-synced tap lengths with their overrun
 * indicators, and recall from a message that lacks a tap. Expected delays are written as samples
 * times 16384, the Q14 scale of the block.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MultitapDelay/EffectMultitapDelay.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMultitapDelayTestImpl
{
using EffectTest::EffectHost;
using MultitapTestBlock = MultitapDelayAudioRateParams;

// The child names are listed in table order after the three that come ahead of the rows, so a
// moved or renamed row shows up here.
TEST(EffectMultitapDelayTest, AlgorithmChildrenAndDefaultWords)
{
    EffectHost host(EffectMultitapDelay::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Multitap Delay", Cost(30000, 10000), 64,
                                                {"I/O Meters",
                                                 "Enable",
                                                 "Wet/Dry",
                                                 "Input Trim",
                                                 "Mode",
                                                 "Delay Time Tap 1",
                                                 "Level Tap 1",
                                                 "Delay Time Tap 2",
                                                 "Feedback Tap 2",
                                                 "Tempo Sync",
                                                 "BPM",
                                                 "Base Note Tap 1",
                                                 "Times Tap 1",
                                                 "Time Over Tap 1? >",
                                                 "Base Note Tap 2",
                                                 "Times Tap 2",
                                                 "Time Over Tap 2? >",
                                                 "High Damping",
                                                 "Low Damping",
                                                 "Stereo Width",
                                                 "Delay Time Smoothing",
                                                 "Smoothing Rate"});
    const MultitapTestBlock& p = host.TickAs<MultitapTestBlock>();
    // The default of 5000 is 0.5 s, 24000 samples at 48 kHz; tap 1's 3500 gives 16800.
    EXPECT_EQ(p.tap2Delay, 24000 * 16384);
    EXPECT_EQ(p.tap2Level, 0x7FFFFFFF);
    EXPECT_EQ(p.tap1Delay, 16800 * 16384);
    // The default of -90 is in tenths of a dB, and 10^(-9/20) is 0.354813.
    EXPECT_NEAR(p.tap1Level, 0.354813 * 2147483648.0, 3e3) << "-9.0 dB";
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    EXPECT_NEAR(p.feedbackTap2, 0.2 * 2147483647.0, 1);
    EXPECT_EQ(p.highDamping, 0x7FFFFFFF);
    // This is -0x7FFFFFFF, one step above the lowest int32_t.
    EXPECT_EQ(p.lowDamping, static_cast<int32_t>(0x80000001));
    EXPECT_EQ(p.stereoWidth, 0x7FFFFFFF);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
}

TEST(EffectMultitapDelayTest, RoutingDampingAndWidthWords)
{
    EffectHost host(EffectMultitapDelay::kType);
    const int32_t routing[4][4] = {{0x40000000, 0, 0, 0x7FFFFFFF},
                                   {0, 0x40000000, 0, 0x7FFFFFFF},
                                   {0x40000000, 0, 0x7FFFFFFF, 0},
                                   {0, 0x40000000, 0x7FFFFFFF, 0}};
    // The modes run on one host, so each pass also shows that the previous mode's words are
    // replaced.
    for (int mode = 0; mode < 4; ++mode)
    {
        host.Set("Mode", mode);
        const MultitapTestBlock& p = host.TickAs<MultitapTestBlock>();
        EXPECT_EQ(p.straightFeedback, routing[mode][0]) << mode;
        EXPECT_EQ(p.crossFeedback, routing[mode][1]) << mode;
        EXPECT_EQ(p.crossOutput, routing[mode][2]) << mode;
        EXPECT_EQ(p.straightOutput, routing[mode][3]) << mode;
    }
    // The curve bends at 50 percent. From 0 to 50 it rises from -1 to -0.95, or 0.001 a percent;
    // above that it rises by 0.009 a percent, so 51 gives -0.941 and 100 gives -0.5.
    for (const auto& [percent, damping] : {std::pair{50, -0.95}, {51, -0.941}, {100, -0.5}})
    {
        host.Set("Low Damping", percent);
        EXPECT_NEAR(host.TickAs<MultitapTestBlock>().lowDamping, damping * 2147483648.0, 2) << percent;
    }
    host.Set("Stereo Width", -100);
    host.Set("Feedback Tap 2", -100);
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().stereoWidth, 0);
    // Negative feedback mirrors the positive range and stops at -0x7FFFFFFF, not at the lowest
    // int32_t.
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().feedbackTap2, -0x7FFFFFFF);
}

TEST(EffectMultitapDelayTest, TapTimesAtATempoAndTheirIndicators)
{
    EffectHost host(EffectMultitapDelay::kType);
    host.Set("Tempo Sync", 2);
    // One base note of index 4 lasts 0.75 s, 36000 samples.
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().tap1Delay, 36000 * 16384);
    // Times multiplies the note: index 2 lasts 18000 samples, and three of them make 54000.
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().tap2Delay, 54000 * 16384);
    EXPECT_EQ(host.Child("Time Over Tap 1? >").GetInt(), 0);

    // Index 9 taken 32 times exceeds the line, so the delay stops at 65535 samples and the
    // indicator turns on. Tap 2 keeps its own indicator at 0.
    host.Set("Base Note Tap 1", 9);
    host.Set("Times Tap 1", 32);
    EXPECT_EQ(host.TickAs<MultitapTestBlock>().tap1Delay, 65535 * 16384);
    EXPECT_EQ(host.Child("Time Over Tap 1? >").ValueToString(false), "OVER!");
    EXPECT_EQ(host.Child("Time Over Tap 2? >").GetInt(), 0);
    host.Set("Times Tap 1", 1);
    host.Set("Base Note Tap 1", 0);
    // The indicator is refreshed while the block is computed, so it needs a tick after the
    // settings change.
    host.Tick();
    EXPECT_EQ(host.Child("Time Over Tap 1? >").ValueToString(false), "----");
}

// Reading an absent protobuf submessage yields its default instance, so recall sees zeros for tap
// 2 and converts them like stored values.
TEST(EffectMultitapDelayTest, AMissingTapRecallsItsStoredZeros)
{
    EffectHost host(EffectMultitapDelay::kType);
    host.Set("Tempo Sync", 2);
    host.Set("Times Tap 2", 32);
    host.Set("Base Note Tap 2", 9);
    host.Tick();
    // The indicator has to be on first, or the later check for 0 would prove nothing.
    ASSERT_EQ(host.Child("Time Over Tap 2? >").GetInt(), 1);
    TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectMultitapDelay::kType);
    ASSERT_TRUE(message.has_multitap_delay_effect());
    EXPECT_FLOAT_EQ(message.multitap_delay_effect().tap_2().time_over().value(), 1.0f);

    message.mutable_multitap_delay_effect()->clear_tap_2();
    message.mutable_multitap_delay_effect()->clear_bpm();
    // No tick follows the recall: with sync still on, it would recompute the indicator and hide
    // the recalled value.
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_EQ(host.Child("Delay Time Tap 2").GetInt(), 0);
    EXPECT_EQ(host.Child("Base Note Tap 2").ValueToString(false), "Whole");
    // A stored 0 comes back as 1 here, unlike the delay time, which stays 0.
    EXPECT_EQ(host.Child("Times Tap 2").GetInt(), 1);
    EXPECT_EQ(host.Child("Time Over Tap 2? >").GetInt(), 0);
    // The cleared BPM ends at its default of 4000 rather than at 0.
    EXPECT_EQ(host.Child("BPM").GetInt(), 4000);
}
} // namespace EffectMultitapDelayTestImpl
} // namespace Quorvane
