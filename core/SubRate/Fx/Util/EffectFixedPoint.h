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
#include <limits>

namespace Quorvane::EffectFixedPoint
{

inline constexpr int32_t kQ31Max = std::numeric_limits<int32_t>::max();
inline constexpr int32_t kQ31Min = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kQ30One = int32_t(1) << 30;
inline constexpr int32_t kQ14One = int32_t(1) << 14;
inline constexpr float kSampleRate = 48000.0f;

// Float to int32, truncated toward zero, saturated at the limits, NaN -> 0.
inline int32_t FloatToInt32(float v) noexcept
{
    if (std::isnan(v))
    {
        return 0;
    }
    if (v >= 2147483648.0f)
    {
        return kQ31Max;
    }
    if (v <= -2147483648.0f)
    {
        return kQ31Min;
    }
    return static_cast<int32_t>(v);
}

// The same for a double (the few rates computed in double precision).
inline int32_t DoubleToInt32(double v) noexcept
{
    if (std::isnan(v))
    {
        return 0;
    }
    if (v >= 2147483648.0)
    {
        return kQ31Max;
    }
    if (v <= -2147483648.0)
    {
        return kQ31Min;
    }
    return static_cast<int32_t>(v);
}

// x * 2^fractionBits in single precision, truncated and saturated: Q31 for
// 31, 16.16 for 16, 24.8 for 8. The power of two is exact, so the product
// rounds once.
inline int32_t FloatToFixed(float x, int fractionBits) noexcept
{
    return FloatToInt32(x * std::ldexp(1.0f, fractionBits));
}

inline int32_t FloatToQ31(float x) noexcept
{
    return FloatToInt32(x * 2147483648.0f);
}

inline constexpr int32_t SaturateToInt32(int64_t x) noexcept
{
    return x > kQ31Max ? kQ31Max : (x < kQ31Min ? kQ31Min : static_cast<int32_t>(x));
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
        return x > 0 ? kQ31Max : kQ31Min;
    }
    return SaturateToInt32(static_cast<int64_t>(x) * (int64_t(1) << shift));
}

// 2x saturated: a Q30 value as Q31 (+1.0 gives 0x7FFFFFFF, -1.0 gives 0x80000000).
inline constexpr int32_t SaturatingDouble(int64_t x) noexcept
{
    return SaturateToInt32(x * 2);
}

// A normalised Q30 value as a Q31 word: the 64-bit product with 0x7FFFFFFF,
// rounded half away from zero (0x20000000 up, 0x1FFFFFFF for negatives),
// shifted right by 30. +1.0 gives 0x7FFFFFFF, -1.0 gives -0x7FFFFFFF.
inline constexpr int32_t NormalizedQ30ToQ31(int32_t v) noexcept
{
    int64_t const p = static_cast<int64_t>(v) * 0x7FFFFFFF;
    return SaturateToInt32((p + (p >= 0 ? 0x20000000 : 0x1FFFFFFF)) >> 30);
}

// Q14 to the nearest integer, halves away from zero (the reading of
// modulated whole-number settings).
inline constexpr int32_t Q14ToNearestInt(int32_t q14) noexcept
{
    return q14 >= 0 ? static_cast<int32_t>((static_cast<int64_t>(q14) + 0x2000) >> 14)
                    : static_cast<int32_t>((static_cast<int64_t>(q14) + 0x1FFF) >> 14);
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
    return FloatToInt32(hz * 4294967296.0f / kSampleRate);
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
    return FloatToInt32(SamplesFromTimeQ14(q14, scale));
}

} // namespace Quorvane::EffectFixedPoint
