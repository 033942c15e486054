#pragma once

#include "Util/FixedPoint.h"
#include "Util/UtilTables.h"

#include <cstdint>

namespace Quorvane
{
struct MonoPanCoeffs
{
    int16_t left;
    int16_t right;
};

// Gains from each input to each output, Q15.
struct StereoPanCoeffs
{
    int16_t leftToLeft;
    int16_t leftToRight;
    int16_t rightToLeft;
    int16_t rightToRight;
};

// Constant-power pan law. Pan is Q30 from -2^30 (full left) to +2^30 (full
// right), clamped; levels are Q15 gains.
class PanUtil
{
  public:
    static constexpr int32_t kOne = 1 << 30;

    static void CalculateMonoPanCoeffs(MonoPanCoeffs& out, int32_t pan);
    static void CalculateStereoPanCoeffs(StereoPanCoeffs& out, int32_t pan);
    static void CalculateMonoPanCoeffsWithLevel(MonoPanCoeffs& out, int32_t pan, int32_t level);
    static void CalculateStereoPanCoeffsWithLevel(StereoPanCoeffs& out, int32_t pan, int32_t level);
    // The matrix that applies first and then second, shifted right by shift.
    static StereoPanCoeffs ConcatenateStereoPanCoeffs(const StereoPanCoeffs& first,
                                                      const StereoPanCoeffs& second, int shift);
    // Linear crossfade over a Q30 position 0..2^30 (clamped).
    static MonoPanCoeffs CalculateBalanceCoeffs(int32_t position);

    // The quarter sine at y (0..2^30 for 0..pi/2) interpolated in Q30.
    static int32_t QuarterSineQ30(int32_t y)
    {
        const int32_t* t = MathUtil::QuarterSinTableQ30;
        int32_t i = y >> 22;
        int64_t f = y & 0x3FFFFF;
        return t[i] + static_cast<int32_t>((static_cast<int64_t>(t[i + 1] - t[i]) * f) >> 22);
    }
    // The quarter sine at y as a Q15 gain.
    static int16_t QuarterSineGain(int32_t y) { return Q30ToQ15(QuarterSineQ30(y)); }
};
} // namespace Quorvane
