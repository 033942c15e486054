#pragma once

#include "SubRate/Fx/MultitapDelay/MultitapDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct MultitapDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t tap2Delay; // samples at 48 kHz, Q14
    int32_t tap2Level; // 0x7FFFFFFF: tap 2 has no level of its own
    int32_t tap1Delay; // samples, Q14
    int32_t tap1Level; // linear gain, Q31
    int32_t inputTrim; // linear gain, Q31
    int32_t feedbackTap2;
    int32_t highDamping;
    int32_t lowDamping;
    int32_t stereoWidth;
    int32_t straightFeedback; // routing words of the mode
    int32_t crossFeedback;
    int32_t crossOutput;
    int32_t straightOutput;
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(MultitapDelayAudioRateParams) == 64);
static_assert(offsetof(MultitapDelayAudioRateParams, tap2Delay) == 8);
static_assert(offsetof(MultitapDelayAudioRateParams, tap1Delay) == 16);
static_assert(offsetof(MultitapDelayAudioRateParams, lowDamping) == 36);
static_assert(offsetof(MultitapDelayAudioRateParams, straightFeedback) == 44);
static_assert(offsetof(MultitapDelayAudioRateParams, smoothing) == 60);

// Two delay taps, free or tempo-synchronised: tap 1 with its level, tap 2
// with feedback and damping, in one of four feedback and output routings.
class EffectMultitapDelay
    : public ParameterTableEffect<EffectMultitapDelay, TavuProtocolMessage::MultitapDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 49;
    // The longest tap the DSP's line holds.
    static constexpr float kMaxSyncedSamples = 65535.0f;

    EffectMultitapDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    void ChangeEnabled();
    int32_t TapWord(int sync, float bpm, const IntParameter& time, const IntParameter& baseNote,
                    const IntParameter& times, IntParameter& timeOver, const ModulationSourceData* data);

    IntParameter mInputTrim;
    IntParameter mMode;
    IntParameter mDelayTimeTap1;
    IntParameter mLevelTap1;
    IntParameter mDelayTimeTap2;
    IntParameter mFeedbackTap2;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mBaseNoteTap1;
    IntParameter mTimesTap1;
    IntParameter mTimeOverTap1;
    IntParameter mBaseNoteTap2;
    IntParameter mTimesTap2;
    IntParameter mTimeOverTap2;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mStereoWidth;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};

using EffectAlgorithmMultitapDelay = EffectAlgorithm<EffectMultitapDelay>;
} // namespace Quorvane
