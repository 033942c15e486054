#pragma once

#include "Bank/MixerSignalSelector.h"
#include "SubRate/Fx/EffectSignalSource.h"

namespace Quorvane
{
class InsertEffectContainerInfo;
struct EffectSlotConfiguration;

// The side-chain source of an effect: "Effect Input" or a signal offered at
// the effect's place in the mixer. It stays registered with the container
// of its slot, which rebinds it when the container moves to another
// performance. Without a container (an effect made on its own) it is bound
// to the configuration's performance only.
class EffectInputSignalSelector : public InputSignalSelector, public EffectSignalSource
{
  public:
    // Makes the effects' side-chain sources of this class from now on.
    static void Install();

    EffectInputSignalSelector(const char* name, const EffectSlotConfiguration& configuration);
    ~EffectInputSignalSelector() override;

    EffectInputSignalSelector(const EffectInputSignalSelector&) = delete;
    EffectInputSignalSelector& operator=(const EffectInputSignalSelector&) = delete;

    InsertEffectContainerInfo* GetContainerInfo() const { return mContainerInfo; }

    IntParameter& GetSourceParameter() override { return *this; }
    int GetMixerSignalIdentifier() const override { return InputSignalSelector::GetMixerSignalIdentifier(); }
    void Store(TavuProtocolMessage::MixerSignalIdentifier& message) const override
    {
        InputSignalSelector::Store(message);
    }
    void Recall(const TavuProtocolMessage::MixerSignalIdentifier& message) override
    {
        InputSignalSelector::Recall(message);
    }

  private:
    InsertEffectContainerInfo* mContainerInfo;
};
} // namespace Quorvane
