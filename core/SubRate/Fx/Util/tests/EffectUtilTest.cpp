/*
 * Checks the coefficient helpers of EffectUtil: depth curves, mode and filter type selection, the
 * wah's sweep and response, and the two wet/dry laws. Parameters go in as Q14 numbers, plain
 * floats or Q30 mix values, and most coefficients come back as Q31, where 0x7FFFFFFF stands for
 * 1.0. Besides ordinary values the tests feed breakpoints, out-of-range integers, huge floats and
 * NaN, so that the saturating paths are held to exact results too. The helpers are called as
 * static functions, and no test depends on another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <utility>

#include "SubRate/Fx/Util/EffectUtil.h"

using namespace Quorvane;

namespace
{
// A whole percentage as Q14, e.g. 40 becomes 655360. The int product holds up to 131071 percent,
// far above the 1000 used below.
constexpr int Q14(int percent)
{
    return percent * 16384;
}
} // namespace

// The curves share one shape with different full scales: 1/7 of full scale at 40 percent, 3/7 at
// 80 and all of it at 100. With a full scale of 480, Ver1 gives 480 / 7 = 68.57, cut to 68, then
// 205 and 480. The value at 50 is a quarter of the way from 1/7 to 3/7, which is 3/14, or 102.
// Ver2 scales to Q31 and shows float precision: 2^31 / 7 is 306783378.3, but the nearest float is
// 306783392.
TEST(EffectUtilTest, DepthCurves)
{
    struct Case
    {
        char const* name;
        int (*curve)(int);
        int percent;
        int expected;
    } const cases[] = {
        {"Ver1", EffectUtil::CalcDepthCoefFromValueQ14, 0, 0},
        {"Ver1", EffectUtil::CalcDepthCoefFromValueQ14, 40, 68},
        {"Ver1", EffectUtil::CalcDepthCoefFromValueQ14, 50, 102},
        {"Ver1", EffectUtil::CalcDepthCoefFromValueQ14, 80, 205},
        {"Ver1", EffectUtil::CalcDepthCoefFromValueQ14, 100, 480},
        {"Ver2", EffectUtil::CalcDepthCoefFromValueQ14Ver2, 0, 0},
        {"Ver2", EffectUtil::CalcDepthCoefFromValueQ14Ver2, 40, 306783392},
        {"Ver2", EffectUtil::CalcDepthCoefFromValueQ14Ver2, 80, 920350144},
        {"Ver2", EffectUtil::CalcDepthCoefFromValueQ14Ver2, 100, 0x7FFFFFFF},
        {"Ver2", EffectUtil::CalcDepthCoefFromValueQ14Ver2, 150, 0x7FFFFFFF},
        {"Ver3", EffectUtil::CalcDepthCoefFromValueQ14Ver3, 0, 0},
        {"Ver3", EffectUtil::CalcDepthCoefFromValueQ14Ver3, 40, 171},
        {"Ver3", EffectUtil::CalcDepthCoefFromValueQ14Ver3, 50, 257},
        {"Ver3", EffectUtil::CalcDepthCoefFromValueQ14Ver3, 80, 514},
        {"Ver3", EffectUtil::CalcDepthCoefFromValueQ14Ver3, 100, 1200},
        {"Ver4", EffectUtil::CalcDepthCoefFromValueQ14Ver4, 0, 0},
        {"Ver4", EffectUtil::CalcDepthCoefFromValueQ14Ver4, 40, 102},
        {"Ver4", EffectUtil::CalcDepthCoefFromValueQ14Ver4, 80, 308},
        {"Ver4", EffectUtil::CalcDepthCoefFromValueQ14Ver4, 100, 720},
        {"Ver4", EffectUtil::CalcDepthCoefFromValueQ14Ver4, 101, 799},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.curve(Q14(c.percent)), c.expected) << c.name << " at " << c.percent;
    }
    // Just below a breakpoint stays on the lower piece: Ver4 steps at 40.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver4(Q14(40) - 1), 102);
    // Ver1 gives 68 on both sides of 40 percent, so its two pieces meet there.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14(Q14(40) - 1), 68);

    // The float forms take the same Q14 number as a float.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver4(2.0f * Q14(75) / 10.0f), 38); // 7.5 % doubled
    // 2 * 1000 / 10 is 200 percent. Together with 799.2 at 101 percent this fits a line of 79.2
    // per percent above 100: 720 + 100 * 79.2 = 8640.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver4(2.0f * Q14(1000) / 10.0f), 8640);
    EXPECT_FLOAT_EQ(EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(Q14(100)), 5041.0f / 7.0f);
    EXPECT_FLOAT_EQ(EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(static_cast<float>(Q14(101))), 799.2f);
    // Out of range depths stay finite and saturate.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver2(INT_MIN), INT_MIN);
    // The integer forms clamp a result outside int, and NaN has to become 0 instead of reaching an
    // undefined cast.
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver4(1e30f), INT_MAX);
    EXPECT_EQ(EffectUtil::CalcDepthCoefFromValueQ14Ver4(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Modes outside 0..3 take the nearest end: negative ones read the depth of mode 0, 8192, and those
// above 3 read that of mode 3, which is 0.
TEST(EffectUtilTest, DepthByModeIsClamped)
{
    struct Case
    {
        int mode;
        int depth;
    } const cases[] = {{0, 8192},  {1, 4096}, {2, 1024},       {3, 0},
                       {-1, 8192}, {4, 0},    {INT_MIN, 8192}, {INT_MAX, 0}};
    for (auto const& c : cases)
    {
        EXPECT_EQ(EffectUtil::GetCoefficientDepthFromMode(c.mode), c.depth) << c.mode;
    }
}

// Exactly one of the four outputs becomes 0x7FFFFFFF and the others 0; a type outside 0..2 selects
// the last one.
TEST(EffectUtilTest, JudgeFilterType)
{
    struct Case
    {
        int type;
        int a, b, c, none;
    } const cases[] = {
        {0, 0x7FFFFFFF, 0, 0, 0},  {1, 0, 0x7FFFFFFF, 0, 0}, {2, 0, 0, 0x7FFFFFFF, 0},
        {-1, 0, 0, 0, 0x7FFFFFFF}, {3, 0, 0, 0, 0x7FFFFFFF}, {INT_MIN, 0, 0, 0, 0x7FFFFFFF},
    };
    for (auto const& c : cases)
    {
        // Starting from 9, which is neither expected value, shows up an output that the call fails
        // to write.
        int a = 9, b = 9, cc = 9, none = 9;
        EffectUtil::JudgeFilterType(c.type, &a, &b, &cc, &none);
        EXPECT_EQ(a, c.a) << c.type;
        EXPECT_EQ(b, c.b) << c.type;
        EXPECT_EQ(cc, c.c) << c.type;
        EXPECT_EQ(none, c.none) << c.type;
    }
}

// The range coefficient is the second argument less the first, over 100, and the integer chooses
// which of r0, r1 and r2 receives it while the other two are zeroed. The same variables are reused
// from call to call, so a stale value would be noticed.
TEST(EffectUtilTest, WahSweep)
{
    int base = 0, r0 = 1, r1 = 1, r2 = 1;
    EffectUtil::CalcCoefficientsWahFrequency(0.0f, 100.0f, 0, &base, &r0, &r1, &r2);
    EXPECT_EQ(base, 0x7FFDFFFF);
    EXPECT_EQ(r0, 0x7FFFFFFF);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    EffectUtil::CalcCoefficientsWahFrequency(50.0f, 75.0f, 1, &base, &r0, &r1, &r2);
    // Halfway up the sweep the base is half of 0x7FFE0000; the range is (75 - 50) / 100 = 0.25, or
    // 0x20000000 in Q31.
    EXPECT_EQ(base, 0x40000000 - 0x10000);
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(r1, 0x20000000);
    EXPECT_EQ(r2, 0);
    // Selector 7 lands on r2, just as 2 does in the call below.
    EffectUtil::CalcCoefficientsWahFrequency(100.0f, 0.0f, 7, &base, &r0, &r1, &r2);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(r2, INT_MIN); // -1.0 saturates
    // NaN spreads into the difference of the two values as well, so both the base and the range
    // must come out as 0.
    EffectUtil::CalcCoefficientsWahFrequency(std::numeric_limits<float>::quiet_NaN(), 1e30f, 2, &base, &r0,
                                             &r1, &r2);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(r2, 0);
}

TEST(EffectUtilTest, WahResponseSlopeChangesAtFifty)
{
    // Returns both outputs as a pair so that one expectation can compare them together.
    auto response = [](int mode, int r)
    {
        int out0 = 0, out1 = 0;
        EffectUtil::CalcCoefficientsWahResponse(mode, r, &out0, &out1);
        return std::pair{out0, out1};
    };
    // 50 as Q14, 50 * 16384.
    int const knee = 819200;
    EXPECT_EQ(response(1, 0), std::pair(0x7FFFFFFF, 0x7ffd0000));
    EXPECT_EQ(response(1, knee - 16384), std::pair(0x7FFFFFFF - 4 * (knee - 16384), 0x7ffd0000));
    // (50 - 49)^2 / 200 * 65536 = 327.68
    EXPECT_EQ(response(1, knee), std::pair(0x7FFFFFFF - 4 * knee, 0x7ffd0000 - 327));
    // One unit above the knee falls five times as fast as one below it.
    int const below = response(1, knee - 16384).first - response(1, knee).first;
    int const above = response(1, knee).first - response(1, knee + 16384).first;
    // In mode 1, out0 falls by 4 for each unit of r up to the knee and by 20 beyond it. The knee
    // itself still lies on the gentle line, so there is no jump.
    EXPECT_EQ(below, 4 * 16384);
    EXPECT_EQ(above, 20 * 16384);
    // (51 - 49)^2 / 200 * 65536 = 1310.72
    EXPECT_EQ(response(1, knee + 16384).second, 0x7ffd0000 - 1310);
    // Mode 0: the gentle line on both sides, out1 unchanged.
    EXPECT_EQ(response(0, knee + 16384), std::pair(0x7FFFFFFF - 2 * (knee + 16384), 0x7ffd0000 - 1310));
    EXPECT_EQ(response(0, 100), std::pair(0x7FFFFFFF - 200, 0x7ffd0000));
    // Modulated far out of range: saturated, no overflow.
    EXPECT_EQ(response(1, INT_MAX).first, INT_MIN);
    // Subtracting four times INT_MIN adds 2^33 to 1.0, which has to stop at INT_MAX.
    EXPECT_EQ(response(1, INT_MIN).first, INT_MAX);
}

// The mix value v is Q30 and the coefficients are Q31; a negative v inverts the wet signal and
// leaves the dry one as for +v. At one half the linear law gives 0.5 and 0.5, while constant power
// gives 0.75 and 0.75, whose squares add up to 1.125, close to the 1 of an exact law.
TEST(EffectUtilTest, WetDryLaws)
{
    constexpr int one = 1 << 30;
    struct Case
    {
        int v;
        int linearWet, linearDry, powerWet, powerDry;
    } const cases[] = {
        {-one, INT_MIN, 0, INT_MIN, 0},
        {-one / 2, -0x40000000, 0x40000000, -0x60000000, 0x60000000},
        {0, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF},
        {one / 2, 0x40000000, 0x40000000, 0x60000000, 0x60000000},
        {one, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0},
        // Beyond the range: the linear law saturates, constant power holds its ends.
        {one + one / 2, 0x7FFFFFFF, -0x40000000, 0x7FFFFFFF, 0},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0},
        {INT_MAX, 0x7FFFFFFF, INT_MIN + 2, 0x7FFFFFFF, 0},
        // Halvings truncate toward zero: 1.5 * 3 = 4, 1 - 3/2 = 1 - 1.
        {3, 6, 0x7FFFFFFA, 8, 0x7FFFFFFE},
        {-3, -6, 0x7FFFFFFA, -8, 0x7FFFFFFE},
    };
    for (auto const& c : cases)
    {
        auto const linear = EffectUtil::CalculateLinearWetDryCoeffs(c.v);
        auto const power = EffectUtil::CalculateConstantPowerWetDryCoeffs(c.v);
        EXPECT_EQ(linear.first, c.linearWet) << c.v;
        EXPECT_EQ(linear.second, c.linearDry) << c.v;
        EXPECT_EQ(power.first, c.powerWet) << c.v;
        EXPECT_EQ(power.second, c.powerDry) << c.v;
    }
}

TEST(EffectUtilTest, ConstantPowerIsContinuous)
{
    // Each piece meets its neighbour within a few units of Q31 (the halvings).
    constexpr int one = 1 << 30;
    // These are the points where the pieces join, plus both ends; v - 1 at -one also steps outside
    // the range.
    for (int v : {-one, -one / 2, 0, one / 2, one})
    {
        auto const at = EffectUtil::CalculateConstantPowerWetDryCoeffs(v);
        auto const before = EffectUtil::CalculateConstantPowerWetDryCoeffs(v - 1);
        // One unit of v can move the wet coefficient by 4: v = 1 gives 1, doubled to 2, and v = 2
        // gives 3, doubled to 6. The difference is taken in 64 bits because two int coefficients
        // can be further apart than int holds.
        EXPECT_LE(std::abs(static_cast<long long>(at.first) - before.first), 4) << v;
        EXPECT_LE(std::abs(static_cast<long long>(at.second) - before.second), 4) << v;
    }
}
