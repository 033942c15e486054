#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/ReverseDelay/ReverseDelayEffect.pb.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ReverseDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;    // half the linear gain, Q31
    int32_t feedback;     // Q31
    uint8_t feedbackMode; // 1 for "Reverse/Forward"
    uint8_t unwritten17[3];
    int32_t reverseDelay; // samples at 48 kHz, Q14
    int32_t leftDelay;
    int32_t rightDelay;
    int32_t reverseLength; // whole samples
    int32_t reverseLevel;  // linear gain, Q31
    int32_t leftLevel;
    int32_t rightLevel;
    int32_t highDamping; // Q31
    uint8_t syncTrigger; // 1 while the trigger source is above the threshold
    uint8_t unwritten53[3];
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(ReverseDelayAudioRateParams) == 60);
static_assert(offsetof(ReverseDelayAudioRateParams, feedbackMode) == 16);
static_assert(offsetof(ReverseDelayAudioRateParams, reverseDelay) == 20);
static_assert(offsetof(ReverseDelayAudioRateParams, reverseLength) == 32);
static_assert(offsetof(ReverseDelayAudioRateParams, highDamping) == 48);
static_assert(offsetof(ReverseDelayAudioRateParams, syncTrigger) == 52);
static_assert(offsetof(ReverseDelayAudioRateParams, smoothing) == 56);

// A reversed delay beside a left and a right delay, free or tempo-
// synchronised, with a feedback in two modes and a trigger taken from a
// modulation source.
class EffectReverseDelay
    : public ParameterTableEffect<EffectReverseDelay, TavuProtocolMessage::ReverseDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 64;
    // The longest time the reversing line holds (0.9 s).
    static constexpr float kMaxSyncedSamples = 43200.0f;

    EffectReverseDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mReverseTime;
    IntParameter mReverseLevel;
    IntParameter mDelayTimeLeft;
    IntParameter mLevelLeft;
    IntParameter mDelayTimeRight;
    IntParameter mLevelRight;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mReverseBaseNote;
    IntParameter mReverseTimes;
    IntParameter mBaseNoteLeft;
    IntParameter mTimesLeft;
    IntParameter mBaseNoteRight;
    IntParameter mTimesRight;
    IntParameter mTimeOver;
    IntParameter mFeedbackMode;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    ModulationSourceSelector mSyncTriggerSource;
    IntParameter mSyncTriggerThreshold;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};

using EffectAlgorithmReverseDelay = EffectAlgorithm<EffectReverseDelay>;
} // namespace Quorvane
