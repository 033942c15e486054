/*
 * Doubles the pedal's Q30 position into Q31, and puts the mode back to "Overwrite" without routes
 * when a stored sound has no mode field.
 */
#include "SubRate/Fx/ExpressionPedal/EffectExpressionPedal.h"

#include "SubRate/Fx/Util/EffectFixedPoint.h"

namespace Quorvane
{
int32_t EffectExpressionPedal::GetValueQ31(const ModulationSourceData* data)
{
    // At full travel 0x40000000 doubled is one past the largest int32_t, so it must saturate.
    return EffectFixedPoint::SaturatingDouble(GetValueNormalizedQ30(data));
}

void EffectExpressionPedal::RecallMode(bool modeFieldPresent)
{
    if (modeFieldPresent)
        return;
    mMode.SetValue(ParameterValue(static_cast<int>(ExpressionModulationMode::Overwrite)),
                   Object::ChangeTypeInternal, false);
    mMode.DeleteChildObjects(0, mMode.GetNumChildObjects(), Object::ChangeTypeInternal);
}
} // namespace Quorvane
