#pragma once

#include <Poco/Event.h>
#include <boost/function.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>

namespace Quorvane
{
// Carries closures from any thread to one serving thread. Whether a task may
// run at once in the caller instead is the owner's decision.
class TaskQueue
{
  public:
    using Task = boost::function<void()>;

    class Owner
    {
      public:
        virtual ~Owner() = default;
        // True when the serving thread runs and will execute queued tasks now.
        virtual bool IsTaskThreadWorking(const TaskQueue& queue) = 0;
        // True when the calling thread is the one that serves the queue.
        virtual bool IsCurrentlyInTaskThread(const TaskQueue& queue) = 0;
    };

    explicit TaskQueue(Owner* owner);
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // False (task dropped unrun) once shutting down.
    bool Push(const Task& task, bool runInCallerWhenIdle = false);
    // Runs inline on the serving thread or while it is not working, else
    // waits until the task ran. False when the queue refused or dropped the
    // task unrun; an exception of a queued task is rethrown here.
    bool PushAndWaitForExecution(const Task& task);

    // Serving thread: runs the oldest task; false when the queue was empty.
    bool ExecuteOne();
    // Runs tasks while cycle budget is left; returns the remaining budget.
    int32_t ExecuteAll(int32_t cycleBudget);
    bool WaitForTask(int timeoutMs);
    void Wakeup();
    // Refuses new tasks, waits (polling every 100 ms) up to the time-out for
    // the queue to drain, then drops what is left and releases its waiters.
    void Shutdown(int timeoutMs);

    bool IsEmpty() const { return mCount.load(std::memory_order_acquire) == 0; }
    std::size_t GetNumberOfTasks() const { return mCount.load(std::memory_order_acquire); }
    bool IsShuttingDown() const { return mShuttingDown.load(std::memory_order_acquire); }

  private:
    struct Completion
    {
        Poco::Event event{Poco::Event::EVENT_AUTORESET};
        bool executed = false;
        std::exception_ptr error;
    };
    struct TaskInfo
    {
        Task function;
        Completion* completion;
    };

    void DropAll();

    Owner* mOwner;
    std::deque<TaskInfo> mTasks;
    // The number of queued tasks, for the checks made without the lock.
    std::atomic<std::size_t> mCount{0};
    boost::mutex mMutex;
    Poco::Event mWakeEvent{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> mShuttingDown{false};
};
} // namespace Quorvane
