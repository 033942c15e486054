/*
 * Lays out the 80-byte block an auto-pan delay hands to its audio-rate DSP and declares the
 * sub-rate effect that fills it. Parameters live in a static row table, while the block words are
 * produced in DoProcessSubRate from those parameters, the modulation data and the tempo. Tempo
 * Sync decides which of the time controls count, so a change to it also changes which children are
 * enabled. Store and Recall carry the same state to and from the protobuf message.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/AutoPanDelay/AutoPanDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct AutoPanDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    // A time of 500 ms is 24000 samples, so the word is 24000 * 16384 = 393216000.
    int32_t delayLeft;  // samples at 48 kHz, Q14
    int32_t delayRight; // samples, Q14
    int32_t highDamping;
    int32_t lowDamping;
    int32_t feedbackLeft; // Q31
    int32_t feedbackRight;
    int32_t depth; // Q31
    EffectStereoLfoAudioRateParams lfo;
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
// The asserts pin the byte offsets the DSP side reads; the LFO part fills bytes 36 to 75, so
// growing it moves smoothing.
static_assert(sizeof(AutoPanDelayAudioRateParams) == 80);
static_assert(offsetof(AutoPanDelayAudioRateParams, delayLeft) == 8);
static_assert(offsetof(AutoPanDelayAudioRateParams, highDamping) == 16);
static_assert(offsetof(AutoPanDelayAudioRateParams, feedbackLeft) == 24);
static_assert(offsetof(AutoPanDelayAudioRateParams, depth) == 32);
static_assert(offsetof(AutoPanDelayAudioRateParams, lfo) == 36);
static_assert(offsetof(AutoPanDelayAudioRateParams, smoothing) == 76);

// A stereo delay, free or tempo-synchronised per side, whose output an
// auto-panner moves with the effect's own stereo LFO.
class EffectAutoPanDelay
    : public ParameterTableEffect<EffectAutoPanDelay, TavuProtocolMessage::AutoPanDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 6;
    // The longest delay the DSP's line holds (about 2.73 s).
    static constexpr float kMaxSyncedSamples = 131071.0f;

    EffectAutoPanDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectAutoPanDelay() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::AutoPanDelayEffect& message) const override;
    void Recall(const TavuProtocolMessage::AutoPanDelayEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    void ChangeEnabled();
    // timeOver is the only parameter taken by non-const reference, as the over-length flag goes
    // out through it. The 131071-sample limit becomes 2147467264 in Q14; one sample more would
    // overflow int32_t.
    int32_t DelayWord(const IntParameter& time, const IntParameter& baseNote, const IntParameter& times,
                      IntParameter& timeOver, float bpm, const ModulationSourceData* data);

    IntParameter mDelayTimeLeft;
    IntParameter mFeedbackLeft;
    IntParameter mDelayTimeRight;
    IntParameter mFeedbackRight;
    // 0 is free time, 1 the MIDI clock, 2 the effect's own BPM.
    IntParameter mTempoSync;
    // In hundredths, so 4000 is 40.00 BPM.
    IntParameter mBPM;
    IntParameter mBaseNoteLeft;
    IntParameter mTimesLeft;
    IntParameter mTimeOverLeft;
    IntParameter mBaseNoteRight;
    IntParameter mTimesRight;
    IntParameter mTimeOverRight;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mDepth;
    EffectStereoLfo mLfo;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmAutoPanDelay = EffectAlgorithm<EffectAutoPanDelay>;
} // namespace Quorvane
