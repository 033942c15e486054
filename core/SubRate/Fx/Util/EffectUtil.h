#pragma once

#include <cstdint>
#include <utility>

namespace Quorvane
{

// Depth curves, wah coefficients, selector words and the wet/dry laws that
// the effects share.
class EffectUtil
{
  public:
    EffectUtil() = delete;

    // {wet, dry} in Q31.
    using WetDryCoeffs = std::pair<int32_t, int32_t>;

    // Depth curves over a 0..100 depth in Q14 (x = argument / 16384); the
    // int forms truncate and saturate. Values outside 0..100 follow the
    // outer pieces of each curve.
    static int CalcDepthCoefFromValueQ14(int valueQ14);     // 0 at 0, 480 at 100
    static int CalcDepthCoefFromValueQ14Ver2(int valueQ14); // Q31, 0x7FFFFFFF from 100
    static int CalcDepthCoefFromValueQ14Ver3(int valueQ14); // 1200 at 100
    static int CalcDepthCoefFromValueQ14Ver4(int valueQ14); // 720 at 100, 799 at 101
    static int CalcDepthCoefFromValueQ14Ver4(float valueQ14);
    static float CalcDepthFloatCoefFromValueQ14Ver4(int valueQ14);
    static float CalcDepthFloatCoefFromValueQ14Ver4(float valueQ14);

    // 8192, 4096, 1024, 0 for modes 0..3. Bound: other modes are clamped
    // into 0..3.
    static int GetCoefficientDepthFromMode(int mode);

    // Types 0..2 select one of (a, b, c) with d = 0; any other type (compared
    // unsigned) gives a = b = c = 0 and d = 0x7FFFFFFF.
    static void JudgeFilterType(int type, int* a, int* b, int* c, int* none);

    // Sweep bottom and top in percent; the range goes to the word of the
    // sweep mode (0, 1, anything else 2), the others are 0.
    static void CalcCoefficientsWahFrequency(float bottom, float top, int sweepMode, int* base, int* range0,
                                             int* range1, int* range2);

    // Response in Q14 (819200 = 50.0); mode 0 replaces out0 by the gentler
    // line. Bound: the words saturate.
    static void CalcCoefficientsWahResponse(int responseMode, int responseQ14, int* out0, int* out1);

    // sin(pi/2 x phase / 2^30) from the float quarter-sine table, the low 22
    // bits interpolating between entries; phase 0 .. 2^30.
    static float QuarterSine(uint32_t phaseQ30);

    // v is the normalised Wet/Dry in Q30 (-1.0..+1.0, or 0..+1.0 unipolar).
    static WetDryCoeffs CalculateLinearWetDryCoeffs(int v);
    static WetDryCoeffs CalculateConstantPowerWetDryCoeffs(int v);
};

} // namespace Quorvane
