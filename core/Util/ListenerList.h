#pragma once

#include <algorithm>
#include <vector>

#include "Util/ListenerCallsInFlight.h"
#include "Util/Mutex.h"

namespace Quorvane
{

// A mutex-guarded list of listeners for classes outside the object tree. A
// listener may remove itself (or others) while it is being notified: the entry
// is only nulled then, and the list is compacted when the outermost
// notification ends. Listeners are not owned and are not told when the list
// goes away.
template <typename T> class ListenerList
{
  public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Appends the listener unless it is already registered.
    void Add(T* listener)
    {
        if (listener == nullptr)
            return;
        MutexLock<Mutex> lock(mMutex);
        if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
            mListeners.push_back(listener);
    }

    // Room for `count` more, so that adding them later needs no heap.
    void ReserveRoom(std::size_t count)
    {
        MutexLock<Mutex> lock(mMutex);
        mListeners.reserve(mListeners.size() + count);
    }

    void Remove(T* listener)
    {
        if (listener == nullptr)
            return;
        MutexLock<Mutex> lock(mMutex);
        auto it = std::find(mListeners.begin(), mListeners.end(), listener);
        if (it == mListeners.end())
            return;
        if (mNotificationDepth < 1)
        {
            mListeners.erase(it);
        }
        else
        {
            *it = nullptr;
            mNeedsCompaction = true;
        }
    }

    // Remove, and then wait until no other thread is still calling the
    // listener, so that it may go away at once. Calls on this thread (the
    // listener removing itself while notified) do not count.
    void RemoveAndWait(T* listener)
    {
        Remove(listener);
        mCallsInFlight.WaitForCallsElsewhere(listener, mMutex);
    }

    // Calls the function with every listener registered when the call began.
    // The lock is released around each call; listeners added meanwhile are
    // left for the next notification.
    template <class F> void Notify(F&& function)
    {
        MutexLock<Mutex> lock(mMutex);
        const std::size_t n = mListeners.size();
        ++mNotificationDepth;
        for (std::size_t i = 0; i < n && i < mListeners.size(); ++i)
        {
            T* listener = mListeners[i];
            if (listener == nullptr)
                continue;
            ListenerCallsInFlight::Call<Mutex> call(mCallsInFlight, listener, lock);
            function(listener);
        }
        --mNotificationDepth;
        if (mNotificationDepth == 0 && mNeedsCompaction)
        {
            mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr), mListeners.end());
            mNeedsCompaction = false;
        }
    }

    bool Contains(T* listener) const
    {
        MutexLock<Mutex> lock(mMutex);
        return listener != nullptr &&
               std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end();
    }

    // Number of entries, nulled ones included while a notification runs.
    std::size_t GetNumEntries() const
    {
        MutexLock<Mutex> lock(mMutex);
        return mListeners.size();
    }

    bool IsEmpty() const
    {
        MutexLock<Mutex> lock(mMutex);
        return std::none_of(mListeners.begin(), mListeners.end(), [](T* l) { return l != nullptr; });
    }

  private:
    std::vector<T*> mListeners;
    ListenerCallsInFlight mCallsInFlight;
    int mNotificationDepth = 0;
    bool mNeedsCompaction = false;
    mutable Mutex mMutex;
};

} // namespace Quorvane
