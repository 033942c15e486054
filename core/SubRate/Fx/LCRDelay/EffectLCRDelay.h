/*
 * Declares a three-tap delay effect and the 56-byte block of fixed-point words it hands to the
 * DSP. The parameters are members described row by row in a static table, which the base class
 * template works from. A delay word has two possible sources, a free time or a note length times a
 * count, so a second table, kTaps, ties both sources of a tap to its word. Enabling depends on the
 * tempo sync parameter, which is why changes of child values are handled here.
 */
#pragma once

#include "SubRate/Fx/LCRDelay/LCRDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct LCRDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    // The longest synced tap, 262143 samples, becomes 262143 * 4096 = 0x3FFFF000 and still fits
    // the word; one second is 48000 * 4096 = 196608000.
    int32_t delayLeft; // samples at 48 kHz, Q12
    int32_t delayCenter;
    int32_t delayRight;
    int32_t levelLeft; // linear gain, Q31
    int32_t levelCenter;
    int32_t levelRight;
    int32_t highDamping;
    // Negative, unlike highDamping: a setting of 100 gives 0xC0000000, which is -0.5 in Q31.
    int32_t lowDamping;
    int32_t stereoWidth;
    int32_t inputTrim;      // linear gain, Q31
    int32_t feedbackCenter; // Q31
    int32_t smoothing;      // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(LCRDelayAudioRateParams) == 56);
static_assert(offsetof(LCRDelayAudioRateParams, delayLeft) == 8);
static_assert(offsetof(LCRDelayAudioRateParams, levelLeft) == 20);
static_assert(offsetof(LCRDelayAudioRateParams, highDamping) == 32);
static_assert(offsetof(LCRDelayAudioRateParams, inputTrim) == 44);
static_assert(offsetof(LCRDelayAudioRateParams, smoothing) == 52);

// Three delay taps, left, center and right, free or tempo-synchronised, with
// feedback on the center tap.
class EffectLCRDelay : public ParameterTableEffect<EffectLCRDelay, TavuProtocolMessage::LCRDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 38;
    // The longest tap the DSP's memory holds.
    static constexpr float kMaxSyncedSamples = 262143.0f;

    EffectLCRDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    // Overriding one overload would hide the base class's others, hence the using declaration
    // above.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    // Pointers to members name a tap's parameters and its block word without an instance, so one
    // static table serves each effect object.
    struct Tap
    {
        IntParameter EffectLCRDelay::*time;
        IntParameter EffectLCRDelay::*baseNote;
        IntParameter EffectLCRDelay::*times;
        int32_t LCRDelayAudioRateParams::*word;
    };
    static const Tap kTaps[3];

    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mDelayTimeLeft;
    IntParameter mLevelLeft;
    IntParameter mDelayTimeCenter;
    IntParameter mLevelCenter;
    IntParameter mDelayTimeRight;
    IntParameter mLevelRight;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mBaseNoteLeft;
    IntParameter mTimesLeft;
    IntParameter mBaseNoteCenter;
    IntParameter mTimesCenter;
    IntParameter mBaseNoteRight;
    IntParameter mTimesRight;
    IntParameter mTimeOver;
    IntParameter mFeedbackCenter;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mStereoWidth;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};

using EffectAlgorithmLCRDelay = EffectAlgorithm<EffectLCRDelay>;
} // namespace Quorvane
