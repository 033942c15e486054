/*
 * Latches a flag under a mutex; waiters sleep on a condition until it is set.
 */
#include "API/SyncEvent.h"

namespace rpcz
{
void sync_event::signal()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReady = true;
    // Notified under the mutex, so no waiter returns while this is pending.
    mCondition.notify_all();
}

void sync_event::signal_unlocked()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReady = true;
    }
    mCondition.notify_all();
}

void sync_event::wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return mReady; });
}

bool sync_event::is_signalled()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReady;
}
} // namespace rpcz
