#pragma once

#include <cmath>

namespace Quorvane::SinglePrecisionMath
{

// Single-precision tangent, sine and cosine rounded from the double result:
// the nearest float in practice, so the words do not depend on which
// library's float variants the board or the host links.
inline float Tan(float x)
{
    return static_cast<float>(std::tan(static_cast<double>(x)));
}

inline float Sin(float x)
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

inline float Cos(float x)
{
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

// The same for the power and the logarithms.
inline float Pow(float x, float y)
{
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

inline float Log(float x)
{
    return static_cast<float>(std::log(static_cast<double>(x)));
}

inline float Log10(float x)
{
    return static_cast<float>(std::log10(static_cast<double>(x)));
}

} // namespace Quorvane::SinglePrecisionMath
