#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// The sub-rate lock: recursive, held by every slice, and taken by other
// threads only for a few moves of state or to wait for a slice to end. Taken
// and released by one thread, as the slice does 750 times a second, it is a
// few instructions each; only a thread that finds it taken waits, on a
// futex. Meets the Lockable requirements.
class SubRateLock
{
  public:
    SubRateLock() = default;
    SubRateLock(const SubRateLock&) = delete;
    SubRateLock& operator=(const SubRateLock&) = delete;

    void lock()
    {
        const void* self = Self();
        if (mOwner.load(std::memory_order_relaxed) == self)
        {
            ++mDepth;
            return;
        }
        uint32_t expected = kFree;
        if (!mState.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            WaitForIt();
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
    }

    bool try_lock()
    {
        const void* self = Self();
        if (mOwner.load(std::memory_order_relaxed) == self)
        {
            ++mDepth;
            return true;
        }
        uint32_t expected = kFree;
        if (!mState.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return false;
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
        return true;
    }

    void unlock()
    {
        if (--mDepth > 0)
            return;
        mOwner.store(nullptr, std::memory_order_relaxed);
        if (mState.exchange(kFree, std::memory_order_release) == kWaitedFor)
            mState.notify_one();
    }

  private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kTaken = 1;
    // Taken, and a thread may be waiting: its release wakes one.
    static constexpr uint32_t kWaitedFor = 2;

    // The thread pointer names the owner without a call, the same in every
    // library of the process.
    static const void* Self() { return __builtin_thread_pointer(); }

    void WaitForIt()
    {
        while (mState.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
            mState.wait(kWaitedFor, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> mState{kFree};
    std::atomic<const void*> mOwner{nullptr};
    // Only the owner touches it.
    int mDepth = 0;
};
} // namespace Quorvane
