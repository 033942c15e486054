#pragma once

#include <cstddef>

namespace Quorvane
{
// Boost.Thread's mutex and recursive mutex behind a small wrapper, so that
// widely included headers do not pull in Boost.Thread's headers. A failure
// to lock raises the library's exception as before. Both meet the standard
// Lockable requirements, so any lock template works with them.
class Mutex
{
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

  private:
    alignas(std::max_align_t) unsigned char mStorage[64];
};

class RecursiveMutex
{
  public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

  private:
    alignas(std::max_align_t) unsigned char mStorage[64];
};

// Holds a lock for its scope; unlock() and lock() let go of it and take it
// again inside the scope.
template <class M> class MutexLock
{
  public:
    explicit MutexLock(M& mutex) : mMutex(mutex) { lock(); }
    ~MutexLock()
    {
        if (mOwns)
            mMutex.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock()
    {
        mMutex.lock();
        mOwns = true;
    }
    void unlock()
    {
        mMutex.unlock();
        mOwns = false;
    }

  private:
    M& mMutex;
    bool mOwns = false;
};
} // namespace Quorvane
