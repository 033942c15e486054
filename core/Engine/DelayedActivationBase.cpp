/*
 * Delays the end of an activation until the DSP has reached a target tick.
 * HandleActivationCompletion either finishes at once or starts a wait in Activating; on later
 * ticks ProcessPendingActivationState finishes the pending step once the target is reached.
 * Targets count from the host's tick but are compared with the DSP's.
 */
#include "Engine/DelayedActivationBase.h"

#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"

namespace Quorvane
{
int32_t DelayedActivationBase::GetDspTick()
{
    const DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    const AudioRateStatus* status = host != nullptr ? host->GetCurrentStatus() : nullptr;
    return status != nullptr ? status->dspTick : AudioTick::sCurrent.load(std::memory_order_relaxed);
}

void DelayedActivationBase::StartWaiting(State state, int32_t ticks)
{
    mState = state;
    // Unsigned addition lets the tick wrap past the largest int32_t without signed overflow.
    mTargetTick =
        static_cast<int32_t>(static_cast<uint32_t>(AudioTick::sCurrent.load(std::memory_order_relaxed)) +
                             static_cast<uint32_t>(ticks));
}

bool DelayedActivationBase::IsTargetReached() const
{
    return AudioTick::IsReached(GetDspTick(), mTargetTick);
}

void DelayedActivationBase::HandleActivationCompletion(bool mustWait)
{
    if (!mustWait)
        DoCompleteActivation();
    else
        StartWaiting(Activating);
}

void DelayedActivationBase::DoCompleteActivation()
{
    mState = Active;
    CompleteActivation();
    // A deactivation requested during the wait runs now, after CompleteActivation.
    if (mDeactivationRequested)
        Deactivate();
}

bool DelayedActivationBase::ProcessPendingActivationState()
{
    if (mState == Activating && IsTargetReached())
        DoCompleteActivation();
    else if (mState == Deactivating && IsTargetReached())
        Deactivate();
    return mState == Active || mState == Deactivating;
}
} // namespace Quorvane
