#pragma once

#include "SubRate/Modulation/BuiltInModulation.h"

namespace Quorvane
{
// The pitch LFO route, whose intensity the program's "Pitch LFO Intensity"
// macro raises toward an octave beyond its own: the macro's first 30 % move
// it little, the rest almost all the way.
class BuiltInTuneLfoModulation : public BuiltInMacroControlledModulation
{
  public:
    using BuiltInMacroControlledModulation::BuiltInMacroControlledModulation;

    int32_t GetRelativeAdjustIntensityQ30(const ModulationSourceData* data) const override;
    // 1200 cents plus |intensity|, normalized.
    int32_t GetMaxRelativeAdjustedModulatedIntensityNormalizedQ30(
        const ModulationIntensityParameterDescriptor* descriptor) const override;

    // The macro's Q30 value through the two-segment curve.
    static int32_t MapMacroQ30(int32_t x);
};
} // namespace Quorvane
