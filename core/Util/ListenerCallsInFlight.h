#pragma once

#include <pthread.h>
#include <time.h>

#include "Util/Mutex.h"

namespace Quorvane
{
// The listener calls a list makes with its lock released, each recorded on
// the calling thread's stack so that a call allocates nothing. Guarded by the
// list's lock. Removing a listener stops new calls, but not the ones other
// threads have begun: a listener about to go waits for those.
class ListenerCallsInFlight
{
    struct Entry
    {
        const void* listener;
        pthread_t thread;
        Entry* next;
        // Set when the listener is destroyed while the call runs.
        bool gone;
    };

  public:
    // One call: recorded and the lock released when made; the lock taken
    // again and the record dropped when it ends, also when the call throws.
    template <class M> class Call
    {
      public:
        Call(ListenerCallsInFlight& calls, const void* listener, MutexLock<M>& lock)
            : mCalls(calls), mLock(lock), mEntry{listener, ::pthread_self(), calls.mHead, false}
        {
            calls.mHead = &mEntry;
            mLock.unlock();
        }
        ~Call()
        {
            mLock.lock();
            mCalls.Drop(&mEntry);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // Whether the listener was destroyed during the call (by itself, on
        // this thread: another thread waits for the call to end first).
        bool IsListenerGone() const { return mEntry.gone; }

      private:
        ListenerCallsInFlight& mCalls;
        MutexLock<M>& mLock;
        Entry mEntry;
    };

    // Waits until no thread but this one calls the listener; calls on this
    // thread (a listener removing itself while notified) do not count.
    template <class M> void WaitForCallsElsewhere(const void* listener, M& mutex) const
    {
        for (;;)
        {
            {
                MutexLock<M> lock(mutex);
                if (!IsCalledElsewhere(listener))
                    return;
            }
            const timespec pause{0, 100000};
            ::nanosleep(&pause, nullptr);
        }
    }

    // The listener is being destroyed: its calls running now must not touch
    // it again once they return. Guarded by the list's lock.
    void MarkGone(const void* listener)
    {
        for (Entry* entry = mHead; entry != nullptr; entry = entry->next)
            if (entry->listener == listener)
                entry->gone = true;
    }

  private:
    bool IsCalledElsewhere(const void* listener) const
    {
        const pthread_t self = ::pthread_self();
        for (const Entry* entry = mHead; entry != nullptr; entry = entry->next)
            if (entry->listener == listener && ::pthread_equal(entry->thread, self) == 0)
                return true;
        return false;
    }
    void Drop(const Entry* entry)
    {
        for (Entry** link = &mHead; *link != nullptr; link = &(*link)->next)
        {
            if (*link == entry)
            {
                *link = entry->next;
                return;
            }
        }
    }

    Entry* mHead = nullptr;
};
} // namespace Quorvane
