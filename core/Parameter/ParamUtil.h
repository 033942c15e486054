#pragma once

#include <cstdint>

namespace Quorvane::ParamUtil
{

// Q30 to Q15: arithmetic shift by 15, saturated to int16.
int ConvertNormalizedQ30ToQ15(int value);
// Percent 0..100 to an unsigned 16-bit table value (100 gives 65535).
int ConvertUParam100ToU16(int percent);
// Percent -100..100 to a signed 16-bit table value.
int ConvertSParam100ToS16(int percent);

} // namespace Quorvane::ParamUtil
