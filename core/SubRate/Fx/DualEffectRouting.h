#pragma once

#include <cstdint>

namespace Quorvane
{
class EffectLfoBase;
class ModulatableIntParameterBase;
class ModulationSourceData;
class Object;

// What the two dual effects (chorus and phaser) share: the routing and
// phase-lock selector pairs, the second LFO's offset word, the output gain
// matrix and the enable rule of both switches.
namespace DualEffectRouting
{
// The offset times -1.0 as Q31: -2 x Q30 kept to 32 bits, so +180 and -180
// degrees both give 0x80000000.
int32_t NegatedPhaseOffsetWord(int32_t offsetQ30);

// 0x7FFFFFFF and 0 for the first choice (parallel, or locked), else 0 and
// 0x7FFFFFFF.
struct SelectorPair
{
    int32_t first;
    int32_t second;
};
SelectorPair RoutingWords(int routing);
SelectorPair PhaseLockWords(int lock);

// The gains of process 1 and 2 into output 1 and 2, from the two linear
// levels. In series the levels are not used. In parallel "Mono" both
// levels are halved; in "Stereo" the chorus halves them and the phaser does
// not.
struct OutputGains
{
    int32_t oneToFirst;
    int32_t oneToSecond;
    int32_t twoToFirst;
    int32_t twoToSecond;
};
OutputGains CalculateOutputGains(int routing, int outputMode, float level1, float level2, bool halveStereo);

// The switch reading of a list or switch: its plain value without a route,
// else its Q14 value rounded.
int SwitchValue(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);

// The enable states by the stored switches: the output parameters only in
// parallel; "Phase Offset" only while locked, the second LFO only while free.
void ChangeEnabled(int storedRouting, int storedLock, Object* const* outputParameters, int count,
                   Object& phaseOffset, EffectLfoBase& secondLfo);
} // namespace DualEffectRouting
} // namespace Quorvane
