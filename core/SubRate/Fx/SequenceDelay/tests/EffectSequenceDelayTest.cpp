/*
 * Checks the sequence delay's audio-rate block word by word at chosen tempos, then the stored form
 * of its tempo switch. The tests drive an EffectHost: they set children by name, tick, and read
 * the block through its struct or by byte offset. Expected step times assume 48000 samples per
 * second.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/SequenceDelay/EffectSequenceDelay.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectSequenceDelayTestImpl
{
using EffectTest::EffectHost;
using SequenceTestBlock = SequenceDelayAudioRateParams;

TEST(EffectSequenceDelayTest, TheGridOfOneBeat)
{
    EffectHost host(EffectSequenceDelay::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Sequence Delay", Cost(20000, 10000), 92,
        {"I/O Meters",           "Enable",        "Wet/Dry",    "Input Trim", "Tempo Sync",   "BPM",
         "Rhythmic Grid",        "Beat 1",        "Beat 2",     "Beat 3",     "Beat 4",       "Pan Beat 1",
         "Pan Beat 2",           "Pan Beat 3",    "Pan Beat 4", "Feedback",   "High Damping", "Low Damping",
         "Delay Time Smoothing", "Smoothing Rate"});
    host.Set("Tempo Sync", 1);
    host.Set("BPM", 12000);
    const SequenceTestBlock& p = host.TickAs<SequenceTestBlock>();
    // 12000 stands for 120.00 BPM, so a beat lasts 0.5 s or 24000 samples, and its quarters end at
    // 6000, 12000, 18000 and 24000. The factor 8192 gives 13 fractional bits.
    const int32_t quad[4] = {6000 * 8192, 12000 * 8192, 18000 * 8192, 24000 * 8192};
    // Beat 2 is off by default; a beat that is on reads full scale.
    const int32_t beats[4] = {0x7FFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(p.steps[i], quad[i]) << i;
        EXPECT_EQ(p.beats[i], beats[i]) << i;
    }
    // Words run beat 2, 3, 4, 1: beat 1 hard left, beat 4 hard right.
    EXPECT_EQ(host.Word(68), 0x7FFFFFFF);
    // A beat's two pan words lie 16 bytes apart: 68 and 84 belong to beat 1, 64 and 80 to beat 4.
    EXPECT_EQ(host.Word(84), 0);
    EXPECT_EQ(host.Word(64), 0);
    EXPECT_EQ(host.Word(80), 0x7FFFFFFF);
    EXPECT_EQ(p.smoothing, 0x7FFFFFFF);

    host.Set("Rhythmic Grid", 1);
    const SequenceTestBlock& tri = host.TickAs<SequenceTestBlock>();
    // Thirds of the same beat. The fourth step repeats the whole beat, and its level must drop to
    // 0 although Beat 4 is still on.
    const int32_t triplets[4] = {8000 * 8192, 16000 * 8192, 24000 * 8192, 24000 * 8192};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tri.steps[i], triplets[i]) << i;
    EXPECT_EQ(tri.beats[3], 0);

    // 40.00 BPM makes a beat of 1.5 s, 72000 samples; times 8192 that is 589824000, which still
    // fits an int32_t.
    host.Set("BPM", 4000);
    EXPECT_EQ(host.TickAs<SequenceTestBlock>().steps[3], 72000 * 8192);
}

TEST(EffectSequenceDelayTest, AStoredOffReadsSystemTempo)
{
    EffectHost host(EffectSequenceDelay::kType);
    host.Set("Tempo Sync", 1);
    TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectSequenceDelay::kType);
    ASSERT_TRUE(message.has_sequence_delay_effect());
    EXPECT_EQ(message.sequence_delay_effect().bpm_midi_switch().value(),
              TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM);
    // A message may hold OFF, which must recall as the system tempo and leave BPM disabled.
    message.mutable_sequence_delay_effect()->mutable_bpm_midi_switch()->set_value(
        TavuProtocolMessage::BPMParameter::SYNC_SWITCH_OFF);
    EffectStorageUtil::RecallEffect(*host.effect, message);
    EXPECT_EQ(host.Child("Tempo Sync").ValueToString(false), "System Tempo");
    EXPECT_FALSE(host.Child("BPM").IsEnabled());
}
} // namespace EffectSequenceDelayTestImpl
} // namespace Quorvane
