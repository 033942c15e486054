#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Parameter/MathUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

namespace Quorvane
{

namespace
{

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t SaturatingMultiply(int64_t x, int64_t y)
{
    int64_t product = 0;
    if (__builtin_mul_overflow(x, y, &product))
    {
        return (x < 0) != (y < 0) ? kInt64Min : kInt64Max;
    }
    return product;
}

int64_t SaturatingAdd(int64_t x, int64_t y)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(x, y, &sum))
    {
        return y < 0 ? kInt64Min : kInt64Max;
    }
    return sum;
}

} // namespace

int32_t EffectEnvelopeFollowerUtil::CalculateFilterLagUtil(int samples)
{
    return SaturatingFloatToInt32(static_cast<float>(samples) / 48.0f * 16384.0f);
}

float EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(long long a, int b, int c, int d)
{
    // 1. The 32-bit product, sign-extended.
    int64_t const p = EffectFixedPoint::Wrap32(static_cast<int64_t>(b) * c);
    if (p >= a)
    {
        return 0.0f;
    }
    // 2. Positive, as a > p; saturated where a - p leaves the int64 range.
    int64_t divisor = 0;
    if (__builtin_sub_overflow(static_cast<int64_t>(a), p, &divisor))
    {
        divisor = kInt64Max;
    }
    // 3. N = b * log2(10) 2^34 / 48 * 16384.
    int64_t const n = SaturatingMultiply(SaturatingMultiply(b, kLog2Of10Over48Q34), 16384);
    // 4. The quotient rounded half away from zero: E * 2^34.
    int64_t const half = divisor / 2;
    int64_t const q = (n >= 0 ? SaturatingAdd(n, half) : SaturatingAdd(n, -half)) / divisor;
    // 5.-7. -E with d fraction bits, split into integer and table parts.
    int const bits = std::clamp(d, 8, 34);
    int64_t const x = q >> (34 - bits);
    int64_t const y = x == kInt64Min ? kInt64Max : -x;
    int64_t const whole = y >> bits;
    int64_t const fraction = y & ((int64_t(1) << bits) - 1);
    int const tableBits = bits - 8;
    auto const j = static_cast<size_t>(fraction >> tableBits); // 0..255
    int64_t const r = fraction & ((int64_t(1) << tableBits) - 1);
    // 8. Linear interpolation in the 2^(j/256) table.
    float const* table = MathUtil::Exp2Table;
    float const weight = static_cast<float>(r) / std::ldexp(1.0f, tableBits);
    float const v = table[j] + weight * (table[j + 1] - table[j]);
    // 9. Times 2^whole; below 2^-32 the power of two no longer fits 32 bits.
    if (whole <= -32)
    {
        return 0.0f;
    }
    return std::ldexp(v, static_cast<int>(std::min<int64_t>(whole, 256)));
}

} // namespace Quorvane
