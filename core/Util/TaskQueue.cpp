#include "Util/TaskQueue.h"

#include "Util/CpuCycleCount.h"
#include "Util/Log.h"
#include "Util/Thread.h"
#include "Util/TimeUtil.h"

#include <bit>
#include <cxxabi.h>
#include <new>
#include <sched.h>

namespace Quorvane
{
namespace
{
void LogTaskFailure()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger("ExecuteOne", __FILE__, __LINE__,
                                                                 "Task failed: %s", e.what());
    }
    catch (...)
    {
        Logger::WriteFormattedWithFunctionFileLineToSystemLogger("ExecuteOne", __FILE__, __LINE__,
                                                                 "Task failed");
    }
}
} // namespace

TaskQueue::TaskQueue(Owner* owner) : mOwner(owner), mTail(&mStub), mHead(&mStub) {}

TaskQueue::~TaskQueue()
{
    Wake();
    for (;;)
    {
        // Nobody may stay blocked on a queue that is gone.
        DropAll();
        // A caller released or a pusher waking the serving thread may still
        // be inside its call: the queue stays until each is out.
        {
            std::lock_guard<std::mutex> lock(mWaitersMutex);
            if (mWaiters == nullptr && mWakers.load(std::memory_order_acquire) == 0)
                break;
        }
        sched_yield();
    }
    for (std::atomic<Node*>& block : mBlocks)
        delete[] block.load(std::memory_order_acquire);
}

TaskQueue::Node* TaskQueue::NodeAt(uint32_t index) const
{
    const uint32_t block = static_cast<uint32_t>(std::bit_width(index / kFirstBlockNodes + 1)) - 1;
    const uint32_t first = kFirstBlockNodes * ((1u << block) - 1);
    return mBlocks[block].load(std::memory_order_acquire) + (index - first);
}

TaskQueue::Node* TaskQueue::TakeNode()
{
    Node* node = TakeFreeNode();
    return node != nullptr ? node : TakeNodeFromNewBlock();
}

TaskQueue::Node* TaskQueue::TakeNodeFor(const Task& task)
{
    Node* node = TakeNode();
    try
    {
        node->function = task;
    }
    catch (...)
    {
        RecycleNode(node);
        throw;
    }
    return node;
}

TaskQueue::Node* TaskQueue::TakeFreeNode()
{
    uint64_t top = mFree.load(std::memory_order_acquire);
    while (static_cast<uint32_t>(top) != kNoNode)
    {
        Node* node = NodeAt(static_cast<uint32_t>(top));
        // Read from a node another taker may have had meanwhile: the count
        // of changes then fails the exchange.
        const uint64_t next = ((top >> 32) + 1) << 32 | node->freeNext.load(std::memory_order_relaxed);
        if (mFree.compare_exchange_weak(top, next, std::memory_order_acquire, std::memory_order_acquire))
            return node;
    }
    return nullptr;
}

TaskQueue::Node* TaskQueue::TakeNodeFromNewBlock()
{
    std::lock_guard<std::mutex> lock(mGrowMutex);
    // Another pusher may have added a block meanwhile.
    if (Node* node = TakeFreeNode())
        return node;
    if (mNumBlocks == kMaxBlocks)
        throw std::bad_alloc();
    const int block = mNumBlocks;
    const uint32_t count = kFirstBlockNodes << block;
    const uint32_t first = kFirstBlockNodes * ((1u << block) - 1);
    Node* nodes = new Node[count];
    for (uint32_t i = 0; i < count; ++i)
    {
        nodes[i].index = first + i;
        nodes[i].freeNext.store(first + i + 1, std::memory_order_relaxed);
    }
    mBlocks[block].store(nodes, std::memory_order_release);
    ++mNumBlocks;
    // The first node is the caller's, the others go on the stack at once.
    if (count > 1)
    {
        uint64_t top = mFree.load(std::memory_order_relaxed);
        uint64_t next = 0;
        do
        {
            nodes[count - 1].freeNext.store(static_cast<uint32_t>(top), std::memory_order_relaxed);
            next = ((top >> 32) + 1) << 32 | (first + 1);
        } while (
            !mFree.compare_exchange_weak(top, next, std::memory_order_release, std::memory_order_relaxed));
    }
    return &nodes[0];
}

void TaskQueue::RecycleNode(Node* node)
{
    // Release: the next taker's acquire sees the node as left here, also
    // through the exchanges of other takers in between.
    node->completion = nullptr;
    uint64_t top = mFree.load(std::memory_order_relaxed);
    uint64_t next = 0;
    do
    {
        node->freeNext.store(static_cast<uint32_t>(top), std::memory_order_relaxed);
        next = ((top >> 32) + 1) << 32 | node->index;
    } while (!mFree.compare_exchange_weak(top, next, std::memory_order_release, std::memory_order_relaxed));
}

void TaskQueue::ReleaseWaitedNode(Node* node)
{
    if (node->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        RecycleNode(node);
}

void TaskQueue::Link(Node* node)
{
    // The exchange orders the pushers; the release store hands the node's
    // task to the popper, which reads each next with acquire. Only the one
    // pusher that got a node back from the exchange ever writes its next, and
    // a pop never returns a node whose next is unwritten, so a node is free
    // again only after that write.
    node->next.store(nullptr, std::memory_order_relaxed);
    Node* previous = mTail.exchange(node, std::memory_order_acq_rel);
    previous->next.store(node, std::memory_order_release);
}

TaskQueue::Node* TaskQueue::Pop()
{
    if (mPopping.exchange(true, std::memory_order_acquire))
        return nullptr;
    Node* node = PopLocked();
    mPopping.store(false, std::memory_order_release);
    return node;
}

TaskQueue::Node* TaskQueue::PopLocked()
{
    // The stub keeps the list from ever being empty, so that a push never
    // touches the popping end.
    Node* head = mHead;
    Node* next = head->next.load(std::memory_order_acquire);
    if (head == &mStub)
    {
        if (next == nullptr)
            return nullptr;
        mHead = head = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next != nullptr)
    {
        mHead = next;
        return head;
    }
    // A push that has swung the tail but not linked yet: its entry is found
    // next time.
    if (head != mTail.load(std::memory_order_acquire))
        return nullptr;
    Link(&mStub);
    next = head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return nullptr;
    mHead = next;
    return head;
}

void TaskQueue::Wake()
{
    // A wake-up still pending needs no other: the serving thread takes one
    // only by a seq_cst exchange, which it reports as woken or follows by a
    // test of the count, so what was pushed before this load is seen then.
    if (mSignalled.load(std::memory_order_seq_cst))
        return;
    if (!mSignalled.exchange(true, std::memory_order_seq_cst) &&
        mSleepers.load(std::memory_order_seq_cst) > 0)
        mWakeEvent.set();
}

bool TaskQueue::Push(const Task& task, bool runInCallerWhenIdle)
{
    if (IsShuttingDown())
        return false;
    if (runInCallerWhenIdle && mOwner != nullptr && !mOwner->IsTaskThreadWorking(*this))
    {
        task();
        return true;
    }
    // A node comes without a completion.
    Enqueue(TakeNodeFor(task));
    return true;
}

void TaskQueue::Enqueue(Node* node)
{
    // Only the first task of an empty queue needs to wake the serving
    // thread: it tests for queued tasks before every wait. A push racing
    // Shutdown may still be queued; the destructor or Reopen drops it.
    // A wake-up still pending needs no other (see Wake); read before the
    // link, as once linked the task may run and the queue go: nothing of it
    // is touched after the link then. A queue nobody sleeps on, as the
    // sub-rate one, costs this load.
    const bool wasEmpty = mCount.fetch_add(1, std::memory_order_seq_cst) == 0;
    if (!wasEmpty || mSignalled.load(std::memory_order_seq_cst))
    {
        Link(node);
        return;
    }
    // The wake comes after the link, so that a woken server finds the task,
    // while the task may already have run: the destructor waits for this.
    mWakers.fetch_add(1, std::memory_order_relaxed);
    Link(node);
    Wake();
    mWakers.fetch_sub(1, std::memory_order_release);
}

void TaskQueue::Leave(Completion& completion)
{
    // Under the lock the waiter's last touch of the queue, its node's
    // release included: the destructor waits until no waiter is listed.
    std::lock_guard<std::mutex> lock(mWaitersMutex);
    if (completion.previous != nullptr)
        completion.previous->next = completion.next;
    else
        mWaiters = completion.next;
    if (completion.next != nullptr)
        completion.next->previous = completion.previous;
    ReleaseWaitedNode(completion.node);
}

bool TaskQueue::PushAndWaitForExecution(const Task& task)
{
    if (IsShuttingDown())
        return false;
    if (mOwner != nullptr && (mOwner->IsCurrentlyInTaskThread(*this) || !mOwner->IsTaskThreadWorking(*this)))
    {
        task();
        return true;
    }
    if (IsRefusingWaits())
        return false;
    Completion completion;
    Node* node = TakeNodeFor(task);
    node->completion = &completion;
    node->state.store(kQueued, std::memory_order_relaxed);
    node->holders.store(2, std::memory_order_relaxed);
    node->waiter.store(kWaiterAwake, std::memory_order_relaxed);
    completion.node = node;
    {
        std::unique_lock<std::mutex> lock(mWaitersMutex);
        // Tested again under the lock: RefuseWaits and Shutdown release
        // only what was queued when they ran.
        if (IsShuttingDown() || IsRefusingWaits())
        {
            lock.unlock();
            node->function = nullptr;
            RecycleNode(node);
            return false;
        }
        completion.next = mWaiters;
        if (mWaiters != nullptr)
            mWaiters->previous = &completion;
        mWaiters = &completion;
        mCount.fetch_add(1, std::memory_order_seq_cst);
        Link(node);
    }
    Wake();
    AwaitRelease(*node);
    Leave(completion);
    if (completion.error)
        std::rethrow_exception(completion.error);
    return completion.executed;
}

bool TaskQueue::ReleaseWaiter(Node& node)
{
    uint8_t awake = kWaiterAwake;
    if (node.waiter.compare_exchange_strong(awake, kWaiterReleased, std::memory_order_acq_rel))
        return false;
    node.waiter.store(kWaiterReleased, std::memory_order_release);
    return true;
}

void TaskQueue::WakeReleasedWaiters()
{
    // After the flags were set: a waiter that read the count before this
    // and its flag unset sleeps on the old count, which this moves.
    mReleaseRounds.fetch_add(1, std::memory_order_release);
    mReleaseRounds.notify_all();
}

void TaskQueue::AwaitRelease(Node& node)
{
    uint8_t awake = kWaiterAwake;
    if (!node.waiter.compare_exchange_strong(awake, kWaiterBlocked, std::memory_order_acq_rel))
        return;
    for (;;)
    {
        const int rounds = mReleaseRounds.load(std::memory_order_acquire);
        if (node.waiter.load(std::memory_order_acquire) == kWaiterReleased)
            return;
        mReleaseRounds.wait(rounds, std::memory_order_acquire);
    }
}

void TaskQueue::RunAndRecycle(Node* node, bool& wakeWaiters)
{
    Completion* completion = node->completion;
    // Whatever way the task ends, even by the thread's cancellation: the
    // closure goes before its waiter is released (it may hold what the
    // waiter owns), and the entry is free again.
    struct Finish
    {
        TaskQueue& queue;
        Node* node;
        Completion* completion;
        bool& wakeWaiters;
        ~Finish()
        {
            node->function = nullptr;
            if (completion == nullptr)
            {
                queue.RecycleNode(node);
                return;
            }
            if (ReleaseWaiter(*node))
                wakeWaiters = true;
            queue.ReleaseWaitedNode(node);
        }
    } finish{*this, node, completion, wakeWaiters};
    try
    {
        node->function();
        if (completion != nullptr)
            completion->executed = true;
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        // A failing task must neither strand its waiter nor end the serving
        // thread: a waiter gets the exception, otherwise it is logged.
        if (completion != nullptr)
        {
            completion->executed = true;
            completion->error = std::current_exception();
        }
        else
        {
            LogTaskFailure();
        }
    }
}

// Wakes the waiters a round of tasks released, however the round ends.
struct TaskQueue::RoundOfReleases
{
    TaskQueue& queue;
    bool wakeWaiters = false;
    ~RoundOfReleases()
    {
        if (wakeWaiters)
            queue.WakeReleasedWaiters();
    }
};

bool TaskQueue::ExecuteOne()
{
    RoundOfReleases round{*this};
    return ExecuteOne(round.wakeWaiters);
}

bool TaskQueue::ExecuteOne(bool& wakeWaiters)
{
    for (;;)
    {
        if (IsEmpty())
            return false;
        Node* node = Pop();
        if (node == nullptr)
            return false;
        if (node->completion != nullptr)
        {
            uint8_t expected = kQueued;
            if (!node->state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
            {
                // Refused while queued: its waiter is gone, nothing runs.
                ReleaseWaitedNode(node);
                continue;
            }
        }
        mCount.fetch_sub(1, std::memory_order_release);
        RunAndRecycle(node, wakeWaiters);
        return true;
    }
}

int32_t TaskQueue::ExecuteAll(int32_t cycleBudget)
{
    if (IsEmpty() || cycleBudget < 1)
        return cycleBudget;
    CpuCycleCount::ARMCycleCount::GetInstance();
    uint32_t counter = CpuCycleCount::ReadCounter();
    return RunWithinBudget(cycleBudget, counter);
}

int32_t TaskQueue::ExecuteAll(int32_t cycleBudget, uint32_t& counter)
{
    if (IsEmpty() || cycleBudget < 1)
        return cycleBudget;
    CpuCycleCount::ARMCycleCount::GetInstance();
    return RunWithinBudget(cycleBudget, counter);
}

int32_t TaskQueue::RunWithinBudget(int64_t budget, uint32_t& counter)
{
    // One counter read between two tasks ends the one and starts the next.
    RoundOfReleases round{*this};
    for (;;)
    {
        if (!ExecuteOne(round.wakeWaiters))
            return static_cast<int32_t>(budget);
        const uint32_t after = CpuCycleCount::ReadCounter();
        budget -= CpuCycleCount::ElapsedCycles(counter, after);
        counter = after;
        if (budget <= 0)
            return budget < INT32_MIN ? INT32_MIN : static_cast<int32_t>(budget);
    }
}

bool TaskQueue::WaitForTask(int timeoutMs)
{
    // The counts are read seq_cst: a pusher raises the count, then reads the
    // sleepers (Wake); this thread raises the sleepers, then reads the count.
    // Weaker loads could both miss the other's write.
    if (mCount.load(std::memory_order_seq_cst) != 0 || mSignalled.exchange(false, std::memory_order_seq_cst))
        return true;
    mSleepers.fetch_add(1, std::memory_order_seq_cst);
    // Tested again once registered: a wake-up from now on sets the event.
    bool woken =
        mSignalled.exchange(false, std::memory_order_seq_cst) || mCount.load(std::memory_order_seq_cst) != 0;
    if (!woken)
    {
        woken = mWakeEvent.tryWait(timeoutMs < 0 ? 0 : timeoutMs);
        // A wake-up that came with the time-out is reported, not cleared
        // unseen: its waker may have found it pending and set no event.
        woken = mSignalled.exchange(false, std::memory_order_seq_cst) || woken;
    }
    mSleepers.fetch_sub(1, std::memory_order_seq_cst);
    return woken;
}

void TaskQueue::Wakeup()
{
    Wake();
}

void TaskQueue::Shutdown(int timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(mWaitersMutex);
        mShuttingDown.store(true, std::memory_order_seq_cst);
    }
    if (timeoutMs != 0)
    {
        uint32_t waited = 0;
        while (!IsEmpty())
        {
            uint32_t before = TimeUtil::GetMillisecondCounter();
            Thread::Sleep(100);
            waited += TimeUtil::GetMillisecondCounter() - before;
            if (waited >= static_cast<uint32_t>(timeoutMs))
                break;
        }
    }
    DropAll();
}

void TaskQueue::Reopen()
{
    DropAll();
    mShuttingDown.store(false, std::memory_order_release);
}

void TaskQueue::RefuseWaits()
{
    Completion* refused = nullptr;
    {
        std::lock_guard<std::mutex> lock(mWaitersMutex);
        mRefusingWaits.store(true, std::memory_order_release);
        for (Completion* completion = mWaiters; completion != nullptr; completion = completion->next)
        {
            uint8_t expected = kQueued;
            if (completion->node->state.compare_exchange_strong(expected, kRefused,
                                                                std::memory_order_acq_rel))
            {
                mCount.fetch_sub(1, std::memory_order_release);
                completion->refusedNext = refused;
                refused = completion;
            }
        }
    }
    // The entries stay queued, to be passed over; only their waiters go.
    RoundOfReleases round{*this};
    while (refused != nullptr)
    {
        Completion* completion = std::exchange(refused, refused->refusedNext);
        // The closure goes before its waiter is released, as after a run.
        completion->node->function = nullptr;
        if (ReleaseWaiter(*completion->node))
            round.wakeWaiters = true;
    }
}

void TaskQueue::AcceptWaits()
{
    std::lock_guard<std::mutex> lock(mWaitersMutex);
    mRefusingWaits.store(false, std::memory_order_release);
}

void TaskQueue::DropAll()
{
    // The serving thread holds the popping end only for a few pointer moves.
    while (mPopping.exchange(true, std::memory_order_acquire))
        sched_yield();
    Node* dropped = nullptr;
    Node* last = nullptr;
    while (Node* node = PopLocked())
    {
        node->droppedNext = nullptr;
        (last != nullptr ? last->droppedNext : dropped) = node;
        last = node;
    }
    mPopping.store(false, std::memory_order_release);
    RoundOfReleases round{*this};
    while (dropped != nullptr)
    {
        Node* node = std::exchange(dropped, dropped->droppedNext);
        Completion* completion = node->completion;
        if (completion == nullptr)
        {
            mCount.fetch_sub(1, std::memory_order_release);
            node->function = nullptr;
            RecycleNode(node);
            continue;
        }
        uint8_t expected = kQueued;
        if (node->state.compare_exchange_strong(expected, kRefused, std::memory_order_acq_rel))
        {
            mCount.fetch_sub(1, std::memory_order_release);
            node->function = nullptr;
            if (ReleaseWaiter(*node))
                round.wakeWaiters = true;
        }
        ReleaseWaitedNode(node);
    }
}
} // namespace Quorvane
