/*
 * Pins the rounding, saturation and scaling of the fixed-point helpers with small worked values.
 * The shift and limit helpers come first, then conversions from float, then conversions and
 * products between formats. Cases sit mostly at ties, at signs and just past a limit, because that
 * is where one rounding rule or result width differs from another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
// The three rounding rules side by side, at ties and off them, both signs.
TEST(FixedPointTest, ShiftRoundingRules)
{
    struct Case
    {
        int64_t x;
        // A count of zero or less leaves x unchanged under all three rules, as the rows with k = 0
        // and k = -3 show.
        int k;
        // Half up sends ties towards positive infinity, so it parts from half away only at
        // negative ties: for -6 >> 2, (-6 + 2) >> 2 is -1, while half away gives -2.
        int64_t halfAway, halfUp, towardZero;
    } cases[] = {
        {3, 1, 2, 2, 1},       // 1.5
        {-3, 1, -2, -1, -1},   // -1.5
        {-1, 1, -1, 0, 0},     // -0.5
        {-5, 2, -1, -1, -1},   // -1.25
        {-6, 2, -2, -1, -1},   // -1.5
        {-7, 2, -2, -2, -1},   // -1.75
        {0x2000, 14, 1, 1, 0}, // 0.5
        {-0x2000, 14, -1, 0, 0}, {0x1FFF, 14, 0, 0, 0},
        {-0x1FFF, 14, 0, 0, 0},  {12345, 0, 12345, 12345, 12345},
        {-9, -3, -9, -9, -9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " >> " << c.k);
        EXPECT_EQ(ShiftRightHalfAway(c.x, c.k), c.halfAway);
        EXPECT_EQ(ShiftRightHalfUp(c.x, c.k), c.halfUp);
        EXPECT_EQ(ShiftRightTowardZero(c.x, c.k), c.towardZero);
    }
    // Plain integer division would give 1 and -1 for the two ties; -1.49 is short of the tie and
    // stays at -1.
    EXPECT_EQ(DivideHalfAway(150, 100), 2);
    EXPECT_EQ(DivideHalfAway(-150, 100), -2);
    EXPECT_EQ(DivideHalfAway(-149, 100), -1);
    EXPECT_EQ(DivideHalfAway(-60 * 16384, 60), -16384);
}

TEST(FixedPointTest, SaturationAtBothLimits)
{
    // The low 32 bits of 2^40 are zero, so a narrowing cast in place of the clamp would return 0.
    EXPECT_EQ(SaturateToInt32(int64_t(1) << 40), INT32_MAX);
    EXPECT_EQ(SaturateToInt32(-(int64_t(1) << 40)), INT32_MIN);
    EXPECT_EQ(SaturateToInt32(-5), -5);
    EXPECT_EQ(SaturateToInt16(32768), 32767);
    EXPECT_EQ(SaturateToInt16(-32769), -32768);
    EXPECT_EQ(SaturateToRange(7, -3, 3), 3);
    EXPECT_EQ(SaturateToRange(-7, -3, 3), -3);
}

TEST(FixedPointTest, FloatsTruncateAndSaturateWithNanAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float v;
        // Q31 scales by 2^31: 1.0 lands one past INT32_MAX and saturates, while -1.0 is exactly
        // INT32_MIN.
        int32_t toInt, q31;
    } cases[] = {
        {1.0f, 1, INT32_MAX},        {-1.0f, -1, INT32_MIN},        {0.5f, 0, 0x40000000},
        {-2.7f, -2, INT32_MIN},      {1e30f, INT32_MAX, INT32_MAX}, {-1e30f, INT32_MIN, INT32_MIN},
        {inf, INT32_MAX, INT32_MAX}, {-inf, INT32_MIN, INT32_MIN},  {nan, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(SaturatingFloatToInt32(c.v), c.toInt);
        EXPECT_EQ(FloatToQ31(c.v), c.q31);
    }
    EXPECT_EQ(SaturatingFloatToInt64(nan), 0);
    EXPECT_EQ(SaturatingFloatToInt64(1e30f), INT64_MAX);
    EXPECT_EQ(SaturatingFloatToInt64(-1e30f), INT64_MIN);
    // Ties go to the even neighbour, so 2.5 falls to 2 but 3.5 rises to 4.
    EXPECT_EQ(RoundToEvenInt32(2.5f), 2);
    EXPECT_EQ(RoundToEvenInt32(3.5f), 4);
    EXPECT_EQ(RoundToEvenInt32(-2.5f), -2);
    EXPECT_EQ(RoundToEvenInt32(1e30f), INT32_MAX);
    EXPECT_EQ(FloatToQ14(1.0f), 16384);
    // This Q14 result is wider than 16 bits: -64 becomes -1048576 without saturating.
    EXPECT_EQ(FloatToQ14(-64.0f), -64 * 16384);
    EXPECT_EQ(FloatToQ14(nan), 0);
}

TEST(FixedPointTest, FormatConversions)
{
    EXPECT_EQ(IntToQ14(127), 127 * 16384);
    EXPECT_EQ(IntToQ14(1 << 20), INT32_MAX);
    // 0x2000 is one half in Q14, and ties go away from zero; 0x1FFF is just short of it.
    EXPECT_EQ(Q14ToInt(0x2000), 1);
    EXPECT_EQ(Q14ToInt(-0x2000), -1);
    EXPECT_EQ(Q14ToInt(-0x1FFF), 0);

    EXPECT_EQ(Q30ToQ14(kQ30One), 16384);
    EXPECT_EQ(Q30ToQ14(-kQ30One), -16384);
    EXPECT_EQ(Q30ToQ14(INT32_MAX), 32767); // 32768 after rounding: saturates
    EXPECT_EQ(Q30ToQ14(INT32_MIN), -32768);

    // One would be 32768 in Q15, one too many for 16 bits, so only the positive side saturates.
    EXPECT_EQ(Q30ToQ15(kQ30One), 32767);
    EXPECT_EQ(Q30ToQ15(-kQ30One), -32768);
    EXPECT_EQ(Q30ToQ15(kQ30One / 2), 16384);
    EXPECT_EQ(Q30ToQ15(-1), -1); // the arithmetic shift

    EXPECT_EQ(Q30ToQ31(kQ30One), 0x7FFFFFFF);
    // Minus one maps to -0x7FFFFFFF and not to INT32_MIN, which keeps full scale symmetric.
    EXPECT_EQ(Q30ToQ31(-kQ30One), -0x7FFFFFFF);
    EXPECT_EQ(Q30ToQ31(kQ30One / 2), 0x40000000);
    EXPECT_EQ(Q30ToQ31(0), 0);
    EXPECT_EQ(Q30ToQ31(INT32_MAX), INT32_MAX);

    EXPECT_EQ(ScaleByQ30(1000, kQ30One / 2), 500);
    // -1.5 becomes -2, which rules out both half up and truncation.
    EXPECT_EQ(ScaleByQ30(3, -kQ30One / 2), -2);
    // The first argument is taken as unsigned; read as a signed 32-bit value it would be -1 and
    // nothing would saturate.
    EXPECT_EQ(ScaleByQ30(UINT32_MAX, kQ30One), INT32_MAX);
    EXPECT_EQ(ScaleByQ30(UINT32_MAX, -kQ30One), INT32_MIN);

    EXPECT_EQ(NormalizedQ30ToUnitsQ14(kQ30One, 127), 127 * 16384);
    EXPECT_EQ(NormalizedQ30ToUnitsQ14(-kQ30One / 2, 127), -127 * 8192);
    // 1000000 * 16384 is about 1.6e10, far past 32 bits.
    EXPECT_EQ(NormalizedQ30ToUnitsQ14(kQ30One, 1000000), INT32_MAX);
    EXPECT_EQ(NormalizedQ30ToUnitsQ14(-kQ30One, 1000000), INT32_MIN);

    EXPECT_EQ(MultiplyQ30ByQ14(kQ30One, 16384), kQ30One);
    EXPECT_EQ(MultiplyQ30ByQ14(-3, 0x2000), -1); // -1.5 toward zero
    // Both products give -1 for -1.5, one by truncating and one by rounding up; the positive tie
    // on the next line is what shows half up.
    EXPECT_EQ(MultiplyQ30ByQ14HalfUp(-3, 0x2000), -1);
    EXPECT_EQ(MultiplyQ30ByQ14HalfUp(3, 0x2000), 2);
    EXPECT_EQ(MultiplyQ30ByQ14(INT32_MAX, 32767), INT32_MAX);
    EXPECT_EQ(MultiplyQ30ByQ14(INT32_MIN, 32767), INT32_MIN);

    // Note 69 is the zero point and a semitone is 65536, so note 81 lies twelve semitones up.
    EXPECT_EQ(NoteToPitchQ16(69), 0);
    EXPECT_EQ(NoteToPitchQ16(81), 12 * 65536);
    EXPECT_EQ(CentsToPitchQ16(100), 65536);
    EXPECT_EQ(CentsToPitchQ16(-150), -98304);
    EXPECT_EQ(CentsToPitchQ16(-1), -655); // toward zero
}

// The helpers are usable where a constant is needed.
static_assert(Q30ToQ31(kQ30One) == kQ31Max);
// Converting an out-of-range float to an integer is undefined and not allowed in a constant
// expression, so this compiles only while the limit is tested before the cast.
static_assert(SaturatingFloatToInt32(-1e30f) == INT32_MIN);
} // namespace
} // namespace Quorvane
