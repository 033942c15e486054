#pragma once

#include <cstdint>

namespace Quorvane
{
// An activation that may have to wait until the DSP has reached a tick
// (two ticks on when resources were stolen for it) before it counts as done.
class DelayedActivationBase
{
  public:
    enum State : int
    {
        Inactive = 0,
        Activating = 1,
        Active = 2,
        Deactivating = 3,
    };

    static constexpr int32_t kWaitTicks = 2;

    DelayedActivationBase() = default;
    virtual ~DelayedActivationBase() = default;

    virtual void CompleteActivation() = 0;
    virtual void Deactivate() = 0;

    void HandleActivationCompletion(bool mustWait);
    void DoCompleteActivation();
    // Once per processed tick; true while the resource is held (2 or 3).
    // Inline for the settled states, which most ticks find.
    bool ProcessActivationState()
    {
        if (mState == Active)
            return true;
        if (mState == Inactive)
            return false;
        return ProcessPendingActivationState();
    }

    State GetActivationState() const { return mState; }
    int32_t GetTargetTick() const { return mTargetTick; }
    bool IsDeactivationRequested() const { return mDeactivationRequested; }

    // The DSP's audio tick from the current status block; the host's tick
    // without a DSP.
    static int32_t GetDspTick();

  protected:
    void SetActivationState(State state) { mState = state; }
    void StartWaiting(State state) { StartWaiting(state, kWaitTicks); }
    // Waits until the DSP has reached the current tick + ticks.
    void StartWaiting(State state, int32_t ticks);
    void SetDeactivationRequested(bool requested) { mDeactivationRequested = requested; }
    bool IsTargetReached() const;

  private:
    bool ProcessPendingActivationState();

    State mState = Inactive;
    int32_t mTargetTick = 0;
    bool mDeactivationRequested = false;
};
} // namespace Quorvane
