/*
 * Works out the routing and phase-lock words, the offset word, the output gains and the enable
 * states for the dual effects, without keeping any state. Callers pass the modulated reading from
 * SwitchValue to the word functions, but stored values to ChangeEnabled, so modulation never flips
 * an enable state.
 */
#include "SubRate/Fx/DualEffectRouting.h"

#include "Parameter/ParameterBase.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane::DualEffectRouting
{
int32_t NegatedPhaseOffsetWord(int32_t offsetQ30)
{
    // The Q30 value times the Q31 constant -1.0, rounded as every Q30 product,
    // then wrapped: the product is exact, so the word is -2 x Q30 mod 2^32.
    const int64_t product = static_cast<int64_t>(offsetQ30) * INT64_C(-2147483648);
    // The product is a multiple of 2^31 and the addend is below 2^30, so the shift drops the
    // addend again.
    const int64_t rounded = product + (product >= 0 ? INT64_C(0x20000000) : INT64_C(0x1FFFFFFF));
    return EffectFixedPoint::Wrap32(rounded >> 30);
}

SelectorPair RoutingWords(int routing)
{
    return routing == 0 ? SelectorPair{kQ31Max, 0} : SelectorPair{0, kQ31Max};
}

SelectorPair PhaseLockWords(int lock)
{
    return lock != 0 ? SelectorPair{kQ31Max, 0} : SelectorPair{0, kQ31Max};
}

OutputGains CalculateOutputGains(int routing, int outputMode, float level1, float level2, bool halveStereo)
{
    // In series process 1 is heard only through process 2, so its own gains are 0.
    if (routing != 0)
        return {0, 0, kQ31Max, kQ31Max};
    // Halved because in mono both processes add up in each output: two at 0 dB give 0.5 + 0.5 =
    // 1.0.
    const int32_t half1 = FloatToQ31(level1 * 0.5f);
    const int32_t half2 = FloatToQ31(level2 * 0.5f);
    if (outputMode == 0)
        return {half1, half1, half2, half2};
    if (halveStereo)
        return {half1, 0, 0, half2};
    return {FloatToQ31(level1), 0, 0, FloatToQ31(level2)};
}

int SwitchValue(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulations(data);
}

void ChangeEnabled(int storedRouting, int storedLock, Object* const* outputParameters, int count,
                   Object& phaseOffset, EffectLfoBase& secondLfo)
{
    for (int i = 0; i < count; ++i)
        outputParameters[i]->SetEnabled(storedRouting == 0);
    if (storedLock == 1)
    {
        phaseOffset.SetEnabled(true);
        secondLfo.DisenableAll();
    }
    else
    {
        phaseOffset.SetEnabled(false);
        secondLfo.EnableLfo();
    }
}
} // namespace Quorvane::DualEffectRouting
