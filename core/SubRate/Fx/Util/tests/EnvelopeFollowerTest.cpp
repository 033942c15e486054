/*
 * Compares the envelope follower's smoothing coefficients with the closed form 10^(-1 / samples),
 * and its lag conversion with exact Q14 milliseconds. The arguments a, b and c mean a time a / b
 * less an offset c, both Q14 milliseconds, and the last argument is the number of fraction bits.
 * The parameter descriptor's versions are held to the same results as the utility functions, so
 * the two have to be changed together.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"

using namespace Quorvane;

TEST(EnvelopeFollowerTest, CoefficientFallsTwentyDecibelsInTheTime)
{
    for (int ms : {1, 50, 300, 1000, 10000})
    {
        long long const a = static_cast<long long>(ms) * 16384 * 1000;
        // 48 * ms is the time in samples at 48 kHz. Multiplying by this coefficient once per
        // sample gives 10^-1 after that time, which is 20 dB down.
        double const expected = std::pow(10.0, -1.0 / (48.0 * ms));
        EXPECT_NEAR(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 31), expected, 2e-6)
            << ms;
        EXPECT_NEAR(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 24), expected, 2e-6)
            << ms;
        // The offset is taken off the time: 2T less T is T (while b c fits 32 bits).
        if (ms <= 100)
        {
            // b c is 1000 * ms * 16384, at most 1638400000 for 100 ms and so within int; at 300 ms
            // it would wrap and the two sides would differ.
            EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(2 * a, 1000, ms * 16384, 31),
                      EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 31))
                << ms;
        }
        int const q31 =
            EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient(ms * 16384, 0);
        EXPECT_NEAR(q31 / 2147483648.0, expected, 2e-6) << ms;
    }
}

TEST(EnvelopeFollowerTest, CoefficientBounds)
{
    // b c at or above a gives 0.
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(5000, 1000, 5, 31), 0.0f);
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(0, 1000, 0, 31), 0.0f);
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(-1, 1000, 0, 31), 0.0f);
    EXPECT_EQ(EnvelopeFollowerLargeRangeParameterDescriptor::CalculateSimpleCoefficient(0, 0), 0);
    // A tiny a - b c: an exponent of 32 or more gives 0.
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(5001, 1000, 5, 31), 0.0f);
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(1, 1000, 0, 31), 0.0f);
    // Fraction bits outside 8..34 are clamped.
    long long const a = 300LL * 16384 * 1000;
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 99),
              EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 34));
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, -5),
              EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 1000, 0, 8));
    // Extreme arguments stay finite and in 0..1 (64-bit steps saturate).
    for (int b : {INT_MAX, 1})
    {
        // For both values of b the 32-bit product b c is INT_MIN, so taking it from LLONG_MAX
        // would overflow 64 bits without saturation.
        float const v = EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(LLONG_MAX, b, INT_MIN, 31);
        EXPECT_TRUE(std::isfinite(v)) << b;
        EXPECT_GE(v, 0.0f) << b;
        EXPECT_LE(v, 1.0f) << b;
    }
    // The product b c is a 32-bit one: 65536 * 65536 wraps to 0.
    EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 65536, 65536, 31),
              EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(a, 65536, 0, 31));
}

// The lag is samples / 48 milliseconds in Q14, truncated: one sample is 16384 / 48 = 341.33,
// giving 341. INT_MAX samples exceed the range and saturate.
TEST(EnvelopeFollowerTest, FilterLag)
{
    struct Case
    {
        int samples;
        int q14;
    } const cases[] = {{0, 0}, {48, 16384}, {480, 163840}, {1, 341}, {-48, -16384}, {INT_MAX, INT_MAX}};
    for (auto const& c : cases)
    {
        EXPECT_EQ(EffectEnvelopeFollowerUtil::CalculateFilterLagUtil(c.samples), c.q14) << c.samples;
        EXPECT_EQ(EnvelopeFollowerLargeRangeParameterDescriptor::CalculateFilterLag(c.samples), c.q14);
    }
}
