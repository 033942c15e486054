#pragma once

#include "SubRate/Fx/DynamicDelay/DynamicDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum DynamicDelayTarget
{
    DynamicDelayTargetNone = 0,
    DynamicDelayTargetOutputLevel = 1,
    DynamicDelayTargetFeedback = 2,
};

enum DynamicDelayPolarity
{
    DynamicDelayPolarityPlus = 0,
    DynamicDelayPolarityMinus = 1,
};

struct DynamicDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;    // 0x40000000
    int32_t threshold; // level word of "Control Threshold"
    int32_t fixed16;   // 0x7FF70000
    int32_t fixed20;   // 0x06660000
    int32_t fixed24;   // 0x0CCC0000
    int32_t attack;    // 1 - attack coefficient, Q31
    int32_t release;   // 1 - release coefficient, Q31
    int32_t plusPolarity;
    int32_t minusPolarity;
    int32_t target[4];
    int32_t feedback;   // Q31
    int32_t delayLeft;  // samples at 48 kHz, Q14
    int32_t delayRight; // samples, Q14
    int32_t highDamping;
    int32_t lowDamping;
    int32_t stereoWidth;
    int32_t offset;    // Q31
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
static_assert(sizeof(DynamicDelayAudioRateParams) == 92);
static_assert(offsetof(DynamicDelayAudioRateParams, threshold) == 12);
static_assert(offsetof(DynamicDelayAudioRateParams, attack) == 28);
static_assert(offsetof(DynamicDelayAudioRateParams, plusPolarity) == 36);
static_assert(offsetof(DynamicDelayAudioRateParams, target) == 44);
static_assert(offsetof(DynamicDelayAudioRateParams, feedback) == 60);
static_assert(offsetof(DynamicDelayAudioRateParams, delayLeft) == 64);
static_assert(offsetof(DynamicDelayAudioRateParams, highDamping) == 72);
static_assert(offsetof(DynamicDelayAudioRateParams, offset) == 84);
static_assert(offsetof(DynamicDelayAudioRateParams, smoothing) == 88);

// A stereo delay whose output level or feedback follows the input's
// envelope, in either polarity, around an offset.
class EffectDynamicDelay
    : public ParameterTableEffect<EffectDynamicDelay, TavuProtocolMessage::DynamicDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 22;

    EffectDynamicDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // (1 - c) in Q31 of the envelope coefficient c of a time in Q14 of
    // 1/scale milliseconds (scale 100 for the attack, 10 for the release).
    static int32_t EnvelopeWord(int32_t timeQ14, int scale);

  private:
    IntParameter mTarget;
    IntParameter mPolarity;
    IntParameter mOffset;
    IntParameter mThreshold;
    IntParameter mAttack;
    IntParameter mRelease;
    IntParameter mDelayTimeLeft;
    IntParameter mDelayTimeRight;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mStereoWidth;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmDynamicDelay = EffectAlgorithm<EffectDynamicDelay>;
} // namespace Quorvane
