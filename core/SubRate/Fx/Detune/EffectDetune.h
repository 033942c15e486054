#pragma once

#include "SubRate/Fx/Detune/DetuneEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct DetuneAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputLevel;  // Q30
    int32_t noShift;     // 0x7FFFFFFF when the slope is exactly 0
    int32_t slope;       // Q31 of (1 - r) / 1024
    int32_t delay;       // Q14 samples
    int32_t feedback;    // Q31, signed
    int32_t highDamping; // Q31
};
static_assert(sizeof(DetuneAudioRateParams) == 32);
static_assert(offsetof(DetuneAudioRateParams, inputLevel) == 8);
static_assert(offsetof(DetuneAudioRateParams, slope) == 16);
static_assert(offsetof(DetuneAudioRateParams, highDamping) == 28);

// A pitch shift of up to a semitone either way through a delay with
// feedback and damping.
class EffectDetune : public ParameterTableEffect<EffectDetune, TavuProtocolMessage::DetuneEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 17;

    EffectDetune(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDetune() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // The shift slope (1 - r) / 1024 of a shift read as Q14 cents.
    static float Slope(int32_t centsQ14);

  private:
    IntParameter mInputTrim;
    IntParameter mPitchShift;
    IntParameter mDelayTime;
    IntParameter mFeedback;
    IntParameter mHighDamping;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
