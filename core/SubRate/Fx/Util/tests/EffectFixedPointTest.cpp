/*
 * Pins down the fixed-point helpers with tables of exact integer results, chiefly at the limits of
 * int32_t, at rounding ties and for shift counts past the word size. Larger groups of cases run
 * through a loop that prints the failing input; the rest are single expectations. Since integers
 * are compared exactly, a helper that changes its rounding, saturation or wrapping by one unit
 * fails here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SubRate/Fx/Util/EffectFixedPoint.h"

using namespace Quorvane;
using namespace Quorvane::EffectFixedPoint;

// The general conversions as the effect blocks rely on them.
TEST(EffectFixedPointTest, FloatToInt32TruncatesAndSaturates)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        int32_t out;
    } const cases[] = {
        {0.0f, 0},
        {1.9f, 1},
        {-1.9f, -1},
        {2147483648.0f, INT32_MAX}, // 1.0 as Q31
        {-2147483648.0f, INT32_MIN},
        {2147483520.0f, 2147483520}, // largest float below 2^31
        {1e30f, INT32_MAX},
        {-1e30f, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // NaN of either sign has to give 0 and the infinities have to clamp, because a plain C++ cast
    // of an out-of-range float to int32_t is undefined.
    for (auto const& c : cases)
    {
        EXPECT_EQ(SaturatingFloatToInt32(c.in), c.out) << c.in;
    }
    EXPECT_EQ(FloatToQ31(1.0f), INT32_MAX);
    EXPECT_EQ(FloatToQ31(-1.0f), INT32_MIN);
    EXPECT_EQ(FloatToQ31(0.5f), 0x40000000);
    EXPECT_EQ(FloatToFixed(1.5f, 16), 0x18000);
    // -0.00001 * 256 is -0.00256, which truncates to 0; rounding down would give -1.
    EXPECT_EQ(FloatToFixed(-0.00001f, 8), 0);
    EXPECT_EQ(DoubleToInt32(3e9), INT32_MAX);
    EXPECT_EQ(DoubleToInt32(std::nan("")), 0);
}

// The results fit a factor of 0x7FFFFFFF / 2^30, a hair under 2, so +1.0 lands exactly on
// INT32_MAX. For kQ30One / 2 that makes 1073741823.5, and the tie goes away from zero to
// 0x40000000.
TEST(EffectFixedPointTest, Q30ToQ31RoundsHalfAwayFromZero)
{
    struct Case
    {
        int32_t in;
        int32_t out;
    } const cases[] = {
        {0, 0},
        {kQ30One, 0x7FFFFFFF},
        {-kQ30One, -0x7FFFFFFF},
        {kQ30One / 2, 0x40000000},
        {-kQ30One / 2, -0x40000000},
        {1, 2}, // 1.99999... rounds up
        {-1, -2},
        {INT32_MAX, INT32_MAX}, // beyond +1.0 saturates
        {INT32_MIN, INT32_MIN},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(Q30ToQ31(c.in), c.out) << c.in;
    }
}

TEST(EffectFixedPointTest, DoublingWrapAndShifts)
{
    EXPECT_EQ(SaturatingDouble(kQ30One), INT32_MAX);
    EXPECT_EQ(SaturatingDouble(-kQ30One), INT32_MIN);
    EXPECT_EQ(SaturatingDouble(12345), 24690);
    EXPECT_EQ(Wrap32(int64_t(1) << 31), INT32_MIN);
    EXPECT_EQ(Wrap32(-2 * int64_t(kQ30One)), INT32_MIN);
    EXPECT_EQ(Wrap32(int64_t(1) << 32), 0);
    EXPECT_EQ(Wrap32(-1), -1);
    EXPECT_EQ(ShiftLeftWrap(kQ30One, 1), INT32_MIN); // +1.0 << 1
    EXPECT_EQ(ShiftLeftWrap(-1, 8), -256);
    EXPECT_EQ(ShiftLeftWrap(-0x01000000, 8), 0);
    // The built-in shift is undefined for a count of 32 or more on a 32-bit value, so the helper
    // has to define the result itself: 0 here, the limit in the saturating form.
    EXPECT_EQ(ShiftLeftWrap(5, 40), 0);
    EXPECT_EQ(ShiftLeftSaturate(kQ30One, 1), INT32_MAX);
    EXPECT_EQ(ShiftLeftSaturate(-kQ30One, 1), INT32_MIN);
    EXPECT_EQ(ShiftLeftSaturate(-3, 8), -768);
    EXPECT_EQ(ShiftLeftSaturate(-3, 40), INT32_MIN);
    // Right shifts round toward minus infinity, negative values included.
    EXPECT_EQ(ShiftRightFloor(-49152, 16), -1);
    // -65537 / 65536 lies just below -1, so the floor is -2, while -65536 divides exactly and
    // stays at -1.
    EXPECT_EQ(ShiftRightFloor(-65537, 16), -2);
    EXPECT_EQ(ShiftRightFloor(-65536, 16), -1);
    EXPECT_EQ(ShiftRightFloor(INT32_MIN, 16), -32768);
    EXPECT_EQ(ShiftRightFloor(65535, 16), 0);
    EXPECT_EQ(ShiftRightFloor(-1, 40), -1);
    EXPECT_EQ(ShiftRightFloor(7, 0), 7);
    // 3.5 goes to 4 and -3.5 to -4: ties move away from zero, unlike in ShiftRightFloor. One unit
    // less, 8191, is short of the tie and goes back to 3.
    EXPECT_EQ(Q14ToInt(3 * 16384 + 8192), 4);
    EXPECT_EQ(Q14ToInt(-(3 * 16384 + 8192)), -4);
    EXPECT_EQ(Q14ToInt(3 * 16384 + 8191), 3);
    EXPECT_EQ(Q14ToInt(-(3 * 16384 + 8191)), -3);
}

TEST(EffectFixedPointTest, SelectorWords)
{
    int32_t words[4] = {1, 2, 3, 4};
    WriteSelectorWords(words, 4, 2);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0x7FFFFFFF);
    EXPECT_EQ(words[3], 0);
    // Index 7 lies outside the four words, so no word is selected and the one set by the call
    // above must be cleared.
    WriteSelectorWords(words, 4, 7);
    for (int32_t w : words)
    {
        EXPECT_EQ(w, 0);
    }
}

TEST(EffectFixedPointTest, PhaseStepsAndSampleCounts)
{
    // Frequencies as Q14 of thousandths of a hertz.
    struct Rate
    {
        int32_t milliHertz;
        int32_t step;
    } const rates[] = {
        {20000, 1789569}, {100, 8947},  {800, 71582},   {10000, 894784},
        {25000, 2236962}, {480, 42949}, {1960, 175377}, {0, 0},
    };
    for (auto const& r : rates)
    {
        // 20000 thousandths are 20 Hz: 20 / 48000 * 2^32 = 1789569.7, truncated to 1789569. The
        // largest product in the table, 25000 * 16384, still fits int32_t.
        EXPECT_EQ(PhaseStepFromMilliHertzQ14(r.milliHertz * 16384), r.step) << r.milliHertz;
    }
    EXPECT_EQ(PhaseStepFromHertz(20.0f), 1789569);
    // Half the sample rate is a step of 2^31, one more than int32_t holds, hence the saturated
    // value.
    EXPECT_EQ(PhaseStepFromHertz(24000.0f), INT32_MAX);

    // Milliseconds and tenths of a millisecond.
    EXPECT_EQ(SampleCountFromTimeQ14(2000 * 16384, 1000), 96000);
    // The second argument is the number of time units in a second: 200 tenths of a millisecond are
    // 20 ms, or 960 samples at 48 kHz. The 1 is added by the test, not by the helper.
    EXPECT_EQ(SampleCountFromTimeQ14(200 * 16384, 10000) + 1, 961);
    EXPECT_EQ(SampleCountFromTimeQ14(250 * 16384, 10000) + 1, 1201);
    EXPECT_EQ(SampleCountFromTimeQ14(500 * 16384, 10000) + 1, 2401);
    EXPECT_EQ(SampleCountFromTimeQ14(0, 1000), 0);
}
