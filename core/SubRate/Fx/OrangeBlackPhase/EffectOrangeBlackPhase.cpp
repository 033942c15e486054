/*
 * Turns the five phaser parameters into the words of the audio-rate block on each sub-rate pass.
 * One table, kRows, describes the parameters and the three words that depend on a single
 * parameter: rate, inverted depth and squared manual, with the conversion functions above it
 * supplying the fixed-point forms. The feedback word needs resonance and polarity together, so
 * those two rows carry no block offset and DoProcessSubRate fills the word in after the table's
 * words are written.
 */
#include "SubRate/Fx/OrangeBlackPhase/EffectOrangeBlackPhase.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectOrangeBlackPhaseImpl
{
ResonancePolarityParameterDescriptor* Polarity()
{
    // Built on the first call. With constinit on kPolarity the wrapper is ready before any dynamic
    // initialiser runs, so kRows can name it without depending on start-up order.
    static ResonancePolarityParameterDescriptor descriptor;
    return &descriptor;
}
constinit const SharedInstance<ResonancePolarityParameterDescriptor> kPolarity{[] { return Polarity(); }};

// 2 (2^30 - d): Q31 of 1 - depth.
int32_t InvertedDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const int64_t depth = parameter.GetValueWithModulationsNormalizedQ30(data);
    // Depth 0 gives 2^31, one more than an int32_t holds, so the doubling has to saturate to
    // 0x7FFFFFFF; depth 100 gives 0.
    return EffectFixedPoint::SaturatingDouble((INT64_C(1) << 30) - depth);
}

// m^2 in Q30, doubled: Q31 of manual^2.
int32_t ManualSquaredWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const int64_t manual = parameter.GetValueWithModulationsNormalizedQ30(data);
    // The 64-bit product is Q60 and reaches 2^60 at full scale, so it fits; the shift by 30 brings
    // it back to Q30. Manual 44 gives about 0.1936.
    const auto square = static_cast<uint64_t>(manual * manual) >> 30;
    return EffectFixedPoint::SaturatingDouble(static_cast<int64_t>(square));
}

constexpr int kRateOffset = offsetof(OrangeBlackPhaseAudioRateParams, rate);
constexpr int kDepthOffset = offsetof(OrangeBlackPhaseAudioRateParams, invertedDepth);
constexpr int kManualOffset = offsetof(OrangeBlackPhaseAudioRateParams, manualSquared);
} // namespace EffectOrangeBlackPhaseImpl

constinit const ResonancePolarityParameterDescriptor::StorageConverter
    ResonancePolarityParameterDescriptor::sStorageConverter{{"+", "-"}};

ResonancePolarityParameterDescriptor::ResonancePolarityParameterDescriptor()
    : FixedStringListParameterDescriptor("Orange Black Phase Resonance Polarity Modulatable",
                                         sStorageConverter.GetNames(), 2, &sStorageConverter, true)
{
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectOrangeBlackPhase::kRows[] = {
    {EffectMember<&EffectOrangeBlackPhase::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 1000, Stored(2),
     EffectOrangeBlackPhaseImpl::kRateOffset, &EffectWord::PhaseStep},
    {EffectMember<&EffectOrangeBlackPhase::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance,
     100, Stored(3), EffectOrangeBlackPhaseImpl::kDepthOffset,
     &EffectOrangeBlackPhaseImpl::InvertedDepthWord},
    {EffectMember<&EffectOrangeBlackPhase::mResonance>, "Resonance",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 26, Stored(4)},
    {EffectMember<&EffectOrangeBlackPhase::mResonancePolarity>, "Resonance Polarity",
     EffectOrangeBlackPhaseImpl::kPolarity, PolarityNegative, Stored(6)},
    {EffectMember<&EffectOrangeBlackPhase::mManual>, "Manual",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 44, Stored(5),
     EffectOrangeBlackPhaseImpl::kManualOffset, &EffectOrangeBlackPhaseImpl::ManualSquaredWord},
};
const EffectParameterTable EffectOrangeBlackPhase::kParameters{kRows};

EffectOrangeBlackPhase::EffectOrangeBlackPhase(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    // Called from the body because the parameter members are constructed only after the base
    // class.
    RegisterParameters();
}

EffectOrangeBlackPhase::~EffectOrangeBlackPhase() = default;

int32_t EffectOrangeBlackPhase::ResonanceWord(int32_t resonanceQ30, bool negative)
{
    const float r = static_cast<float>(resonanceQ30) / 1073741824.0f;
    // Squaring the complement makes the curve steep at first: r = 0.26 gives a = 0.5476 and f =
    // 0.362, r = 0.5 gives 0.6, and r = 1 gives the ceiling of 0.8.
    const float a = (1.0f - r) * (1.0f - r);
    float f = static_cast<float>(static_cast<double>(1.0f - a) * 0.8);
    if (negative)
        f = -f;
    return FloatToQ31(f);
}

void EffectOrangeBlackPhase::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    WriteParameterWords(data, block);
    // Compared after modulation, so a value other than 1 counts as positive.
    const bool negative = mResonancePolarity.GetValueWithModulations(data) == PolarityNegative;
    reinterpret_cast<OrangeBlackPhaseAudioRateParams*>(block)->resonance =
        ResonanceWord(mResonance.GetValueWithModulationsNormalizedQ30(data), negative);
}
} // namespace Quorvane
