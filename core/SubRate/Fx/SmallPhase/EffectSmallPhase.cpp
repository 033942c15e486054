/*
 * Turns the phaser's two settings into its audio-rate block. The Speed row carries an offset and a
 * conversion, so WriteParameterWords fills that word from the table. Color has neither, so
 * DoProcessSubRate reads its modulated value and writes the byte itself.
 */
#include "SubRate/Fx/SmallPhase/EffectSmallPhase.h"

#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

namespace Quorvane
{
namespace EffectSmallPhaseImpl
{
constexpr int kRateOffset = offsetof(SmallPhaseAudioRateParams, rate);
} // namespace EffectSmallPhaseImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectSmallPhase::kRows[] = {
    {EffectMember<&EffectSmallPhase::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 560, Stored(2),
     EffectSmallPhaseImpl::kRateOffset, &EffectWord::PhaseStep},
    {EffectMember<&EffectSmallPhase::mColor>, "Color", BoolParameterDescriptor::ModulatableInstance, 0,
     Stored(3)},
};
const EffectParameterTable EffectSmallPhase::kParameters{kRows};

EffectSmallPhase::EffectSmallPhase(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    // Called in this body because the rows refer to members of this class, which are not yet
    // constructed while the base constructor runs.
    RegisterParameters();
}

EffectSmallPhase::~EffectSmallPhase() = default;

void EffectSmallPhase::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    WriteParameterWords(data, block);
    // One byte: the rest of its word belongs to the DSP.
    reinterpret_cast<SmallPhaseAudioRateParams*>(block)->color =
        mColor.GetValueWithModulations(data) != 0 ? 1 : 0;
}
} // namespace Quorvane
