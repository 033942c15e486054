/*
 * Checks the isolator's defaults, gain words, crossover sections and stored form, partly through a
 * test host and partly by calling CalcXOverFilterCoeffs directly. The section tests look at the
 * relations between coefficients, at the limits of the angle, and at agreement with an independent
 * design computed by a Python script. Frequencies are integers in tenths of a hertz, and
 * multiplying by 16384 gives the Q14 form that the function takes. Gains are in tenths of a
 * decibel. The last test needs python3 with scipy installed and fails without it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Isolator/EffectIsolator.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectIsolatorTestImpl
{
using EffectTest::EffectHost;
using IsolatorBlock = IsolatorAudioRateParams;

TEST(EffectIsolatorTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectIsolator::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 36u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Isolator");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(20000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 120u);
    const char* const names[] = {
        "I/O Meters",         "Enable",   "Wet/Dry",  "Input Trim", "Frequency Low-Mid",
        "Frequency Mid-High", "Low Gain", "Mid Gain", "High Gain"};
    // Asserted before the loop, so that the loop never asks for a child that does not exist. The
    // order counts too: three common children come first, then the six parameters in row order.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Frequency Low-Mid").GetInt(), 2000);
    EXPECT_EQ(host.Child("Frequency Mid-High").GetInt(), 30000);
    EXPECT_EQ(host.Child("Frequency Low-Mid").ValueToString(true), "200.0 Hz");
    EXPECT_STREQ(host.Child("Low Gain").GetParameterDescriptor()->GetName(), "Isolator Gain");
    // 120 is +12 dB, the highest gain whose Q29 word has been allowed for; the trim below stops at
    // 0 dB because its word is Q31.
    EXPECT_EQ(host.Child("High Gain").GetParameterDescriptor()->GetMaxValue(), 120);
    EXPECT_EQ(host.Child("Input Trim").GetParameterDescriptor()->GetMaxValue(), 0);
    EXPECT_EQ(host.effect->GetWetDryParameter().GetParameterDescriptor()->GetMinValue(), 0);
}

TEST(EffectIsolatorTest, BandGainsAreQ29Levels)
{
    EffectHost host(EffectIsolator::kType);
    struct Case
    {
        int tenths;
        int32_t word;
    } const cases[] = {{-850, 0}, {0, 0x20000000}, {120, 2137323008}};
    // All three gains share one conversion, so each case expects the same word in each band:
    // silence at -850, 1.0 as 0x20000000 at 0 dB, and about 3.98 at +12 dB.
    for (const Case& c : cases)
    {
        host.Set("Low Gain", c.tenths);
        host.Set("Mid Gain", c.tenths);
        host.Set("High Gain", c.tenths);
        const IsolatorBlock& p = host.TickAs<IsolatorBlock>();
        EXPECT_EQ(p.lowGain, c.word) << c.tenths;
        EXPECT_EQ(p.midGain, c.word) << c.tenths;
        EXPECT_EQ(p.highGain, c.word) << c.tenths;
    }
    // +12 dB is about 3.98 in Q29.
    EXPECT_NEAR(host.Word(12) / 536870912.0, std::pow(10.0, 0.6), 1e-3);
    host.Set("Input Trim", -850);
    host.Tick();
    EXPECT_EQ(host.Word(8), 0);
    host.Set("Input Trim", 0);
    host.Tick();
    // Q31 cannot hold 1.0 itself, so 0 dB lands on the largest positive word.
    EXPECT_EQ(host.Word(8), 0x7FFFFFFF);
}

TEST(EffectIsolatorTest, CrossoverPairsShareTheirFeedbackAndShiftEight)
{
    EffectHost host(EffectIsolator::kType);
    const IsolatorBlock& p = host.TickAs<IsolatorBlock>();
    for (const BiquadFilterCoeffs* s :
         {&p.lowMidLowPass, &p.lowMidHighPass, &p.midHighLowPass, &p.midHighHighPass})
    {
        EXPECT_EQ(s->shift, 8);
        // The padding is part of the block and of the byte comparisons in the next test, so it has
        // to be zero.
        EXPECT_EQ(s->padding[0] | s->padding[1] | s->padding[2], 0);
        EXPECT_EQ(s->b0, s->b2);
    }
    // At 200 Hz the doubled words are exact up to the truncation of b0.
    EXPECT_NEAR(p.lowMidLowPass.b1, 2 * p.lowMidLowPass.b0, 1);
    EXPECT_NEAR(p.lowMidHighPass.b1, -2 * p.lowMidHighPass.b0, 1);
    // Both sections of a pair are built from the same a1 and a2, so their feedback words must
    // match exactly, not just closely.
    EXPECT_EQ(p.lowMidLowPass.minusA1, p.lowMidHighPass.minusA1);
    EXPECT_EQ(p.lowMidLowPass.minusA2, p.lowMidHighPass.minusA2);
    EXPECT_EQ(p.midHighLowPass.minusA1, p.midHighHighPass.minusA1);

    // At DC the low-pass passes and the high-pass blocks.
    const auto dcGain = [](const BiquadFilterCoeffs& s)
    { return (double(s.b0) + s.b1 + s.b2) / (8388608.0 - s.minusA1 - s.minusA2); };
    // At 200 Hz the denominator is only about 5645 counts out of 2^23, so one count of truncation
    // moves the low-pass gain by roughly 0.0002, which the tolerance leaves room for.
    EXPECT_NEAR(dcGain(p.lowMidLowPass), 1.0, 1e-3);
    EXPECT_NEAR(dcGain(p.lowMidHighPass), 0.0, 1e-5);
}

TEST(EffectIsolatorTest, AnyFrequencyStaysInsideTheTable)
{
    // A quarter turn and beyond: the angle stops at pi/2 (c = 0, s = 1).
    BiquadFilterCoeffs top{}, topHigh{}, beyond{}, beyondHigh{}, bottom{}, bottomHigh{};
    // 120000 tenths is 12000 Hz, a quarter of 48 kHz, and its Q14 form of 1966080000 still fits in
    // 32 bits. INT32_MAX is about 13107 Hz, so it has to be limited to the same angle and give
    // identical bytes.
    EffectIsolator::CalcXOverFilterCoeffs(120000 * 16384, &top, &topHigh);
    EffectIsolator::CalcXOverFilterCoeffs(INT32_MAX, &beyond, &beyondHigh);
    // The most negative input is about -13107 Hz, which is limited to an angle of 0.
    EffectIsolator::CalcXOverFilterCoeffs(INT32_MIN, &bottom, &bottomHigh);
    EXPECT_EQ(std::memcmp(&top, &beyond, sizeof top), 0);
    EXPECT_EQ(std::memcmp(&topHigh, &beyondHigh, sizeof top), 0);
    EXPECT_EQ(top.minusA1, 0);
    // At 0 Hz: s = 0, c = 1, the low-pass is silent and the high-pass flat.
    EXPECT_EQ(bottom.b0, 0);
    // With s = 0 alpha is 0 and a0 is 1, so these words are exact: b0 is (1 + 1) / 2 = 1, minusA1
    // is 2 and minusA2 is -1.
    EXPECT_EQ(bottomHigh.b0, 1 << 23);
    EXPECT_EQ(bottomHigh.minusA1, 2 << 23);
    EXPECT_EQ(bottomHigh.minusA2, -(1 << 23));
}

TEST(EffectIsolatorTest, StoredInFieldOrderAndRecalledClipped)
{
    EffectHost host(EffectIsolator::kType);
    host.Set("Frequency Low-Mid", 1234);
    host.Set("Frequency Mid-High", 45678);
    host.Set("Low Gain", -850);
    host.Set("Mid Gain", 55);
    host.Set("High Gain", 120);
    host.Set("Input Trim", -123);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_isolator_effect());
    const TavuProtocolMessage::IsolatorEffect& stored = message.isolator_effect();
    EXPECT_FLOAT_EQ(stored.low_mid_hz().value(), 123.4f);
    EXPECT_FLOAT_EQ(stored.mid_high_hz().value(), 4567.8f);
    // The bottom step of the gain range is stored as -1000 dB, not as -85 dB, and recalling it
    // must lead back to -850.
    EXPECT_FLOAT_EQ(stored.low_gain_db().value(), -1000.0f) << "minus infinity";
    EXPECT_FLOAT_EQ(stored.mid_gain_db().value(), 5.5f);
    EXPECT_FLOAT_EQ(stored.trim_db().value(), -12.3f);

    // A second host starts from defaults, so matching values can only have come through the
    // message.
    EffectHost other(EffectIsolator::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    for (const char* name :
         {"Frequency Low-Mid", "Frequency Mid-High", "Low Gain", "Mid Gain", "High Gain", "Input Trim"})
        EXPECT_EQ(other.Child(name).GetInt(), host.Child(name).GetInt()) << name;

    // The second host now holds the recalled values, so these checks show that missing fields
    // replace them with 0, clipped to each range. Low-Mid becomes 1000, which is 100 Hz, and
    // neither stays at 1234 nor returns to the default of 2000.
    TavuProtocolMessage::Effect bare;
    bare.mutable_isolator_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Frequency Low-Mid").GetInt(), 1000) << "0 Hz clipped to the bottom";
    EXPECT_EQ(other.Child("Frequency Mid-High").GetInt(), 20000);
    EXPECT_EQ(other.Child("Low Gain").GetInt(), 0);
    EXPECT_EQ(other.Child("Input Trim").GetInt(), 0);
}
} // namespace EffectIsolatorTestImpl
} // namespace Quorvane

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace Quorvane
{
namespace EffectIsolatorTestImpl
{
// Both crossovers across their ranges against scipy's second-order design
// (alpha = sin w / 1.414, so 2Q = 1.414). scipy is Debian's python3-scipy, which Debian's own
// interpreter sees.
TEST(EffectIsolatorTest, CrossoversAgreeWithScipy)
{
    const char* const python = "/usr/bin/python3";
    ASSERT_EQ(::access(python, X_OK), 0) << "scripts/install-deps installs python3 and python3-scipy";
    // The process id in the name keeps test processes running side by side from writing to the
    // same file.
    const std::string path =
        ::testing::TempDir() + "/isolator_sections_" + std::to_string(::getpid()) + ".txt";
    {
        // The inner scope closes the stream, so the whole file is written out before the script
        // reads it.
        std::ofstream out(path);
        // These take in both ends of each crossover range, 100 to 500 Hz and 2000 to 6000 Hz, with
        // points between.
        for (int tenths : {1000, 1500, 2000, 3500, 5000, 20000, 30000, 45000, 60000})
        {
            BiquadFilterCoeffs low{}, high{};
            EffectIsolator::CalcXOverFilterCoeffs(tenths * 16384, &low, &high);
            // A line holds 13 numbers: the frequency in hertz, then shift, b0, b1, b2, minusA1 and
            // minusA2 for the low-pass and again for the high-pass. The script depends on this
            // order. The shift is a single byte, which the stream would otherwise print as a
            // character.
            out << tenths / 10.0;
            for (const BiquadFilterCoeffs* s : {&low, &high})
                out << " " << int(s->shift) << " " << s->b0 << " " << s->b1 << " " << s->b2 << " "
                    << s->minusA1 << " " << s->minusA2;
            out << "\n";
        }
    }
    // The single quotes keep paths containing spaces whole when the shell splits the command.
    const std::string command = std::string(python) +
                                " '" QUORVANE_TEST_DIR "/../Isolator/tests/isolator_scipy_check.py' '" +
                                path + "'";
    // An expectation and not an assertion, so the temporary file is removed even when the script
    // reports a mismatch.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}
} // namespace EffectIsolatorTestImpl
} // namespace Quorvane
