#pragma once

#include "Util/InlineTask.h"

#include <Poco/Event.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

namespace Quorvane
{
// Carries closures from any thread to one serving thread. Whether a task may
// run at once in the caller instead is the owner's decision. The serving
// thread neither allocates nor frees: closures of the common sizes are kept
// inline, and a queue entry that has run goes back to a free list that the
// pushing threads draw on.
class TaskQueue
{
  public:
    using Task = InlineTask;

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
    // task unrun; an exception of a queued task is rethrown here. A wait has
    // no time limit of its own: a serving thread that is merely slow may
    // still come, and only its owner knows when it will not (RefuseWaits).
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
    // Takes tasks again after a shutdown, for a thread that starts anew.
    void Reopen() { mShuttingDown.store(false, std::memory_order_release); }
    // The owner knows the serving thread will run nothing for now, though it
    // counts as working: every caller waiting for a queued task is released
    // with false, its task dropped unrun (its closure may point into the
    // caller's stack, so it never runs later), and later waits are refused
    // until AcceptWaits. A task already running finishes and is waited for.
    // Tasks pushed without waiting stay queued.
    void RefuseWaits();
    void AcceptWaits();
    bool IsRefusingWaits() const { return mRefusingWaits.load(std::memory_order_acquire); }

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
    struct Node
    {
        Node* next = nullptr;
        Task function;
        Completion* completion = nullptr;
    };

    // A node from the free list, else a new one; never on the serving thread
    // unless it pushes to its own queue with the free list empty.
    Node* TakeNode();
    // Under the lock: the node's closure is gone, it waits for reuse.
    void RecycleNodeLocked(Node* node);
    void Append(Node* node);
    void DropAll();

    Owner* mOwner;
    Node* mFirst = nullptr;
    Node* mLast = nullptr;
    Node* mFree = nullptr;
    // The number of queued tasks, for the checks made without the lock.
    std::atomic<std::size_t> mCount{0};
    std::mutex mMutex;
    Poco::Event mWakeEvent{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> mShuttingDown{false};
    std::atomic<bool> mRefusingWaits{false};
};
} // namespace Quorvane
