/*
 * Moves an object's level between silence and unity in signed steps per tick and decides when it
 * is dead. The Enter, StartDying, QuickRelease and Steal calls choose a state and, for a fade, the
 * step; ProcessTransitionSubRate applies the step, turns an expired hold into a fade and a silent
 * fade into death. Death also waits for the DSP to reach the tick at which the level became
 * silent. StartDying puts the object on the manager's dying list, and revival, stealing, death or
 * destruction takes it off.
 */
#include "Engine/SstStateMachine.h"

#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"

#include <algorithm>
#include <atomic>

namespace Quorvane
{
// At 750 ticks a second these fades last about 667 ms, 31 ms and 100 ms.
const int SstStateMachine::kFadeTicksAfterHold = 500;
const int SstStateMachine::kFadeTicksWithoutHold = 23;
const int SstStateMachine::kFadeInTicks = 75;

namespace
{
// "SST Hold Time" 10 (5 s) at 375 ticks per half second.
constexpr int32_t kDefaultHoldTicks = 3750;

std::atomic<SstStateMachine::TickSource> gHoldTicks{nullptr};
std::atomic<SstStateMachine::TickSource> gDspTick{nullptr};
} // namespace

void SstStateMachine::SetHoldTicksSource(TickSource source)
{
    gHoldTicks.store(source);
}

void SstStateMachine::SetDspTickSource(TickSource source)
{
    gDspTick.store(source);
}

int32_t SstStateMachine::GetHoldTicks()
{
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
    TickSource source = gHoldTicks.load();
    return source != nullptr ? source() : kDefaultHoldTicks;
}

int32_t SstStateMachine::GetDspTick()
{
    if (TickSource source = gDspTick.load())
        return source();
    const DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    const AudioRateStatus* status = host != nullptr ? host->GetCurrentStatus() : nullptr;
    // Without a DSP nothing holds silence back.
    return status != nullptr ? status->dspTick : AudioTick::sCurrent.load();
}

SstStateMachine::SstStateMachine(State initial)
{
    if (initial == SstStateIdle)
        EnterSstStateIdle();
    else if (initial == SstStateActive)
        EnterSstStateActive();
}

SstStateMachine::~SstStateMachine()
{
    LeaveDyingList();
}

void SstStateMachine::JoinDyingList()
{
    if (SstManager* manager = SstManager::GetInstance())
        manager->AddDyingObject(this);
}

void SstStateMachine::LeaveDyingList()
{
    // Objects are made and destroyed on other threads while the sub-rate
    // edits the list: only one that is listed may touch it.
    if (!mListedAsDying.load(std::memory_order_acquire))
        return;
    if (SstManager* manager = SstManager::GetInstanceWithoutCreating())
        manager->RemoveDyingObject(this);
}

void SstStateMachine::EnterSstStateIdle()
{
    LeaveDyingList();
    mState = SstStateIdle;
    mQuickReleased = false;
    mStolen = false;
    mLevel = 0;
    mStep = -1;
}

void SstStateMachine::EnterSstStateActive()
{
    LeaveDyingList();
    // From idle, where the constructor also starts, the object is at full level at once, with no
    // fade-in.
    if (mState == SstStateIdle)
    {
        mLevel = kUnityLevel;
        mStep = 1;
    }
    else if (mState == SstStateDyingFade || mState == SstStateDead)
    {
        // A dying object rises from where it is: at level 0 the step is 1073741824 / 75 =
        // 14316557.
        mStep = std::max(1, (kUnityLevel - mLevel) / kFadeInTicks);
    }
    mState = SstStateActive;
    mQuickReleased = false;
    mStolen = false;
}

void SstStateMachine::EnterSstStateDyingSustain()
{
    mState = SstStateDyingSustain;
}

void SstStateMachine::EnterSstStateDyingHold(int ticks)
{
    mHoldTicksRemaining = ticks;
    mState = SstStateDyingHold;
}

void SstStateMachine::EnterSstStateDyingFade(int ticks)
{
    // From unity over 500 ticks this is -2147483. The bound of -1 keeps a level smaller than the
    // tick count falling.
    const int32_t candidate = std::min(-mLevel / std::max(ticks, 1), -1);
    if (mState == SstStateDyingFade)
    {
        // A later, slower fade never slows a running one.
        if (candidate < mStep)
            mStep = candidate;
        return;
    }
    mState = SstStateDyingFade;
    mStep = candidate;
    // ProcessTransitionSubRate stamps only a fall to 0. A level already there needs its stamp
    // here, or death would be judged by an old tick.
    if (mLevel == 0)
        mSilenceTick = AudioTick::sCurrent;
}

void SstStateMachine::EnterSstStateDead()
{
    LeaveDyingList();
    mState = SstStateDead;
}

void SstStateMachine::StartDying()
{
    if (mState != SstStateActive)
        return;
    JoinDyingList();
    if (!CanEnterDyingHoldState())
        mState = SstStateDyingSustain;
    else if (HasPlayedNotes())
        StartDyingHold();
    else
        EnterSstStateDyingFade(kFadeTicksWithoutHold);
}

void SstStateMachine::StartDyingHold()
{
    mState = SstStateDyingHold;
    mHoldTicksRemaining = GetHoldTicks();
}

void SstStateMachine::QuickRelease()
{
    if (mState == SstStateIdle || mState == SstStateDead)
        return;
    // StartDying has listed an object that is already dying; a stolen one stays off the list.
    if (mState == SstStateActive)
        JoinDyingList();
    EnterSstStateDyingFade(kQuickReleaseTicks);
    mQuickReleased = true;
}

void SstStateMachine::Steal()
{
    if (mState == SstStateIdle || mState == SstStateDead)
        return;
    LeaveDyingList();
    EnterSstStateDyingFade(kStealTicks);
    mStolen = true;
}

void SstStateMachine::ProcessTransitionSubRate()
{
    if (mState == SstStateDyingHold)
    {
        // A hold of 2 counts down on two ticks; the third starts the fade and already takes its
        // first step below.
        if (mHoldTicksRemaining != 0)
            --mHoldTicksRemaining;
        else
            EnterSstStateDyingFade(kFadeTicksAfterHold);
    }
    // Tested before the level moves, so a fade that reaches 0 on this tick dies on a later one at
    // the earliest.
    if (mState == SstStateDyingFade && mLevel == 0 && AudioTick::Difference(GetDspTick(), mSilenceTick) >= 0)
        EnterSstStateDead();
    if (mStep < 0)
    {
        int64_t level = int64_t{mLevel} + mStep;
        // Rounding leaves 324 after 500 steps of -2147483 from unity; the threshold makes that 0
        // on the 500th step.
        if (level <= kSilenceThreshold)
            level = 0;
        if (mLevel != 0 && level == 0)
            mSilenceTick = AudioTick::sCurrent;
        mLevel = static_cast<int32_t>(level);
    }
    else
    {
        mLevel = static_cast<int32_t>(std::min<int64_t>(int64_t{mLevel} + mStep, kUnityLevel));
    }
}
} // namespace Quorvane
