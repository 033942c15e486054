/*
 * Checks the multi-mode filter through a host that sets parameters by name, runs a sub-rate tick
 * and exposes the resulting block. Word reads 32 bits at a byte offset, while TickAs ticks and
 * views the block as the struct, so the offsets used here must agree with the struct's layout. A
 * changed parameter reaches the block only at the next tick, whereas enabled states are checked
 * straight after a Set. The last test sends the settings through a protobuf message into a second
 * host.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectMultiModeFilterTestImpl
{
using EffectTest::EffectHost;
using FilterBlock = MultiModeFilterAudioRateParams;

TEST(EffectMultiModeFilterTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectMultiModeFilter::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 47u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Multi-Mode Filter");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(18000, 8000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 128u);
    // The names are in child order, so adding or moving a child shifts the entries that follow it.
    const char* const names[] = {"I/O Meters",  "Enable",           "Wet/Dry",          "Input Trim",
                                 "Filter Type", "Filter Frequency", "Filter Resonance", "LFO Depth",
                                 "LFO",         "Drive SW",         "Drive Low Boost",  "Drive Gain",
                                 "Drive Output"};
    // Fatal on purpose: the loop below dereferences children 0 to 12, which a shorter list would
    // not have.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.effect->GetWetDryParameter().GetParameterDescriptor()->GetMinValue(), -100);
    EXPECT_EQ(host.effect->GetWetDryParameter().GetInt(), 100);
    EXPECT_EQ(host.Child("Filter Type").ValueToString(false), "LPF");
    EXPECT_EQ(host.Child("Filter Frequency").GetInt(), 5);
    EXPECT_EQ(host.Child("Filter Resonance").GetInt(), 75);
    EXPECT_EQ(host.Child("Drive Gain").GetInt(), 50);
    EXPECT_EQ(host.Child("LFO|Frequency").GetInt(), 500);
    EXPECT_EQ(host.Child("LFO|Shape").GetInt(), 50);
    EXPECT_EQ(host.Child("LFO|Phase R").GetInt(), 180);
    EXPECT_EQ(host.Child("LFO|Waveform").GetParameterDescriptor()->GetMaxValue(), 4);
    // The child carries the short name, while its descriptor has a longer one with the effect's
    // prefix.
    EXPECT_STREQ(host.Child("Drive Gain").GetParameterDescriptor()->GetName(), "MultiModeFilter Drive Gain");
}

TEST(EffectMultiModeFilterTest, ModeSelectorsAndFilterWords)
{
    EffectHost host(EffectMultiModeFilter::kType);
    struct Case
    {
        // One selector is at full scale and the other three are zero. Going through the modes in
        // turn also shows that the selector of the previous mode is cleared.
        int type;
        int32_t words[4];
    } const cases[] = {{0, {0x7FFFFFFF, 0, 0, 0}},
                       {1, {0, 0x7FFFFFFF, 0, 0}},
                       {2, {0, 0, 0x7FFFFFFF, 0}},
                       {3, {0, 0, 0, 0x7FFFFFFF}}};
    for (const Case& c : cases)
    {
        host.Set("Filter Type", c.type);
        host.Tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(host.Word(20 + 4 * i), c.words[i]) << c.type << " " << i;
    }
    host.Set("Filter Resonance", 100);
    host.Set("Filter Frequency", 100);
    host.Tick();
    // Full resonance stops at 0.998 of Q31 scale: 0.998 * 2^31 is 2143188680 after truncation,
    // which is 0x7FBE76C8. Cutoff has no such margin and reaches the largest int32.
    EXPECT_EQ(host.Word(16), 0x7FBE76C8);
    EXPECT_EQ(host.Word(12), 0x7FFFFFFF);
    host.Set("Filter Resonance", 0);
    host.Set("Input Trim", -850);
    host.Set("Drive Output", -850);
    host.Tick();
    EXPECT_EQ(host.Word(16), 0);
    // The trims must reach exactly zero at this setting, not merely a very small gain.
    EXPECT_EQ(host.Word(8), 0);
    EXPECT_EQ(host.Word(56), 0);
}

// Waveforms 0 and 1 use depth / 100 directly, while 2 to 4 follow a bent curve. There 40 gives
// 1/7, 60 gives 2/7 and 90 gives 5/7, so equal steps of depth count for more towards the top.
TEST(EffectMultiModeFilterTest, DepthCurveFollowsTheWaveform)
{
    EffectHost host(EffectMultiModeFilter::kType);
    struct Case
    {
        int waveform;
        int depth;
        double expected;
    } const cases[] = {{0, 40, 0.4},          {1, 40, 0.4},          {2, 40, 40.0 / 280.0},
                       {3, 40, 40.0 / 280.0}, {4, 40, 40.0 / 280.0}, {2, 60, 40.0 / 140.0},
                       {2, 90, 25.0 / 35.0}};
    for (const Case& c : cases)
    {
        host.Set("LFO|Waveform", c.waveform);
        host.Set("LFO Depth", c.depth);
        host.Tick();
        EXPECT_NEAR(host.Word(36) / 2147483648.0, c.expected, 1e-6) << c.waveform << " " << c.depth;
    }
    // Both curves meet at full depth, where the word must be the exact maximum and not just within
    // a tolerance.
    for (int waveform = 0; waveform <= 4; ++waveform)
    {
        host.Set("LFO|Waveform", waveform);
        host.Set("LFO Depth", 100);
        host.Tick();
        EXPECT_EQ(host.Word(36), 0x7FFFFFFF) << waveform;
    }
}

TEST(EffectMultiModeFilterTest, TheLfoRegionStartsFromItsDefaultsEachTick)
{
    EffectHost host(EffectMultiModeFilter::kType);
    host.Set("LFO|Frequency", 7000);
    host.Tick();
    // Proves that the frequency setting moved this word away from its default. Without this, the
    // checks below would pass even if the rate were never written.
    EXPECT_NE(host.Word(60), 0x00900000);
    // The random waveform leaves the main rate alone: the reset word shows.
    host.Set("LFO|Waveform", 4);
    // Had the region not been reset, the rate written by the previous tick would still be here.
    const FilterBlock& p = host.TickAs<FilterBlock>();
    EXPECT_EQ(p.lfo.stereo.mono.base.rate, 0x00900000);
    EXPECT_EQ(p.lfo.stereo.mono.base.individual, 0x7FFFFFFF);
    EXPECT_EQ(p.lfo.random, 0x7FFFFFFF);
}

TEST(EffectMultiModeFilterTest, DriveWordsAndTheSwitch)
{
    EffectHost host(EffectMultiModeFilter::kType);
    host.Set("Drive Gain", 0);
    const FilterBlock& p = host.TickAs<FilterBlock>();
    // Raw 0 is 0 dB, a linear gain of 1.0, and 1.0 in Q28 is 0x10000000.
    EXPECT_EQ(p.driveGain, 0x10000000);
    // With g the linear drive gain, this is 0.6 - g / 6 at g = 1, about 0.433. The same line
    // reaches zero at g = 3.6, which the next two settings bracket: 11.1 dB is about 3.589 and
    // 11.2 dB about 3.631.
    EXPECT_NEAR(p.driveLevel / 2147483648.0, 0.6 - 1.0 / 6.0, 1e-6);
    EXPECT_EQ(p.driveSwitch, 0);
    host.Set("Drive Gain", 111);
    host.Tick();
    EXPECT_GT(host.Word(44), 0) << "11.1 dB is just below 3.6";
    host.Set("Drive Gain", 112);
    host.Tick();
    EXPECT_EQ(host.Word(44), 0);
    host.Set("Drive Gain", 180);
    host.Tick();
    // 18.0 dB is a gain of about 7.94, close to the limit of 8 that a signed Q28 word can hold.
    EXPECT_NEAR(host.Word(40) / 268435456.0, std::pow(10.0, 0.9), 1e-3);
    host.Set("Drive Low Boost", 100);
    host.Tick();
    // As a float, 2147483647 rounds up to 2^31; the factor 0.99 brings the product back into int32
    // range before the cast.
    EXPECT_EQ(host.Word(48), static_cast<int32_t>(2147483647.0f * 0.99f));

    // Off: the two parameters greyed out, their words still written.
    EXPECT_FALSE(host.Child("Drive Gain").IsEnabled());
    EXPECT_FALSE(host.Child("Drive Low Boost").IsEnabled());
    EXPECT_TRUE(host.Child("Drive Output").IsEnabled());
    EXPECT_NE(host.Word(40), 0);
    host.Set("Drive SW", 1);
    EXPECT_TRUE(host.Child("Drive Gain").IsEnabled());
    EXPECT_TRUE(host.Child("Drive Low Boost").IsEnabled());
    host.Tick();
    EXPECT_EQ(host.TickAs<FilterBlock>().driveSwitch, 1);
}

TEST(EffectMultiModeFilterTest, StoreRecallAndStoredFields)
{
    EffectHost host(EffectMultiModeFilter::kType);
    host.Set("Filter Type", 2);
    host.Set("Drive SW", 1);
    host.Set("Drive Gain", 123);
    host.Set("LFO|Waveform", 3);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_multi_mode_filter_effect());
    const TavuProtocolMessage::MultiModeFilterEffect& stored = message.multi_mode_filter_effect();
    EXPECT_EQ(stored.filter_type().value(), TavuProtocolMessage::MultiModeFilterEffect::TYPE_BPF);
    EXPECT_EQ(stored.drive_sw().value(), 1);
    // The parameter counts tenths of a decibel, the message holds decibels: 123 is stored as 12.3.
    EXPECT_FLOAT_EQ(stored.drive_gain_db().value(), 12.3f);
    EXPECT_FLOAT_EQ(stored.cutoff().value(), 5.0f);
    EXPECT_TRUE(stored.has_effect_own_step_lfo());

    EffectHost other(EffectMultiModeFilter::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Filter Type").GetInt(), 2);
    EXPECT_EQ(other.Child("Drive Gain").GetInt(), 123);
    // Drive SW is off in a new effect, so Drive Gain can be enabled here only because the recalled
    // switch updated it.
    EXPECT_TRUE(other.Child("Drive Gain").IsEnabled()) << "the rule ran on recall";
    EXPECT_EQ(other.Child("LFO|Waveform").GetInt(), 3);

    // The second effect holds type 2 at this point, so reading 0 afterwards shows that an unlisted
    // number replaces the old mode and does not leave it in place.
    message.mutable_multi_mode_filter_effect()->mutable_filter_type()->set_value(9);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Filter Type").GetInt(), 0) << "an unknown type recalls LPF";
}
} // namespace EffectMultiModeFilterTestImpl
} // namespace Quorvane
