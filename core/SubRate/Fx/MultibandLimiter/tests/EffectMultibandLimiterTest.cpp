/*
 * Checks how the multiband limiter turns its parameters into the 52-byte block, reads its meters
 * and survives storage. Each test builds its own host, sets children by name, ticks, and reads
 * block words by byte offset, so the offsets asserted in the header are repeated here as bare
 * numbers. The meter test goes the other way: it feeds a status in and checks both the echo in the
 * block and the values on the meter objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/MultibandLimiter/EffectMultibandLimiter.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMultibandLimiterTestImpl
{
using EffectTest::EffectHost;

// Word offsets follow the block layout: 8 attack, 12 release, 16 threshold, 20 inverse ratio, 24
// gain adjust, 28 to 36 the offsets. Dividing by 2^31 or 2^27 turns Q31 and Q27 words back into
// plain numbers.
TEST(EffectMultibandLimiterTest, AlgorithmChildrenAndWords)
{
    EffectHost h(EffectMultibandLimiter::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(h, "Multiband Limiter", Cost(36000, 8000), 52,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Ratio", "Threshold",
                                                 "Attack", "Release", "LowOffset", "Gain Reduction Meter",
                                                 "MidOffset", "Gain Reduction Meter", "HighOffset",
                                                 "Gain Reduction Meter", "Gain Adjust"});
    h.Tick();
    EXPECT_NEAR(h.Word(8) / 2147483648.0, 0.076838, 1e-5);
    EXPECT_NEAR(h.Word(12) / 2147483648.0, 0.001598, 1e-5);
    // 0.056234 is -25 dB as a linear level, and the 1.778279 below is +5 dB, held in Q27 because
    // it exceeds 1.
    EXPECT_NEAR(h.Word(16) / 2147483648.0, 0.056234, 1e-5);
    EXPECT_NEAR(h.Word(24) / 134217728.0, 1.778279, 1e-4);
    // The ends of the ranges must give exact words. A Gain Adjust of -850 gives 0, not the small
    // gain that -85 dB would be, about 7548 in Q27.
    EffectWordCheck::ExpectWordsOfCases(h, {
                                               {"LowOffset", 0, 28, 0x7FFFFFFF},
                                               {"MidOffset", 0, 32, 0x7FFFFFFF},
                                               {"HighOffset", 0, 36, 0x7FFFFFFF},
                                               {"Ratio", 600, 20, 0},
                                               {"Gain Adjust", -850, 24, 0},
                                           });
    for (const char* offset : {"LowOffset", "MidOffset", "HighOffset"})
        h.Set(offset, -400);
    // Gain Adjust counts tenths of a dB: 240 is 24 dB, a gain of 15.85, just under the 16 that Q27
    // can hold.
    h.Set("Gain Adjust", 240);
    h.Tick();
    // -400 is -40 dB, a gain of 0.01, and 0.01 * 2^31 is 21474836.
    for (int at : {28, 32, 36})
        EXPECT_NEAR(h.Word(at), 21474836, 2000) << at;
    EXPECT_NEAR(h.Word(24) / 134217728.0, 15.85, 0.01);
    EXPECT_LT(h.Word(24), 0x7FFFFFFF) << "below the Q27 limit of 16";
}

TEST(EffectMultibandLimiterTest, OneTickWritesItsBytesAndTheMetersAreToldApartByPosition)
{
    EffectHost h(EffectMultibandLimiter::kType);
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h), EffectWordCheck::ByteRange(0, 51));
    auto& effect = static_cast<EffectMultibandLimiter&>(*h.effect);
    for (int band = 0; band < 3; ++band)
    {
        // Start the meters from a known state, so that the values checked below come from the
        // status set next.
        effect.GetGainReductionMeter(band).GetLeftMeter().Reset();
        effect.GetGainReductionMeter(band).GetRightMeter().Reset();
    }
    // Status bytes 0, 8 and 16: low, mid, high.
    h.SetStatus({1, 16384, 2, 0, 3, 0, 4, 8192, 5, 0, 6, 0});
    h.Tick();
    // The six halfwords at byte 40 are the meter part of the block. Each returns the first number
    // of its status pair, in the order low left, low right, mid left and so on.
    uint16_t echo[6];
    std::memcpy(echo, h.record.block + 40, sizeof echo);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(echo[i], i + 1) << i;
    // The second number of a pair is the reduction as a fraction of 32768, and the meter shows
    // hundredths of a dB. 16384 leaves a gain of 0.5, which is -6.02 dB; 8192 leaves 0.75, which
    // is -2.50 dB.
    EXPECT_EQ(effect.GetGainReductionMeter(0).GetLeftMeter().GetMeasuredValue(), -602);
    EXPECT_EQ(effect.GetGainReductionMeter(0).GetRightMeter().GetMeasuredValue(), 0);
    EXPECT_EQ(effect.GetGainReductionMeter(1).GetLeftMeter().GetMeasuredValue(), 0);
    EXPECT_EQ(effect.GetGainReductionMeter(1).GetRightMeter().GetMeasuredValue(), -250);
    EXPECT_EQ(effect.GetGainReductionMeter(2).GetLeftMeter().GetMeasuredValue(), 0);
    // The meters share one name, so a lookup by name cannot tell them apart; their child index
    // can.
    EXPECT_EQ(h.effect->GetMutableChildObject(8), &effect.GetGainReductionMeter(0));
    EXPECT_EQ(h.effect->GetMutableChildObject(12), &effect.GetGainReductionMeter(2));
    h.ClearStatus();
    h.Tick();
    std::memcpy(echo, h.record.block + 40, sizeof echo);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(echo[i], 0) << i;
}

TEST(EffectMultibandLimiterTest, StoredFormAndBadInput)
{
    EffectHost h(EffectMultibandLimiter::kType);
    h.Set("Ratio", 600);
    h.Set("MidOffset", -123);
    h.Set("Attack", 12345);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectMultibandLimiter::kType);
    ASSERT_TRUE(message.has_multiband_limiter_effect());
    // Storage uses real units: MidOffset counts tenths of a dB and Attack hundredths of a
    // millisecond.
    EXPECT_FLOAT_EQ(message.multiband_limiter_effect().mid_offset_db().value(), -12.3f);
    EXPECT_FLOAT_EQ(message.multiband_limiter_effect().attack_msec().value(), 123.45f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("multiband_limiter_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("high_offset_db {"), std::string::npos) << text;

    EffectHost other(EffectMultibandLimiter::kType);
    TavuProtocolMessage::Effect empty;
    empty.mutable_multiband_limiter_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    // Recalling a message without fields does not bring back the starting values: Gain Adjust
    // becomes 0, although a new effect ticks with +5 dB.
    EXPECT_EQ(other.Child("Ratio").GetInt(), 10);
    EXPECT_EQ(other.Child("Attack").GetInt(), 45);
    EXPECT_EQ(other.Child("Release").GetInt(), 5);
    EXPECT_EQ(other.Child("Gain Adjust").GetInt(), 0);
    // None of these floats has an int32 equivalent, so recall has to bring them into range before
    // the parameter holds them.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_multiband_limiter_effect();
        for (auto* field : {m->mutable_ratio(), m->mutable_threshold_db(), m->mutable_attack_msec(),
                            m->mutable_release_msec(), m->mutable_low_offset_db(), m->mutable_mid_offset_db(),
                            m->mutable_high_offset_db(), m->mutable_gain_adjust_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name : {"Ratio", "Threshold", "Attack", "Release", "LowOffset", "MidOffset",
                                 "HighOffset", "Gain Adjust"})
        {
            const IntParameter& p = other.Child(name);
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
    }
}
} // namespace EffectMultibandLimiterTestImpl
} // namespace Quorvane
