#pragma once

#include "Parameter/ParameterControlTaper.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"

namespace Quorvane
{
// "Time": 0 to 10 s of glide in processing steps, with a knob that spends
// its first half below a fifth of a second.
class AttackDecayTimeParameterDescriptor
    : public SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    class ControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        explicit ControlTaper(const AttackDecayTimeParameterDescriptor& descriptor);
    };

    explicit AttackDecayTimeParameterDescriptor(int subRateModulo);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

  private:
    ControlTaper mTaper;
};
} // namespace Quorvane
