/*
 * Converts limiter and compressor parameters to the words of their audio-rate blocks. The numeric
 * conversions take the modulated value in Q14 and hand it to the matching envelope, gain or ratio
 * law, while the two writers fill switch words and identifier bytes in place. No state is kept
 * between calls.
 */
#include "SubRate/Fx/EffectDynamicsWord.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane::EffectDynamicsWord
{
int32_t AttackCoefficient(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The 100 matches the hundredths of the parameter: a stored 100 is 1 ms, where c is about
    // 0.953 and the result about 0.047.
    return FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                 parameter.GetValueWithModulationsQ14(data), 100, 0, 24));
}

int32_t ReleaseCoefficient(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // With 10 steps to the millisecond, a stored 100 is 10 ms here.
    return FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                 parameter.GetValueWithModulationsQ14(data), 10, 0, 24));
}

int32_t LinearLevelQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return FloatToQ31(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)));
}

int32_t InverseRatio(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(
        parameter.GetValueWithModulationsQ14(data));
}

void WriteSwitchPair(int32_t& on, int32_t& off, const ModulatableIntParameterBase& parameter,
                     const ModulationSourceData* data)
{
    // Even a fraction of a step left by modulation counts as on, since the Q14 value is compared
    // without rounding.
    const bool chosen = parameter.GetValueWithModulationsQ14(data) != 0;
    on = EffectFixedPoint::SelectorWord(chosen);
    off = EffectFixedPoint::SelectorWord(!chosen);
}

void WriteSignalIdentifier(uint8_t (&bytes)[3], int identifier)
{
    // 0x123456 is stored as 0x56, 0x34, 0x12; bits above the lowest 24 are dropped.
    bytes[0] = static_cast<uint8_t>(identifier & 0xFF);
    bytes[1] = static_cast<uint8_t>((identifier >> 8) & 0xFF);
    bytes[2] = static_cast<uint8_t>((identifier >> 16) & 0xFF);
}
} // namespace Quorvane::EffectDynamicsWord
