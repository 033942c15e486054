#include "SubRate/VoiceModels/VoiceInitialState.h"

namespace Quorvane
{
VoiceInitialStatePool VoiceInitialStatePool::mInstance;

VoiceInitialStatePool::VoiceInitialStatePool()
{
    // Room for twice the preallocated states, so returning them after a
    // burst does not allocate either.
    mFree.reserve(2 * kNumPreallocated);
    for (int i = 0; i < kNumPreallocated; ++i)
        mFree.push_back(&mStates.emplace_back());
}

VoiceInitialState* VoiceInitialStatePool::Acquire()
{
    if (mFree.empty())
        return &mStates.emplace_back();
    VoiceInitialState* state = mFree.back();
    mFree.pop_back();
    return state;
}

VoiceInitialState* VoiceInitialStatePool::Acquire(ProgramPatchBase* patch, const MidiMessage& noteMessage)
{
    VoiceInitialState* state = Acquire();
    *state = mTemplate;
    state->patch = patch;
    state->noteMessage = noteMessage;
    return state;
}

void VoiceInitialStatePool::Free(VoiceInitialState* state)
{
    if (state != nullptr)
        mFree.push_back(state);
}
} // namespace Quorvane
