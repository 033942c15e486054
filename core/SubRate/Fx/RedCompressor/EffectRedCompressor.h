#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/RedCompressor/RedCompressorEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct RedCompressorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t attack;           // Q31
    int32_t sensitivityLevel; // Q31
    int32_t sensitivityGain;  // Q24, 3.0 to 128.0
    int32_t outputLevel;      // Q31
    uint8_t sideChainHighPass;
    uint8_t padding25[3];
};
static_assert(sizeof(RedCompressorAudioRateParams) == 28);
static_assert(offsetof(RedCompressorAudioRateParams, sideChainHighPass) == 24);

// A two-knob compressor: "Sensitivity" and "Attack" through fixed curves,
// an output level and a high-pass in the detector. No meter, no status.
class EffectRedCompressor
    : public ParameterTableEffect<EffectRedCompressor, TavuProtocolMessage::RedCompressorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 61;

    EffectRedCompressor(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    // The words of the knobs' normalized values (Q30: 0 to 2^30).
    static int32_t AttackWord(int32_t attackQ30);
    static int32_t SensitivityLevelWord(int32_t sensitivityQ30);
    static int32_t SensitivityGainWord(int32_t sensitivityQ30);

    static const EffectParameterTable kParameters;

  private:
    IntParameter mSensitivity;
    IntParameter mAttack;
    IntParameter mOutputLevel;
    IntParameter mSidechainHpf;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmRedCompressor = EffectAlgorithm<EffectRedCompressor>;
} // namespace Quorvane
