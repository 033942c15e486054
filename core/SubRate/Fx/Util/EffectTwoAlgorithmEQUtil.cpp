#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"

namespace Quorvane
{

namespace
{

struct PreEQFrequencyTerms
{
    EQUtil::OskuShelvingEQ::FrequencyInfo oskuLow;
    EQUtil::OskuShelvingEQ::FrequencyInfo oskuHigh;
    EQUtil::OrfanidisShelvingEQ::FrequencyInfo orfanidisLow;
    EQUtil::OrfanidisShelvingEQ::FrequencyInfo orfanidisHigh;
};

// Computed once, by whichever comes first: this file's start-up below or a
// start-up step of another file that already updates a pre-EQ.
PreEQFrequencyTerms const& Terms()
{
    static PreEQFrequencyTerms const terms = []
    {
        PreEQFrequencyTerms t{};
        t.oskuLow.Calculate(EffectTwoAlgorithmEQUtil::kLowShelfFrequency);
        t.oskuHigh.Calculate(EffectTwoAlgorithmEQUtil::kHighShelfFrequency);
        t.orfanidisLow = EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(
            EffectTwoAlgorithmEQUtil::kLowShelfFrequency);
        t.orfanidisHigh = EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(
            EffectTwoAlgorithmEQUtil::kHighShelfFrequency);
        return t;
    }();
    return terms;
}

// Before any effect exists, so the sub-rate thread never runs the first use.
[[maybe_unused]] PreEQFrequencyTerms const& sStartUpTerms = Terms();

} // namespace

FirstOrderFilterCoeffs EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(int type, float gain)
{
    PreEQFrequencyTerms const& terms = Terms();
    if (type == 0)
    {
        return EQUtil::OskuShelvingEQ::CalculateCoeffs(terms.oskuLow, gain, false);
    }
    return EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(terms.orfanidisLow, gain);
}

FirstOrderFilterCoeffs EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(int type, float gain)
{
    PreEQFrequencyTerms const& terms = Terms();
    if (type == 0)
    {
        return EQUtil::OskuShelvingEQ::CalculateCoeffs(terms.oskuHigh, gain, true);
    }
    return EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(terms.orfanidisHigh, gain);
}

} // namespace Quorvane
