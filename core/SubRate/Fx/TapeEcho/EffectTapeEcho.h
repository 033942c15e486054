#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/TapeEcho/TapeEchoEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct TapeEchoAudioRateParams
{
    struct TapGains
    {
        int32_t left; // Q31
        int32_t right;
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim; // linear gain, Q30
    int32_t preTone;   // Q31
    int32_t highDamping;
    int32_t lowDamping;
    int32_t feedback;       // Q31
    int32_t tapFeedback[3]; // Q31, signed
    int32_t saturation;     // Q31
    int32_t lfoRate;        // phase step per sample
    int32_t lfoDepth;       // samples, Q13
    int32_t tap1Delay;      // samples at 48 kHz, Q13
    int32_t tap2Position;   // fraction of the tap 1 delay, Q31
    int32_t tap3Position;
    TapGains tapGains[3];
};
static_assert(sizeof(TapeEchoAudioRateParams) == 88);
static_assert(offsetof(TapeEchoAudioRateParams, inputTrim) == 8);
static_assert(offsetof(TapeEchoAudioRateParams, lowDamping) == 20);
static_assert(offsetof(TapeEchoAudioRateParams, tapFeedback) == 28);
static_assert(offsetof(TapeEchoAudioRateParams, lfoRate) == 44);
static_assert(offsetof(TapeEchoAudioRateParams, tap1Delay) == 52);
static_assert(offsetof(TapeEchoAudioRateParams, tapGains) == 64);

// A tape delay with three taps on one line: the main tap's time free or a
// note length of a tempo, the two others fractions of it, each with its
// level, pan and feedback; wow and flutter, pre-tone, damping and saturation.
class EffectTapeEcho : public ParameterTableEffect<EffectTapeEcho, TavuProtocolMessage::TapeEchoEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 76;
    // The longest delay the tape's line holds (about 2.73 s).
    static constexpr float kMaxSyncedSamples = 131071.0f;

    EffectTapeEcho(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The low-damping word of a percentage in Q14, mapped to 0.01 .. 1.0 first.
    static int32_t LowDampingWord(int32_t percentQ14);
    // The modulation depth in samples, Q13, of a depth percentage in Q14.
    static int32_t LfoDepthWord(int32_t percentQ14);

  private:
    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mPreTone;
    IntParameter mLfoFrequency;
    IntParameter mLfoDepth;
    IntParameter mTap1DelayTime;
    IntParameter mTap1Sync;
    IntParameter mTap1BPM;
    IntParameter mTap1BaseNote;
    IntParameter mTap1Times;
    IntParameter mTap1TimeOver;
    IntParameter mTap1Level;
    IntParameter mTap1Pan;
    IntParameter mTap1Feedback;
    IntParameter mTap2Position;
    IntParameter mTap2Level;
    IntParameter mTap2Pan;
    IntParameter mTap2Feedback;
    IntParameter mTap3Position;
    IntParameter mTap3Level;
    IntParameter mTap3Pan;
    IntParameter mTap3Feedback;
    IntParameter mHighDamping;
    IntParameter mLowDamping;
    IntParameter mSaturation;
    IntParameter mFeedback;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmTapeEcho = EffectAlgorithm<EffectTapeEcho>;
} // namespace Quorvane
