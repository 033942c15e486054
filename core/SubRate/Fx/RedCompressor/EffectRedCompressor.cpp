/*
 * Converts four compressor knobs into the words of its slot block. Attack and Output Level go
 * through the parameter table, where a row names a block offset and a conversion. Sensitivity
 * feeds two words through different curves and the sidechain switch becomes a flag, so
 * DoProcessSubRate writes those itself. Modulation is applied to the knob before its curve, so
 * equal modulation moves a curved word by unequal amounts.
 */
#include "SubRate/Fx/RedCompressor/EffectRedCompressor.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectRedCompressorImpl
{
// The attack word falls in a straight line from 12702730 at knob 0 to 12702730 - 11981834 = 720896
// at full scale.
constexpr int32_t kAttackAtZero = 12702730;
constexpr int64_t kAttackSpan = -11981834;

float Normalized(int32_t q30)
{
    // A float keeps 24 bits, so the top Q30 value 1073741823 rounds up and gives exactly 1.0.
    return static_cast<float>(q30) / 1073741824.0f;
}

int32_t SensitivityLevel(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectRedCompressor::SensitivityLevelWord(parameter.GetValueWithModulationsNormalizedQ30(data));
}

int32_t SensitivityGain(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectRedCompressor::SensitivityGainWord(parameter.GetValueWithModulationsNormalizedQ30(data));
}

// Has the signature that a table row expects of a conversion, and leaves the arithmetic to
// AttackWord.
int32_t Attack(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectRedCompressor::AttackWord(parameter.GetValueWithModulationsNormalizedQ30(data));
}

constexpr int kAttackOffset = offsetof(RedCompressorAudioRateParams, attack);
constexpr int kOutputOffset = offsetof(RedCompressorAudioRateParams, outputLevel);
} // namespace EffectRedCompressorImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectRedCompressor::kRows[] = {
    {EffectMember<&EffectRedCompressor::mSensitivity>, "Sensitivity",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 49, Stored(2)},
    {EffectMember<&EffectRedCompressor::mAttack>, "Attack",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 25, Stored(3),
     EffectRedCompressorImpl::kAttackOffset, &EffectRedCompressorImpl::Attack},
    {EffectMember<&EffectRedCompressor::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance,
     -60, Stored(4), EffectRedCompressorImpl::kOutputOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectRedCompressor::mSidechainHpf>, "Sidechain HPF",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(5)},
};
// Stands after kRows, since it is built from that array.
const EffectParameterTable EffectRedCompressor::kParameters{kRows};

EffectRedCompressor::EffectRedCompressor(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll)
{
    // Runs in the body, when the member parameters that the table points to have been constructed.
    RegisterParameters();
}

int32_t EffectRedCompressor::AttackWord(int32_t attackQ30)
{
    // The knob's Q30 as an unsigned number, the product in 64 bits.
    const int64_t product =
        static_cast<int64_t>(static_cast<uint32_t>(attackQ30)) * EffectRedCompressorImpl::kAttackSpan;
    // The shift rounds down, also for negative products: a quarter turn gives -2995458.5, taken as
    // -2995459, and a word of 9707271.
    return SaturateToInt32(EffectRedCompressorImpl::kAttackAtZero + (product >> 30));
}

int32_t EffectRedCompressor::SensitivityLevelWord(int32_t sensitivityQ30)
{
    const float b = 1.0f - EffectRedCompressorImpl::Normalized(sensitivityQ30);
    const double d = static_cast<double>(b);
    // Half the cube of the remaining travel: sensitivity 0 gives 0.5, one half gives 0.0625 and
    // full gives 0. The cube is taken in double precision and rounded once at the end.
    return FloatToQ31(static_cast<float>(0.5 * d * d * d));
}

int32_t EffectRedCompressor::SensitivityGainWord(int32_t sensitivityQ30)
{
    const float s = EffectRedCompressorImpl::Normalized(sensitivityQ30);
    // 128.0 at the top saturates through the conversion.
    return EffectFixedPoint::FloatToFixed((0.0234375f + 0.9765625f * (s * s * s)) * 128.0f, 24);
}

void EffectRedCompressor::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The block must really be this effect's record, because the cast checks nothing.
    auto* p = reinterpret_cast<RedCompressorAudioRateParams*>(block);
    p->sensitivityLevel = EffectRedCompressorImpl::SensitivityLevel(mSensitivity, data);
    p->sensitivityGain = EffectRedCompressorImpl::SensitivityGain(mSensitivity, data);
    // Fills in the rows that have an offset; Sensitivity and Sidechain HPF have none and are
    // written by hand around it.
    WriteParameterWords(data, block);
    p->sideChainHighPass = mSidechainHpf.GetValueWithModulations(data) != 0 ? 1 : 0;
}
} // namespace Quorvane
