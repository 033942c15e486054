/*
 * Builds a pitch descriptor in cents together with its modulation intensity, whose control curve
 * gives small amounts more travel. The descriptor comes first, and the intensity then borrows its
 * converters and shapes the curve from its own maximum.
 */
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"

#include <memory>

namespace Quorvane
{

constinit const PitchTuneParameterDescriptorTemplate<1>::ParameterTextConverter
    PitchTuneParameterDescriptorTemplate<1>::sParameterTextConverter{};

PitchTuneParameterDescriptorTemplate<1>::PitchTuneParameterDescriptorTemplate(const char* name, float min,
                                                                              float max,
                                                                              float minForModulation,
                                                                              float maxForModulation,
                                                                              bool modulationIntensity)
    : ExtendedModulationScaledValueParameterDescriptor<1>(name, min, max, minForModulation, maxForModulation,
                                                          &sParameterTextConverter, false)
{
    // The base is told false, so the intensity with the curved control is the one installed, and
    // only on request.
    if (modulationIntensity)
    {
        SetModulationIntensityDescriptor(
            std::make_unique<PitchTuneModulationIntensityParameterDescriptor>(this));
    }
}

PitchTuneParameterDescriptorTemplate<1>::PitchTuneModulationIntensityParameterDescriptor::
    PitchTuneModulationIntensityParameterDescriptor(const PitchTuneParameterDescriptorTemplate<1>* target)
    : ModulationIntensityParameterDescriptor(target, target->GetTextConverter(),
                                             target->GetStorageConverter()),
      mTaper(GetMaxValue())
{
}

PitchTuneParameterDescriptorTemplate<
    1>::PitchTuneModulationIntensityParameterDescriptor::ControlTaper::ControlTaper(int maxValue)
{
    // A straight line to 667 passes 200 at 0.3 anyway (0.3 * 667 = 200.1), so the point matters
    // only above that.
    if (maxValue > 667)
    {
        AddSymmetricCenteredBreakPoints(0.3f, ParameterValue(200));
    }
    // Likewise, the line from 200 at 0.3 to 1600 at 1.0 passes 1200 at 0.8.
    if (maxValue > 1600)
    {
        AddSymmetricCenteredBreakPoints(0.8f, ParameterValue(1200));
    }
    AddSymmetricCenteredBreakPoints(1.0f, ParameterValue(maxValue));
}

} // namespace Quorvane
