#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

namespace Quorvane
{
// The state of one modulator in one context (one voice, or one common slot).
// The modulator object keeps none: the same object serves every voice.
struct alignas(8) ModulatorBaseSubRateParams
{
    int16_t outputValue;         // Q14
    int16_t outputDiscontinuity; // Q14: the jump part of the last step's change
    uint8_t typeState[76];
};
static_assert(sizeof(ModulatorBaseSubRateParams) == 80);

constexpr int kNumVoiceModulators = 32;

// A voice's records of its patch's voice slots: element k - 1 for the slot
// with search key k. The stamp beside each record names the slot's
// modulator generation the record was prepared for, so a voice that sounds
// while its slot changes type, or becomes used or enabled, starts the new
// state cleanly instead of running on stale bytes.
struct alignas(8) VoiceModulatorSubRateParams
{
    ModulatorBaseSubRateParams records[kNumVoiceModulators];
    uint32_t generations[kNumVoiceModulators];
};

// A type's own view of a record; it starts with the two outputs.
template <class State> State& ModulatorStateOf(ModulatorBaseSubRateParams& record)
{
    static_assert(sizeof(State) <= sizeof(ModulatorBaseSubRateParams));
    static_assert(alignof(State) <= alignof(ModulatorBaseSubRateParams));
    static_assert(std::is_standard_layout_v<State> && std::is_trivially_copyable_v<State>);
    return *std::launder(reinterpret_cast<State*>(&record));
}

inline void ClearModulatorOutputs(ModulatorBaseSubRateParams& record)
{
    record.outputValue = 0;
    record.outputDiscontinuity = 0;
}
} // namespace Quorvane
