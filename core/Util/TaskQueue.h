#pragma once

#include "Util/InlineTask.h"

#include <Poco/Event.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Quorvane
{
// Carries closures from any thread to one serving thread. Whether a task may
// run at once in the caller instead is the owner's decision. The serving
// thread neither allocates, frees nor waits: closures of the common sizes are
// kept inline in their queue entry and run there, the entries form a linked
// queue that pushing threads append to with one atomic exchange, and an entry
// that has run goes back to a free list that the pushing threads draw on.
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
    // Once the serving thread has stopped, the queue may go while a caller is
    // still inside Push after its task ran, or inside a wait it released.
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // False (task dropped unrun) once shutting down.
    bool Push(const Task& task, bool runInCallerWhenIdle = false);
    // The same for a closure, built in its entry rather than copied there.
    template <
        class F, class D = std::decay_t<F>,
        class = std::enable_if_t<std::is_class_v<D> && !std::is_same_v<D, Task> && std::is_invocable_v<D&>>>
    bool Push(F&& function, bool runInCallerWhenIdle = false)
    {
        if (runInCallerWhenIdle)
            return Push(Task(std::forward<F>(function)), true);
        if (IsShuttingDown())
            return false;
        Node* node = TakeNode();
        try
        {
            node->function.Emplace(std::forward<F>(function));
        }
        catch (...)
        {
            RecycleNode(node);
            throw;
        }
        Enqueue(node);
        return true;
    }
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
    // The same for a serving thread that has just read the cycle counter:
    // that read starts the first task, and on return `counter` holds the
    // read that ended the last task run (as it was when none ran).
    int32_t ExecuteAll(int32_t cycleBudget, uint32_t& counter);
    bool WaitForTask(int timeoutMs);
    void Wakeup();
    // Refuses new tasks, waits (polling every 100 ms) up to the time-out for
    // the queue to drain, then drops what is left and releases its waiters.
    void Shutdown(int timeoutMs);
    // Takes tasks again after a shutdown, for a thread that starts anew; a
    // push that raced the shutdown and is still queued is dropped first.
    void Reopen();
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
    struct Node;
    // Lives on the stack of a caller that waits; listed while it waits.
    struct Completion
    {
        bool executed = false;
        std::exception_ptr error;
        Node* node = nullptr;
        Completion* previous = nullptr;
        Completion* next = nullptr;
        Completion* refusedNext = nullptr;
    };
    // The state of a waited-for entry: whoever moves it on from queued owns
    // its closure and releases its waiter.
    enum : uint8_t
    {
        kQueued,
        kClaimed,
        kRefused
    };
    // How far a waiter is: it blocks only while not yet released.
    enum : uint8_t
    {
        kWaiterAwake,
        kWaiterBlocked,
        kWaiterReleased
    };
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        Task function;
        Completion* completion = nullptr;
        std::atomic<uint8_t> state{kQueued};
        // A waited-for entry is held by the queue and by its waiter.
        std::atomic<uint8_t> holders{0};
        // Its waiter's flag; the waiters share one lock and condition.
        std::atomic<uint8_t> waiter{kWaiterAwake};
        // Its number in the node blocks, and the next free node's.
        uint32_t index = 0;
        std::atomic<uint32_t> freeNext{0};
        Node* droppedNext = nullptr;
    };
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;
    // Block k holds kFirstBlockNodes << k nodes, numbered on from the blocks
    // before it; together more nodes than a 32-bit number counts.
    static constexpr uint32_t kFirstBlockNodes = 16;
    static constexpr int kMaxBlocks = 28;

    // A node from the free list, lock-free; else a new block of them, never
    // on the serving thread unless it pushes to its own queue with the free
    // list empty.
    Node* TakeNode();
    // A node holding a copy of the task; none is taken if the copy throws.
    Node* TakeNodeFor(const Task& task);
    Node* TakeFreeNode();
    Node* TakeNodeFromNewBlock();
    Node* NodeAt(uint32_t index) const;
    // The node's closure is gone; any thread, lock-free.
    void RecycleNode(Node* node);
    void ReleaseWaitedNode(Node* node);
    // Appends with one exchange; the count was raised before.
    void Link(Node* node);
    // Counts, links and wakes for a node of Push.
    void Enqueue(Node* node);
    // The oldest entry, or null when there is none or another thread pops.
    Node* Pop();
    Node* PopLocked();
    int32_t RunWithinBudget(int64_t budget, uint32_t& counter);
    // Sets wakeWaiters when it released a waiter that may sleep.
    void RunAndRecycle(Node* node, bool& wakeWaiters);
    bool ExecuteOne(bool& wakeWaiters);
    // A waiter not blocked yet finds its release when it comes to block:
    // true only when it may sleep, and then WakeReleasedWaiters, once for
    // all released so far, wakes it. So the serving thread signals at most
    // once per round of tasks, never per task, and takes no lock for it.
    static bool ReleaseWaiter(Node& node);
    void WakeReleasedWaiters();
    struct RoundOfReleases;
    void AwaitRelease(Node& node);
    void Wake();
    void DropAll();
    // A released waiter leaves the list and drops its hold on the node.
    void Leave(Completion& completion);

    Owner* mOwner;
    // The end that pushes append to; mHead is read and moved only by the
    // thread holding mPopping.
    std::atomic<Node*> mTail;
    Node* mHead;
    Node mStub;
    std::atomic<bool> mPopping{false};
    // Queued tasks, raised before an entry is linked and lowered when it is
    // taken, so that it never reads below the entries a pop can find.
    std::atomic<std::size_t> mCount{0};
    // The free nodes as a stack: the top's number in the low half, a count
    // of changes in the high half, so that a taker that read a stale top
    // never succeeds.
    std::atomic<uint64_t> mFree{kNoNode};
    std::atomic<Node*> mBlocks[kMaxBlocks] = {};
    // Guards adding a block; pushing threads only, when no node is free.
    std::mutex mGrowMutex;
    int mNumBlocks = 0;
    // Guards the list of waiting callers and the two flags' changes; never
    // taken by the serving thread.
    std::mutex mWaitersMutex;
    Completion* mWaiters = nullptr;
    // Counts the rounds that released a sleeping waiter; what such waiters
    // sleep on. A waiter reads the count before its flag, so a round that
    // comes after that read moves the count it sleeps on and wakes it.
    std::atomic<int> mReleaseRounds{0};
    // A wake-up nobody has taken yet; the event is set only while the
    // serving thread sleeps on it.
    std::atomic<bool> mSignalled{false};
    std::atomic<int> mSleepers{0};
    // Pushers between linking a task and waking the serving thread.
    std::atomic<int> mWakers{0};
    Poco::Event mWakeEvent{Poco::Event::EVENT_AUTORESET};
    std::atomic<bool> mShuttingDown{false};
    std::atomic<bool> mRefusingWaits{false};
};
} // namespace Quorvane
