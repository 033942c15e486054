#pragma once

#include "CostProfile/Cost.h"
#include "MIDI/MidiMessage.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Quorvane
{
class ProgramPatchBase;

// Everything needed to start one voice of a note-on: the patch, the note as
// the patch hears it, the chord and unison placement, the trigger, the cost
// and the zone level. Filled by the program and its patches, turned into a
// voice by the allocator, kept by the voice until it is freed.
struct VoiceInitialState
{
    static constexpr int kModelDataSize = 64;

    ProgramPatchBase* patch = nullptr;
    MidiMessage noteMessage = MidiMessage::NoteOn(1, 60, 100);
    int32_t noteOffset = 0;                           // semitones (chord notes)
    int32_t velocityScale = 100;                      // percent (chord notes)
    const int16_t* unisonPitchCoefficients = nullptr; // Q14 detune row
    int32_t unisonPanPolarity = 0;                    // -1, 0 or +1
    // On the first voice of a unison group: how many follow it and must start
    // in the same tick.
    int32_t unisonGroupMarker = 0;
    // 0 start now, 1 after the delay, 2 when the key goes up.
    int32_t triggerMode = 0;
    int32_t delayTicks = 0;
    int16_t modelValue = 0;
    int32_t zoneMultiplierQ14 = 0;
    Cost voiceCost;
    int32_t talvorEquivalentVoices = 1;
    bool triggeredByNoteOff = false;
    alignas(16) uint8_t modelData[kModelDataSize] = {};
};

// The storage of all initial states: 256 made up front, so playing notes
// allocates nothing unless more are in use at once. States never move while
// in use. Sub-rate thread only.
class VoiceInitialStatePool
{
  public:
    static constexpr int kNumPreallocated = 256;

    static VoiceInitialStatePool mInstance;

    VoiceInitialStatePool();
    VoiceInitialStatePool(const VoiceInitialStatePool&) = delete;
    VoiceInitialStatePool& operator=(const VoiceInitialStatePool&) = delete;

    // The last freed state, or a new one when none is free; its fields are
    // what its previous user left.
    VoiceInitialState* Acquire();
    // A state reset to the defaults, for `patch` playing `noteMessage`.
    VoiceInitialState* Acquire(ProgramPatchBase* patch, const MidiMessage& noteMessage);
    void Free(VoiceInitialState* state);

    int GetNumStates() const { return static_cast<int>(mStates.size()); }
    int GetNumFree() const { return static_cast<int>(mFree.size()); }

  private:
    // A deque keeps its elements in place as it grows.
    std::deque<VoiceInitialState> mStates;
    std::vector<VoiceInitialState*> mFree;
    const VoiceInitialState mTemplate;
};
} // namespace Quorvane
