#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Decimator/DecimatorEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct DecimatorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t samplingRatio; // Q30, fs / 48000
    int32_t preLowPass;    // Q31, (48000 - fs) / 48000 or 0
    int32_t highDamping;   // Q31
    int32_t level;         // Q31
    int32_t fixed24;       // 0x7FFFFFFF
    int32_t depth;         // Q31
    uint8_t bits;          // 4..24
    uint8_t unwritten33[3];
    EffectMonoralLfoAudioRateParams lfo;
};
static_assert(sizeof(DecimatorAudioRateParams) == 68);
static_assert(offsetof(DecimatorAudioRateParams, samplingRatio) == 8);
static_assert(offsetof(DecimatorAudioRateParams, fixed24) == 24);
static_assert(offsetof(DecimatorAudioRateParams, depth) == 28);
static_assert(offsetof(DecimatorAudioRateParams, bits) == 32);
static_assert(offsetof(DecimatorAudioRateParams, lfo) == 36);

// Resampling to a lower rate (with a low-pass tied to it), fewer bits, high
// damping and level; its own LFO sweeps the rate.
class EffectDecimator : public ParameterTableEffect<EffectDecimator, TavuProtocolMessage::DecimatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 16;

    EffectDecimator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDecimator() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::DecimatorEffect& message) const override;
    void Recall(const TavuProtocolMessage::DecimatorEffect& message) override;

    static const EffectParameterTable kParameters;

    // The ratio word and the pre low-pass word of a sampling frequency in Hz.
    static int32_t SamplingRatioWord(float hz);
    static int32_t PreLowPassWord(float hz);

    EffectMonoralLfo& GetLfo() { return mLfo; }

  private:
    IntParameter mPreLowPass;
    IntParameter mSamplingFrequency;
    IntParameter mLfoDepth;
    IntParameter mHighDamping;
    IntParameter mResolution;
    IntParameter mOutputLevel;
    EffectMonoralLfo mLfo;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
