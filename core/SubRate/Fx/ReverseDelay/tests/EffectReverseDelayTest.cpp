/*
 * Checks the reverse delay through a host that sets parameters by name and returns the block
 * written by one tick. The tests cover the defaults with the exact bytes written, the
 * tempo-synchronised lengths with their common indicator, and the trigger and feedback mode
 * including store and recall. Expected lengths are samples at 48 kHz, multiplied by 16384 where
 * the block holds Q14.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/ReverseDelay/EffectReverseDelay.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectReverseDelayTestImpl
{
using EffectTest::EffectHost;
using ReverseTestBlock = ReverseDelayAudioRateParams;

TEST(EffectReverseDelayTest, AlgorithmDefaultsAndItsTwoSingleBytes)
{
    EffectHost host(EffectReverseDelay::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Reverse Delay", Cost(26000, 15000), 60,
                                                {"I/O Meters",
                                                 "Enable",
                                                 "Wet/Dry",
                                                 "Input Trim",
                                                 "Reverse Time",
                                                 "Reverse Level",
                                                 "Delay Time L",
                                                 "Level L",
                                                 "Delay Time R",
                                                 "Level R",
                                                 "Tempo Sync",
                                                 "BPM",
                                                 "Reverse Base Note",
                                                 "Reverse Times",
                                                 "Base Note L",
                                                 "Times L",
                                                 "Base Note R",
                                                 "Times R",
                                                 "Time Over? >",
                                                 "Feedback Mode",
                                                 "Feedback",
                                                 "High Damping",
                                                 "Sync Trigger Source",
                                                 "Sync Trigger Threshold",
                                                 "Delay Time Smoothing",
                                                 "Smoothing Rate"});
    // The block is 60 bytes long. The six bytes left out are the gaps behind the two one-byte
    // fields, which the effect does not write.
    EffectWordCheck::ExpectWrittenWithin(EffectWordCheck::BytesWrittenOverPoison(host),
                                         EffectWordCheck::ByteRange(0, 59, {17, 18, 19, 53, 54, 55}));
    // The poison value must survive in the gaps; bytes 17 and 55 are the first and the last of
    // them.
    EXPECT_EQ(host.record.block[17], 0xA5);
    EXPECT_EQ(host.record.block[55], 0xA5);
    const ReverseTestBlock& p = host.TickAs<ReverseTestBlock>();
    EXPECT_EQ(p.inputTrim, 0x40000000);
    // The default of 25 percent is a quarter of the Q31 range.
    EXPECT_NEAR(p.feedback, 0.25 * 2147483647.0, 1);
    EXPECT_EQ(p.feedbackMode, 0);
    EXPECT_EQ(p.reverseDelay, 43200 * 16384);
    EXPECT_EQ(p.reverseLength, 43200);
    EXPECT_EQ(p.leftDelay, 19200 * 16384);
    EXPECT_NEAR(p.rightDelay, 28800 * 16384, 64) << "0.6 is not exact in single precision";
    EXPECT_EQ(p.reverseLevel, 0x7FFFFFFF);
    // The default of -60 is -6.0 dB in tenths, and 10^(-6/20) is 0.501187.
    EXPECT_NEAR(p.leftLevel, 0.501187 * 2147483648.0, 3e3);
    EXPECT_EQ(p.syncTrigger, 0);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);

    // Zero is the one free time whose length does not follow from the time alone: it must come out
    // as 1.
    host.Set("Reverse Time", 0);
    EXPECT_EQ(host.TickAs<ReverseTestBlock>().reverseLength, 1);
}

TEST(EffectReverseDelayTest, OneIndicatorForTheThreeTimes)
{
    EffectHost host(EffectReverseDelay::kType);
    // With sync on, the default BPM value 4000 means 40.00 BPM, or 72000 samples to the beat. The
    // reverse and right times pass 43200 and are cut, which is enough to show "OVER!" although the
    // left time fits.
    host.Set("Tempo Sync", 2);
    const ReverseTestBlock& slow = host.TickAs<ReverseTestBlock>();
    EXPECT_EQ(slow.reverseDelay, 43200 * 16384);
    EXPECT_EQ(slow.reverseLength, 43200);
    EXPECT_EQ(slow.leftDelay, 36000 * 16384);
    EXPECT_EQ(slow.rightDelay, 43200 * 16384);
    EXPECT_EQ(host.Child("Time Over? >").ValueToString(false), "OVER!");
    // At 120 BPM a beat lasts 24000 samples. All three lengths now fit, so the indicator has to
    // clear again.
    host.Set("BPM", 12000);
    const ReverseTestBlock& fast = host.TickAs<ReverseTestBlock>();
    EXPECT_EQ(fast.reverseDelay, 24000 * 16384);
    EXPECT_EQ(fast.reverseLength, 24000);
    EXPECT_EQ(fast.leftDelay, 12000 * 16384);
    EXPECT_EQ(fast.rightDelay, 18000 * 16384);
    EXPECT_EQ(host.Child("Time Over? >").ValueToString(false), "----");
}

TEST(EffectReverseDelayTest, TheTriggerAndTheFeedbackMode)
{
    EffectHost host(EffectReverseDelay::kType);
    // The source is at full scale and the threshold at 0, so only the missing selection can hold
    // the trigger at 0.
    host.source->value = 16384;
    host.Set("Sync Trigger Threshold", 0);
    EXPECT_EQ(host.TickAs<ReverseTestBlock>().syncTrigger, 0) << "no source";
    host.Set("Sync Trigger Source", EffectHost::kSource);
    host.Set("Sync Trigger Threshold", 50);
    // 50 percent is 50 x 16384 / 100 = 8192, so 8193 is the lowest value that triggers and 8192
    // itself does not.
    for (const auto& [value, trigger] : {std::pair{8193, 1}, {8192, 0}, {0, 0}, {16384, 1}})
    {
        host.source->value = value;
        EXPECT_EQ(host.TickAs<ReverseTestBlock>().syncTrigger, trigger) << value;
    }
    host.Set("Feedback Mode", 1);
    EXPECT_EQ(host.TickAs<ReverseTestBlock>().feedbackMode, 1);
    // The stored message holds a selected source and mode 1; both recall checks below start from
    // it.
    TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectReverseDelay::kType);
    ASSERT_TRUE(message.has_reverse_delay_effect());

    // A stored id that names no source of the context reads as off.
    TavuProtocolMessage::Effect stale = message;
    stale.mutable_reverse_delay_effect()->mutable_sync_trigger_source()->set_type(9999);
    stale.mutable_reverse_delay_effect()->clear_sync_threshold_unsigned_percent();
    EffectStorageUtil::RecallEffect(*host.effect, stale);
    // The source still has the 16384 left by the loop, so a 0 here does not come from a low source
    // value.
    EXPECT_EQ(host.TickAs<ReverseTestBlock>().syncTrigger, 0) << host.Child("Sync Trigger Source").GetInt();
    // 5 is outside the list. Since the block byte is 1 for any mode but 0, the number must already
    // have been replaced by 0 during recall.
    message.mutable_reverse_delay_effect()->mutable_feedback_mode()->set_value(5);
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_EQ(host.Child("Feedback Mode").ValueToString(false), "Reverse");
    EXPECT_EQ(host.TickAs<ReverseTestBlock>().feedbackMode, 0);
}
} // namespace EffectReverseDelayTestImpl
} // namespace Quorvane
