#pragma once

#include "Util/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Quorvane
{
class SubRateEngine;

// The "Engine" thread: wakes on each DSP tick and runs one time slice for
// every tick the host still owes, back to back when behind, jumping to the
// DSP's tick when 9 or more behind.
class EngineThread : public Thread
{
  public:
    static constexpr int32_t kJumpDistance = 9;

    explicit EngineThread(SubRateEngine& engine);
    ~EngineThread() override;

    // The DSP notification thread; stores the tick and wakes the thread.
    void TriggerEngineSubRate(unsigned tick);
    bool ShouldRunSubRate() const;
    void Start(int priority, SchedulingPolicy policy);
    void Stop();

    uint32_t GetTargetTick() const { return mTargetTick.load(std::memory_order_acquire); }
    // How often the thread skipped ticks, and the ticks skipped in all.
    uint64_t GetNumberOfJumps() const { return mJumps.load(std::memory_order_relaxed); }
    uint64_t GetNumberOfSkippedTicks() const { return mSkippedTicks.load(std::memory_order_relaxed); }
    // Whether the thread waits for the next tick, caught up; a tick arriving
    // now gets a normal slice.
    bool IsWaitingForTick() const { return mWaiting.load(std::memory_order_acquire); }

    // The thread the DSP tick listener wakes.
    static EngineThread* GetCurrent() { return sCurrent.load(std::memory_order_acquire); }
    static void SetCurrent(EngineThread* thread) { sCurrent.store(thread, std::memory_order_release); }
    static void OnDspTick(uint32_t dspTick);

  protected:
    void Run() override;

  private:
    int32_t Owed() const;

    SubRateEngine& mEngine;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<uint32_t> mTargetTick{0};
    // Set under the mutex, so a stop between the check and the wait is not missed.
    bool mStopping = false;
    // Start returns once the thread has taken the DSP's tick.
    bool mEntered = false;
    std::atomic<bool> mWaiting{false};
    std::atomic<uint64_t> mJumps{0};
    std::atomic<uint64_t> mSkippedTicks{0};

    static inline std::atomic<EngineThread*> sCurrent{nullptr};
};
} // namespace Quorvane
