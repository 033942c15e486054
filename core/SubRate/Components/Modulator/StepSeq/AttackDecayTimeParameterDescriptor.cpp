/*
 * Bends the knob travel of a 0 to 10 second time parameter through five breakpoints joined by
 * straight lines.
 */
#include "SubRate/Components/Modulator/StepSeq/AttackDecayTimeParameterDescriptor.h"

#include <cmath>

namespace Quorvane
{
AttackDecayTimeParameterDescriptor::ControlTaper::ControlTaper(
    const AttackDecayTimeParameterDescriptor& descriptor)
{
    // u is steps per second: at 750, the quarter point becomes floor(17.25) = 17 steps.
    const float u = descriptor.GetQuantization();
    AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
    AddBreakPoint(0.25f, ParameterValue(static_cast<int32_t>(std::floor(0.023f * u))));
    AddBreakPoint(0.5f, ParameterValue(static_cast<int32_t>(std::floor(0.195f * u))));
    AddBreakPoint(0.75f, ParameterValue(static_cast<int32_t>(std::floor(1.57f * u))));
    AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
}

// The base class is built before mTaper, whose constructor already asks it for range and
// quantization.
AttackDecayTimeParameterDescriptor::AttackDecayTimeParameterDescriptor(int subRateModulo)
    : SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor("Time", 0.0f, 10.0f, subRateModulo,
                                                                       true),
      mTaper(*this)
{
}
} // namespace Quorvane
