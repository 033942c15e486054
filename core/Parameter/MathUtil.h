#pragma once

#include <cmath>
#include <cstdint>

namespace Quorvane::MathUtil
{

// 2^(i/256) for i = 0..256.
extern const float Exp2Table[257];

// 2^(value / 2^fractionBits) from the table: the eight bits below the
// binary point index it, the bits under them interpolate, the whole part
// (rounded down) scales by a power of two. fractionBits is 8 or more.
float Exp2Fixed(int64_t value, int fractionBits);

// Nearest integer, ties to even, saturated to int32.
int RoundToInt(float value);

// Moves value by rel / 2^shift of the distance to the end rel points at.
template <typename T> T RelativeAdjustValue(T value, T min, T max, int rel, unsigned int shift)
{
    T const d = static_cast<T>(std::ldexp(1.0, static_cast<int>(shift)));
    if (rel > 0)
    {
        return value + (static_cast<T>(rel) / d) * (max - value);
    }
    return value + (static_cast<T>(-static_cast<int64_t>(rel)) / d) * (min - value);
}

// e^x by table with `bits` bits of fraction precision (at least 9).
float ExpFloat(float x, int bits);

} // namespace Quorvane::MathUtil
