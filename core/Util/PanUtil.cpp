/*
 * Computes Q15 gains for placing mono and stereo signals between left and right. Pan values are
 * clamped and turned into positions on a quarter sine; the opposite side reads the same curve from
 * the other end, so the squares of the two gains add up to about one. The balance function is
 * linear instead, and concatenation multiplies two stereo matrices.
 */
#include "Util/PanUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
int32_t ClampPan(int32_t pan)
{
    // Clamping keeps the table index in range and makes the later negation of pan safe from
    // overflow.
    return pan < -PanUtil::kOne ? -PanUtil::kOne : (pan > PanUtil::kOne ? PanUtil::kOne : pan);
}

int16_t SineWithLevel(int32_t y, int32_t level)
{
    // Q30 times Q15 shifted by 30 gives Q15: level 16384 at the centre (sine 0.7071) yields 11585.
    // Larger levels saturate.
    return SaturateToInt16((static_cast<int64_t>(PanUtil::QuarterSineQ30(y)) * level) >> 30);
}

// 0 full left .. 2^30 full right; in 64 bits, as full right sums to 2^31.
int32_t MonoPosition(int32_t pan)
{
    return static_cast<int32_t>((static_cast<int64_t>(ClampPan(pan)) + PanUtil::kOne) / 2);
}
} // namespace

void PanUtil::CalculateMonoPanCoeffs(MonoPanCoeffs& out, int32_t pan)
{
    // Centre pan 0 becomes 2^29, so both sides read the sine at pi/4, about 0.7071 each.
    int32_t x = MonoPosition(pan);
    out.left = QuarterSineGain(kOne - x);
    out.right = QuarterSineGain(x);
}

void PanUtil::CalculateStereoPanCoeffs(StereoPanCoeffs& out, int32_t pan)
{
    pan = ClampPan(pan);
    if (pan <= 0)
    {
        // Panning left keeps the left input whole and moves only the right one across: at -2^29 it
        // feeds both outputs at about 0.7071. 32767 is the largest Q15 gain, as 1.0 does not fit.
        out.leftToLeft = 32767;
        out.leftToRight = 0;
        out.rightToLeft = QuarterSineGain(-pan);
        out.rightToRight = QuarterSineGain(kOne + pan);
    }
    else
    {
        out.leftToLeft = QuarterSineGain(kOne - pan);
        out.leftToRight = QuarterSineGain(pan);
        out.rightToLeft = 0;
        out.rightToRight = 32767;
    }
}

void PanUtil::CalculateMonoPanCoeffsWithLevel(MonoPanCoeffs& out, int32_t pan, int32_t level)
{
    int32_t x = MonoPosition(pan);
    out.left = SineWithLevel(kOne - x, level);
    out.right = SineWithLevel(x, level);
}

void PanUtil::CalculateStereoPanCoeffsWithLevel(StereoPanCoeffs& out, int32_t pan, int32_t level)
{
    pan = ClampPan(pan);
    if (pan <= 0)
    {
        out.leftToLeft = SaturateToInt16(level);
        out.leftToRight = 0;
        out.rightToLeft = SineWithLevel(-pan, level);
        out.rightToRight = SineWithLevel(kOne + pan, level);
    }
    else
    {
        out.leftToLeft = SineWithLevel(kOne - pan, level);
        out.leftToRight = SineWithLevel(pan, level);
        out.rightToLeft = 0;
        out.rightToRight = SaturateToInt16(level);
    }
}

StereoPanCoeffs PanUtil::ConcatenateStereoPanCoeffs(const StereoPanCoeffs& f, const StereoPanCoeffs& s,
                                                    int shift)
{
    // Keeps the shift within 0..31, so 32 acts as 0. For Q15 matrices 15 restores Q15: 32767 *
    // 32767 >> 15 is 32766.
    shift &= 31;
    // Two products of -32768 squared sum to 2^31, hence the 64-bit arithmetic.
    auto entry = [shift](int a, int b, int c, int d)
    { return SaturateToInt16((static_cast<int64_t>(a) * b + static_cast<int64_t>(c) * d) >> shift); };
    StereoPanCoeffs out;
    out.leftToLeft = entry(f.leftToLeft, s.leftToLeft, f.leftToRight, s.rightToLeft);
    out.leftToRight = entry(f.leftToLeft, s.leftToRight, f.leftToRight, s.rightToRight);
    out.rightToLeft = entry(f.rightToLeft, s.leftToLeft, f.rightToRight, s.rightToLeft);
    out.rightToRight = entry(f.rightToLeft, s.leftToRight, f.rightToRight, s.rightToRight);
    return out;
}

MonoPanCoeffs PanUtil::CalculateBalanceCoeffs(int32_t position)
{
    position = position < 0 ? 0 : (position > kOne ? kOne : position);
    // An end position gives 2^30 >> 15 = 32768, one above the int16_t maximum, hence the cap
    // below; the middle gives 16384 on both sides.
    int32_t left = (kOne - position) >> 15;
    int32_t right = position >> 15;
    return MonoPanCoeffs{static_cast<int16_t>(left > 32767 ? 32767 : left),
                         static_cast<int16_t>(right > 32767 ? 32767 : right)};
}
} // namespace Quorvane
