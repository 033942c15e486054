#pragma once

#include <cstdint>

namespace Quorvane
{
class MacroModifiers;

// What the voices of a sounding instrument track read of its program: the
// macros, and the unison values the program refreshes every tick.
class VoiceModifiers
{
  public:
    MacroModifiers* macroModifiers = nullptr;
    int32_t unisonDetuneCents = 0;
    int32_t unisonThicknessQ30 = 0;
    int32_t unisonStereoSpreadQ30 = 0;
};
} // namespace Quorvane
