#pragma once

#include "SubRate/Fx/AutoReverse/AutoReverseEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The auto reverse's block: seventeen words behind the wet/dry header.
struct AutoReverseAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;              // 0x40000000
    int32_t fixed12;             // 0
    int32_t reverseLength;       // 0x7FFFFFFF less the reverse time in samples
    int32_t fixed20;             // 0x7F000000
    int32_t directAlwaysOn;      // on/off
    int32_t inputThreshold;      // the level, or 0x40000000 without the input envelope
    int32_t responseCoefficient; // Q31
    int32_t fixed36;             // 0x0CCC0000
    int32_t fixed40;             // 0x06660000
    int32_t inputEnvelope;       // on/off
    int32_t modulationEnvelope;  // on/off
    int32_t modulationGate;      // on/off
    int32_t singleMode;          // 0x40000000 for "Single", else 0
    int32_t crossFade;           // on/off
    int32_t fixed64;             // 2720
};
static_assert(sizeof(AutoReverseAudioRateParams) == 68);

class EffectAutoReverse
    : public ParameterTableEffect<EffectAutoReverse, TavuProtocolMessage::AutoReverseEffect>
{
  public:
    enum EnvelopeSelect
    {
        EnvelopeModulationSource = 0,
        EnvelopeInput = 1,
    };
    enum ReverseMode
    {
        ModeSingle = 0,
        ModeMulti = 1,
    };
    enum DirectMix
    {
        MixAlwaysOn = 0,
        MixAlwaysOff = 1,
        MixCrossFade = 2,
    };
    static constexpr EffectAlgorithmType kType = 7;
    // The longest reverse the DSP's line holds in "Multi" (1.32 s).
    static constexpr int32_t kMultiModeMaxSamples = 63360;

    EffectAutoReverse(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The response word of the "Control Response" value (Q14 percent).
    static int32_t ResponseCoefficient(int32_t responseQ14);
    // The input threshold word of the "Rec Gate Input Threshold" value (Q14 percent).
    static int32_t InputThresholdLevel(int32_t thresholdQ14);

  private:
    void ChangeEnabled();

    IntParameter mEnvelopeSelect;
    ReadOnlyBoolParameter mModulationStatus;
    ModulationSourceSelector mModulationSource;
    IntParameter mModulationThreshold;
    IntParameter mInputThreshold;
    IntParameter mResponse;
    IntParameter mReverseMode;
    IntParameter mReverseTime;
    IntParameter mDirectMix;

    static const EffectParameterRow kRows[];
};

// The registry holds the one instance, made from the type's row.
using EffectAlgorithmAutoReverse = EffectAlgorithm<EffectAutoReverse>;

} // namespace Quorvane
