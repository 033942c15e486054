#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/SequenceDelay/SequenceDelayEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct SequenceDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t steps[4]; // 1, 2 and 3 grid steps and one beat: samples at 48 kHz, Q13
    int32_t beats[4]; // switches of "Beat 1" .. "Beat 4"
    int32_t highDamping;
    int32_t lowDamping;
    int32_t inputTrim; // linear gain, Q31
    int32_t feedback;  // Q31
    int32_t left[4];   // pan gains of beats 2, 3, 4 and 1
    int32_t right[4];
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(SequenceDelayAudioRateParams) == 92);
static_assert(offsetof(SequenceDelayAudioRateParams, beats) == 24);
static_assert(offsetof(SequenceDelayAudioRateParams, highDamping) == 40);
static_assert(offsetof(SequenceDelayAudioRateParams, inputTrim) == 48);
static_assert(offsetof(SequenceDelayAudioRateParams, left) == 56);
static_assert(offsetof(SequenceDelayAudioRateParams, right) == 72);
static_assert(offsetof(SequenceDelayAudioRateParams, smoothing) == 88);

// Four taps on a rhythmic grid within one beat of a tempo, each beat
// switched and panned, with one feedback and damping.
class EffectSequenceDelay
    : public ParameterTableEffect<EffectSequenceDelay, TavuProtocolMessage::SequenceDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 68;

    EffectSequenceDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mRhythmicGrid;
    BoolParameter mBeat1;
    BoolParameter mBeat2;
    BoolParameter mBeat3;
    BoolParameter mBeat4;
    IntParameter mPanBeat1;
    IntParameter mPanBeat2;
    IntParameter mPanBeat3;
    IntParameter mPanBeat4;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmSequenceDelay = EffectAlgorithm<EffectSequenceDelay>;
} // namespace Quorvane
