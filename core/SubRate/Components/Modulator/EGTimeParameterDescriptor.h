#pragma once

#include <string>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"

namespace Quorvane
{

// The time of an envelope stage: 0 to a maximum of seconds in processing
// steps of an owner of sub-rate modulo N, with a knob that gives a tenth of a
// second (half a second from N = 8), one second and five seconds at its
// quarter points.
class EGTimeParameterDescriptor : public SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    class ControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        ControlTaper(const QuantizedValueParameterDescriptor& descriptor, int subRateModulo);
    };

    // a: the longest time; b: the upper end of the relative adjustment.
    EGTimeParameterDescriptor(float maximum, float relativeMaximum, int subRateModulo);

    const ParameterControlTaper* GetControlTaper() const override { return &mControlTaper; }

  private:
    ControlTaper mControlTaper;
};

// One of the eleven envelope curves: 0 linear up to 10 exponential or
// logarithmic.
class ParameterDescriptorEGCurve : public ScaledValueParameterDescriptor<1>
{
  public:
    ParameterDescriptorEGCurve();

    std::string ConvertValueToText(const ParameterValue& value) const override;
};

// An envelope level of 0 to 100 % whose modulation reaches 150 % either way.
class ParameterDescriptorEGUnipolarExtendedLevel : public ScaledValueParameterDescriptor<1>
{
  public:
    class EGUnipolarExtendedLevelModulationIntensityParameterDescriptor
        : public ModulationIntensityParameterDescriptor
    {
      public:
        using ModulationIntensityParameterDescriptor::ModulationIntensityParameterDescriptor;

        int GetMinValue() const override { return -150; }
        int GetMaxValue() const override { return 150; }
    };

    ParameterDescriptorEGUnipolarExtendedLevel();
};

// The shared level and curve descriptors of the envelopes, built in this
// order whichever is used first.
extern const SharedInstance<ParameterDescriptorEGCurve> sParameterDescriptorEGCurve;
extern const SharedInstance<ParameterDescriptorEGUnipolarExtendedLevel>
    sParameterDescriptorEGUnipolarExtendedLevel;
// "EG Level Bipolar": -100 to +100 %.
extern const SharedInstance<ScaledValueParameterDescriptor<1>> sParameterDescriptorEGLevelBipolar;

} // namespace Quorvane
