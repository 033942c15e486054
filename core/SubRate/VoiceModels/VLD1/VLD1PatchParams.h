#pragma once

#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The piano's area of its patch block, from byte 24 of the 752; the DSP
// applies the levels to every voice of the patch.
struct VLD1PatchAudioRateParams
{
    VldDamperNoiseOscAudioRateParams damperNoise;
    PanOutputAudioRateParams panOutput;
    uint8_t reserved58[2];
    int32_t damperResonanceLevelQ30; // 0 when off or with the pedal up
    int32_t resonanceAttackQ30;
    int32_t resonanceReleaseQ30;
    int32_t mechanicalNoiseLevelQ30; // up to 2.0, saturated
    int32_t noteReleaseLevelQ30;
};
static_assert(sizeof(VLD1PatchAudioRateParams) == 80);
static_assert(offsetof(VLD1PatchAudioRateParams, panOutput) == 72 - 24);
static_assert(offsetof(VLD1PatchAudioRateParams, damperResonanceLevelQ30) == 84 - 24);
static_assert(offsetof(VLD1PatchAudioRateParams, resonanceAttackQ30) == 88 - 24);
static_assert(offsetof(VLD1PatchAudioRateParams, resonanceReleaseQ30) == 92 - 24);
static_assert(offsetof(VLD1PatchAudioRateParams, mechanicalNoiseLevelQ30) == 96 - 24);
static_assert(offsetof(VLD1PatchAudioRateParams, noteReleaseLevelQ30) == 100 - 24);

// Where the DSP reports the damper noises in the patch's status record.
constexpr std::size_t kVLD1DamperNoiseStatusOffset = 8;
} // namespace Quorvane
