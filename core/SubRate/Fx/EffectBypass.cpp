/*
 * Builds the effect of an "Off" slot from one shared algorithm object, made on first use; each
 * effect holds a reference to its algorithm, which must outlive it.
 */
#include "SubRate/Fx/EffectBypass.h"

namespace Quorvane
{
EffectAlgorithmBypass::EffectAlgorithmBypass()
    : EffectAlgorithm<EffectBypass>(EffectAlgorithmRegistration::kBypassRow)
{
}

EffectAlgorithmBypass& EffectAlgorithmBypass::GetInstance()
{
    static EffectAlgorithmBypass instance;
    return instance;
}

EffectBypass::EffectBypass(const EffectSlotConfiguration& configuration,
                           const EffectAlgorithm<EffectBypass>& algorithm)
    : EffectBase(configuration, WetDryUnipolar, 0, 0), mAlgorithm(algorithm)
{
}
} // namespace Quorvane
