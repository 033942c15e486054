#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/EffectEnvelopeParameterEnum.pb.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/NoiseReduction/NoiseReductionEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct NoiseReductionAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t smoothing; // Q31
    int32_t level;     // Q31
    int32_t fixed16;   // 0x7FF1AD00
    int32_t fixed20;   // 0x7FFACA00
    int32_t detectLeft;
    int32_t detectRight;
    int32_t monitorOff;
    int32_t monitorOn;
    int32_t inputTrim;     // Q31
    int32_t sideChainTrim; // Q31
    uint8_t sideChainSource[3];
    uint8_t padding51;
    PeakLevelMeterAudioRateParams meter;
    uint16_t padding54;
};
static_assert(sizeof(NoiseReductionAudioRateParams) == 56);
static_assert(offsetof(NoiseReductionAudioRateParams, detectLeft) == 24);
static_assert(offsetof(NoiseReductionAudioRateParams, sideChainTrim) == 44);
static_assert(offsetof(NoiseReductionAudioRateParams, sideChainSource) == 48);
static_assert(offsetof(NoiseReductionAudioRateParams, meter) == 52);

// "L/R Mix", "L Only", "R Only", stored as EnvelopeParameter.Type.
class NoiseReductionEnvelopeTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum EnvelopeSelect
    {
        LRMix = 0,
        LOnly = 1,
        ROnly = 2,
        NumEnvelopeSelects
    };
    using StorageConverter =
        StringListTable<TavuProtocolMessage::EnvelopeParameter_Type, EnvelopeSelect, NumEnvelopeSelects>;
    explicit NoiseReductionEnvelopeTypeParameterDescriptor(const char* name);
    static const StorageConverter sStorageConverter;
};

// The detector's weights, words 24 and 28.
void SetSwitchCoeffs(NoiseReductionAudioRateParams* p, int left, int right);

// A downward expander whose every time and level follows one "Threshold";
// its detector hears the input or a side chain.
class EffectNoiseReduction
    : public ParameterTableEffect<EffectNoiseReduction, TavuProtocolMessage::NoiseReductionEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 50;

    EffectNoiseReduction(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectNoiseReduction() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override;
    void Store(TavuProtocolMessage::NoiseReductionEffect& message) const override;
    void Recall(const TavuProtocolMessage::NoiseReductionEffect& message) override;
    void DoEnable() override { mMeter.Activate(); }
    void DoDisable() override { mMeter.Deactivate(); }
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // "FX Control Trim" only with a side chain other than the input.
    void ChangeEnabled();

    // 2^x as the noise reduction evaluates it: x in Q14, truncated, the
    // table's 8 index bits and 6 bits of interpolation.
    static float Exp2(float x);
    // Words 8 and 12 of a "Threshold" in Q14 tenths of a dB.
    static int32_t SmoothingWord(int32_t thresholdQ14);
    static int32_t LevelWord(int32_t thresholdQ14);

    EffectSignalSource& GetEnvelopeSource() { return *mEnvelopeSource; }
    MonoEffectGainReductionMeter& GetGainReductionMeter() { return mMeter; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    std::unique_ptr<EffectSignalSource> mEnvelopeSource;
    IntParameter mEnvelopeSelect;
    IntParameter mFxControlTrim;
    IntParameter mMonitor;
    IntParameter mThreshold;
    MonoEffectGainReductionMeter mMeter;

    static const EffectParameterRow kRows[];
};

using EffectAlgorithmNoiseReduction = EffectAlgorithm<EffectNoiseReduction>;
} // namespace Quorvane
