#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/HarmonicChorus/HarmonicChorusEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct HarmonicChorusAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixedGain;     // 0x7FFFFFFF, never computed
    int32_t delay;         // samples at 48 kHz, plus one
    int32_t feedback;      // Q31
    int32_t highDamping;   // Q31
    int32_t split;         // Q31 coefficient of the band split
    int32_t lowLevel;      // Q23 linear gain
    int32_t highLevel;     // Q23 linear gain
    int32_t highLevelSign; // Q23, negated while the feedback is negative
    int32_t depth;         // depth coefficient
    EffectStereoLfoAudioRateParams lfo;
};
static_assert(sizeof(HarmonicChorusAudioRateParams) == 84);
static_assert(offsetof(HarmonicChorusAudioRateParams, fixedGain) == 8);
static_assert(offsetof(HarmonicChorusAudioRateParams, delay) == 12);
static_assert(offsetof(HarmonicChorusAudioRateParams, feedback) == 16);
static_assert(offsetof(HarmonicChorusAudioRateParams, highDamping) == 20);
static_assert(offsetof(HarmonicChorusAudioRateParams, split) == 24);
static_assert(offsetof(HarmonicChorusAudioRateParams, lowLevel) == 28);
static_assert(offsetof(HarmonicChorusAudioRateParams, highLevelSign) == 36);
static_assert(offsetof(HarmonicChorusAudioRateParams, depth) == 40);
static_assert(offsetof(HarmonicChorusAudioRateParams, lfo) == 44);

// A chorus whose signal is split into a low and a high band, each with its
// own level; pre-delay, depth, feedback and damping as the chorus's.
class EffectHarmonicChorus
    : public ParameterTableEffect<EffectHarmonicChorus, TavuProtocolMessage::HarmonicChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 35;

    EffectHarmonicChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectHarmonicChorus() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::HarmonicChorusEffect& message) const override;
    void Recall(const TavuProtocolMessage::HarmonicChorusEffect& message) override;

    static const EffectParameterTable kParameters;

    // The split filter's Q31 coefficient from a frequency read as Q14 Hz.
    static int32_t SplitWord(int32_t frequencyQ14);

    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    IntParameter mPreDelay;
    IntParameter mDepth;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    IntParameter mSplit;
    IntParameter mLowLevel;
    IntParameter mHighLevel;
    EffectStereoLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
