#pragma once

#include "SubRate/Fx/Compressor/CompressorEffect.pb.h"
#include "SubRate/Fx/Compressor/DynamicsSideChain.h"

namespace Quorvane
{
// The stereo compressor: a soft knee over threshold and ratio, make-up gain
// in Q27, the DSP's reduction on a stereo meter.
class EffectCompressor
    : public SideChainDynamicsEffect<EffectCompressor, TavuProtocolMessage::CompressorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 14;
    static constexpr int kMakeUpFractionBits = 27;

    EffectCompressor(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    // Words 56 to 72: knee width, start and end, knee slope, 1 - 1/R.
    void WriteStaticCurve(const ModulationSourceData* data, CompressorAudioRateParams& p) const;

    static const EffectParameterTable kParameters;

  private:
    static const EffectParameterRow kRows[];
};

using EffectAlgorithmCompressor = EffectAlgorithm<EffectCompressor>;
} // namespace Quorvane
