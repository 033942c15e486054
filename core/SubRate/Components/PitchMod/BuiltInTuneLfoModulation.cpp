/*
 * Turns the macro's Q14 value into a Q30 intensity by a two-segment curve, and bounds the total
 * intensity the route can reach.
 */
#include "SubRate/Components/PitchMod/BuiltInTuneLfoModulation.h"

#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "Util/FixedPoint.h"

#include <cmath>
#include <cstdlib>

namespace Quorvane
{
// Negative values pass unchanged. An input of 0.3 gives 0.02, and the rest climbs to about 1.0:
// 0.5 gives 0.02 + 0.2 / 0.7 * 0.98 = 0.30.
int32_t BuiltInTuneLfoModulation::MapMacroQ30(int32_t x)
{
    if (x < 0)
        return x;
    if (x <= 322122546)
        return RoundToEvenInt32(static_cast<float>(x) / 322122560.0f * 21474836.0f);
    return RoundToEvenInt32(static_cast<float>(x - 322122547) / 751619264.0f * 1052267008.0f) + 21474836;
}

int32_t BuiltInTuneLfoModulation::GetRelativeAdjustIntensityQ30(const ModulationSourceData* data) const
{
    const int macro = EGBase::CurrentMacroValueQ14(data, EGBase::MacroPitchLfoIntensity);
    return MapMacroQ30(Fixed32_ChangeHeadroom(macro, 17, 1));
}

int32_t BuiltInTuneLfoModulation::GetMaxRelativeAdjustedModulatedIntensityNormalizedQ30(
    const ModulationIntensityParameterDescriptor* descriptor) const
{
    // Without a descriptor the octave counts as zero. Working in 64 bits keeps the magnitude of
    // INT32_MIN exact until the sum is saturated.
    const int64_t octave = descriptor != nullptr ? descriptor->NormalizeQ30(1200) : 0;
    return SaturateToInt32(octave + std::llabs(int64_t{GetNormalizedIntensityQ30()}));
}
} // namespace Quorvane
