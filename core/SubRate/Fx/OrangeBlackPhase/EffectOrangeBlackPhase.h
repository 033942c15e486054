#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/OrangeBlackPhase/OrangeBlackPhaseEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct OrangeBlackPhaseAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t rate;          // phase step per sample
    int32_t invertedDepth; // Q31 of 1 - depth
    int32_t manualSquared; // Q31 of manual^2
    int32_t resonance;     // Q31, signed by the polarity
};
static_assert(sizeof(OrangeBlackPhaseAudioRateParams) == 24);
static_assert(offsetof(OrangeBlackPhaseAudioRateParams, rate) == 8);
static_assert(offsetof(OrangeBlackPhaseAudioRateParams, invertedDepth) == 12);
static_assert(offsetof(OrangeBlackPhaseAudioRateParams, manualSquared) == 16);
static_assert(offsetof(OrangeBlackPhaseAudioRateParams, resonance) == 20);

// "+" and "-", stored as the message's polarity numbers; others recall "+".
class ResonancePolarityParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter =
        StringListTable<TavuProtocolMessage::OrangeBlackPhaseEffect_ResonancePolarity, int, 2>;

    ResonancePolarityParameterDescriptor();

    static const StorageConverter sStorageConverter;
};

// Two compact phasers, Orange and Black, as two types over this one class:
// one parameter set, one message and one block; the DSP tells them apart
// by the slot's type.
class EffectOrangeBlackPhase
    : public ParameterTableEffect<EffectOrangeBlackPhase, TavuProtocolMessage::OrangeBlackPhaseEffect>
{
  public:
    static constexpr EffectAlgorithmType kOrangeType = 51;
    static constexpr EffectAlgorithmType kBlackType = 11;

    enum ResonancePolarity
    {
        PolarityPositive = 0,
        PolarityNegative = 1,
    };

    EffectOrangeBlackPhase(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectOrangeBlackPhase() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

    // The feedback word of a resonance read as normalised Q30:
    // 0.8 (1 - (1 - r)^2), negated for "-".
    static int32_t ResonanceWord(int32_t resonanceQ30, bool negative);

  private:
    IntParameter mSpeed;
    IntParameter mDepth;
    IntParameter mResonance;
    IntParameter mResonancePolarity;
    IntParameter mManual;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
