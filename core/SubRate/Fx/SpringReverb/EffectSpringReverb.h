#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/SpringReverb/SpringReverbEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// Delays are unsigned 17.15 counts of quarter-rate samples.
struct SpringReverbAudioRateParams
{
    static constexpr int kNumLines = 4;

    int32_t wetGain;
    int32_t dryGain;
    uint32_t constantA;             // 1.5 in 17.15
    int32_t inputTrim;              // the Q31 gain shifted right by 2
    int32_t decay;                  // Q31
    int32_t dispersion;             // Q31
    int32_t modulationDepth;        // Q31
    int32_t springLevel;            // Q31
    int32_t lateLevel;              // Q31
    int32_t bandwidth;              // Q31
    uint32_t springDelay1;          // 17.15, at least 1.0
    uint32_t springDelay2;          // 17.15
    uint32_t constantB;             // 1.5 in 17.15
    int32_t lineGain[kNumLines];    // Q31
    int32_t lineDamping[kNumLines]; // Q31
};
static_assert(offsetof(SpringReverbAudioRateParams, constantA) == 8);
static_assert(offsetof(SpringReverbAudioRateParams, inputTrim) == 12);
static_assert(offsetof(SpringReverbAudioRateParams, decay) == 16);
static_assert(offsetof(SpringReverbAudioRateParams, springLevel) == 28);
static_assert(offsetof(SpringReverbAudioRateParams, bandwidth) == 36);
static_assert(offsetof(SpringReverbAudioRateParams, springDelay1) == 40);
static_assert(offsetof(SpringReverbAudioRateParams, constantB) == 48);
static_assert(offsetof(SpringReverbAudioRateParams, lineGain) == 52);
static_assert(offsetof(SpringReverbAudioRateParams, lineDamping) == 68);
static_assert(sizeof(SpringReverbAudioRateParams) == 84);

// A spring tank (a dispersive delay with decay, modulation and bandwidth)
// beside a four-line feedback delay network, each with its own level.
class EffectSpringReverb
    : public ParameterTableEffect<EffectSpringReverb, TavuProtocolMessage::SpringReverbEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 70;
    // The lines' lengths in quarter-rate samples.
    static constexpr float kLineLengths[SpringReverbAudioRateParams::kNumLines] = {1803.0f, 2073.0f, 2319.0f,
                                                                                   2517.0f};

    EffectSpringReverb(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectSpringReverb() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // A non-negative sample count as unsigned 17.15, truncated; negative and
    // NaN give 0.
    static uint32_t To17_15(float samples);
    // The damping coefficient of a line gain for a = 1 - damping; an
    // infinite or negative result gives 0.
    static double LineDamping(float gain, double a);

  private:
    IntParameter mInputTrim;
    IntParameter mSpringLevel;
    IntParameter mSpringDelayTime;
    IntParameter mSpringDecay;
    IntParameter mSpringDispersion;
    IntParameter mSpringModulationDepth;
    IntParameter mSpringBandwidth;
    IntParameter mLateLevel;
    IntParameter mReverbTime;
    IntParameter mDamping;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmSpringReverb = EffectAlgorithm<EffectSpringReverb>;
} // namespace Quorvane
