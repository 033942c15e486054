/*
 * Declares the DSP block of the two-delay effect and the effect class that fills it. The block is
 * a fixed layout that kRows addresses by byte offset; the class takes registration, storage and
 * recall from its static table and adds overrides for what the table does not cover.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/BiPhaseModulation/BiPhaseModulationEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct BiPhaseModulationAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;        // 0x7FFFFFFF
    // The two selectors are a pair: after each tick one is 0x7FFFFFFF and the other 0.
    int32_t inPhase;       // selector
    int32_t invertedPhase; // selector
    int32_t delayLeft;     // 16.16 samples
    int32_t delayRight;    // 16.16 samples
    int32_t depth1;        // 16.16
    int32_t depth2;        // 16.16
    int32_t highDamping;   // Q31
    int32_t feedback;      // Q31, signed
    EffectMonoralLfoAudioRateParams lfo1;
    EffectMonoralLfoAudioRateParams lfo2;

    // The words every tick starts from.
    void Initialize();
};
// Eleven 4-byte words (44 bytes) and two LFO blocks of 32 bytes make 108. The asserts stop a field
// from moving unnoticed, since the block is written by byte offset and through a cast.
static_assert(sizeof(BiPhaseModulationAudioRateParams) == 108);
static_assert(offsetof(BiPhaseModulationAudioRateParams, inPhase) == 12);
static_assert(offsetof(BiPhaseModulationAudioRateParams, delayLeft) == 20);
static_assert(offsetof(BiPhaseModulationAudioRateParams, depth1) == 28);
static_assert(offsetof(BiPhaseModulationAudioRateParams, highDamping) == 36);
static_assert(offsetof(BiPhaseModulationAudioRateParams, feedback) == 40);
static_assert(offsetof(BiPhaseModulationAudioRateParams, lfo1) == 44);
static_assert(offsetof(BiPhaseModulationAudioRateParams, lfo2) == 76);

// Two short delays with feedback, each swept by its own LFO, the LFOs in
// phase or inverted.
class EffectBiPhaseModulation
    : public ParameterTableEffect<EffectBiPhaseModulation, TavuProtocolMessage::BiPhaseModulationEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 9;

    EffectBiPhaseModulation(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectBiPhaseModulation() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::BiPhaseModulationEffect& message) const override;
    void Recall(const TavuProtocolMessage::BiPhaseModulationEffect& message) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mDelayLeft;
    IntParameter mDelayRight;
    IntParameter mDepth1;
    IntParameter mDepth2;
    BoolParameter mPhaseInvert;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    // Not in kRows, so each LFO needs its own call wherever the table's parameters are processed,
    // stored or recalled.
    EffectMonoralLfo mLfo1;
    EffectMonoralLfo mLfo2;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
