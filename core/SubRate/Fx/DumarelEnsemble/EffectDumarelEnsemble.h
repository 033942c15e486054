/*
 * Declares the depth-only chorus and its 40-byte block of ten words. Apart from the wet and dry
 * gains and the depth, the words are constants that DoProcessSubRate writes.
 */
#pragma once

#include "SubRate/Fx/DumarelEnsemble/DumarelEnsembleEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The offsets are part of the layout shared with the audio side, so a reordered field must not
// pass the assertions below.
struct DumarelEnsembleAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;  // 0x2AAAAAAA
    int32_t depth;   // 0 to 307
    // The stated rate fits a 32-bit phase advanced 48000 times a second: 465288 * 48000 / 2^32 is
    // about 5.2. The next word gives 0.27 the same way.
    int32_t fixed16; // 465288, a 5.2 Hz phase step
    int32_t fixed20; // 24159, a 0.27 Hz phase step
    int32_t fixed24; // 0x0AAAA7DE
    int32_t fixed28; // 0x7FFFFFFF
    int32_t fixed32; // 0x55555555
    int32_t fixed36; // 0xAAAAAAAA
};
static_assert(sizeof(DumarelEnsembleAudioRateParams) == 40);
static_assert(offsetof(DumarelEnsembleAudioRateParams, depth) == 12);
static_assert(offsetof(DumarelEnsembleAudioRateParams, fixed36) == 36);

// An ensemble chorus whose one setting is its depth.
class EffectDumarelEnsemble
    : public ParameterTableEffect<EffectDumarelEnsemble, TavuProtocolMessage::DumarelEnsembleEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 60;

    EffectDumarelEnsemble(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDumarelEnsemble() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mDepth;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
