#pragma once

#include <cstddef>
#include <cstdint>

namespace Quorvane
{

// The LFO blocks an effect places inside its own DSP block. The DSP runs the
// oscillators; the host writes rate, selector, phase and shape words. Every
// word is a signed 32-bit little-endian integer; selector words are
// 0x7FFFFFFF for the chosen entry and 0 for the others.

struct EffectLfoBaseAudioRateParams
{
    int32_t rate;        // R x 256, R the phase step per sample (2^32 per cycle)
    int32_t individual;  // runs at its own rate
    int32_t common1;     // follows the performance's common effect LFO 1
    int32_t common2;     // follows common effect LFO 2
    int32_t phaseOffset; // Q31, +1.0 = +180 degrees
};

struct EffectMonoralLfoAudioRateParams
{
    EffectLfoBaseAudioRateParams base;
    int32_t triangle;
    int32_t sine;
    int32_t shape; // Q31, +1.0 = +100 %
};

struct EffectStereoLfoAudioRateParams
{
    EffectMonoralLfoAudioRateParams mono;
    int32_t phaseRight; // Q31, +1.0 = +180 degrees
    int32_t phaseLeft;
};

struct EffectStereoStepLfoAudioRateParams
{
    EffectStereoLfoAudioRateParams stereo;
    int32_t random;
    int32_t step;
    int32_t stepRate; // R x 256 of the step rate
    int32_t stepIndividual;
    int32_t stepCommon1;
    int32_t stepCommon2;
    int32_t stepPhaseOffset; // Q31
};

static_assert(sizeof(EffectLfoBaseAudioRateParams) == 20);
static_assert(offsetof(EffectLfoBaseAudioRateParams, rate) == 0);
static_assert(offsetof(EffectLfoBaseAudioRateParams, individual) == 4);
static_assert(offsetof(EffectLfoBaseAudioRateParams, common1) == 8);
static_assert(offsetof(EffectLfoBaseAudioRateParams, common2) == 12);
static_assert(offsetof(EffectLfoBaseAudioRateParams, phaseOffset) == 16);

static_assert(sizeof(EffectMonoralLfoAudioRateParams) == 32);
static_assert(offsetof(EffectMonoralLfoAudioRateParams, triangle) == 20);
static_assert(offsetof(EffectMonoralLfoAudioRateParams, sine) == 24);
static_assert(offsetof(EffectMonoralLfoAudioRateParams, shape) == 28);

static_assert(sizeof(EffectStereoLfoAudioRateParams) == 40);
static_assert(offsetof(EffectStereoLfoAudioRateParams, phaseRight) == 32);
static_assert(offsetof(EffectStereoLfoAudioRateParams, phaseLeft) == 36);

static_assert(sizeof(EffectStereoStepLfoAudioRateParams) == 68);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, random) == 40);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, step) == 44);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, stepRate) == 48);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, stepIndividual) == 52);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, stepCommon1) == 56);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, stepCommon2) == 60);
static_assert(offsetof(EffectStereoStepLfoAudioRateParams, stepPhaseOffset) == 64);

} // namespace Quorvane
