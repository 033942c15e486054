#pragma once

#include <cstdint>

namespace Quorvane
{
class ModulatableIntParameterBase;
class ModulationSourceData;

// Block words the limiters and compressors share, in the form of the rows'
// conversions (EffectParameterTable.h). Sub-rate: no heap, no lock.
namespace EffectDynamicsWord
{
// 1 - c of an "Attack" (hundredths of a ms) or a "Release" (tenths), the
// follower without lag: c = 10^(-1 / (48 t)), as Q31.
int32_t AttackCoefficient(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
int32_t ReleaseCoefficient(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// A GainDecibelParameterDescriptor level (tenths of a dB) as a linear Q31 gain.
int32_t LinearLevelQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// 1 / "Ratio" in Q31, 0 for the infinite ratio.
int32_t InverseRatio(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);

// The two switch words of an on/off parameter read with its modulations in
// Q14: {0x7FFFFFFF, 0} when not 0, else {0, 0x7FFFFFFF}.
void WriteSwitchPair(int32_t& on, int32_t& off, const ModulatableIntParameterBase& parameter,
                     const ModulationSourceData* data);
// The three bytes of a side-chain identifier, low byte first.
void WriteSignalIdentifier(uint8_t (&bytes)[3], int identifier);
} // namespace EffectDynamicsWord
} // namespace Quorvane
