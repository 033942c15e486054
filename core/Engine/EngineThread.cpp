/*
 * Keeps the host's sub-rate work in step with the DSP's tick count. OnDspTick passes a tick to the
 * installed thread, which stores it as the target and wakes Run; Run then calls the engine until
 * AudioTick::sCurrent has passed that target. mMutex guards the start and stop flags and closes
 * the gap between checking for work and going to sleep, while the counters are atomics read
 * without it.
 */
#include "Engine/EngineThread.h"

#include "Engine/AudioTick.h"
#include "Engine/SubRateEngine.h"
#include "Util/CpuCycleCount.h"

namespace Quorvane
{
EngineThread::EngineThread(SubRateEngine& engine) : Thread("Engine"), mEngine(engine) {}

EngineThread::~EngineThread()
{
    // Unhooked before stopping, so later ticks no longer find this thread; the exchange leaves
    // sCurrent alone when another thread has been installed.
    EngineThread* self = this;
    sCurrent.compare_exchange_strong(self, nullptr);
    Stop();
}

void EngineThread::OnDspTick(uint32_t dspTick)
{
    if (EngineThread* thread = GetCurrent())
        thread->TriggerEngineSubRate(dspTick);
}

void EngineThread::TriggerEngineSubRate(unsigned tick)
{
    {
        // Storing under the lock keeps a tick from landing between Run's check and its wait, where
        // the notify would be missed.
        std::lock_guard<std::mutex> lock(mMutex);
        mTargetTick.store(tick, std::memory_order_release);
    }
    mCondition.notify_all();
}

// 0 means one slice is due: with target 100 and current 100 that tick has arrived but has not run.
// -1 means caught up.
int32_t EngineThread::Owed() const
{
    return AudioTick::Difference(static_cast<int32_t>(mTargetTick.load(std::memory_order_acquire)),
                                 AudioTick::sCurrent.load(std::memory_order_relaxed));
}

bool EngineThread::ShouldRunSubRate() const
{
    return Owed() >= 0;
}

void EngineThread::Start(int priority, SchedulingPolicy policy)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = false;
        mEntered = false;
    }
    StartThread(priority, policy);
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait_for(lock, std::chrono::seconds(5), [this] { return mEntered; });
}

void EngineThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mCondition.notify_all();
    StopThread(5000);
}

void EngineThread::Run()
{
    // The slice reads the counter a dozen times; it must be opened here, on
    // the thread whose time it counts.
    const CpuCycleCount::ThreadCounter counter;
    mEngine.SetSubRateThread(pthread_self());
    // Starts one past the target, so Owed is -1 and ticks from before the start are not made up.
    AudioTick::sCurrent.store(static_cast<int32_t>(mTargetTick.load(std::memory_order_acquire) + 1));
    mEngine.SynchronizeImageToTick();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntered = true;
    }
    mCondition.notify_all();
    int32_t catchUp = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // Not running: a stop is on its way.
            while (!mStopping && (Owed() < 0 || !mEngine.IsSubRateRunning()))
            {
                catchUp = 0;
                mWaiting.store(true, std::memory_order_release);
                mCondition.wait(lock);
                mWaiting.store(false, std::memory_order_release);
            }
            if (mStopping)
                return;
        }
        while (Owed() >= 0)
        {
            // The first slice after a wait gets false; those that follow without a wait get true,
            // and only they can lead to a jump.
            mEngine.RunSubRateTimeSlice(catchUp != 0);
            if (catchUp != 0 && Owed() >= kJumpDistance)
            {
                const int32_t target = static_cast<int32_t>(mTargetTick.load(std::memory_order_acquire));
                mSkippedTicks.fetch_add(static_cast<uint64_t>(Owed()), std::memory_order_relaxed);
                mJumps.fetch_add(1, std::memory_order_relaxed);
                mEngine.JumpToTick(target);
                catchUp = 1;
            }
            else if (catchUp != 0)
            {
                ++catchUp;
            }
            else
            {
                catchUp = 1;
            }
            if (IsStopRequested() || !mEngine.IsSubRateRunning())
                break;
        }
    }
}
} // namespace Quorvane
