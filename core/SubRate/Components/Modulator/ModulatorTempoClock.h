#pragma once

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// The tempo clock a periodic modulator follows: the clock record of its
// performance's activation slot in the MIDI sync manager.
namespace ModulatorTempoClock
{
// 0 or 1; a context without a sounding performance reads slot 0, as the
// manager does for any slot it does not hold.
int32_t SlotOf(const ModulationSourceData* data);
// The clock position in 2^-32 MIDI clocks (24 a quarter note); 0 before the
// manager exists.
uint64_t Position(int32_t slot);
} // namespace ModulatorTempoClock
} // namespace Quorvane
