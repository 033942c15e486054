/*
 * Checks the two-channel delay by setting children through "Channel|Parameter" paths, ticking a
 * host and comparing the block's words with lengths in samples times 8192, the Q13 scale. The
 * first two tests cover the free and the synced lengths, the others which descriptor is in use and
 * where the channels' values are stored. A value set after a tick shows in the block only after
 * the next one.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MultitapDelay/MultitapDelayDescriptors.h"
#include "SubRate/Fx/StereoCrossDelay/EffectStereoCrossDelay.h"
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayDescriptors.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectStereoCrossDelayTestImpl
{
using EffectTest::EffectHost;
using StereoCrossTestBlock = StereoCrossDelayAudioRateParams;

TEST(EffectStereoCrossDelayTest, ChannelsDefaultsAndTheRoutingByte)
{
    EffectHost host(EffectStereoCrossDelay::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Stereo/Cross Delay", Cost(12000, 12000), 48,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Input Trim",
                                                 "Stereo/Cross", "Tempo Sync", "BPM", "Left Channel",
                                                 "Right Channel", "High Damping", "Low Damping",
                                                 "Stereo Width", "Delay Time Smoothing", "Smoothing Rate"});
    // The block holds a pattern before the effect writes, so bytes that still show it were not
    // written. The three after the routing byte must keep it, which is why byte 41 reads 0xA5.
    EffectWordCheck::ExpectWrittenWithin(EffectWordCheck::BytesWrittenOverPoison(host),
                                         EffectWordCheck::ByteRange(0, 47, {41, 42, 43}));
    EXPECT_EQ(host.record.block[41], 0xA5);
    const StereoCrossTestBlock& p = host.TickAs<StereoCrossTestBlock>();
    // The tolerance of 16 is 1/512 of a sample in Q13, room for float rounding.
    EXPECT_NEAR(p.left.delay, 14400 * 8192, 16) << "0.3 s";
    // Equal although the channels' notes differ, since with sync off the length comes from "Delay
    // Time" alone.
    EXPECT_EQ(p.left.delay, p.right.delay);
    EXPECT_NEAR(p.left.feedback, 0.15 * 2147483647.0, 1);
    EXPECT_EQ(p.inputTrim, 0x7FFFFFFF);
    EXPECT_EQ(p.stereoWidth, 0x7FFFFFFF);
    EXPECT_EQ(p.cross, 0);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);
    EXPECT_EQ(host.Child("Right Channel|Times").GetInt(), 3);
    EXPECT_FALSE(host.Child("Left Channel|Time Over? >").IsEnabled());
    host.Set("Stereo/Cross", 1);
    EXPECT_EQ(host.TickAs<StereoCrossTestBlock>().cross, 1);
}

TEST(EffectStereoCrossDelayTest, AdjustedNotesAndOneIndicatorPerChannel)
{
    EffectHost host(EffectStereoCrossDelay::kType);
    host.Set("Tempo Sync", 2);
    // The left channel lasts one base note of 36000 samples, the right one three of 18000.
    EXPECT_EQ(host.TickAs<StereoCrossTestBlock>().left.delay, 36000 * 8192);
    EXPECT_EQ(host.TickAs<StereoCrossTestBlock>().right.delay, 54000 * 8192);
    host.Set("Left Channel|Adjust", 250);
    // 36000 * 1.025, as 250 stands for 2.5 %.
    EXPECT_EQ(host.TickAs<StereoCrossTestBlock>().left.delay, 36900 * 8192);

    host.Set("Right Channel|Base Note", 6);
    host.Set("Right Channel|Times", 32);
    // The wanted note is longer than the line, so the length stops at the limit. The left
    // channel's indicator must stay 0, because its own note still fits.
    EXPECT_EQ(host.TickAs<StereoCrossTestBlock>().right.delay, 131071 * 8192);
    EXPECT_EQ(host.Child("Right Channel|Time Over? >").ValueToString(false), "OVER!");
    EXPECT_EQ(host.Child("Left Channel|Time Over? >").GetInt(), 0);

    // Free again: the indicators stay, the note lengths go out of reach.
    host.Set("Tempo Sync", 0);
    host.Tick();
    EXPECT_EQ(host.Child("Right Channel|Time Over? >").GetInt(), 1);
    for (const char* name : {"BPM", "Left Channel|Base Note", "Left Channel|Times", "Right Channel|Adjust"})
        EXPECT_FALSE(host.Child(name).IsEnabled()) << name;
}

// Two descriptors share one name and differ in range: they are told apart
// by identity, never by name.
TEST(EffectStereoCrossDelayTest, TheTwoDelayTimeDescriptorsShareAName)
{
    const ParameterDescriptor& own = StereoCrossDelayParameterDescriptors::DelayTimeInstance.Get();
    const ParameterDescriptor& multitap = MultitapDelayParameterDescriptors::DelayTimeInstance.Get();
    EXPECT_STREQ(own.GetName(), multitap.GetName());
    EXPECT_NE(&own, &multitap);
    EffectHost host(EffectStereoCrossDelay::kType);
    EXPECT_EQ(host.Child("Left Channel|Delay Time").GetParameterDescriptor(), &own);
    // In steps of 1/10000 s: 2.73 s here against 1.36 s for the multitap delay.
    EXPECT_EQ(own.GetMaxValue(), 27300);
    EXPECT_EQ(multitap.GetMaxValue(), 13600);
}

TEST(EffectStereoCrossDelayTest, ChannelsStoreInTheirOwnMessages)
{
    EffectHost host(EffectStereoCrossDelay::kType);
    // A different parameter is changed on either side, so that swapped sub-messages would show.
    // The adjust's -120 hundredths are stored as -1.2, while feedback counts in whole percent and
    // keeps its number.
    host.Set("Left Channel|Adjust", -120);
    host.Set("Right Channel|Feedback", -40);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectStereoCrossDelay::kType);
    ASSERT_TRUE(message.has_stereo_cross_delay_effect());
    EXPECT_FLOAT_EQ(message.stereo_cross_delay_effect().left_params().adjust_percent().value(), -1.2f);
    EXPECT_FLOAT_EQ(message.stereo_cross_delay_effect().right_params().feedback_percent().value(), -40.0f);
}
} // namespace EffectStereoCrossDelayTestImpl
} // namespace Quorvane
