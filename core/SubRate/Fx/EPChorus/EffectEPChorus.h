#pragma once

#include "SubRate/Fx/EPChorus/EPChorusEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct EPChorusAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t rate;         // phase step per sample
    int16_t depth;        // Q15
    uint8_t unwritten[2]; // the DSP's, never written
};
static_assert(sizeof(EPChorusAudioRateParams) == 16);
static_assert(offsetof(EPChorusAudioRateParams, rate) == 8);
static_assert(offsetof(EPChorusAudioRateParams, depth) == 12);

// The electric piano's own chorus: a speed and a depth.
class EffectEPChorus : public ParameterTableEffect<EffectEPChorus, TavuProtocolMessage::EPChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 26;

    EffectEPChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectEPChorus() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // A Q30 depth as the Q15 halfword: rounded to Q14, then doubled with
    // saturation, so 1.0 gives 0x7FFF rather than 0x8000.
    static int16_t DepthHalfword(int32_t depthQ30);

  private:
    IntParameter mSpeed;
    IntParameter mDepth;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
