#pragma once

#include <pthread.h>

#include <atomic>

namespace Quorvane
{
// Which thread is the sub-rate thread. The engine records it while its
// sub-rate runs; 0 (no thread) otherwise.
class UniqueLockIfNotSubrateSupport
{
  public:
    static bool IsSubrateThread()
    {
        const pthread_t id = sSubrateThreadId.load(std::memory_order_acquire);
        return id != pthread_t{} && pthread_equal(id, pthread_self());
    }
    static void SetSubrateThreadId(pthread_t id) { sSubrateThreadId.store(id, std::memory_order_release); }
    static pthread_t GetSubrateThreadId() { return sSubrateThreadId.load(std::memory_order_acquire); }

  private:
    static inline std::atomic<pthread_t> sSubrateThreadId{};
};

// Locks the mutex on the sub-rate thread only; every other thread passes
// without it, so that no reader can hold a slice up.
template <class Mutex> class UniqueLockIfNotSubrate
{
  public:
    explicit UniqueLockIfNotSubrate(Mutex& mutex)
        : mMutex(UniqueLockIfNotSubrateSupport::IsSubrateThread() ? &mutex : nullptr)
    {
        if (mMutex != nullptr)
            mMutex->lock();
    }
    ~UniqueLockIfNotSubrate()
    {
        if (mMutex != nullptr)
            mMutex->unlock();
    }
    UniqueLockIfNotSubrate(const UniqueLockIfNotSubrate&) = delete;
    UniqueLockIfNotSubrate& operator=(const UniqueLockIfNotSubrate&) = delete;

    bool OwnsLock() const { return mMutex != nullptr; }

  private:
    Mutex* mMutex;
};
} // namespace Quorvane
