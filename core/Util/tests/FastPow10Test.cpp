/*
 * Checks a table-driven power of ten for floats. The mantissa table is first held against a long
 * double reference. Chosen inputs, the table's own grid points and a dense sweep then go through
 * the function. The grid test takes its expected values from the same tables, so only the first
 * test can show a wrong entry.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Util/FastPow10.h"

using Quorvane::FastPow10;
namespace Tables = Quorvane::FastPow10Tables;

namespace
{

// Comparing bit patterns allows no tolerance and tells 0.0 from -0.0, which float equality does
// not.
uint32_t Bits(float x)
{
    return std::bit_cast<uint32_t>(x);
}

// The exact 10^(k/256) lies nearer to the entry than to either neighbour.
TEST(FastPow10Test, EveryMantissaEntryIsTheNearestFloat)
{
    for (int k = 0; k <= 256; ++k)
    {
        const long double exact = std::pow(10.0L, static_cast<long double>(k) / 256.0L);
        const float entry = Tables::Mantissa[k];
        const long double error = std::fabs(static_cast<long double>(entry) - exact);
        const float below = std::nextafter(entry, 0.0f);
        // The target must lie above the largest entry, 10: stepping from 10 towards 10 would
        // return 10 itself and the strict comparison would fail.
        const float above = std::nextafter(entry, 100.0f);
        EXPECT_LT(error, std::fabs(static_cast<long double>(below) - exact)) << k;
        EXPECT_LT(error, std::fabs(static_cast<long double>(above) - exact)) << k;
    }
    EXPECT_EQ(Tables::Mantissa[0], 1.0f);
    EXPECT_EQ(Tables::Mantissa[256], 10.0f);
    EXPECT_FLOAT_EQ(Tables::Mantissa[1], 1.00903499f);
    EXPECT_EQ(Bits(Tables::Mantissa[2]), Bits(1.01815176f));
    EXPECT_EQ(Bits(Tables::Mantissa[128]), Bits(3.16227770f));
    EXPECT_EQ(Bits(Tables::Mantissa[255]), Bits(9.91045856f));
    // Decade is indexed by the exponent plus one, so entry 0 holds 10^-1.
    EXPECT_EQ(Bits(Tables::Decade[0]), Bits(0.1f));
}

TEST(FastPow10Test, WorkedValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x;
        float expected;
    };
    const Case cases[] = {
        {-1.0f, 0.1f},
        {std::nextafter(-1.0f, -2.0f), 0.1f},
        {-1.0000001f, 0.1f},
        {-inf, 0.1f},
        {-1e30f, 0.1f},
        {4.0f, 10000.0f},
        {std::nextafter(4.0f, 5.0f), 10000.0f},
        {inf, 10000.0f},
        {0.0f, 1.0f},
        {-0.0f, 1.0f},
        {1.0f, 10.0f},
        {2.0f, 100.0f},
        {3.0f, 1000.0f},
        {0.5f, 3.16227770f},
        {-0.99f, 0.102330320f},
        {3.999f, 9977.0791f},
        // x + 1 rounds to 1: the top table entry, exactly 1.
        {-1e-9f, 1.0f},
        {-std::ldexp(1.0f, -25), 1.0f},
        {-std::numeric_limits<float>::denorm_min(), 1.0f},
    };
    for (const Case& c : cases)
    {
        // Interpolated results are pinned to the bit, error included: 3.999 lies about 0.744 of
        // the way from entry 255 to entry 256, and that chord gives 9977.079 where the true power
        // is near 9977.00.
        EXPECT_EQ(Bits(FastPow10(c.x)), Bits(c.expected)) << c.x;
    }
}

TEST(FastPow10Test, MultiplesOfOne256thHitTheTable)
{
    for (int n = -1; n <= 3; ++n)
    {
        for (int k = 0; k < 256; ++k)
        {
            // Both terms and their sum are exact in a float, so no interpolation error enters: n =
            // 0, k = 128 gives 0.5 and expects Mantissa[128] * Decade[1].
            const float x = static_cast<float>(n) + static_cast<float>(k) / 256.0f;
            EXPECT_EQ(Bits(FastPow10(x)), Bits(Tables::Mantissa[k] * Tables::Decade[n + 1])) << x;
        }
    }
}

TEST(FastPow10Test, NaNStaysNaNAndResultsStayInRange)
{
    EXPECT_TRUE(std::isnan(FastPow10(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(FastPow10(-std::numeric_limits<float>::quiet_NaN())));
    float previous = 0.0f;
    // Runs from -2 to 5, one unit past each clamp, so flat stretches occur and the order check
    // must accept equal neighbours.
    for (int i = -20000; i <= 50000; ++i)
    {
        const float y = FastPow10(static_cast<float>(i) / 10000.0f);
        ASSERT_GE(y, 0.1f);
        ASSERT_LE(y, 10000.0f);
        // Interpolation between increasing entries never goes down.
        ASSERT_GE(y, previous) << i;
        previous = y;
    }
}

} // namespace
