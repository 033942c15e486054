#include "Util/TaskQueue.h"

#include "Util/CpuCycleCount.h"
#include "Util/Log.h"
#include "Util/Thread.h"
#include "Util/TimeUtil.h"

#include <cxxabi.h>

namespace Quorvane
{
TaskQueue::TaskQueue(Owner* owner) : mOwner(owner) {}

TaskQueue::~TaskQueue()
{
    mWakeEvent.set();
    // Nobody may stay blocked on a queue that is gone.
    DropAll();
    std::lock_guard<std::mutex> lock(mMutex);
    while (mFree != nullptr)
        delete std::exchange(mFree, mFree->next);
}

TaskQueue::Node* TaskQueue::TakeNode()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFree != nullptr)
        {
            Node* node = std::exchange(mFree, mFree->next);
            node->next = nullptr;
            return node;
        }
    }
    return new Node;
}

void TaskQueue::RecycleNodeLocked(Node* node)
{
    node->completion = nullptr;
    node->next = mFree;
    mFree = node;
}

void TaskQueue::Append(Node* node)
{
    node->next = nullptr;
    if (mLast != nullptr)
        mLast->next = node;
    else
        mFirst = node;
    mLast = node;
    // Only holders of the mutex change the count: a plain store suffices.
    mCount.store(mCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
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
    // The closure is copied outside the lock; under it a node is taken and
    // the copy moved in, which never allocates.
    Task copy(task);
    std::unique_lock<std::mutex> lock(mMutex);
    Node* node = mFree;
    if (node != nullptr)
    {
        mFree = node->next;
    }
    else
    {
        lock.unlock();
        node = new Node;
        lock.lock();
    }
    // Tested again under the lock, so that nothing is queued after Shutdown
    // dropped the rest.
    if (IsShuttingDown())
    {
        RecycleNodeLocked(node);
        lock.unlock();
        return false;
    }
    node->function = std::move(copy);
    // Only the first task of an empty queue needs to wake the serving
    // thread: it tests for queued tasks before every wait.
    const bool wasEmpty = mFirst == nullptr;
    Append(node);
    if (wasEmpty)
        mWakeEvent.set();
    return true;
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
    Node* node = TakeNode();
    node->function = task;
    node->completion = &completion;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Tested again under the lock: RefuseWaits releases only what was
        // queued when it ran.
        if (IsShuttingDown() || IsRefusingWaits())
        {
            lock.unlock();
            node->function = nullptr;
            lock.lock();
            RecycleNodeLocked(node);
            return false;
        }
        Append(node);
    }
    mWakeEvent.set();
    completion.event.wait();
    if (completion.error)
        std::rethrow_exception(completion.error);
    return completion.executed;
}

bool TaskQueue::ExecuteOne()
{
    if (IsEmpty())
        return false;
    Task function;
    Completion* completion = nullptr;
    {
        // The entry's function and completion leave the queue together; the
        // node is free again before the task runs.
        std::lock_guard<std::mutex> lock(mMutex);
        Node* node = mFirst;
        if (node == nullptr)
            return false;
        mFirst = node->next;
        if (mFirst == nullptr)
            mLast = nullptr;
        mCount.store(mCount.load(std::memory_order_relaxed) - 1, std::memory_order_release);
        function = std::move(node->function);
        completion = node->completion;
        RecycleNodeLocked(node);
    }
    try
    {
        function();
        if (completion != nullptr)
            completion->executed = true;
    }
    catch (abi::__forced_unwind&)
    {
        // The serving thread is being cancelled: release the waiter, go on unwinding.
        if (completion != nullptr)
            completion->event.set();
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
            try
            {
                throw;
            }
            catch (const std::exception& e)
            {
                Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__,
                                                                         "Task failed: %s", e.what());
            }
            catch (...)
            {
                Logger::WriteFormattedWithFunctionFileLineToSystemLogger(__func__, __FILE__, __LINE__,
                                                                         "Task failed");
            }
        }
    }
    // The closure goes before its waiter is released: it may hold what the
    // waiter owns.
    function = nullptr;
    if (completion != nullptr)
        completion->event.set();
    return true;
}

int32_t TaskQueue::ExecuteAll(int32_t cycleBudget)
{
    if (IsEmpty() || cycleBudget < 1)
        return cycleBudget;
    int64_t budget = cycleBudget;
    CpuCycleCount::ARMCycleCount::GetInstance();
    // One counter read between two tasks ends the one and starts the next.
    uint32_t before = CpuCycleCount::ReadCounter();
    for (;;)
    {
        if (!ExecuteOne())
            return static_cast<int32_t>(budget);
        const uint32_t after = CpuCycleCount::ReadCounter();
        budget -= CpuCycleCount::ElapsedCycles(before, after);
        if (budget <= 0)
            return budget < INT32_MIN ? INT32_MIN : static_cast<int32_t>(budget);
        before = after;
    }
}

bool TaskQueue::WaitForTask(int timeoutMs)
{
    if (!IsEmpty())
        return true;
    return mWakeEvent.tryWait(timeoutMs < 0 ? 0 : timeoutMs);
}

void TaskQueue::Wakeup()
{
    mWakeEvent.set();
}

void TaskQueue::Shutdown(int timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShuttingDown.store(true, std::memory_order_release);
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

void TaskQueue::RefuseWaits()
{
    Node* refused = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRefusingWaits.store(true, std::memory_order_release);
        Node* previous = nullptr;
        for (Node* node = mFirst; node != nullptr;)
        {
            Node* next = node->next;
            if (node->completion == nullptr)
            {
                previous = node;
            }
            else
            {
                if (previous != nullptr)
                    previous->next = next;
                else
                    mFirst = next;
                if (mLast == node)
                    mLast = previous;
                mCount.store(mCount.load(std::memory_order_relaxed) - 1, std::memory_order_release);
                node->next = refused;
                refused = node;
            }
            node = next;
        }
    }
    while (refused != nullptr)
    {
        Node* node = std::exchange(refused, refused->next);
        Completion* completion = node->completion;
        // The closure goes before its waiter is released, as after a run.
        node->function = nullptr;
        completion->event.set();
        std::lock_guard<std::mutex> lock(mMutex);
        RecycleNodeLocked(node);
    }
}

void TaskQueue::AcceptWaits()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRefusingWaits.store(false, std::memory_order_release);
}

void TaskQueue::DropAll()
{
    Node* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        dropped = std::exchange(mFirst, nullptr);
        mLast = nullptr;
        mCount.store(0, std::memory_order_release);
    }
    for (Node* node = dropped; node != nullptr;)
    {
        Node* next = node->next;
        node->function = nullptr;
        if (node->completion != nullptr)
            node->completion->event.set();
        std::lock_guard<std::mutex> lock(mMutex);
        RecycleNodeLocked(node);
        node = next;
    }
}
} // namespace Quorvane
