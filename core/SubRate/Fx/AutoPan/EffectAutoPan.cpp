/*
 * Fills the block of an auto-pan, whose depth comes from a one-row parameter table and whose
 * motion comes from its own stereo LFO. The table handles the depth's word and storage, while the
 * LFO, which is no row, is processed, stored and recalled by separate calls.
 */
#include "SubRate/Fx/AutoPan/EffectAutoPan.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectAutoPanImpl
{
constexpr int kDepthOffset = offsetof(AutoPanAudioRateParams, depth);
} // namespace EffectAutoPanImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectAutoPan::kRows[] = {
    {EffectMember<&EffectAutoPan::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 100,
     Stored(2), EffectAutoPanImpl::kDepthOffset, &EffectWord::Q31},
};
const EffectParameterTable EffectAutoPan::kParameters{kRows};

EffectAutoPan::EffectAutoPan(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLfo("LFO", 1.0f, 1, 0, 90, 0)
{
    RegisterParameters();
    AddChildObject(&mLfo);
}

// The LFO is a member, so it has to leave the child list before it is destroyed.
EffectAutoPan::~EffectAutoPan()
{
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

void EffectAutoPan::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<AutoPanAudioRateParams*>(block);
    p->fixed12 = kQ31Max;
    WriteParameterWords(data, block);
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectAutoPan::Store(TavuProtocolMessage::AutoPanEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// A message without an LFO part still recalls the LFO, from protobuf's empty default instance.
void EffectAutoPan::Recall(const TavuProtocolMessage::AutoPanEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
