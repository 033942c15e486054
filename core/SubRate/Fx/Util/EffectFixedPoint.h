#pragma once

// The conversions every effect uses to turn parameter values into the words
// of its DSP block. Effect code makes no raw float-to-int cast, no left shift
// of a negative value and no signed overflow: it goes through these.
//
// The board's converter truncates toward zero and saturates (NaN gives 0);
// a plain cast on x86-64 gives 0x80000000 for anything out of range, so a
// level of 1.0 would become full negative.

#include <cmath>
#include <cstdint>

#include "Util/FixedPoint.h"

// The general conversions (SaturatingFloatToInt32: toward zero, saturated,
// NaN as 0; FloatToQ31; Q30ToQ31, the rounded Q30-to-Q31 rule; Q14ToInt;
// SaturateToInt32) are those of Util/FixedPoint.h. Here are the rules only
// the effects' blocks use.

namespace Quorvane::EffectFixedPoint
{

inline constexpr float kSampleRate = 48000.0f;

// Saturating double to int32, toward zero, NaN as 0 (the few rates computed
// in double precision).
inline int32_t DoubleToInt32(double v) noexcept
{
    if (std::isnan(v))
    {
        return 0;
    }
    if (v >= 2147483648.0)
    {
        return INT32_MAX;
    }
    if (v <= -2147483648.0)
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// x * 2^fractionBits in single precision, truncated and saturated: Q31 for
// 31, 16.16 for 16, 24.8 for 8. The power of two is exact, so the product
// rounds once.
inline int32_t FloatToFixed(float x, int fractionBits) noexcept
{
    return SaturatingFloatToInt32(x * std::ldexp(1.0f, fractionBits));
}

// x * 2^fractionBits as an unsigned word, truncated: negative and NaN give
// 0, anything past the top the largest word (the 17.15 delay lengths).
inline uint32_t FloatToUnsignedFixed(float x, int fractionBits) noexcept
{
    const float scaled = x * std::ldexp(1.0f, fractionBits);
    if (!(scaled > 0.0f))
    {
        return 0;
    }
    if (scaled >= 4294967296.0f)
    {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(scaled);
}

// Two's-complement wrap to 32 bits, for the words the DSP expects "kept to
// 32 bits" (modular since C++20, and spelled out here so it reads so).
inline constexpr int32_t Wrap32(int64_t x) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}

// x * 2^shift kept to 32 bits (what a plain left shift does on the board).
inline constexpr int32_t ShiftLeftWrap(int32_t x, int shift) noexcept
{
    return shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(x) << shift);
}

// x * 2^shift saturated to the signed 32-bit range.
inline constexpr int32_t ShiftLeftSaturate(int32_t x, int shift) noexcept
{
    if (x == 0 || shift <= 0)
    {
        return x;
    }
    if (shift >= 32)
    {
        return x > 0 ? INT32_MAX : INT32_MIN;
    }
    return SaturateToInt32(static_cast<int64_t>(x) * (int64_t(1) << shift));
}

// x / 2^shift rounded toward minus infinity (an arithmetic right shift),
// spelled out so that no negative value is shifted.
inline constexpr int32_t ShiftRightFloor(int32_t x, int shift) noexcept
{
    if (shift <= 0)
    {
        return x;
    }
    if (shift >= 31)
    {
        return x < 0 ? -1 : 0;
    }
    return x >= 0 ? x >> shift : -static_cast<int32_t>((static_cast<uint32_t>(-(x + 1)) >> shift) + 1u);
}

// 2x saturated: a Q30 value doubled into Q31 (+1.0 gives 0x7FFFFFFF, -1.0
// gives 0x80000000), unlike the rounded Q30ToQ31.
inline constexpr int32_t SaturatingDouble(int64_t x) noexcept
{
    return SaturateToInt32(x * 2);
}

// Selector words: 0x7FFFFFFF for the chosen entry, 0 for the others.
inline constexpr int32_t SelectorWord(bool chosen) noexcept
{
    return chosen ? kQ31Max : 0;
}

// Writes count one-hot words; an out-of-range choice selects nothing.
inline void WriteSelectorWords(int32_t* words, int count, int chosen) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        words[i] = SelectorWord(i == chosen);
    }
}

// A 32-bit phase step per sample (2^32 per cycle) from a frequency read as
// Q14 of thousandths of a hertz: the Q14 number as a float, widened, times
// the double nearest 2^32 / (48000 * 1000 * 16384), truncated, saturated.
inline int32_t PhaseStepFromMilliHertzQ14(int32_t q14) noexcept
{
    return DoubleToInt32(static_cast<double>(static_cast<float>(q14)) * 0.005461333333333334);
}

// A phase step from a frequency in Hz: Hz * 2^32 / 48000, single precision.
inline int32_t PhaseStepFromHertz(float hz) noexcept
{
    return SaturatingFloatToInt32(hz * 4294967296.0f / kSampleRate);
}

// Samples at 48 kHz of a time read as Q14 of 1/scale seconds (scale 1000
// for milliseconds, 10000 for tenths of a millisecond), single precision:
// the Q14 number / (scale * 16384) * 48000.
inline float SamplesFromTimeQ14(int32_t q14, int scale) noexcept
{
    float const divisor = static_cast<float>(scale) * 16384.0f;
    return static_cast<float>(q14) / divisor * kSampleRate;
}

// The same as a whole number of samples, truncated toward zero.
inline int32_t SampleCountFromTimeQ14(int32_t q14, int scale) noexcept
{
    return SaturatingFloatToInt32(SamplesFromTimeQ14(q14, scale));
}

} // namespace Quorvane::EffectFixedPoint
