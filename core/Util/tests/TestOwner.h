#pragma once

#include "Util/TaskQueue.h"
#include "Util/Thread.h"

#include <atomic>
#include <functional>

namespace QuorvaneTest
{
// An owner whose answers the test sets.
class TestOwner : public Quorvane::TaskQueue::Owner
{
  public:
    bool IsTaskThreadWorking(const Quorvane::TaskQueue&) override { return working.load(); }
    bool IsCurrentlyInTaskThread(const Quorvane::TaskQueue&) override
    {
        return pthread_equal(servingThread.load(), pthread_self()) != 0;
    }
    std::atomic<bool> working{true};
    std::atomic<pthread_t> servingThread{0};
};

// Waits for a condition another thread makes true, at most about 10 s.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000; ++i)
    {
        if (condition())
            return true;
        Quorvane::Thread::Sleep(1);
    }
    return condition();
}
} // namespace QuorvaneTest
