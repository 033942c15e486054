#pragma once

#include <atomic>

#include <pthread.h>

namespace Quorvane
{
// A mutex held for a few pointer moves or one value's store, also by the
// sub-rate thread: taking and releasing it uncontended is one atomic
// operation each, inline; a thread that finds it held sleeps in the kernel
// until it is released (no spinning, which on one core only delays the
// holder). Meets the standard Lockable requirements.
class LightMutex
{
  public:
    void lock()
    {
        int expected = kFree;
        if (__builtin_expect(!mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                                             std::memory_order_relaxed),
                             0))
            LockContended();
    }
    bool try_lock()
    {
        int expected = kFree;
        return mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock()
    {
        if (__builtin_expect(mState.exchange(kFree, std::memory_order_release) == kHeldWithWaiters, 0))
            WakeOne();
    }

  private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithWaiters = 2;

    // Out of line, so that the waiting's set-up stays out of the callers'
    // uncontended path.
    [[gnu::cold, gnu::noinline]] void LockContended();
    [[gnu::cold, gnu::noinline]] void WakeOne();

    std::atomic<int> mState{kFree};
};

// The same, taken again by its holder without waiting.
class LightRecursiveMutex
{
  public:
    void lock()
    {
        const pthread_t self = ::pthread_self();
        // Only this thread ever stores its own identity here.
        if (mOwner.load(std::memory_order_relaxed) == self)
        {
            ++mDepth;
            return;
        }
        mMutex.lock();
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
    }
    bool try_lock()
    {
        const pthread_t self = ::pthread_self();
        if (mOwner.load(std::memory_order_relaxed) == self)
        {
            ++mDepth;
            return true;
        }
        if (!mMutex.try_lock())
            return false;
        mOwner.store(self, std::memory_order_relaxed);
        mDepth = 1;
        return true;
    }
    void unlock()
    {
        if (--mDepth != 0)
            return;
        mOwner.store(pthread_t{}, std::memory_order_relaxed);
        mMutex.unlock();
    }

  private:
    LightMutex mMutex;
    std::atomic<pthread_t> mOwner{};
    // Read and written by the holder only.
    unsigned mDepth = 0;
};
} // namespace Quorvane
