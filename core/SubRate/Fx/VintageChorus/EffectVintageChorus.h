#pragma once

#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/VintageChorus/VintageChorusEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct VintageChorusAudioRateParams
{
    enum OutputMode : int32_t
    {
        Mono = 0,
        Stereo = 1
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t rate;          // phase step per sample
    int32_t invertedDepth; // Q31 of 1 - depth
    int32_t manual;        // Q31 of (1 - manual) squared
    int32_t outputMode;    // OutputMode
};
static_assert(sizeof(VintageChorusAudioRateParams) == 24);
static_assert(offsetof(VintageChorusAudioRateParams, rate) == 8);
static_assert(offsetof(VintageChorusAudioRateParams, invertedDepth) == 12);
static_assert(offsetof(VintageChorusAudioRateParams, manual) == 16);
static_assert(offsetof(VintageChorusAudioRateParams, outputMode) == 20);

// A small chorus: speed, depth, manual and a mono or stereo output; the DSP
// gets the speed as a phase step.
class EffectVintageChorus
    : public ParameterTableEffect<EffectVintageChorus, TavuProtocolMessage::VintageChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 81;

    EffectVintageChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectVintageChorus() override;

    static const EffectParameterTable kParameters;

    // Q30 inputs, Q31 words, saturated: (1 - depth) and (1 - manual) squared.
    static int32_t InvertedDepthWord(int32_t depthQ30);
    static int32_t ManualWord(int32_t manualQ30);

  private:
    IntParameter mSpeed;
    IntParameter mDepth;
    IntParameter mManual;
    IntParameter mOutputMode;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
