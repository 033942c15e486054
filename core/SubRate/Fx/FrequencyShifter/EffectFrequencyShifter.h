#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/FrequencyShifter/FrequencyShifterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
template <int N> class LinearFrequencyParameterDescriptor;

enum OutputSelect
{
    OutputSelectPreDelay,
    OutputSelectPostDelay
};

struct FrequencyShifterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputLevel;     // Q31 linear gain
    int32_t feedback;       // Q31
    int32_t highDamping;    // Q31
    int32_t lfoDepth;       // Q31 fraction of the Nyquist frequency
    int32_t frequencyShift; // Q31 fraction of the Nyquist frequency
    int32_t delay;          // samples, 14 fraction bits
    uint8_t preDelay;       // 1 "Pre-Delay", 0 "Post-Delay"
    uint8_t unwritten[3];   // the DSP's: never written
    BiquadFilterCoeffs sections[4];
    EffectMonoralLfoAudioRateParams lfo;
};
static_assert(sizeof(FrequencyShifterAudioRateParams) == 164);
static_assert(offsetof(FrequencyShifterAudioRateParams, inputLevel) == 8);
static_assert(offsetof(FrequencyShifterAudioRateParams, highDamping) == 16);
static_assert(offsetof(FrequencyShifterAudioRateParams, frequencyShift) == 24);
static_assert(offsetof(FrequencyShifterAudioRateParams, delay) == 28);
static_assert(offsetof(FrequencyShifterAudioRateParams, preDelay) == 32);
static_assert(offsetof(FrequencyShifterAudioRateParams, sections) == 36);
static_assert(offsetof(FrequencyShifterAudioRateParams, lfo) == 132);

// Moves every component by a fixed number of hertz, swept by its LFO, after
// a high-pass, with a delay whose input or output it sends on.
class EffectFrequencyShifter
    : public ParameterTableEffect<EffectFrequencyShifter, TavuProtocolMessage::FrequencyShifterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 30;

    EffectFrequencyShifter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectFrequencyShifter() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::FrequencyShifterEffect& message) const override;
    void Recall(const TavuProtocolMessage::FrequencyShifterEffect& message) override;

    static const EffectParameterTable kParameters;

    // The descriptor of "Frequency Shift" and "LFO Depth".
    static const LinearFrequencyParameterDescriptor<10>& GetFrequencyShiftDescriptor();

  private:
    IntParameter mInputTrim;
    IntParameter mHighDamping;
    IntParameter mHpfCutoff;
    IntParameter mFrequencyShift;
    IntParameter mLfoDepth;
    IntParameter mDelayTime;
    IntParameter mFeedback;
    IntParameter mOutputSelect;
    EffectMonoralLfo mLfo;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
