#pragma once

namespace Quorvane
{

// 10^x in single precision for x in [-1, 4] by table and linear
// interpolation over one decade; below -1 the result is 0.1, above 4 it is
// 10000, and a NaN stays a NaN. Pure, callable from any thread.
float FastPow10(float x);

namespace FastPow10Tables
{
// The float nearest 10^(k/256), k = 0..256: the last entry closes the decade.
extern const float Mantissa[257];
// 0.1, 1, 10, 100, 1000, 10000.
extern const float Decade[6];
} // namespace FastPow10Tables

} // namespace Quorvane
