#pragma once

#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstdint>

namespace Quorvane
{
// The pedal of a wah: a position parameter (0 to 100) whose routes act as
// its mode parameter says ("Add", "Multiply", "Overwrite"), and the state
// the "Overwrite" rule keeps between ticks. Both parameters are members of
// the effect, which registers and stores them; the pair reads them.
class EffectExpressionPedal
{
  public:
    EffectExpressionPedal(const ExpressionParameter& position, IntParameter& mode)
        : mPosition(position), mMode(mode)
    {
    }

    // The effect's DoEnable: "Overwrite" starts again from the position's
    // own value.
    void Reset() { mState = {}; }

    // Sub-rate, no heap: the position under its mode, normalised Q30.
    int GetValueNormalizedQ30(const ModulationSourceData* data)
    {
        return mPosition.GetExpressionValueWithModulationsNormalizedQ30(mMode, data, mState);
    }
    // The same, doubled into Q31 (100 gives 0x7FFFFFFF).
    int32_t GetValueQ31(const ModulationSourceData* data);

    // After the effect recalled both parameters. Sounds stored before the
    // mode existed lack its field: they play "Overwrite", and any routes the
    // mode parameter holds go, both as internal changes.
    void RecallMode(bool modeFieldPresent);

    const ExpressionModulationSubRateParams& GetState() const { return mState; }

  private:
    const ExpressionParameter& mPosition;
    IntParameter& mMode;
    ExpressionModulationSubRateParams mState;
};
static_assert(sizeof(ExpressionModulationSubRateParams) == 16);
} // namespace Quorvane
