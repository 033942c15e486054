#pragma once

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"

namespace Quorvane
{
class ModulatableIntParameterBase;
class ModulationSourceData;

// An LFO frequency in thousandths of a hertz whose modulation acts in
// octaves: an intensity counts thousandths of an octave and multiplies.
class ExponentialLfoFrequencyParameterDescriptor : public LinearLfoFrequencyParameterDescriptor
{
  public:
    using IntensityDescriptor = ExponentialModulationIntensityParameterDescriptor<2, 1000>;

    ExponentialLfoFrequencyParameterDescriptor(const char* name, float min, float max);
    ~ExponentialLfoFrequencyParameterDescriptor() override;

    // The range's ends in thousandths of an octave relative to 1 Hz.
    int GetMinValueForModulation() const override;
    int GetMaxValueForModulation() const override;

    // Q14 thousandths of a hertz, always within the range: the stored value
    // moved by the relative amount (Q30, in the log domain toward an end),
    // then multiplied by its routes. Sub-rate thread; no allocation.
    int32_t GetValueWithModulationsQ14(const ModulatableIntParameterBase& parameter,
                                       const ModulationSourceData* data, int32_t relativeQ30) const;

  private:
    float mLogMin;
    float mLogMax;
};

// "LFO Frequency": 0.001 to 32 Hz with its own knob taper, 2 Hz at 0.4.
class FrequencyParamDescriptor : public ExponentialLfoFrequencyParameterDescriptor
{
  public:
    FrequencyParamDescriptor();

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

    static const SharedInstance<FrequencyParamDescriptor> Instance;

  private:
    PiecewiseLinearParameterControlTaper mTaper;
};
} // namespace Quorvane
