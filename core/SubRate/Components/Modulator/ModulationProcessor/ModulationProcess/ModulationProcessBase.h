#pragma once

#include "Object/ServerObject.h"
#include "Util/FixedPoint.h"

#include <cstdint>
#include <cstring>

namespace Quorvane
{
class ModulationSourceData;

// One process's state for one voice (or common slot), inside the
// processor's modulator record. The first word is the process's own (the
// gate's sampled control, the smoothed value); the second names the slot
// generation the word was prepared for, so that a process that replaced
// another mid-note, or moved to another index, starts from its input
// instead of the bytes left behind.
struct ModulationProcessBaseSubRateParams
{
    uint8_t state[4];
    uint32_t generation;

    int32_t GetInt32() const
    {
        int32_t v;
        std::memcpy(&v, state, sizeof v);
        return v;
    }
    void SetInt32(int32_t v) { std::memcpy(state, &v, sizeof v); }
    float GetFloat() const
    {
        float v;
        std::memcpy(&v, state, sizeof v);
        return v;
    }
    void SetFloat(float v) { std::memcpy(state, &v, sizeof v); }
};
static_assert(sizeof(ModulationProcessBaseSubRateParams) == 8);

namespace ModulationProcessMath
{
// A Q14 value as a float of full scale 1.0.
inline float ProcessQ14ToFloat(int v)
{
    return static_cast<float>(v) * (1.0f / 16384.0f);
}
// Full scale 1.0 to Q14, toward zero, saturated to 16 bits.
inline int ProcessFloatToQ14(float v)
{
    return SaturateToInt16(SaturatingFloatToInt32(v * 16384.0f));
}
// Hundredths of a percent as Q14, toward zero: 10000 -> 16384, 3333 -> 5460.
inline int PercentHundredthsToQ14(int p)
{
    return SaturatingFloatToInt32(static_cast<float>(p) / 100.0f / 100.0f * 16384.0f);
}
// Hundredths of a percent as a factor of 1.0.
inline float PercentHundredthsToFactor(int p)
{
    return static_cast<float>(static_cast<double>(p) / 10000.0);
}
} // namespace ModulationProcessMath

// One step of a modulation processor's chain. A process keeps no state of
// its own per voice: it gets the voice's record with every call.
class ModulationProcessBase : public ServerObject
{
  public:
    explicit ModulationProcessBase(const char* name) : ServerObject(name) {}

    // At note-on (or when a common modulator starts), with the processor's
    // source value.
    virtual void Initialize(int /*inputQ14*/, const ModulationSourceData* /*data*/,
                            ModulationProcessBaseSubRateParams& /*record*/) const
    {
    }
    virtual int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                             ModulationProcessBaseSubRateParams& record) const = 0;
};

// Type 0: the value passes.
class ModulationProcessOff : public ModulationProcessBase
{
  public:
    explicit ModulationProcessOff(const char* name) : ModulationProcessBase(name) {}

    int CalculateQ14(int inputQ14, const ModulationSourceData* /*data*/,
                     ModulationProcessBaseSubRateParams& /*record*/) const override
    {
        return inputQ14;
    }
};
} // namespace Quorvane
