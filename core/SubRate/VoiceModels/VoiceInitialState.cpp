/*
 * Hands out voice start records from one block with room for 1024, tracked by a stack of free
 * pointers and a free flag per slot. Acquire pops the stack first, then constructs the next unused
 * slot, and refuses once the block is full. Free pushes a record back for the next Acquire. Flags
 * and chain links are both keyed by the slot index that IndexOf works out from the address.
 */
#include "SubRate/VoiceModels/VoiceInitialState.h"

#include <cstdint>
#include <new>

namespace Quorvane
{
VoiceInitialStatePool VoiceInitialStatePool::mInstance;

VoiceInitialStatePool::VoiceInitialStatePool()
    : mRoom(std::make_unique_for_overwrite<Room[]>(kMaxStates)),
      mFree(std::make_unique_for_overwrite<VoiceInitialState*[]>(kMaxStates)),
      mIsFree(std::make_unique<bool[]>(kMaxStates)), mNext(std::make_unique<int16_t[]>(kMaxStates))
{
    // The last made is handed out first, as a freed one would be.
    for (int i = 0; i < kNumPreallocated; ++i)
    {
        VoiceInitialState* state = new (&mRoom[i]) VoiceInitialState();
        ++mNumMade;
        mFree[mNumFree++] = state;
        mIsFree[i] = true;
    }
}

VoiceInitialStatePool::~VoiceInitialStatePool()
{
    for (int i = 0; i < mNumMade; ++i)
        First()[i].~VoiceInitialState();
}

// Compares addresses as integers, so null or a pointer from another pool gives -1 rather than a
// bad index. Slots not yet made also count as outside.
int VoiceInitialStatePool::IndexOf(const VoiceInitialState* state) const
{
    const auto at = reinterpret_cast<uintptr_t>(state);
    const auto first = reinterpret_cast<uintptr_t>(mRoom.get());
    if (at < first || at >= first + static_cast<uintptr_t>(mNumMade) * sizeof(Room))
        return -1;
    return static_cast<int>((at - first) / sizeof(Room));
}

VoiceInitialState* VoiceInitialStatePool::Acquire()
{
    if (mNumFree > 0)
    {
        VoiceInitialState* state = mFree[--mNumFree];
        mIsFree[IndexOf(state)] = false;
        return state;
    }
    // A slot made below needs no flag update: mIsFree starts zeroed, so it already reads as in
    // use.
    if (mNumMade == kMaxStates)
    {
        mNumRefused.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // Made in the room beside the others: no heap, and none of them moves.
    return new (&mRoom[mNumMade++]) VoiceInitialState();
}

VoiceInitialState* VoiceInitialStatePool::Acquire(ProgramPatchBase* patch, const MidiMessage& noteMessage)
{
    VoiceInitialState* state = Acquire();
    if (state == nullptr)
        return nullptr;
    *state = mTemplate;
    state->patch = patch;
    state->noteMessage = noteMessage;
    return state;
}

// A null next stores -1 and ends the chain. Neither Acquire nor Free touches the link, so a reused
// state needs a fresh Link before Next is asked about it.
bool VoiceInitialStatePool::Link(VoiceInitialState* state, VoiceInitialState* next)
{
    const int index = IndexOf(state);
    const int nextIndex = next != nullptr ? IndexOf(next) : -1;
    if (index < 0 || (next != nullptr && nextIndex < 0))
        return false;
    mNext[index] = static_cast<int16_t>(nextIndex);
    return true;
}

VoiceInitialState* VoiceInitialStatePool::Next(const VoiceInitialState* state) const
{
    const int index = IndexOf(state);
    if (index < 0 || mNext[index] < 0)
        return nullptr;
    return First() + mNext[index];
}

void VoiceInitialStatePool::Free(VoiceInitialState* state)
{
    const int index = IndexOf(state);
    // Pushing the same pointer twice would let two voices share one state, so the flag stops it.
    if (index < 0 || mIsFree[index])
        return;
    mIsFree[index] = true;
    mFree[mNumFree++] = state;
}
} // namespace Quorvane
