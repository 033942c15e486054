#pragma once

#include "SubRate/Fx/Isolator/IsolatorEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct IsolatorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim; // Q31 linear gain
    int32_t lowGain;   // Q29 linear gain
    int32_t midGain;   // Q29
    int32_t highGain;  // Q29
    BiquadFilterCoeffs lowMidLowPass;
    BiquadFilterCoeffs lowMidHighPass;
    BiquadFilterCoeffs midHighLowPass;
    BiquadFilterCoeffs midHighHighPass;
};
static_assert(sizeof(IsolatorAudioRateParams) == 120);
static_assert(offsetof(IsolatorAudioRateParams, inputTrim) == 8);
static_assert(offsetof(IsolatorAudioRateParams, lowGain) == 12);
static_assert(offsetof(IsolatorAudioRateParams, midGain) == 16);
static_assert(offsetof(IsolatorAudioRateParams, highGain) == 20);
static_assert(offsetof(IsolatorAudioRateParams, lowMidLowPass) == 24);
static_assert(offsetof(IsolatorAudioRateParams, lowMidHighPass) == 48);
static_assert(offsetof(IsolatorAudioRateParams, midHighLowPass) == 72);
static_assert(offsetof(IsolatorAudioRateParams, midHighHighPass) == 96);

// Splits the input into three bands at two crossovers and sets each band's
// gain, after an input trim.
class EffectIsolator : public ParameterTableEffect<EffectIsolator, TavuProtocolMessage::IsolatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 36;

    EffectIsolator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    // The crossover pair at a frequency read as Q14 of tenths of a hertz:
    // second-order Butterworth low-pass and high-pass sections in Q23
    // (shift 8), sine and cosine from the quarter-sine table.
    static void CalcXOverFilterCoeffs(int32_t frequencyQ14, BiquadFilterCoeffs* lowPass,
                                      BiquadFilterCoeffs* highPass);

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    IntParameter mLowMidFrequency;
    IntParameter mMidHighFrequency;
    IntParameter mLowGain;
    IntParameter mMidGain;
    IntParameter mHighGain;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
