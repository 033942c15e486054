#pragma once

#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Quorvane
{
// The acoustic piano's record at the start of a voice initial state's model
// data: its level factors and whether the voice is a string-resonance voice.
struct VldVoiceInitialState
{
    int16_t levelFactorQ14 = 16384;
    int16_t secondLevelFactorQ14 = 16384;
    uint8_t hasSecondLevelFactor = 0;
    uint8_t resonanceVoice = 0;
    uint8_t reserved[10] = {};

    static VldVoiceInitialState Read(const VoiceInitialState* state)
    {
        VldVoiceInitialState record;
        if (state != nullptr)
            std::memcpy(&record, state->modelData, sizeof(record));
        return record;
    }
    void Write(VoiceInitialState* state) const { std::memcpy(state->modelData, this, sizeof(*this)); }
};
static_assert(sizeof(VldVoiceInitialState) == 16);
static_assert(std::is_trivially_copyable_v<VldVoiceInitialState>);
} // namespace Quorvane
