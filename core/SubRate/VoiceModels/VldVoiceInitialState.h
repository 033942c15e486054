#pragma once

#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Quorvane
{
// One sympathetic partner of a struck note: a row of the resonance table, or
// in a voice's list the resonating key with the offset of the shared partial
// above it.
struct VldResonanceEntry
{
    uint8_t row;
    // Table: signed interval from the struck note. List: the resonating key.
    uint8_t key;
    uint8_t offset;
    uint8_t zero;
    int32_t gainQ14;
    int32_t panQ30; // negative = left
};
static_assert(sizeof(VldResonanceEntry) == 12);
static_assert(offsetof(VldResonanceEntry, gainQ14) == 4);
static_assert(offsetof(VldResonanceEntry, panQ30) == 8);

// The acoustic piano's record in a voice initial state's model data, filled
// at note-on and read when the voice starts (and by the piano's amp and
// envelope).
struct VldVoiceInitialState
{
    static constexpr uint8_t kNoZone = 255;

    uint16_t layerCount = 1;
    uint8_t pianoZone = 0;
    uint8_t resonanceZone = kNoZone;
    uint8_t velocity = 0;
    uint8_t unaCorda = 0;
    uint8_t resonanceVoice = 0;
    uint8_t reserved7 = 0;
    int16_t volumeQ14 = 16384;
    int16_t resonanceLevelQ14 = 16384;
    VldResonanceEntry resonanceEntry{};

    static VldVoiceInitialState Read(const VoiceInitialState* state)
    {
        VldVoiceInitialState record;
        if (state != nullptr)
            std::memcpy(&record, state->modelData, sizeof(record));
        return record;
    }
    void Write(VoiceInitialState* state) const { std::memcpy(state->modelData, this, sizeof(*this)); }
};
static_assert(sizeof(VldVoiceInitialState) == 24);
static_assert(offsetof(VldVoiceInitialState, volumeQ14) == 8);
static_assert(offsetof(VldVoiceInitialState, resonanceEntry) == 12);
static_assert(sizeof(VldVoiceInitialState) <= VoiceInitialState::kModelDataSize);
static_assert(std::is_trivially_copyable_v<VldVoiceInitialState>);
} // namespace Quorvane
