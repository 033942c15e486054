/*
 * Supplies the parameter descriptors of the envelopes: stage times with a knob taper, curve
 * numbers with a text suffix, and unipolar and bipolar levels. A time descriptor is built for each
 * sub-rate modulo, while the curve and level descriptors are shared instances created on first
 * use.
 */
#include "SubRate/Components/Modulator/EGTimeParameterDescriptor.h"

#include <cmath>
#include <memory>

#include "Util/FixedPoint.h"

namespace Quorvane
{

EGTimeParameterDescriptor::ControlTaper::ControlTaper(const QuantizedValueParameterDescriptor& descriptor,
                                                      int subRateModulo)
{
    // Products are rounded down to whole steps. A quantization of 750 with a modulo of 1 puts the
    // points at 0, 75, 750, 3750 and the maximum, so the taper rises throughout only if the
    // maximum exceeds five seconds.
    const float q = descriptor.GetQuantization();
    const float quarter = subRateModulo > 7 ? 0.5f : 0.1f;
    AddBreakPoint(0.0f, descriptor.GetMinValueAsParameterValue());
    AddBreakPoint(0.25f, ParameterValue(SaturatingFloatToInt32(std::floor(quarter * q))));
    AddBreakPoint(0.5f, ParameterValue(SaturatingFloatToInt32(std::floor(q))));
    AddBreakPoint(0.75f, ParameterValue(SaturatingFloatToInt32(std::floor(5.0f * q))));
    AddBreakPoint(1.0f, descriptor.GetMaxValueAsParameterValue());
}

// The taper reads quantization and limits from this object, which works because the base is
// constructed before the member.
EGTimeParameterDescriptor::EGTimeParameterDescriptor(float maximum, float relativeMaximum, int subRateModulo)
    : SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor(
          "EG Time", 0.0f, maximum, 0.0f, relativeMaximum, 0.00533f, subRateModulo, true),
      mControlTaper(*this, subRateModulo)
{
}

ParameterDescriptorEGCurve::ParameterDescriptorEGCurve()
    : ScaledValueParameterDescriptor<1>("EG Curve", 0.0f, 10.0f, nullptr, true)
{
}

std::string ParameterDescriptorEGCurve::ConvertValueToText(const ParameterValue& value) const
{
    std::string text = ScaledValueParameterDescriptor<1>::ConvertValueToText(value);
    // The type is tested first, so GetInt32 is only reached for an integer. Values 1 to 9 get no
    // suffix.
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() <= 0)
    {
        text += "(linear)";
    }
    else if (value.GetInt32() > 9)
    {
        text += "(exp/log)";
    }
    return text;
}

ParameterDescriptorEGUnipolarExtendedLevel::ParameterDescriptorEGUnipolarExtendedLevel()
    : ScaledValueParameterDescriptor<1>("EG UnipolarExtendedLevel", 0.0f, 100.0f, nullptr, false)
{
    // Only the modulation intensity gets the wider range; the level itself stays within 0 to 100.
    SetModulationIntensityDescriptor(
        std::make_unique<EGUnipolarExtendedLevelModulationIntensityParameterDescriptor>(this));
}

// Each factory builds the ones before it first, so the three exist in this
// order whichever is asked for first.
constinit const SharedInstance<ParameterDescriptorEGCurve> sParameterDescriptorEGCurve{
    []() -> ParameterDescriptorEGCurve*
    {
        static ParameterDescriptorEGCurve instance;
        return &instance;
    }};

constinit const SharedInstance<ParameterDescriptorEGUnipolarExtendedLevel>
    sParameterDescriptorEGUnipolarExtendedLevel{
        []() -> ParameterDescriptorEGUnipolarExtendedLevel*
        {
            // Called for its effect alone: the curve descriptor must exist before the static below
            // is constructed.
            sParameterDescriptorEGCurve.Get();
            static ParameterDescriptorEGUnipolarExtendedLevel instance;
            return &instance;
        }};

constinit const SharedInstance<ScaledValueParameterDescriptor<1>> sParameterDescriptorEGLevelBipolar{
    []() -> ScaledValueParameterDescriptor<1>*
    {
        // This also creates the curve descriptor, through the unipolar factory.
        sParameterDescriptorEGUnipolarExtendedLevel.Get();
        static ScaledValueParameterDescriptor<1> instance("EG Level Bipolar", -100.0f, 100.0f, nullptr, true);
        return &instance;
    }};

} // namespace Quorvane
