#pragma once

#include "SubRate/Fx/Ensemble/EnsembleEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct EnsembleAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;   // 0x3FFFFFFF
    int32_t slowRate; // phase step per sample
    int32_t fastRate; // phase step of 70/3 the slow frequency
    int32_t fixed20;  // 0xC0000000
    int32_t fixed24;  // 0x40000000
    int32_t fixed28;  // 0x3FFFFFFF
    int32_t shimmer;  // Q16
    int32_t fixed36;  // 960
    int32_t fixed40;  // 0x59970000
    int32_t depth;    // depth coefficient
};
static_assert(sizeof(EnsembleAudioRateParams) == 48);
static_assert(offsetof(EnsembleAudioRateParams, slowRate) == 12);
static_assert(offsetof(EnsembleAudioRateParams, fastRate) == 16);
static_assert(offsetof(EnsembleAudioRateParams, shimmer) == 32);
static_assert(offsetof(EnsembleAudioRateParams, depth) == 44);

// A stereo ensemble chorus: a slow LFO and a fast one at 70/3 its rate,
// a shimmer and a depth.
class EffectEnsemble : public ParameterTableEffect<EffectEnsemble, TavuProtocolMessage::EnsembleEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 24;

    EffectEnsemble(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectEnsemble() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // The fast rate word of a frequency read as Q14 of thousandths of a hertz.
    static int32_t FastRateWord(int32_t frequencyQ14);
    // The Q16 shimmer word of a shimmer read as Q14 percent.
    static int32_t ShimmerWord(int32_t shimmerQ14);

  private:
    IntParameter mDepth;
    IntParameter mFrequency;
    IntParameter mShimmer;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
