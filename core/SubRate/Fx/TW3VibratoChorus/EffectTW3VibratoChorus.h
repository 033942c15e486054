#pragma once

#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct TW3VibratoChorusEffectAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    TW3VibratoChorusAudioRateParams vibratoChorus;
};
static_assert(sizeof(TW3VibratoChorusEffectAudioRateParams) == 28);
static_assert(offsetof(TW3VibratoChorusEffectAudioRateParams, vibratoChorus) == 8);

// The tonewheel organ's scanner vibrato/chorus as an insert effect: the
// component itself joined with the effect base over one server object, so
// its parameters are the effect's children and its message the effect's.
// The effect plays it as the lower manual alone.
class EffectTW3VibratoChorus : public EffectBase, public TW3VibratoChorus
{
  public:
    using Algorithm = EffectAlgorithm<EffectTW3VibratoChorus>;
    static constexpr EffectAlgorithmType kType = 15;

    EffectTW3VibratoChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectTW3VibratoChorus() override;

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return &mAlgorithm; }
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    // The slot's tick and the component's, told apart by their arguments.
    using EffectBase::DoProcessSubRate;
    using EffectBase::ProcessSubRate;
    using TW3VibratoChorus::ProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    // Both the effect's storage and the component's come here.
    void Store(TavuProtocolMessage::TW3VibratoChorus& message) const override;
    void Recall(const TavuProtocolMessage::TW3VibratoChorus& message) override;
    bool StoreEffectMessage(google::protobuf::Message& message) const override;
    bool RecallEffectMessage(const google::protobuf::Message& message) override;

    bool AreComponentsInitialized() const { return mInitialized; }

  private:
    const Algorithm& mAlgorithm;
    TW3VibratoChorusSubRateParams mState{};
    bool mInitialized = false;
};
} // namespace Quorvane
