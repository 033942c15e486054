#pragma once

#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/MultibandLimiter/MultibandLimiterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct MultibandLimiterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t attack;       // 1 - c, Q31
    int32_t release;      // 1 - c, Q31
    int32_t threshold;    // Q31
    int32_t inverseRatio; // Q31
    int32_t gainAdjust;   // Q27
    int32_t offset[3];    // low, mid, high, Q31
    StereoPeakLevelMeterAudioRateParams meter[3];
};
static_assert(sizeof(MultibandLimiterAudioRateParams) == 52);
static_assert(offsetof(MultibandLimiterAudioRateParams, gainAdjust) == 24);
static_assert(offsetof(MultibandLimiterAudioRateParams, offset) == 28);
static_assert(offsetof(MultibandLimiterAudioRateParams, meter) == 40);

// The status of the three bands: low, mid, high.
struct MultibandLimiterAudioRateStatus
{
    StereoPeakLevelMeterAudioRateStatus band[3];
};
static_assert(sizeof(MultibandLimiterAudioRateStatus) == 24);

// A limiter over three bands the DSP splits: one ratio, threshold, attack,
// release and make-up gain, an offset per band, a stereo meter per band.
class EffectMultibandLimiter
    : public ParameterTableEffect<EffectMultibandLimiter, TavuProtocolMessage::MultibandLimiterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 45;
    static constexpr int kNumBands = 3;

    EffectMultibandLimiter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMultibandLimiter() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void DoEnable() override;
    void DoDisable() override;

    // Low, mid, high: all three are named "Gain Reduction Meter".
    StereoEffectGainReductionMeter& GetGainReductionMeter(int band) { return *mMeters[band]; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mRatio;
    IntParameter mThreshold;
    IntParameter mAttack;
    IntParameter mRelease;
    IntParameter mLowOffset;
    IntParameter mMidOffset;
    IntParameter mHighOffset;
    IntParameter mGainAdjust;
    StereoEffectGainReductionMeter mLowMeter;
    StereoEffectGainReductionMeter mMidMeter;
    StereoEffectGainReductionMeter mHighMeter;
    StereoEffectGainReductionMeter* const mMeters[kNumBands];

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmMultibandLimiter = EffectAlgorithm<EffectMultibandLimiter>;
} // namespace Quorvane
