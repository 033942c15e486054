#pragma once

#include <cstdint>

namespace Quorvane
{
class ModulatableIntParameterBase;
class ModulationSource;
class ModulationSourceData;
class ModulationSourceSelector;
class ReadOnlyBoolParameter;

// The threshold gate of the gated effects: a selected modulation source
// against a threshold parameter of 0 to its descriptor's maximum, judged
// every tick as a level (edges are the DSP's). Each effect gives the word it
// writes while open and which side of the level opens it.
struct EffectTriggerGate
{
    int32_t openWord;
    // Open strictly below the level and while no source is selected,
    // closed at or above it.
    bool inverted = false;

    // The source the selector names, or null while it selects none: off, or
    // a stored id that names no source of its context.
    static const ModulationSource* Selected(const ModulationSourceSelector& source);
    // The threshold as a Q14 fraction of full scale: its Q14 value with
    // modulations divided, toward zero, by the descriptor's maximum (50 of
    // 100 gives 8192).
    static int32_t Level(const ModulatableIntParameterBase& threshold, const ModulationSourceData* data);
    // The selected source strictly above the level; false with no source.
    static bool IsAbove(const ModulationSourceSelector& source, const ModulatableIntParameterBase& threshold,
                        const ModulationSourceData* data);
    // Open: openWord, else 0.
    bool IsOpen(const ModulationSourceSelector& source, const ModulatableIntParameterBase& threshold,
                const ModulationSourceData* data) const;
    int32_t Word(const ModulationSourceSelector& source, const ModulatableIntParameterBase& threshold,
                 const ModulationSourceData* data) const;

    // Shows the gate in a status parameter, set every tick: an unchanged
    // state returns before any notification.
    static void Publish(ReadOnlyBoolParameter& status, bool open);
};
} // namespace Quorvane
