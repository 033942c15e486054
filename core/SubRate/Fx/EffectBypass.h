#pragma once

#include "SubRate/Fx/EffectAlgorithm.h"

namespace Quorvane
{
class EffectBypass;

// The algorithm of "Off": type 0, an 8-byte block (wet and dry only), no
// cost. Always registry index 0.
class EffectAlgorithmBypass : public EffectAlgorithm<EffectBypass>
{
  public:
    static EffectAlgorithmBypass& GetInstance();

  private:
    EffectAlgorithmBypass();
};

// What a slot holds while its type is "Off": no "Enable", no "Wet/Dry", no
// meter, no parameters; never enabled; the dry signal passes.
class EffectBypass : public EffectBase
{
  public:
    EffectBypass(const EffectSlotConfiguration& configuration,
                 const EffectAlgorithm<EffectBypass>& algorithm);

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return &mAlgorithm; }
    bool IsEffectEnabled() const override { return false; }
    bool ProcessEnableParam(const ModulationSourceData*) override { return false; }
    void UpdateWetDryCoeffs(const ModulationSourceData*, EffectBaseAudioRateParams* block) override
    {
        UpdateWetDryCoeffsBypass(block);
    }
    using EffectBase::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData*, EffectBaseAudioRateParams*) override {}
    // The Effect message carries the empty bypass case; nothing of its own.
    bool StoreEffectMessage(google::protobuf::Message&) const override { return true; }
    bool RecallEffectMessage(const google::protobuf::Message&) override { return true; }

  private:
    const EffectAlgorithm<EffectBypass>& mAlgorithm;
};
} // namespace Quorvane
