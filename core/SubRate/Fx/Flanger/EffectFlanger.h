#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Fx/EffectSweep.h"
#include "SubRate/Fx/Flanger/FlangerEffect.pb.h"
#include "SubRate/Fx/SweptEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct FlangerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t delay;                    // samples at 48 kHz, plus one
    int32_t depth;                    // depth coefficient, 480 at 100 %
    int32_t feedback;                 // signed Q31
    int32_t highDamping;              // Q31
    int32_t fixed24;                  // 0x7FFFFFFF
    int32_t lfoWeight;                // 0x7FFFFFFF in "LFO", else 0
    EffectSweepAudioRateParams sweep; // bottoms plus one and spans in samples
    EffectStereoStepLfoAudioRateParams lfo;
};
static_assert(sizeof(FlangerAudioRateParams) == 140);
static_assert(offsetof(FlangerAudioRateParams, delay) == 8);
static_assert(offsetof(FlangerAudioRateParams, depth) == 12);
static_assert(offsetof(FlangerAudioRateParams, feedback) == 16);
static_assert(offsetof(FlangerAudioRateParams, highDamping) == 20);
static_assert(offsetof(FlangerAudioRateParams, lfoWeight) == 28);
static_assert(offsetof(FlangerAudioRateParams, sweep) == 32);
static_assert(offsetof(FlangerAudioRateParams, sweep.trigger) == 56);
static_assert(offsetof(FlangerAudioRateParams, sweep.modulation) == 68);
static_assert(offsetof(FlangerAudioRateParams, lfo) == 72);

// A stereo flanger whose delays sweep by its step LFO, by an envelope a
// modulation source triggers, or by a modulatable value between each
// channel's bottom and top delay.
class EffectFlanger
    : public SweptEffect<EffectFlanger, TavuProtocolMessage::FlangerEffect, FlangerAudioRateParams>
{
  public:
    static constexpr EffectAlgorithmType kType = 29;
    // The longest delay, 0.05 s, as Q14 tenths of a millisecond.
    static constexpr int64_t kPositionMaxQ14 = 500 * 16384;

    EffectFlanger(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectFlanger() override;

    // Whole samples of a delay read as Q14 tenths of a millisecond.
    static int32_t Samples(int32_t delayQ14);
    // The bottom plus one and the span top - bottom, in samples.
    static EffectSweep::Channel ChannelWords(int32_t bottomQ14, int32_t topQ14);
    static const FlangerAudioRateParams& InitialBlock();

    static const EffectParameterTable kParameters;

  private:
    IntParameter mDelayTime;
    IntParameter mDepth;
    IntParameter mFeedback;
    IntParameter mHighDamping;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
