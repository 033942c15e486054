/*
 * Fills the block of a chorus whose sound is set by constants, apart from one modulatable depth.
 * The row table links the depth member to its stored field, its place in the block and DepthWord,
 * the conversion that WriteParameterWords applies. DoProcessSubRate writes the constants first and
 * then the table's words.
 */
#include "SubRate/Fx/DumarelEnsemble/EffectDumarelEnsemble.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

namespace Quorvane
{
namespace EffectDumarelEnsembleImpl
{
// The depth as a fraction of 100 %, times 307.2 in double precision.
int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The value arrives in Q14, so 100 % is 100 * 16384 = 1638400 and the quotient is 1.0. Times
    // 307.2 that gives the top word of 307.
    const float x = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 1638400.0f;
    return EffectFixedPoint::DoubleToInt32(static_cast<double>(x) * 307.2);
}

constexpr int kDepth = offsetof(DumarelEnsembleAudioRateParams, depth);
} // namespace EffectDumarelEnsembleImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDumarelEnsemble::kRows[] = {
    {EffectMember<&EffectDumarelEnsemble::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(2), EffectDumarelEnsembleImpl::kDepth, &EffectDumarelEnsembleImpl::DepthWord},
};
const EffectParameterTable EffectDumarelEnsemble::kParameters{kRows};

EffectDumarelEnsemble::EffectDumarelEnsemble(const EffectSlotConfiguration& configuration,
                                             const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    RegisterParameters();
}

EffectDumarelEnsemble::~EffectDumarelEnsemble() = default;

void EffectDumarelEnsemble::DoProcessSubRate(const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<DumarelEnsembleAudioRateParams*>(block);
    // The constants are written again on every pass, so the block need not keep its content
    // between passes.
    p->fixed8 = 0x2AAAAAAA;
    p->fixed16 = 465288;
    p->fixed20 = 24159;
    p->fixed24 = 0x0AAAA7DE;
    p->fixed28 = 0x7FFFFFFF;
    p->fixed32 = 0x55555555;
    p->fixed36 = static_cast<int32_t>(0xAAAAAAAAu);
    WriteParameterWords(data, block);
}
} // namespace Quorvane
