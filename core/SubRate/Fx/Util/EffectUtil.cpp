/*
 * Turns effect settings into coefficient words: settings held in Q14 or as percentages become
 * depth, wah and selector values, and a mix position in Q30 becomes a wet/dry pair. The depth
 * functions first scale Q14 down to x, pick one of several straight pieces, then convert to an
 * integer, Q31 or float. The wah and wet/dry functions widen to 64 bits before combining words and
 * saturate at the end. Nothing here keeps state between calls, so call order is free.
 */
#include "SubRate/Fx/Util/EffectUtil.h"

#include <algorithm>
#include <cstdlib>

#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/UtilTables.h"

namespace Quorvane
{

namespace
{

using EffectFixedPoint::SaturatingDouble;

// Q14 to the depth in percent: exact for int arguments (a power of two).
float DepthFromQ14(int valueQ14)
{
    return static_cast<float>(valueQ14) / 16384.0f;
}

float DepthFromQ14(float valueQ14)
{
    // The literal rounds to exactly 2^-14, so this scales by the same factor as the int overload's
    // division.
    return valueQ14 * 0.0000610351562f;
}

// The fourth curve; its constants 721, 9359 and its last breakpoint 101 make
// it step at 40, 80 and 101.
float Ver4(float x)
{
    // The pieces do not quite meet: at 40 the value drops from 102.86 to 102.71, at 80 it rises
    // from 308.43 to 308.71, and at 101 it jumps from 740.7 to 799.2.
    if (x < 40.0f)
    {
        return (18.0f * x) / 7.0f;
    }
    if (x < 80.0f)
    {
        return (36.0f * x - 721.0f) / 7.0f;
    }
    if (x < 101.0f)
    {
        return (144.0f * x - 9359.0f) / 7.0f;
    }
    return (792.0f * x - 72000.0f) / 10.0f;
}

constexpr int32_t kDepthByMode[4] = {8192, 4096, 1024, 0};

constexpr int32_t kFilterTypeSelectors[3][3] = {
    {kQ31Max, 0, 0},
    {0, kQ31Max, 0},
    {0, 0, kQ31Max},
};

constexpr int32_t kWahResponseKnee = 819200; // 50.0 in Q14
constexpr int32_t kWahResponseBase = 0x7ffd0000;

} // namespace

// The three pieces meet at 40 (480/7) and 80 (1440/7), with slopes in the ratio 1:2:8. Changing
// one constant alone would open a step in the curve.
int EffectUtil::CalcDepthCoefFromValueQ14(int valueQ14)
{
    float const x = DepthFromQ14(valueQ14);
    if (x < 40.0f)
    {
        return SaturatingFloatToInt32((12.0f * x) / 7.0f);
    }
    if (x < 80.0f)
    {
        return SaturatingFloatToInt32((24.0f * x - 480.0f) / 7.0f);
    }
    return SaturatingFloatToInt32((96.0f * x - 6240.0f) / 7.0f);
}

// The first curve divided by 480, so the joints lie at 1/7 and 3/7 and full depth is 1.0.
int EffectUtil::CalcDepthCoefFromValueQ14Ver2(int valueQ14)
{
    float const x = DepthFromQ14(valueQ14);
    float value;
    if (x < 40.0f)
    {
        value = x / 280.0f;
    }
    else if (x < 80.0f)
    {
        value = (x - 20.0f) / 140.0f;
    }
    else
    {
        value = (x - 65.0f) / 35.0f;
    }
    return FloatToQ31(value);
}

// The first curve times 2.5, with the same joints.
int EffectUtil::CalcDepthCoefFromValueQ14Ver3(int valueQ14)
{
    float const x = DepthFromQ14(valueQ14);
    if (x < 40.0f)
    {
        return SaturatingFloatToInt32((30.0f * x) / 7.0f);
    }
    if (x < 80.0f)
    {
        return SaturatingFloatToInt32((60.0f * x - 1200.0f) / 7.0f);
    }
    return SaturatingFloatToInt32((240.0f * x - 15600.0f) / 7.0f);
}

int EffectUtil::CalcDepthCoefFromValueQ14Ver4(int valueQ14)
{
    return SaturatingFloatToInt32(Ver4(DepthFromQ14(valueQ14)));
}

int EffectUtil::CalcDepthCoefFromValueQ14Ver4(float valueQ14)
{
    return SaturatingFloatToInt32(Ver4(DepthFromQ14(valueQ14)));
}

float EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(int valueQ14)
{
    return Ver4(DepthFromQ14(valueQ14));
}

float EffectUtil::CalcDepthFloatCoefFromValueQ14Ver4(float valueQ14)
{
    return Ver4(DepthFromQ14(valueQ14));
}

float EffectUtil::QuarterSine(uint32_t phaseQ30)
{
    const float* table = MathUtil::QuarterSinTableFloat;
    // The clamp keeps index at 256 or below; since index + 1 is read even when fraction is 0, the
    // table must hold 258 entries.
    phaseQ30 = std::min<uint32_t>(phaseQ30, 1u << 30);
    const uint32_t index = phaseQ30 >> 22;
    const float fraction = static_cast<float>(phaseQ30 & 0x3FFFFF) * (1.0f / 4194304.0f);
    return table[index] + fraction * (table[index + 1] - table[index]);
}

int EffectUtil::GetCoefficientDepthFromMode(int mode)
{
    return kDepthByMode[std::clamp(mode, 0, 3)];
}

void EffectUtil::JudgeFilterType(int type, int* a, int* b, int* c, int* none)
{
    // The unsigned cast turns negative types into huge values, so one comparison guards both ends
    // of the table.
    if (static_cast<unsigned>(type) < 3u)
    {
        *a = kFilterTypeSelectors[type][0];
        *b = kFilterTypeSelectors[type][1];
        *c = kFilterTypeSelectors[type][2];
        *none = 0;
        return;
    }
    *a = 0;
    *b = 0;
    *c = 0;
    *none = kQ31Max;
}

void EffectUtil::CalcCoefficientsWahFrequency(float bottom, float top, int sweepMode, int* base, int* range0,
                                              int* range1, int* range2)
{
    // The base falls as bottom rises: 50 gives k = 0.5 and 0x40000000 - 65536 = 0x3FFF0000. A top
    // below bottom makes the range negative.
    float const k = (100.0f - bottom) / 100.0f;
    *base = SaturateToInt32(static_cast<int64_t>(FloatToQ31(k)) - SaturatingFloatToInt32(k * 131072.0f));
    int32_t const range = FloatToQ31((top - bottom) / 100.0f);
    *range0 = sweepMode == 0 ? range : 0;
    *range1 = sweepMode == 1 ? range : 0;
    *range2 = sweepMode != 0 && sweepMode != 1 ? range : 0;
}

void EffectUtil::CalcCoefficientsWahResponse(int responseMode, int responseQ14, int* out0, int* out1)
{
    int64_t const r = responseQ14;
    if (responseQ14 < kWahResponseKnee)
    {
        *out1 = kWahResponseBase;
        *out0 = SaturateToInt32(kQ31Max - 4 * r);
    }
    else
    {
        // At 50.0 above is 1, so bend starts at 327 rather than 0; at 100.0 it is 51 and bend
        // reaches 852295.
        float const above = static_cast<float>(responseQ14) / 16384.0f - 49.0f;
        int32_t const bend = SaturatingFloatToInt32(((above * above) / 200.0f) * 65536.0f);
        *out1 = SaturateToInt32(int64_t(kWahResponseBase) - bend);
        // The same line continued with five times the slope.
        *out0 = SaturateToInt32(kQ31Max - 4 * r - 16 * (r - kWahResponseKnee));
    }
    if (responseMode == 0)
    {
        *out0 = SaturateToInt32(kQ31Max - 2 * r);
    }
}

EffectUtil::WetDryCoeffs EffectUtil::CalculateLinearWetDryCoeffs(int v)
{
    // Widened first so the magnitude of INT32_MIN is representable. Half wet (2^29) gives 2^30 for
    // both words.
    int64_t const value = v;
    return {SaturatingDouble(value), SaturatingDouble(int64_t(kQ30One) - std::llabs(value))};
}

// Approximates constant power without a square root: within -1.0..+1.0 the squares sum to between
// 0.9 (at 0.2) and 1.125 (at 0.5, where both are 0.75). Negative positions mirror the dry level
// and invert the wet sign; positions beyond the ends hold the end values.
EffectUtil::WetDryCoeffs EffectUtil::CalculateConstantPowerWetDryCoeffs(int v)
{
    // Piecewise linear in Q30; the halvings truncate toward zero (C++ integer
    // division), 1.5 w is w + w / 2.
    constexpr int64_t one = kQ30One;
    constexpr int64_t half = kQ30One / 2;
    int64_t const x = v;
    int64_t wet;
    int64_t dry;
    if (x < -one)
    {
        wet = -one;
        dry = 0;
    }
    else if (x < -half)
    {
        wet = x / 2 - half;
        dry = (x + one) + (x + one) / 2;
    }
    else if (x < 0)
    {
        wet = x + x / 2;
        dry = one + x / 2;
    }
    else if (x < half)
    {
        wet = x + x / 2;
        dry = one - x / 2;
    }
    else if (x < one)
    {
        wet = x / 2 + half;
        dry = (one - x) + (one - x) / 2;
    }
    else
    {
        wet = one;
        dry = 0;
    }
    return {SaturatingDouble(wet), SaturatingDouble(dry)};
}

} // namespace Quorvane
