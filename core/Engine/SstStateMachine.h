#pragma once

#include "CostProfile/Cost.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// The smooth-transition state of one sounding object (a performance or a
// track's sounding data): its level while it is replaced, holds and fades
// out. The owner answers the resource questions; sub-rate thread only.
class SstStateMachine
{
  public:
    enum State : int32_t
    {
        SstStateIdle = 0,
        SstStateActive = 1,
        SstStateDyingSustain = 2,
        SstStateDyingHold = 3,
        SstStateDyingFade = 4,
        SstStateDead = 5
    };

    static constexpr int32_t kUnityLevel = 0x40000000;
    // 1.0e-5 of unity: a falling level at or below it is silence.
    static constexpr int32_t kSilenceThreshold = 10737;
    static const int kFadeTicksAfterHold;   // 500
    static const int kFadeTicksWithoutHold; // 23
    static const int kFadeInTicks;          // 75
    static constexpr int kQuickReleaseTicks = 18;
    static constexpr int kStealTicks = 1;

    explicit SstStateMachine(State initial);
    virtual ~SstStateMachine();
    SstStateMachine(const SstStateMachine&) = delete;
    SstStateMachine& operator=(const SstStateMachine&) = delete;

    virtual Cost GetTotalAllocatedAndReservedFixedCost() = 0;
    virtual int GetNumAllocatedAndReservedMixerChannels() = 0;
    virtual int GetNumAllocatedAndReservedEffectSlots() = 0;
    virtual int GetNumAllocatedAndReservedPatchSlots() = 0;
    virtual bool CanEnterDyingHoldState() = 0;
    virtual bool HasPlayedNotes() = 0;

    void EnterSstStateIdle();
    void EnterSstStateActive();
    void EnterSstStateDyingSustain();
    void EnterSstStateDyingHold(int ticks);
    void EnterSstStateDyingFade(int ticks);
    void EnterSstStateDead();

    void StartDying();
    void StartDyingHold();
    void QuickRelease();
    void Steal();
    // Inline for the settled states: active at unity, or silent and
    // falling, with no hold or fade running, a tick changes nothing.
    void ProcessSubRate()
    {
        if (mState != SstStateDyingHold && mState != SstStateDyingFade &&
            ((mStep >= 0 && mLevel == kUnityLevel) || (mStep < 0 && mLevel == 0)))
            return;
        ProcessTransitionSubRate();
    }

    State GetSstState() const { return mState; }
    bool IsQuickReleased() const { return mQuickReleased; }
    bool IsStolen() const { return mStolen; }
    int32_t GetLevel() const { return mLevel; }
    int32_t GetStep() const { return mStep; }
    int32_t GetSilenceTick() const { return mSilenceTick; }
    int32_t GetHoldTicksRemaining() const { return mHoldTicksRemaining; }

    // The hold time in ticks ("SST Hold Time" of the system preferences),
    // and the DSP's reported tick; set by the engine, defaults without it.
    using TickSource = int32_t (*)();
    static void SetHoldTicksSource(TickSource source);
    static void SetDspTickSource(TickSource source);
    static int32_t GetHoldTicks();
    static int32_t GetDspTick();

  private:
    friend class SstManager;

    void ProcessTransitionSubRate();
    void JoinDyingList();
    void LeaveDyingList();

    // Kept by the manager's list on the sub-rate thread, read on any thread.
    std::atomic<bool> mListedAsDying{false};

    State mState = SstStateIdle;
    bool mQuickReleased = false;
    bool mStolen = false;
    int32_t mLevel = 0;
    int32_t mStep = -1;
    int32_t mSilenceTick = 0;
    int32_t mHoldTicksRemaining = 0;
};
} // namespace Quorvane
