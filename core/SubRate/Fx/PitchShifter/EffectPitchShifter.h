#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/PitchShifter/PitchShifterEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum PitchShifterMode
{
    PitchShifterModeSlow,
    PitchShifterModeMedium,
    PitchShifterModeFast
};
enum PitchShifterLRPitch
{
    PitchShifterLRPitchNormal,
    PitchShifterLRPitchUpDown
};
enum PitchShifterFeedbackPosition
{
    PitchShifterFeedbackPre,
    PitchShifterFeedbackPost
};

struct PitchShifterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputLevel;   // Q31 linear gain
    int32_t windowLength; // samples
    int32_t lrMode;       // 0x40000000 "Normal", 0 "Up/Down"
    int32_t speedLeft;    // 11 fraction bits
    int32_t speedRight;   // the mirrored shift, 11 fraction bits
    int32_t unshifted;    // 0x7FFFFFFF while the left speed is 0
    int32_t delayLeft;    // samples at 48 kHz
    int32_t delayRight;
    int32_t feedbackPre; // Q31
    int32_t feedbackPost;
    int32_t highDamping; // Q31
    int32_t stereoWidth; // Q31, 0.5 at 0 %
};
static_assert(sizeof(PitchShifterAudioRateParams) == 56);
static_assert(offsetof(PitchShifterAudioRateParams, inputLevel) == 8);
static_assert(offsetof(PitchShifterAudioRateParams, speedLeft) == 20);
static_assert(offsetof(PitchShifterAudioRateParams, unshifted) == 28);
static_assert(offsetof(PitchShifterAudioRateParams, delayLeft) == 32);
static_assert(offsetof(PitchShifterAudioRateParams, feedbackPre) == 40);
static_assert(offsetof(PitchShifterAudioRateParams, stereoWidth) == 52);

// Transposes by up to two octaves either way over a window of the delay
// line, with a stereo delay (free or tempo-synchronised) and feedback.
class EffectPitchShifter
    : public ParameterTableEffect<EffectPitchShifter, TavuProtocolMessage::PitchShifterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 58;
    static constexpr float kMaxDelaySamples = 96000.0f;

    EffectPitchShifter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The read speed over a window of `windowLength` samples for a shift of
    // `semitones`, with 11 fraction bits. Shifts beyond two octaves count as
    // two octaves.
    static int32_t CalcPitchSpeedCoeff(float semitones, float windowLength);

    // The enablement of the free and the tempo-synchronised delay settings
    // for the current "Tempo Sync".
    void ChangeEnabled();

  private:
    IntParameter mInputTrim;
    IntParameter mMode;
    IntParameter mLRPitch;
    IntParameter mPitchShift;
    IntParameter mDelayTimeLeft;
    IntParameter mDelayTimeRight;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mBaseNoteLeft;
    IntParameter mTimesLeft;
    IntParameter mTimeOverLeft;
    IntParameter mBaseNoteRight;
    IntParameter mTimesRight;
    IntParameter mTimeOverRight;
    IntParameter mFeedbackPosition;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    IntParameter mStereoWidth;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
