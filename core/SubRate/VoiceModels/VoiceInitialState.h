#pragma once

#include "CostProfile/Cost.h"
#include "Engine/AudioRateParams.h"
#include "MIDI/MidiMessage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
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

// A note-on starts at most as many voices as the pool has, whatever its
// patches, unison and chord ask for: the states beyond are not made.
inline constexpr int kMaxStatesPerNoteOn = kNumVoices;
// The most states one patch appends for one note: the piano's struck key and
// its 16 resonating strings.
inline constexpr int kMaxStatesPerPatchNote = 17;

// The storage of all initial states: 256 made up front, more made in place
// in room set aside with them, so playing notes never allocates. States
// never move while in use. When all kMaxStates are out, Acquire gives null
// and counts the refusal: the note-on plays the voices it got. Sub-rate
// thread only, but for the counts.
class VoiceInitialStatePool
{
  public:
    static constexpr int kNumPreallocated = 256;
    static constexpr int kMaxStates = 4 * kNumPreallocated;
    static_assert(kMaxStates <= 32767, "links are 16-bit indices");

    static VoiceInitialStatePool mInstance;

    VoiceInitialStatePool();
    ~VoiceInitialStatePool();
    VoiceInitialStatePool(const VoiceInitialStatePool&) = delete;
    VoiceInitialStatePool& operator=(const VoiceInitialStatePool&) = delete;

    // The last freed state, or one more made in place; null when all are
    // out. Its fields are what its previous user left.
    VoiceInitialState* Acquire();
    // A state reset to the defaults, for `patch` playing `noteMessage`;
    // null when all are out.
    VoiceInitialState* Acquire(ProgramPatchBase* patch, const MidiMessage& noteMessage);
    // A state of another pool, or one already free, is left alone.
    void Free(VoiceInitialState* state);

    // Chains the states that wait with one queued note-on, in order, by links
    // kept beside the states: whatever the allocators queue is among these
    // kMaxStates, so no queue sets room aside for them. A state of another
    // pool has no link: Link refuses it.
    bool Link(VoiceInitialState* state, VoiceInitialState* next);
    // The state after `state` in its chain, or null.
    VoiceInitialState* Next(const VoiceInitialState* state) const;

    int GetNumStates() const { return mNumMade; }
    int GetNumFree() const { return mNumFree; }
    // Any thread: the states asked for while all were out.
    uint64_t GetNumRefused() const { return mNumRefused.load(std::memory_order_relaxed); }

  private:
    int IndexOf(const VoiceInitialState* state) const;

    struct alignas(VoiceInitialState) Room
    {
        unsigned char bytes[sizeof(VoiceInitialState)];
    };
    static_assert(sizeof(Room) == sizeof(VoiceInitialState));
    VoiceInitialState* First() const
    {
        return std::launder(reinterpret_cast<VoiceInitialState*>(mRoom.get()));
    }

    // Room for kMaxStates, of which the first mNumMade are made. Left
    // unwritten until a state is made there: the pages of states never made
    // need not be backed.
    std::unique_ptr<Room[]> mRoom;
    std::unique_ptr<VoiceInitialState*[]> mFree;
    std::unique_ptr<bool[]> mIsFree;
    // The next state's index in its chain, -1 at the end.
    std::unique_ptr<int16_t[]> mNext;
    int mNumMade = 0;
    int mNumFree = 0;
    std::atomic<uint64_t> mNumRefused{0};
    const VoiceInitialState mTemplate;
};
} // namespace Quorvane
