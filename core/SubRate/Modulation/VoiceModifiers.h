#pragma once

#include <cstdint>

namespace Quorvane
{
class MacroModifiers;

// What the voices of a sounding instrument track read of its program: the
// macros, and the unison values the program refreshes every tick. The
// macros belong to the sound model; the voices read their current values
// through it (VoiceModelHost::GetMacroValueQ14).
class VoiceModifiers
{
  public:
    // The macros the voices read, numbered as the program's MacroModifiers
    // numbers them.
    enum Macro
    {
        MacroAttack = 0,
        MacroDecay,
        MacroSustain,
        MacroRelease,
        MacroFilterCutoff,
        MacroFilterResonance,
        MacroFilterEGIntensity,
        MacroPitchLfoIntensity,
        MacroPitchLfoFrequency,
    };

    MacroModifiers* macroModifiers = nullptr;
    int32_t unisonDetuneCents = 0;
    int32_t unisonThicknessQ30 = 0;
    int32_t unisonStereoSpreadQ30 = 0;
};
} // namespace Quorvane
