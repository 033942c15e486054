#pragma once

#include "SubRate/Components/Modulator/ModulatorTrigger.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/VintageFlanger/VintageFlangerEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct VintageFlangerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    uint32_t rate;      // phase step per sample, 2^32 a cycle
    int32_t depth;      // Q31 1 - depth
    int32_t resonance;  // Q31 1 - (1 - resonance)^2
    int32_t manual;     // Q31 (1 - manual)^2
    uint32_t resets;    // LFO restarts so far, wrapping
    int32_t resetPhase; // Q31, +1.0 = 180 degrees
};
static_assert(sizeof(VintageFlangerAudioRateParams) == 32);
static_assert(offsetof(VintageFlangerAudioRateParams, rate) == 8);
static_assert(offsetof(VintageFlangerAudioRateParams, depth) == 12);
static_assert(offsetof(VintageFlangerAudioRateParams, resonance) == 16);
static_assert(offsetof(VintageFlangerAudioRateParams, manual) == 20);
static_assert(offsetof(VintageFlangerAudioRateParams, resets) == 24);
static_assert(offsetof(VintageFlangerAudioRateParams, resetPhase) == 28);

// A flanger with one LFO that a modulation source can restart: each
// crossing of the trigger's threshold counts up a word the DSP watches.
class EffectVintageFlanger
    : public ParameterTableEffect<EffectVintageFlanger, TavuProtocolMessage::VintageFlangerEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 83;

    EffectVintageFlanger(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectVintageFlanger() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::VintageFlangerEffect& message) const override;
    void Recall(const TavuProtocolMessage::VintageFlangerEffect& message) override;

    static const EffectParameterTable kParameters;

    ModulatorTrigger& GetTrigger() { return mTrigger; }

  private:
    IntParameter mSpeed;
    IntParameter mDepth;
    IntParameter mResonance;
    IntParameter mManual;
    ModulatorTrigger mTrigger;
    IntParameter mResetPhase;
    // Sub-rate thread only.
    ModulatorTriggerSubRateParams mTriggerState{};
    bool mInitialized = false;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
