#pragma once

#include <cstdint>

namespace Quorvane
{

// Envelope-follower smoothing and lag, at 48 kHz.
class EffectEnvelopeFollowerUtil
{
  public:
    EffectEnvelopeFollowerUtil() = delete;

    // Q14 of the milliseconds that n samples last; saturates.
    static int32_t CalculateFilterLagUtil(int samples);

    // The per-sample smoothing factor 2^-E with E = log2(10) * 16384 /
    // (48 (a - b c) / b): a the time in Q14 of its parameter's units, b that
    // parameter's storage scale, c an offset in its units, d the fraction
    // bits to work with (callers pass 24 or 31). For a time of T ms the
    // level falls by 20 dB in T ms.
    // Bounds: 0.0 when b c >= a (b c is a 32-bit product); 0.0 when the
    // exponent reaches 32 or more; d is clamped to 8..34; the 64-bit steps
    // saturate instead of overflowing; the table index is 0..255 by its
    // mask; b <= 0 gives 1.0 or more (no smoothing factor).
    static float CalculateCoefficientUtil(long long a, int b, int c, int d);

    // log2(10) * 2^34 / 48, rounded to single precision.
    static constexpr int64_t kLog2Of10Over48Q34 = 1188964352;
};

} // namespace Quorvane
