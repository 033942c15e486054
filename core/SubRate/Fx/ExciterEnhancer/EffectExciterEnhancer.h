#pragma once

#include "SubRate/Fx/ExciterEnhancer/ExciterEnhancerEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ExciterEnhancerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    FirstOrderFilterCoeffs lowShelf; // block exponent, then b0, b1, c
    FirstOrderFilterCoeffs highShelf;
    int32_t emphasisRatio; // Q27, 24000 / emphasis Hz
    int32_t delayRight;    // samples at 48 kHz
    int32_t delayLeft;
    int32_t blend; // Q31
    int32_t depth; // Q31
    int32_t trim;  // Q31 linear gain
};
static_assert(sizeof(ExciterEnhancerAudioRateParams) == 64);
static_assert(offsetof(ExciterEnhancerAudioRateParams, lowShelf) == 8);
static_assert(offsetof(ExciterEnhancerAudioRateParams, highShelf) == 24);
static_assert(offsetof(ExciterEnhancerAudioRateParams, emphasisRatio) == 40);
static_assert(offsetof(ExciterEnhancerAudioRateParams, delayRight) == 44);
static_assert(offsetof(ExciterEnhancerAudioRateParams, trim) == 60);

// Brightens and widens: a shelving pre-EQ and trim, then an emphasis
// stage with a blend, a depth and two short delays.
class EffectExciterEnhancer
    : public ParameterTableEffect<EffectExciterEnhancer, TavuProtocolMessage::ExciterEnhancerEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 27;

    EffectExciterEnhancer(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // Q27 of 24000 / f for an emphasis frequency in Hz as Q14, single precision.
    static int32_t EmphasisRatioWord(int32_t hzQ14);

  private:
    IntParameter mInputTrim;
    IntParameter mLowShelfType;
    IntParameter mLowShelfGain;
    IntParameter mHighShelfType;
    IntParameter mHighShelfGain;
    IntParameter mEmphasisFrequency;
    IntParameter mBlend;
    IntParameter mDelayLeft;
    IntParameter mDelayRight;
    IntParameter mDepth;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
