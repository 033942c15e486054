#pragma once

#include "SubRate/Fx/Util/EQUtil.h"

#include <cstdint>

namespace Quorvane
{
// The tone-stack designs of the bass amp, shared with the guitar amp. Sines
// and cosines come from the float quarter-sine table, as the DSP's own
// designs do, so the words match its reference.

// The highest frequency CalcToneFilterCoefA designs for: at 12000 Hz the
// cosine it divides by is 0.
inline constexpr float kToneFilterMaxHz = 11999.0f;

// The pole p = (1 - sin w) / cos w, w = 2 pi f / 48000, of a first-order
// bilinear filter at f Hz. f is limited to 0 .. kToneFilterMaxHz (NaN as 0).
float CalcToneFilterCoefA(float frequencyHz);

// The first-order high-pass (1 + p) / 2 x (1 - z^-1) / (1 - p z^-1) at f Hz,
// block-fixed.
FirstOrderFilterCoeffs ToneHpfCoeffs(float frequencyHz);

// A peaking band at f Hz of width W and gain G dB from a second-order
// all-pass: |H| = 10^(G/20) at f, and a 0 dB band is flat. W > 0.
BiquadFilterCoeffs CalcBassAmpPeqCoeffs(float frequencyHz, float width, float gainDb);

// A percent control's value with modulations (Q14 of whole percent) as 0..1.
inline float PercentFraction(int32_t percentQ14)
{
    return static_cast<float>(percentQ14) / 1638400.0f;
}

// The points of a tone control's curve, from 0 % to 100 %.
inline constexpr int kToneCurvePoints = 31;

// The curve at a control position of 0..1 (limited to it), interpolated
// between neighbouring points; a position on a point reads that point
// alone, so 100 % never looks past the last.
float InterpolateToneCurve(const float (&curve)[kToneCurvePoints], float position);

// A drive gain as the block holds it: G = M x 2^E with 0.5 <= M < 1, the
// exponent E at least 0, and the mantissa word G x 2^(31 - E) toward zero.
struct DriveWords
{
    int32_t exponent;
    int32_t mantissa;
};
DriveWords CalcDriveWords(float gain);
} // namespace Quorvane
