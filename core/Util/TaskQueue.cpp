#include "Util/TaskQueue.h"

#include "Util/CpuCycleCount.h"
#include "Util/Log.h"
#include "Util/Thread.h"
#include "Util/TimeUtil.h"

#include <boost/thread/locks.hpp>
#include <cxxabi.h>

namespace Quorvane
{
TaskQueue::TaskQueue(Owner* owner) : mOwner(owner) {}

TaskQueue::~TaskQueue()
{
    mWakeEvent.set();
    // Nobody may stay blocked on a queue that is gone.
    DropAll();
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
    boost::lock_guard<boost::mutex> lock(mMutex);
    // Tested again under the lock, so that nothing is queued after Shutdown
    // dropped the rest.
    if (IsShuttingDown())
        return false;
    mTasks.push_back(TaskInfo{task, nullptr});
    mCount.fetch_add(1, std::memory_order_release);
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
    Completion completion;
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        if (IsShuttingDown())
            return false;
        mTasks.push_back(TaskInfo{task, &completion});
        mCount.fetch_add(1, std::memory_order_release);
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
    TaskInfo info;
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        if (mTasks.empty())
            return false;
        info = std::move(mTasks.front());
        mTasks.pop_front();
        mCount.fetch_sub(1, std::memory_order_release);
    }
    try
    {
        info.function();
        if (info.completion != nullptr)
            info.completion->executed = true;
    }
    catch (abi::__forced_unwind&)
    {
        // The serving thread is being cancelled: release the waiter, go on unwinding.
        if (info.completion != nullptr)
            info.completion->event.set();
        throw;
    }
    catch (...)
    {
        // A failing task must neither strand its waiter nor end the serving
        // thread: a waiter gets the exception, otherwise it is logged.
        if (info.completion != nullptr)
        {
            info.completion->executed = true;
            info.completion->error = std::current_exception();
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
    if (info.completion != nullptr)
        info.completion->event.set();
    return true;
}

int32_t TaskQueue::ExecuteAll(int32_t cycleBudget)
{
    if (IsEmpty() || cycleBudget < 1)
        return cycleBudget;
    int64_t budget = cycleBudget;
    for (;;)
    {
        CpuCycleCount::ARMCycleCount::GetInstance();
        uint32_t before = CpuCycleCount::ReadCounter();
        if (!ExecuteOne())
            return static_cast<int32_t>(budget);
        uint32_t after = CpuCycleCount::ReadCounter();
        budget -= CpuCycleCount::ElapsedCycles(before, after);
        if (budget <= 0)
            return budget < INT32_MIN ? INT32_MIN : static_cast<int32_t>(budget);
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
        boost::lock_guard<boost::mutex> lock(mMutex);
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

void TaskQueue::DropAll()
{
    boost::lock_guard<boost::mutex> lock(mMutex);
    for (TaskInfo& info : mTasks)
    {
        if (info.completion != nullptr)
            info.completion->event.set();
    }
    mTasks.clear();
    mCount.store(0, std::memory_order_release);
}
} // namespace Quorvane
