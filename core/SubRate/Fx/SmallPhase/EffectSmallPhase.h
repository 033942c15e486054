#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/SmallPhase/SmallPhaseEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct SmallPhaseAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t rate;         // phase step per sample
    uint8_t color;        // 1 on, 0 off
    uint8_t unwritten[3]; // part of the word, never written
};
static_assert(sizeof(SmallPhaseAudioRateParams) == 16);
static_assert(offsetof(SmallPhaseAudioRateParams, rate) == 8);
static_assert(offsetof(SmallPhaseAudioRateParams, color) == 12);

// The smallest phaser: its sweep's speed and a colour switch.
class EffectSmallPhase : public ParameterTableEffect<EffectSmallPhase, TavuProtocolMessage::SmallPhaseEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 69;

    EffectSmallPhase(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectSmallPhase() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mSpeed;
    BoolParameter mColor;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
