/*
 * Routes tasks to the installed queue, or runs them in the caller when there is none. Both static
 * push methods load the instance once, so the test and the call use the same pointer.
 */
#include "Object/SubRateTasks.h"

#include <atomic>

namespace Quorvane
{

namespace
{
// The release store pairs with the acquire load, so a thread that sees the pointer also sees the
// queue's earlier setup.
std::atomic<SubRateTasks*> gInstance{nullptr};
}

void SubRateTasks::SetInstance(SubRateTasks* tasks)
{
    gInstance.store(tasks, std::memory_order_release);
}

SubRateTasks* SubRateTasks::GetInstance()
{
    return gInstance.load(std::memory_order_acquire);
}

bool SubRateTasks::PushTask(const Task& task, bool runInCallerWhenIdle)
{
    if (SubRateTasks* tasks = GetInstance())
        return tasks->Push(task, runInCallerWhenIdle);
    task();
    return true;
}

bool SubRateTasks::PushTaskAndWait(const Task& task)
{
    if (SubRateTasks* tasks = GetInstance())
        return tasks->PushAndWaitForExecution(task);
    task();
    return true;
}

} // namespace Quorvane
