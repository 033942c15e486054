/*
 * Drives the limiter through an EffectHost: each test sets parameters by name, runs a tick, then
 * reads back the words the effect wrote at fixed byte offsets of its block. The expected numbers
 * therefore pin both the block layout and the fixed-point scaling, and moving a word breaks them.
 * Further tests feed status halfwords back in to check the gain reduction meter, and pass settings
 * through the stored message, including empty, out-of-range and non-finite ones. Every test builds
 * its own host, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/Limiter/EffectLimiter.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectLimiterTestImpl
{
using EffectTest::EffectHost;
constexpr int32_t kFull = 0x7FFFFFFF;

TEST(EffectLimiterTest, AlgorithmChildrenAndDefaultWords)
{
    // Nothing is set before the tick below, so the words checked come from the default parameter
    // values alone.
    EffectHost h(EffectLimiter::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        h, "Limiter", Cost(7500, 12000), 104,
        {"I/O Meters", "Enable", "Wet/Dry", "Envelope Select", "Envelope Source", "Envelope Control Trim",
         "Side-Chain Monitor", "Side-Chain EQ On/Off", "Side-Chain EQ Frequency", "Side-Chain EQ Q",
         "Side-Chain EQ Gain", "Ratio", "Threshold", "Attack", "Release", "Gain Adjust",
         "Gain Reduction Meter"});
    EXPECT_STREQ(h.Child("Envelope Select").GetParameterDescriptor()->GetName(), "Limiter Envelope Select");
    EXPECT_STREQ(h.Child("Gain Adjust").GetParameterDescriptor()->GetName(), "Limiter Gain Adjust");
    EXPECT_EQ(h.Child("Ratio").ValueToString(false), "3.5 : 1");
    // The words exist only after a tick. Those divided by 2147483648 are Q31 fractions: 0.056234
    // is 10^(-25/20), a level of -25 dB.
    h.Tick();
    // The documented examples of the defaults.
    EXPECT_NEAR(h.Word(36) / 2147483648.0, 0.056234, 1e-5);
    EXPECT_NEAR(h.Word(28) / 2147483648.0, 0.091482, 1e-5);
    EXPECT_NEAR(h.Word(32) / 2147483648.0, 0.001598, 1e-5);
    // This word has 1.0 at 524288 (2^19), which leaves room for gains above one: 1.778279 is
    // 10^(5/20), or +5 dB.
    EXPECT_NEAR(h.Word(44) / 524288.0, 1.778279, 1e-4);
    // The block holds the reciprocal of the ratio. The comparison is exact, so the effect has to
    // round in single precision just as this expression does.
    EXPECT_EQ(h.Word(40), static_cast<int32_t>(1.0f / 3.5f * 2147483648.0f));
}

TEST(EffectLimiterTest, WordsAtTheEnds)
{
    EffectHost h(EffectLimiter::kType);
    // Each case gives a parameter, its raw value, a byte offset and the exact word expected there.
    // Raw ratios are in tenths: 10 means 1 : 1, whose reciprocal 1.0 is one step too large for Q31
    // and saturates to kFull. The monitor and EQ switches each drive a pair of words, one full
    // while the other is 0.
    EffectWordCheck::ExpectWordsOfCases(h, {
                                               {"Ratio", 600, 40, 0},
                                               {"Ratio", 10, 40, kFull},
                                               {"Threshold", 0, 36, kFull},
                                               {"Gain Adjust", -850, 44, 0},
                                               {"Envelope Control Trim", -850, 12, 0},
                                               {"Envelope Control Trim", 0, 12, kFull},
                                               {"Side-Chain Monitor", 1, 56, kFull},
                                               {"Side-Chain Monitor", 1, 60, 0},
                                               {"Side-Chain EQ On/Off", 1, 48, kFull},
                                               {"Side-Chain EQ On/Off", 1, 52, 0},
                                           });
    // The top of the ratio range stands for infinity, not for 60 : 1, which is why its word above
    // is exactly 0 and not a small fraction.
    h.Set("Ratio", 600);
    EXPECT_EQ(h.Child("Ratio").ValueToString(false), "Inf : 1");
    // Raw gain is in tenths of a dB: 240 is 24 dB, and 10^(24/20) is about 15.85. Scaled by 2^19
    // that is some 8.3 million, well inside 32 bits.
    h.Set("Gain Adjust", 240);
    h.Tick();
    EXPECT_NEAR(h.Word(44) / 524288.0, 15.85, 0.01);
}

TEST(EffectLimiterTest, EnvelopeSelectWritesItsRowOfSwitchWords)
{
    EffectHost h(EffectLimiter::kType);
    // Selections 0 to 2 keep the linked word full and differ in the left and right weights, which
    // add up to about one: a half each, left alone, or right alone. Selection 3 clears all three
    // and raises only the dual word.
    const struct
    {
        int select;
        int32_t linked, left, right, dual;
    } rows[] = {{0, kFull, 0x40000000, 0x40000000, 0},
                {1, kFull, kFull, 0, 0},
                {2, kFull, 0, kFull, 0},
                {3, 0, 0, 0, kFull}};
    // One host serves all rows, so each selection must also clear what the row before it left set.
    for (const auto& r : rows)
    {
        h.Set("Envelope Select", r.select);
        h.Tick();
        EXPECT_EQ(h.Word(20), r.linked) << r.select;
        EXPECT_EQ(h.Word(64), r.left) << r.select;
        EXPECT_EQ(h.Word(68), r.right) << r.select;
        EXPECT_EQ(h.Word(16), r.dual) << r.select;
    }
}

TEST(EffectLimiterTest, TheSideChainEqSwitchOnlyEnablesItsParameters)
{
    EffectHost h(EffectLimiter::kType);
    const char* const eq[] = {"Side-Chain EQ Frequency", "Side-Chain EQ Q", "Side-Chain EQ Gain"};
    // Sets the gain while the EQ is still off: a disabled parameter accepts a value, and the word
    // read below is computed from it.
    h.Set("Side-Chain EQ Gain", 120);
    for (const char* name : eq)
        EXPECT_FALSE(h.Child(name).IsEnabled()) << name;
    h.Tick();
    // Kept for comparison after the switch is turned on. An equal word then shows that the switch
    // changes only which parameters are enabled, not this part of the EQ record.
    const int32_t off = h.Word(76);
    EXPECT_NE(off, 0x00118300) << "the record is computed while the EQ is off";
    h.Set("Side-Chain EQ On/Off", 1);
    for (const char* name : eq)
        EXPECT_TRUE(h.Child(name).IsEnabled()) << name;
    h.Tick();
    EXPECT_EQ(h.Word(76), off);
    h.Set("Side-Chain EQ On/Off", 0);
    for (const char* name : eq)
        EXPECT_FALSE(h.Child(name).IsEnabled()) << name;
}

TEST(EffectLimiterTest, OneTickWritesExactlyItsBytesAndTheMeterFollowsTheStatus)
{
    // The first check fills the block with a poison pattern before ticking, so a byte the effect
    // skips can be told from one it writes.
    EffectHost h(EffectLimiter::kType);
    // The shift's three spare bytes and byte 99 are not the block's.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h),
              EffectWordCheck::ByteRange(0, 103, {73, 74, 75, 99}));
    StereoEffectGainReductionMeter& meter = static_cast<EffectLimiter&>(*h.effect).GetGainReductionMeter();
    meter.GetLeftMeter().Reset();
    meter.GetRightMeter().Reset();
    // Halfwords 0 and 2 are echoed into the block, while halfwords 1 and 3 feed the left and right
    // meters. 16384 is half of 32768, and 20 * log10(0.5) is -6.02 dB, read as -602 in hundredths;
    // 0 means no reduction and reads 0.
    h.SetStatus({0x1234, 16384, 0xBEEF, 0});
    h.Tick();
    uint16_t echo[2];
    // The two echoes are 16-bit values at bytes 100 to 103, so they are copied out as halfwords
    // instead of being read through Word.
    std::memcpy(echo, h.record.block + 100, sizeof echo);
    EXPECT_EQ(echo[0], 0x1234);
    EXPECT_EQ(echo[1], 0xBEEF);
    EXPECT_EQ(meter.GetLeftMeter().GetMeasuredValue(), -602);
    EXPECT_EQ(meter.GetRightMeter().GetMeasuredValue(), 0);
    // Halfwords 0 and 0xFFFF: the floor, no overflow.
    meter.GetLeftMeter().Reset();
    // 0xFFFF on the left lies beyond the 32768 full scale; the meter must stop at -84.00 dB
    // instead of wrapping round.
    h.SetStatus({0xFFFF, 0xFFFF, 0, 0});
    h.Tick();
    EXPECT_EQ(meter.GetLeftMeter().GetMeasuredValue(), -8400);
    // The echoes held 0xFFFF and 0 after the last tick, so a 0 in the first one now shows that the
    // block does not keep an old status.
    h.ClearStatus();
    h.Tick();
    std::memcpy(echo, h.record.block + 100, sizeof echo);
    EXPECT_EQ(echo[0], 0) << "without status the reset leaves 0";
    EXPECT_EQ(echo[1], 0);
}

TEST(EffectLimiterTest, StoredFormAndBadInput)
{
    // The values are chosen to differ from the defaults and to include both ends that have no
    // finite meaning: ratio 600 and gain -850.
    EffectHost h(EffectLimiter::kType);
    h.Set("Envelope Select", 3);
    h.Set("Side-Chain EQ On/Off", 1);
    h.Set("Side-Chain EQ Frequency", 2345);
    h.Set("Ratio", 600);
    h.Set("Gain Adjust", -850);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectLimiter::kType);
    ASSERT_TRUE(message.has_limiter_effect());
    const auto& stored = message.limiter_effect();
    EXPECT_EQ(stored.envelope_select().value(), TavuProtocolMessage::EnvelopeParameter::LR_INDIVIDUALLY);
    EXPECT_FLOAT_EQ(stored.side_eq().frequency_hz().value(), 2345.0f);
    // The two special ends are stored by meaning, not by raw number: ratio 600 becomes infinity,
    // and gain -850 becomes -1000 dB instead of -85.
    EXPECT_TRUE(std::isinf(stored.ratio().value()));
    EXPECT_FLOAT_EQ(stored.gain_adjust_db().value(), -1000.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("limiter_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("side_eq {"), std::string::npos) << text;
    EXPECT_NE(text.find("envelope_source_signal {"), std::string::npos) << text;

    // An empty message: its defaults, clipped; the EQ's parameters follow.
    EffectHost other(EffectLimiter::kType);
    // Turned on first so that the disabled EQ Q checked after the recall can only come from the
    // recall switching the EQ off again.
    other.Set("Side-Chain EQ On/Off", 1);
    TavuProtocolMessage::Effect empty;
    empty.mutable_limiter_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    EXPECT_EQ(other.Child("Ratio").GetInt(), 10);
    EXPECT_EQ(other.Child("Attack").GetInt(), 45);
    EXPECT_EQ(other.Child("Side-Chain EQ Frequency").GetInt(), 20);
    EXPECT_EQ(other.Child("Threshold").GetInt(), 0);
    EXPECT_FALSE(other.Child("Side-Chain EQ Q").IsEnabled());

    for (int select : {4, -1, 99})
    {
        TavuProtocolMessage::Effect bad;
        bad.mutable_limiter_effect()->mutable_envelope_select()->set_value(select);
        // Starting from 2 proves that the recall itself writes 0 for an unknown selection, and
        // does not merely leave the old value. 4 is the first number past the last valid
        // selection, 3.
        other.Set("Envelope Select", 2);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Envelope Select").GetInt(), 0) << select;
    }
    // NaN fails every ordered comparison, so a clamp made of plain comparisons may let it through,
    // and converting 1e30 to int without a range check is undefined in C++. Each recalled value
    // must still land within its descriptor's range.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* l = bad.mutable_limiter_effect();
        for (auto* field :
             {l->mutable_ratio(), l->mutable_threshold_db(), l->mutable_attack_msec(),
              l->mutable_release_msec(), l->mutable_gain_adjust_db(), l->mutable_envelope_control_trim_db(),
              l->mutable_side_eq()->mutable_frequency_hz(), l->mutable_side_eq()->mutable_q(),
              l->mutable_side_eq()->mutable_gain_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name :
             {"Ratio", "Threshold", "Attack", "Release", "Gain Adjust", "Envelope Control Trim",
              "Side-Chain EQ Frequency", "Side-Chain EQ Q", "Side-Chain EQ Gain"})
        {
            const IntParameter& p = other.Child(name);
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
        // Nothing is asserted here; the tick runs the word conversions on whatever the recall
        // left, so a crash there would fail the test.
        other.Tick();
    }
}
} // namespace EffectLimiterTestImpl
} // namespace Quorvane
