#pragma once

#include "HeapCallCounter.h"
#include "Object/SubRateTasks.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <pthread.h>

#include <mutex>

namespace Quorvane::Testing
{
// Runs each task on the asking thread as the sub-rate thread and counts the
// heap calls it makes there.
class CountingSubRateTasks : public SubRateTasks
{
  public:
    bool Push(const Task& task, bool /*runInCallerWhenIdle*/) override
    {
        return PushAndWaitForExecution(task);
    }
    bool PushAndWaitForExecution(const Task& task) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
        Testing::StartCountingHeapCalls();
        task();
        heapCalls += Testing::StopCountingHeapCalls();
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        ++runs;
        return true;
    }

    std::mutex mutex;
    long heapCalls = 0;
    int runs = 0;
};
} // namespace Quorvane::Testing
