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
    void wait();
    bool is_signalled();

  private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mReady = false;
};
} // namespace rpcz
