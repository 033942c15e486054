#pragma once

#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/StereoGuitarCabinet/StereoGuitarCabinetEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct StereoGuitarCabinetAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputLevel;     // Q31: the trim times the cabinet's level
    int32_t lowCutPole;     // Q31
    int32_t lowCutGain;     // Q31 (1 + p) / 2
    int32_t airTap1Gain;    // Q31
    int32_t airTap2Gain;    // Q31
    uint32_t airTap1Length; // samples, 23 fraction bits
    uint32_t airTap2Length;
    uint8_t cabinetType;
    uint8_t padding37[3];
};
static_assert(sizeof(StereoGuitarCabinetAudioRateParams) == 40);
static_assert(offsetof(StereoGuitarCabinetAudioRateParams, inputLevel) == 8);
static_assert(offsetof(StereoGuitarCabinetAudioRateParams, airTap1Gain) == 20);
static_assert(offsetof(StereoGuitarCabinetAudioRateParams, airTap1Length) == 28);
static_assert(offsetof(StereoGuitarCabinetAudioRateParams, cabinetType) == 36);

// The guitar amp's ten cabinets on their own, with an input trim and "Air".
class EffectStereoGuitarCabinet
    : public ParameterTableEffect<EffectStereoGuitarCabinet, TavuProtocolMessage::StereoGuitarCabinetEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 73;
    static constexpr int kNumCabinets = EffectGuitarAmp::kNumCabinets;

    // The cabinet's level and its low cut's pole; the air taps are the guitar
    // amp's.
    struct Model
    {
        float level;
        float lowCutPole;
    };
    static const Model kModels[kNumCabinets];

    EffectStereoGuitarCabinet(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mCabinetType;
    IntParameter mAir;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
