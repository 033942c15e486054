#pragma once

#include <cmath>
#include <cstdint>

// Fixed-point formats of the control-rate code: modulation values Q14
// (16384 = 1.0), normalised values and intensities Q30, levels Q15, gains and
// coefficients Q31, pitch Q16 semitones relative to note 69.
//
// Each rounding rule lives here once; a conversion names its formats and
// its rule. Every helper saturates where its result could leave its type,
// so no caller depends on an out-of-range cast (undefined for floats, a
// silent wrap for integers).

namespace Quorvane
{
inline constexpr int32_t kQ14One = 1 << 14;
inline constexpr int32_t kQ15Max = 0x7FFF;
inline constexpr int32_t kQ16One = 1 << 16;
inline constexpr int32_t kQ30One = 1 << 30;
inline constexpr int32_t kQ31Max = 0x7FFFFFFF;

// --- Saturation ----------------------------------------------------------------

constexpr int64_t SaturateToRange(int64_t x, int64_t low, int64_t high)
{
    return x < low ? low : (x > high ? high : x);
}

constexpr int32_t SaturateToInt32(int64_t x)
{
    return static_cast<int32_t>(SaturateToRange(x, INT32_MIN, INT32_MAX));
}

constexpr int16_t SaturateToInt16(int64_t x)
{
    return static_cast<int16_t>(SaturateToRange(x, INT16_MIN, INT16_MAX));
}

// --- Rounding: x / 2^k ------------------------------------------------------------

// To nearest, halves away from zero: + 2^(k-1) for x >= 0, + 2^(k-1) - 1
// below, then an arithmetic shift.
constexpr int64_t ShiftRightHalfAway(int64_t x, int k)
{
    if (k <= 0)
        return x;
    const int64_t half = int64_t(1) << (k - 1);
    return (x + (x >= 0 ? half : half - 1)) >> k;
}

// To nearest, halves toward plus infinity.
constexpr int64_t ShiftRightHalfUp(int64_t x, int k)
{
    if (k <= 0)
        return x;
    return (x + (int64_t(1) << (k - 1))) >> k;
}

// Toward zero.
constexpr int64_t ShiftRightTowardZero(int64_t x, int k)
{
    if (k <= 0)
        return x;
    return (x + (x < 0 ? (int64_t(1) << k) - 1 : 0)) >> k;
}

// n / d to nearest, halves away from zero; d > 0.
constexpr int64_t DivideHalfAway(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

// --- Float to integer -------------------------------------------------------------

// Toward zero, saturated at the limits, NaN as 0, as the board's converter
// does (x86 gives the "integer indefinite" 0x80000000 instead).
constexpr int32_t SaturatingFloatToInt32(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

constexpr int64_t SaturatingFloatToInt64(float v)
{
    if (v != v)
        return 0;
    if (v >= 9223372036854775808.0f)
        return INT64_MAX;
    if (v <= -9223372036854775808.0f)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// To nearest, ties away from zero (C's round), saturated.
inline int32_t RoundHalfAwayInt32(float v)
{
    return SaturatingFloatToInt32(std::round(v));
}

// To nearest, ties to even (the default rounding mode), saturated.
inline int32_t RoundToEvenInt32(float v)
{
    return SaturatingFloatToInt32(std::nearbyint(v));
}

// --- Format conversions -----------------------------------------------------------

// An integer as Q14, saturated.
constexpr int32_t IntToQ14(int64_t v)
{
    return SaturateToInt32(v * kQ14One);
}

// A Q14 value to the nearest integer, halves away from zero.
constexpr int32_t Q14ToInt(int32_t q14)
{
    return static_cast<int32_t>(ShiftRightHalfAway(q14, 14));
}

// A float (1.0 = one) as Q14, toward zero, saturated.
constexpr int32_t FloatToQ14(float v)
{
    return SaturatingFloatToInt32(v * 16384.0f);
}

// A float (1.0 = full scale) as Q31, toward zero, saturated: 1.0 gives
// 0x7FFFFFFF.
constexpr int32_t FloatToQ31(float v)
{
    return SaturatingFloatToInt32(v * 2147483648.0f);
}

// Q30 to Q14, halves away from zero, saturated to 16 bits.
constexpr int16_t Q30ToQ14(int32_t q30)
{
    return SaturateToInt16(ShiftRightHalfAway(q30, 16));
}

// Q30 to a Q15 level: the arithmetic shift (toward minus infinity),
// saturated to 16 bits, so +1.0 gives 0x7FFF.
constexpr int16_t Q30ToQ15(int32_t q30)
{
    return SaturateToInt16(q30 >> 15);
}

// value x q30 / 2^30, halves away from zero, saturated; value holds 32 bits,
// signed or unsigned, so the product stays within 64.
constexpr int32_t ScaleByQ30(int64_t value, int32_t q30)
{
    return SaturateToInt32(ShiftRightHalfAway(value * q30, 30));
}

// Q30 to a Q31 word: the 64-bit product with 0x7FFFFFFF rounded to nearest,
// halves away from zero, so +1.0 gives 0x7FFFFFFF and -1.0 gives -0x7FFFFFFF.
constexpr int32_t Q30ToQ31(int32_t q30)
{
    return ScaleByQ30(kQ31Max, q30);
}

// A normalised Q30 value in target units as Q14, where fullScale units map
// onto 2^30: q30 x fullScale / 2^16, halves away from zero, saturated; both
// hold 32 bits, signed or unsigned.
constexpr int32_t NormalizedQ30ToUnitsQ14(int64_t q30, int64_t fullScale)
{
    return SaturateToInt32(ShiftRightHalfAway(q30 * fullScale, 16));
}

// A Q30 intensity times a Q14 source value, as Q30: toward zero, saturated.
constexpr int32_t MultiplyQ30ByQ14(int32_t q30, int32_t q14)
{
    return SaturateToInt32(ShiftRightTowardZero(static_cast<int64_t>(q30) * q14, 14));
}

// The same product with halves toward plus infinity.
constexpr int32_t MultiplyQ30ByQ14HalfUp(int32_t q30, int32_t q14)
{
    return SaturateToInt32(ShiftRightHalfUp(static_cast<int64_t>(q30) * q14, 14));
}

// Q16 pitch of a note, relative to note 69.
constexpr int32_t NoteToPitchQ16(int32_t note)
{
    return SaturateToInt32((static_cast<int64_t>(note) - 69) * kQ16One);
}

// Cents as Q16 semitones, toward zero, saturated.
constexpr int32_t CentsToPitchQ16(int64_t cents)
{
    return SaturateToInt32(cents * kQ16One / 100);
}

// Moves a fixed-point value from one headroom to another: a left shift that
// loses significant bits saturates; a right shift is arithmetic.
inline int Fixed32_ChangeHeadroom(int value, int fromHeadroom, int toHeadroom)
{
    if (fromHeadroom > toHeadroom)
    {
        int shift = fromHeadroom - toHeadroom;
        int32_t shifted = shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
        if (shift >= 32 ? value != 0 : (shifted >> shift) != value)
            return value >= 0 ? INT32_MAX : INT32_MIN;
        return shifted;
    }
    if (fromHeadroom < toHeadroom)
    {
        int shift = toHeadroom - fromHeadroom;
        return shift >= 32 ? (value < 0 ? -1 : 0) : (value >> shift);
    }
    return value;
}
} // namespace Quorvane
