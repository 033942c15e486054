/*
 * Lets the vibrato/chorus component run as an insert effect by passing the slot's calls on to it.
 * A tick hands the component the part of the block behind the two gains, after a one-time setup on
 * the first tick. Storage goes through the typed Store and Recall, which add the effect's common
 * fields to the component's own.
 */
#include "SubRate/Fx/TW3VibratoChorus/EffectTW3VibratoChorus.h"

#include "SubRate/Fx/EffectCommon.pb.h"

namespace Quorvane
{
// ServerObject is a virtual base shared by both parents, so this most derived class must construct
// it.
EffectTW3VibratoChorus::EffectTW3VibratoChorus(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ServerObject(""), EffectBase(configuration, WetDryUnipolar, 100, FeatureAll),
      TW3VibratoChorus("", ManualEnableNone), mAlgorithm(algorithm)
{
}

EffectTW3VibratoChorus::~EffectTW3VibratoChorus() = default;

void EffectTW3VibratoChorus::UpdateWetDryCoeffs(const ModulationSourceData* data,
                                                EffectBaseAudioRateParams* block)
{
    UpdateWetDryCoeffsLinear(data, block);
}

void EffectTW3VibratoChorus::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<TW3VibratoChorusEffectAudioRateParams*>(block);
    // Setup waits for the first tick because it needs the modulation data and the block.
    if (!mInitialized)
    {
        TW3VibratoChorus::Initialize(data, &mState, &p->vibratoChorus);
        mInitialized = true;
    }
    // A slot carries one signal: it goes the lower manual's way.
    const ManualEnableState enables{1, 0};
    ProcessSubRate(data, &mState, &p->vibratoChorus, enables);
}

void EffectTW3VibratoChorus::Store(TavuProtocolMessage::TW3VibratoChorus& message) const
{
    StoreCommon(*message.mutable_effect_common());
    TW3VibratoChorus::Store(message);
}

void EffectTW3VibratoChorus::Recall(const TavuProtocolMessage::TW3VibratoChorus& message)
{
    RecallCommon(message.effect_common());
    TW3VibratoChorus::Recall(message);
}

// A message of another type is refused with false and left untouched.
bool EffectTW3VibratoChorus::StoreEffectMessage(google::protobuf::Message& message) const
{
    auto* own = dynamic_cast<TavuProtocolMessage::TW3VibratoChorus*>(&message);
    if (own == nullptr)
        return false;
    Store(*own);
    return true;
}

bool EffectTW3VibratoChorus::RecallEffectMessage(const google::protobuf::Message& message)
{
    const auto* own = dynamic_cast<const TavuProtocolMessage::TW3VibratoChorus*>(&message);
    if (own == nullptr)
        return false;
    Recall(*own);
    return true;
}
} // namespace Quorvane
