#pragma once

#include <cstdint>

namespace Quorvane::TW3Folding
{
// 0 to 11 for every value, negative ones included (a bare % would give -11
// to 0 for those).
constexpr int32_t PitchClass(int32_t value)
{
    const int32_t r = value % 12;
    return r < 0 ? r + 12 : r;
}

// A key or wheel number folded by octaves into 0 .. top: below 0 into the
// lowest octave (0 to 11), above top into the highest (top - 11 to top).
constexpr int32_t FoldIntoRange(int32_t value, int32_t top)
{
    if (value < 0)
        return PitchClass(value);
    if (value > top)
        return PitchClass(value - (top + 1)) + top - 11;
    return value;
}
} // namespace Quorvane::TW3Folding
