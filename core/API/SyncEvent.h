#pragma once

#include <condition_variable>
#include <mutex>

namespace rpcz
{
// A one-way event: once signalled it stays signalled.
class sync_event
{
  public:
    void signal();
    // As signal, but wakes the waiters once the mutex is let go, so that a
    // waiter does not wake only to wait for the mutex. A waiter may destroy
    // the event as soon as it sees the flag: the caller keeps it alive.
    void signal_unlocked();
    void wait();
    bool is_signalled();

  private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mReady = false;
};
} // namespace rpcz
