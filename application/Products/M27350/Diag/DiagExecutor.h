#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Quorvane::M27350::Diag
{
// Runs the factory test's work one task at a time, whichever of the timer,
// panel and MIDI threads asks. A task may run a nested task at once. Tasks
// hold no lock while they run, so a task may stop the test timer and wait
// for its tick: the tick only posts its work, which never waits.
class DiagExecutor
{
  public:
    // Runs the task after any task running on another thread, and returns
    // when it has run.
    void Run(const std::function<void()>& task);
    // Runs the task at once when no task runs, else leaves it to the task
    // running now to run after itself; never waits for another task.
    void Post(std::function<void()> task);
    // Whether the calling thread runs a task now.
    bool IsRunningHere() const;

  private:
    void RunAndDrain(std::unique_lock<std::mutex>& lock, const std::function<void()>& first);

    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    std::thread::id mRunner;
    std::deque<std::function<void()>> mPosted;
};
} // namespace Quorvane::M27350::Diag
