/*
 * Adds, subtracts and compares two-part cycle counts without letting them wrap. Both operators
 * work in 64 bits and narrow at the end; the compound forms reuse them, so they keep the same
 * limits. A difference stops at 0, which lets budget code read it directly as the amount missing.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Quorvane
{
// A processing price per 64-sample tick: DSP cycles and ARM cycles.
struct Cost
{
    int32_t audioRateCost = 0;
    int32_t subRateCost = 0;

    static const Cost Zero;

    constexpr Cost() = default;
    constexpr Cost(int32_t audio, int32_t sub) : audioRateCost(audio), subRateCost(sub) {}

    // Greater than zero: either component above 0.
    constexpr bool IsGreaterThanZero() const { return audioRateCost > 0 || subRateCost > 0; }

    friend constexpr bool operator==(const Cost& a, const Cost& b) = default;

    friend constexpr Cost operator+(const Cost& a, const Cost& b)
    {
        return {Saturate(int64_t{a.audioRateCost} + b.audioRateCost),
                Saturate(int64_t{a.subRateCost} + b.subRateCost)};
    }
    // Component-wise, never below 0.
    friend constexpr Cost operator-(const Cost& a, const Cost& b)
    {
        return {ClampedDifference(a.audioRateCost, b.audioRateCost),
                ClampedDifference(a.subRateCost, b.subRateCost)};
    }
    Cost& operator+=(const Cost& other) { return *this = *this + other; }
    Cost& operator-=(const Cost& other) { return *this = *this - other; }

  private:
    static constexpr int32_t Saturate(int64_t v)
    {
        return static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    static constexpr int32_t ClampedDifference(int32_t a, int32_t b)
    {
        // For 5 and 7 the wide difference is -2 and the result 0; subtracting a negative value
        // from INT32_MAX stays at INT32_MAX instead of wrapping.
        return static_cast<int32_t>(std::max<int64_t>(0, Saturate(int64_t{a} - b)));
    }
};

inline constexpr Cost Cost::Zero{0, 0};
} // namespace Quorvane
