/*
 * Turns a chorus speed and depth into the words the DSP reads from a 16-byte block. The speed's
 * table row carries a block offset, so WriteParameterWords fills it; the depth row has none, and
 * DoProcessSubRate writes the depth afterwards as a halfword.
 */
#include "SubRate/Fx/EPChorus/EffectEPChorus.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectEPChorusImpl
{
constexpr int kRateOffset = offsetof(EPChorusAudioRateParams, rate);
} // namespace EffectEPChorusImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectEPChorus::kRows[] = {
    {EffectMember<&EffectEPChorus::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 1960, Stored(2),
     EffectEPChorusImpl::kRateOffset, &EffectWord::PhaseStep},
    {EffectMember<&EffectEPChorus::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 55,
     Stored(3)},
};
const EffectParameterTable EffectEPChorus::kParameters{kRows};

EffectEPChorus::EffectEPChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    // Runs in the body because mSpeed and mDepth, which the rows point to, are constructed after
    // the base.
    RegisterParameters();
}

EffectEPChorus::~EffectEPChorus() = default;

int16_t EffectEPChorus::DepthHalfword(int32_t depthQ30)
{
    // The unequal biases round halves away from zero: 0x8000 gives 1 and -0x8000 gives -1.
    // Sixty-four bits keep the sum from overflowing.
    const int64_t q14 = (static_cast<int64_t>(depthQ30) + (depthQ30 < 0 ? 0x7FFF : 0x8000)) >> 16;
    return SaturateToInt16(2 * static_cast<int64_t>(static_cast<int16_t>(q14)));
}

void EffectEPChorus::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    WriteParameterWords(data, block);
    // A halfword of its own: the two bytes after it belong to the DSP.
    reinterpret_cast<EPChorusAudioRateParams*>(block)->depth =
        DepthHalfword(mDepth.GetValueWithModulationsNormalizedQ30(data));
}
} // namespace Quorvane
