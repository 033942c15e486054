#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/GrainShifter/GrainShifterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct GrainShifterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;                   // 0x40000000
    int32_t grainLength;              // samples, 15 fraction bits
    int32_t gate;                     // 0x7FFFFFFF below the threshold or without a source
    int32_t fixed20;                  // 0x7EB85100
    int32_t fixed24;                  // 0x40003200
    EffectLfoBaseAudioRateParams lfo; // the "Sample Cycle LFO"
};
static_assert(sizeof(GrainShifterAudioRateParams) == 48);
static_assert(offsetof(GrainShifterAudioRateParams, grainLength) == 12);
static_assert(offsetof(GrainShifterAudioRateParams, gate) == 16);
static_assert(offsetof(GrainShifterAudioRateParams, fixed24) == 24);
static_assert(offsetof(GrainShifterAudioRateParams, lfo) == 28);

// Replays grains of its input, one per cycle of its own LFO; a modulation
// source at or above a threshold holds the replay.
class EffectGrainShifter
    : public ParameterTableEffect<EffectGrainShifter, TavuProtocolMessage::GrainShifterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 32;

    EffectGrainShifter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectGrainShifter() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::GrainShifterEffect& message) const override;
    void Recall(const TavuProtocolMessage::GrainShifterEffect& message) override;

    // The grain length word of a "Duration" read as Q14 percent, no longer
    // than one period of an LFO whose rate word is given.
    static int32_t GrainLengthWord(int32_t durationQ14, int32_t lfoRateWord);

    static const EffectParameterTable kParameters;

    EffectLfoBase& GetLfo() { return mLfo; }

  private:
    IntParameter mDuration;
    ModulationSourceSelector mTriggerSource;
    IntParameter mThreshold;
    EffectLfoBase mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
