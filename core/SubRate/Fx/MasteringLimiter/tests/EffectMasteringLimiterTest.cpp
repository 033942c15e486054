/*
 * Runs the limiter in a test host and checks the raw bytes it produces. The host sets parameters
 * by child name, ticks the effect once and then exposes the block by byte offset. The cases cover
 * the converted words, the meter's exchange of status and acknowledgement, and the stored form,
 * including messages with missing or non-finite values. Settings are integers in tenths, so -123
 * stands for -12.3 dB and 2500 for 250 ms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/MasteringLimiter/EffectMasteringLimiter.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectMasteringLimiterTestImpl
{
using EffectTest::EffectHost;

TEST(EffectMasteringLimiterTest, AlgorithmChildrenAndWords)
{
    EffectHost h(EffectMasteringLimiter::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(h, "Mastering Limiter", Cost(26000, 10000), 28,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Input Trim (hidden)",
                                                 "Threshold", "Out Ceiling", "Release",
                                                 "Gain Reduction Meter"});
    h.Tick();
    EXPECT_EQ(h.Word(16), 0x7FFFFF00) << "the ceiling at 0 dB stays below full scale";
    EXPECT_EQ(h.Word(20), 0x7FFFFFFF) << "the threshold at 0 dB saturates";
    EXPECT_EQ(h.Word(8), 0x7FFFFFFF);
    // Byte 12 is c itself: a longer release gives a larger word.
    for (const auto& [release, c] :
         {std::pair{10, 0.938042}, {100, 0.995092}, {1000, 0.999519}, {5, 0.825404}})
    {
        h.Set("Release", release);
        h.Tick();
        // Dividing by 2^31 turns the Q31 word back into the coefficient.
        EXPECT_NEAR(h.Word(12) / 2147483648.0, c, 2e-6) << release;
    }
    // The setting -85.0 dB has to give exactly zero, not the 0.0000562 that the decibel formula
    // would yield.
    h.Set("Input Trim (hidden)", -850);
    h.Tick();
    EXPECT_EQ(h.Word(8), 0);
}

TEST(EffectMasteringLimiterTest, OneTickWritesItsBytesAndTheMeterFollowsTheStatus)
{
    EffectHost h(EffectMasteringLimiter::kType);
    // The block is filled with a pattern first, so a byte that still holds it was not written.
    // Bytes 0 to 25 must change, wet and dry gains included.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h), EffectWordCheck::ByteRange(0, 25))
        << "halfword 26 keeps the fill";
    MonoEffectGainReductionMeter& meter =
        static_cast<EffectMasteringLimiter&>(*h.effect).GetGainReductionMeter();
    // Forgets earlier readings, so the value checked below comes from the next tick alone.
    meter.GetMeter().Reset();
    h.SetStatus({0x4321, 16384});
    h.Tick();
    uint16_t echo;
    std::memcpy(&echo, h.record.block + 24, sizeof echo);
    EXPECT_EQ(echo, 0x4321);
    // The second status value is a gain in Q15: 16384 / 32768 = 0.5, which is -6.02 dB, or -602 in
    // hundredths.
    EXPECT_EQ(meter.GetMeter().GetMeasuredValue(), -602);
    meter.GetMeter().Reset();
    // The largest status value lies above 1.0 in Q15; the reading must still stay between -84 and
    // 0 dB.
    h.SetStatus({0xFFFF, 0xFFFF});
    h.Tick();
    EXPECT_GE(meter.GetMeter().GetMeasuredValue(), -8400);
    EXPECT_LE(meter.GetMeter().GetMeasuredValue(), 0);
    // With no status to answer, the acknowledgement goes back to 0 instead of repeating 0xFFFF.
    h.ClearStatus();
    h.Tick();
    std::memcpy(&echo, h.record.block + 24, sizeof echo);
    EXPECT_EQ(echo, 0);
}

TEST(EffectMasteringLimiterTest, StoredFormAndBadInput)
{
    EffectHost h(EffectMasteringLimiter::kType);
    h.Set("Threshold", -123);
    h.Set("Out Ceiling", -3);
    h.Set("Release", 2500);
    h.Set("Input Trim (hidden)", -850);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectMasteringLimiter::kType);
    ASSERT_TRUE(message.has_mastering_limiter_effect());
    const auto& stored = message.mastering_limiter_effect();
    EXPECT_FLOAT_EQ(stored.threshold_db().value(), -12.3f);
    EXPECT_FLOAT_EQ(stored.out_ceiling_db().value(), -0.3f);
    EXPECT_FLOAT_EQ(stored.release_msec().value(), 250.0f);
    // The bottom setting is stored as -1000 dB, not as -85.
    EXPECT_FLOAT_EQ(stored.input_trim_db().value(), -1000.0f);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("mastering_limiter_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("out_ceiling_db {"), std::string::npos) << text;

    EffectHost other(EffectMasteringLimiter::kType);
    TavuProtocolMessage::Effect empty;
    // The effect message is present but its fields are unset, so they read as 0. That is below the
    // release minimum of 5, yet a valid threshold.
    empty.mutable_mastering_limiter_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    EXPECT_EQ(other.Child("Release").GetInt(), 5) << "0 clipped to the minimum";
    EXPECT_EQ(other.Child("Threshold").GetInt(), 0);
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_mastering_limiter_effect();
        for (auto* field : {m->mutable_threshold_db(), m->mutable_out_ceiling_db(), m->mutable_release_msec(),
                            m->mutable_input_trim_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name : {"Threshold", "Out Ceiling", "Release", "Input Trim (hidden)"})
        {
            const IntParameter& p = other.Child(name);
            // Only the range is checked: which setting a non-finite value lands on is left open.
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
    }
}
} // namespace EffectMasteringLimiterTestImpl
} // namespace Quorvane
