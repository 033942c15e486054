/*
 * Runs an organ amp and a rotary speaker as one insert effect: each tick goes to the two
 * components, which hold their own parameters and write to their places in the slot's block. The
 * first tick initialises both before they process. Enabling and disabling the slot switches the
 * rotary's meters and leaves the components' state alone.
 */
#include "SubRate/Fx/RotarySpeaker/EffectRotarySpeaker.h"

namespace Quorvane
{
const EffectParameterTable EffectRotarySpeaker::kParameters{};

EffectRotarySpeaker::EffectRotarySpeaker(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mAmp("Amp"),
      mRotary("Rotary")
{
    // The common children must be registered before Amp and Rotary, as the child order is checked
    // by index.
    RegisterParameters();
    AddChildObject(&mAmp);
    AddChildObject(&mRotary);
}

EffectRotarySpeaker::~EffectRotarySpeaker()
{
    // The components are members: they leave the child list before they go.
    RemoveChildObject(GetIndexOfChildObject(&mRotary), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mAmp), 1, false);
}

void EffectRotarySpeaker::DoEnable()
{
    mRotary.ActivateMeters();
}

void EffectRotarySpeaker::DoDisable()
{
    mRotary.DeactivateMeters();
}

void EffectRotarySpeaker::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                                           const EffectBaseAudioRateStatus* status)
{
    auto* p = reinterpret_cast<RotarySpeakerAudioRateParams*>(block);
    if (!mInitialized)
    {
        mAmp.Initialize(data, &mAmpState, &p->amp);
        mRotary.Initialize(data, &mRotaryState, &p->rotary);
        mInitialized = true;
    }
    mAmp.ProcessSubRate(data, &mAmpState, &p->amp);
    // The slot's status area is the rotary's: horn at 0, rotor at 8.
    mRotary.ProcessSubRate(data, &mRotaryState, &p->rotary,
                           reinterpret_cast<const TW3RotaryAudioRateStatus*>(status));
}

void EffectRotarySpeaker::Store(TavuProtocolMessage::RotarySpeakerEffect& message) const
{
    StoreParameters(message);
    mAmp.Store(*message.mutable_amp());
    mRotary.Store(*message.mutable_rotary());
}

void EffectRotarySpeaker::Recall(const TavuProtocolMessage::RotarySpeakerEffect& message)
{
    RecallParameters(message);
    // An absent amp or rotary message reads as its default instance, so a recall without them
    // resets the components instead of leaving them as they were.
    mAmp.Recall(message.amp());
    mRotary.Recall(message.rotary());
}
} // namespace Quorvane
