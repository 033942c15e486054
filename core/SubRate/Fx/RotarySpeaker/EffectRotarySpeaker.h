#pragma once

#include "SubRate/Components/TW3Amp/TW3Amp.h"
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/RotarySpeaker/RotarySpeakerEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The block: the components' own blocks, placed.
struct RotarySpeakerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    TW3AmpAudioRateParams amp;
    TW3RotaryAudioRateParams rotary;
};
static_assert(sizeof(RotarySpeakerAudioRateParams) == 92);
static_assert(offsetof(RotarySpeakerAudioRateParams, amp) == 8);
static_assert(offsetof(RotarySpeakerAudioRateParams, rotary) == 40);
static_assert(sizeof(TW3RotaryAudioRateStatus) <= sizeof(EffectBaseAudioRateStatus));

// The tonewheel organ's amp and rotary speaker in an insert slot. The
// components carry every parameter; the effect initialises their host state
// once, runs their meters while the slot is enabled and places their blocks.
class EffectRotarySpeaker
    : public ParameterTableEffect<EffectRotarySpeaker, TavuProtocolMessage::RotarySpeakerEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 66;

    EffectRotarySpeaker(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectRotarySpeaker() override;

    void DoEnable() override;
    void DoDisable() override;
    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void Store(TavuProtocolMessage::RotarySpeakerEffect& message) const override;
    void Recall(const TavuProtocolMessage::RotarySpeakerEffect& message) override;

    static const EffectParameterTable kParameters;

    TW3Amp& GetAmp() { return mAmp; }
    TW3Rotary& GetRotary() { return mRotary; }
    // Sub-rate thread, or once it has stopped.
    const TW3RotarySubRateParams& GetRotaryState() const { return mRotaryState; }
    bool AreComponentsInitialized() const { return mInitialized; }

  private:
    TW3Amp mAmp;
    TW3Rotary mRotary;
    TW3AmpSubRateParams mAmpState{};
    TW3RotarySubRateParams mRotaryState{};
    // Set on the first processed tick and never reset: a later enable or
    // recall goes on with the components' host state.
    bool mInitialized = false;
};
} // namespace Quorvane
