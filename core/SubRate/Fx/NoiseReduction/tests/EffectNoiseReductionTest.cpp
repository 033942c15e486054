/*
 * Checks the words an EffectNoiseReduction writes into its audio-rate block and how its parameters
 * survive storing and recalling. Each test builds an EffectHost for the effect type, sets children
 * by name in integer steps, calls Tick() and reads words by byte offset. A change reaches the
 * block at the next Tick(), so a read without one would see earlier words. Recall is fed empty,
 * out-of-range and non-finite values as well as good ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/NoiseReduction/EffectNoiseReduction.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectNoiseReductionTestImpl
{
using EffectTest::EffectHost;

// Reads a word as Q31: 0x40000000 is 0.5 and 0x7FFFFFFF is just below 1, the nearest a signed word
// gets to unity.
double Fraction(int32_t word)
{
    return word / 2147483648.0;
}

TEST(EffectNoiseReductionTest, AlgorithmChildrenAndTheThresholdWords)
{
    EffectHost h(EffectNoiseReduction::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(h, "Noise Reduction", Cost(9000, 10000), 56,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Input Trim",
                                                 "Envelope Source", "Envelope Select", "FX Control Trim",
                                                 "Env Source Monitor", "Threshold", "Gain Reduction Meter"});
    EXPECT_EQ(h.Child("Wet/Dry").GetInt(), 100);
    const double twoPi = 2.0 * 3.14159265358979;
    // Thresholds are in tenths of a decibel, so -220 is -22 dB. A lower threshold gives a higher
    // level word and a higher corner; the relative tolerance of 1 percent is equally strict for
    // 0.00307 and 0.972.
    const struct
    {
        int threshold;
        double level, cornerHz;
    } cases[] = {{-220, 0.00307, 56.0}, {-480, 0.0613, 1121.0}, {-720, 0.972, 17800.0}};
    for (const auto& c : cases)
    {
        h.Set("Threshold", c.threshold);
        h.Tick();
        EXPECT_NEAR(Fraction(h.Word(12)), c.level, c.level * 0.01) << c.threshold;
        // One-pole smoothing coefficient for the corner at 48 kHz: 56 Hz gives 1 - exp(-0.00733),
        // about 0.0073, and 17800 Hz about 0.903.
        const double smoothing = 1.0 - std::exp(-twoPi * c.cornerHz / 48000.0);
        EXPECT_NEAR(Fraction(h.Word(8)), smoothing, smoothing * 0.01) << c.threshold;
    }
    h.Set("Threshold", -220);
    h.Tick();
    // The exponent truncated to Q14 moves the word by about 1e-5.
    EXPECT_NEAR(Fraction(h.Word(8)), 1.0 - std::exp(-twoPi * 56.0 / 48000.0), 2e-5) << "the corner at -22 dB";
    EXPECT_EQ(h.Word(8), EffectNoiseReduction::SmoothingWord(-220 * 16384));
    EXPECT_FLOAT_EQ(EffectNoiseReduction::Exp2(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(EffectNoiseReduction::Exp2(-1.0f), 0.5f);
    EXPECT_FLOAT_EQ(EffectNoiseReduction::Exp2(3.0f), 8.0f);
    // The bottom of the trim must give exactly 0, true silence; -85 dB taken literally would leave
    // a word of about 120000.
    EffectWordCheck::ExpectWordsOfCases(h, {{"Input Trim", -850, 40, 0}, {"Input Trim", 0, 40, 0x7FFFFFFF}});
}

TEST(EffectNoiseReductionTest, TheSideChainTrimFollowsOnlyAnotherSource)
{
    EffectHost h(EffectNoiseReduction::kType);
    IntParameter& trim = h.Child("FX Control Trim");
    EXPECT_FALSE(trim.IsEnabled());
    h.Set("FX Control Trim", -60);
    h.Tick();
    EXPECT_EQ(h.Word(44), 0x7FFFFFFF) << "the effect's input ignores the trim";
    h.Set("Envelope Source", 1);
    EXPECT_TRUE(trim.IsEnabled());
    h.Tick();
    // -60 is -6 dB, and 10^(-6/20) is about 0.501. The trim kept this value while it was disabled.
    EXPECT_NEAR(Fraction(h.Word(44)), std::pow(10.0, -0.3), 1e-3);
    h.Set("Envelope Source", 0);
    EXPECT_FALSE(trim.IsEnabled());

    // Select 0 halves both channels, so two full-scale channels still sum to no more than unity; 1
    // takes the left alone and 2 the right alone.
    const struct
    {
        int select;
        int32_t left, right;
    } selects[] = {{0, 0x40000000, 0x40000000}, {1, 0x7FFFFFFF, 0}, {2, 0, 0x7FFFFFFF}};
    for (const auto& s : selects)
    {
        h.Set("Envelope Select", s.select);
        h.Tick();
        EXPECT_EQ(h.Word(24), s.left) << s.select;
        EXPECT_EQ(h.Word(28), s.right) << s.select;
    }
}

TEST(EffectNoiseReductionTest, AModulatedMonitorRoundingToZeroIsOff)
{
    EffectHost h(EffectNoiseReduction::kType);
    h.Tick();
    EXPECT_EQ(h.Word(32), 0x7FFFFFFF);
    EXPECT_EQ(h.Word(36), 0);
    // Modulation makes the on/off value fractional, so the words have to follow the rounded value.
    // They swap as a pair: one is at full scale while the other is 0.
    ModulationTest::AddRoute(h.Child("Env Source Monitor"), EffectHost::kSource, 100);
    h.source->value = 4000; // about 0.24: rounds to 0
    h.Tick();
    EXPECT_GT(h.Parameter("Env Source Monitor").GetValueWithModulationsQ14(&h.data), 0);
    EXPECT_EQ(h.Word(32), 0x7FFFFFFF);
    EXPECT_EQ(h.Word(36), 0);
    h.source->value = 12000; // rounds to 1
    h.Tick();
    EXPECT_EQ(h.Word(32), 0);
    EXPECT_EQ(h.Word(36), 0x7FFFFFFF);
}

TEST(EffectNoiseReductionTest, OneTickWritesItsBytesAndTheMeterFollowsTheStatus)
{
    EffectHost h(EffectNoiseReduction::kType);
    // Bytes 0 to 53 are expected except 51, which must keep the poison; the last two, 52 and 53,
    // hold the status echo read below.
    EXPECT_EQ(EffectWordCheck::BytesWrittenOverPoison(h), EffectWordCheck::ByteRange(0, 53, {51}));
    MonoEffectGainReductionMeter& meter =
        static_cast<EffectNoiseReduction&>(*h.effect).GetGainReductionMeter();
    meter.GetMeter().Reset();
    // The first status word comes back as the echo at byte 52. The second is a gain with 32768 as
    // unity: 16384 is 0.5, and 20 * log10(0.5) = -6.02 dB, read as -602 hundredths.
    h.SetStatus({0x2222, 16384});
    h.Tick();
    uint16_t echo;
    std::memcpy(&echo, h.record.block + 52, sizeof echo);
    EXPECT_EQ(echo, 0x2222);
    EXPECT_EQ(meter.GetMeter().GetMeasuredValue(), -602);
    h.SetStatus({0xFFFF, 0xFFFF});
    h.Tick();
    h.SetStatus({0, 0});
    h.Tick();
    h.ClearStatus();
    h.Tick();
    std::memcpy(&echo, h.record.block + 52, sizeof echo);
    EXPECT_EQ(echo, 0);
}

TEST(EffectNoiseReductionTest, StoredFormAndBadInput)
{
    EffectHost h(EffectNoiseReduction::kType);
    h.Set("Threshold", -700);
    h.Set("Envelope Select", 2);
    h.Set("Env Source Monitor", 1);
    h.Set("Input Trim", -850);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(h, EffectNoiseReduction::kType);
    ASSERT_TRUE(message.has_noise_reduction_effect());
    const auto& stored = message.noise_reduction_effect();
    EXPECT_FLOAT_EQ(stored.threshold_db().value(), -70.0f);
    EXPECT_EQ(stored.envelope_select().value(), TavuProtocolMessage::EnvelopeParameter::R_ONLY);
    EXPECT_EQ(stored.trigger_monitor().value(), 1);
    const std::string text = EffectWordCheck::DecodeStoredEffect(*h.effect);
    EXPECT_NE(text.find("noise_reduction_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("envelope_source_signal {"), std::string::npos) << text;

    EffectHost other(EffectNoiseReduction::kType);
    TavuProtocolMessage::Effect empty;
    // The sub-message is present but its fields are unset, and an unset float reads as 0.
    empty.mutable_noise_reduction_effect();
    EffectStorageUtil::RecallEffect(*other.effect, empty);
    EXPECT_EQ(other.Child("Threshold").GetInt(), -220) << "0 dB clipped to the top";
    EXPECT_EQ(other.Child("Envelope Source").GetInt(), 0);
    for (int select : {3, -1, 99})
    {
        TavuProtocolMessage::Effect bad;
        bad.mutable_noise_reduction_effect()->mutable_envelope_select()->set_value(select);
        // Starts from 1, so reading 0 afterwards shows that recall replaced the value instead of
        // leaving it.
        other.Set("Envelope Select", 1);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        EXPECT_EQ(other.Child("Envelope Select").GetInt(), 0) << select;
    }
    // A signal no source group knows selects the effect's input.
    TavuProtocolMessage::Effect unknown;
    auto* signal = unknown.mutable_noise_reduction_effect()->mutable_envelope_source_signal();
    signal->set_type(static_cast<TavuProtocolMessage::MixerSignalIdentifier_SignalType>(77));
    signal->set_index(9);
    EffectStorageUtil::RecallEffect(*other.effect, unknown);
    EXPECT_EQ(other.Child("Envelope Source").GetInt(), 0);
    // Converting NaN, an infinity or 1e30 straight to int is undefined in C++, so recall has to
    // handle them first; any result within the descriptor's range is accepted.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f})
    {
        TavuProtocolMessage::Effect bad;
        auto* m = bad.mutable_noise_reduction_effect();
        for (auto* field :
             {m->mutable_threshold_db(), m->mutable_input_trim_db(), m->mutable_fx_control_trim_db()})
            field->set_value(x);
        EffectStorageUtil::RecallEffect(*other.effect, bad);
        for (const char* name : {"Threshold", "Input Trim", "FX Control Trim"})
        {
            const IntParameter& p = other.Child(name);
            EXPECT_GE(p.GetInt(), p.GetParameterDescriptor()->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), p.GetParameterDescriptor()->GetMaxValue()) << name << " " << x;
        }
    }
}
} // namespace EffectNoiseReductionTestImpl
} // namespace Quorvane
