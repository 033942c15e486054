#pragma once

#include "Object/SubRateTasks.h"

#include <vector>

namespace Quorvane::Testing
{

// Holds pushed tasks back, as a sub-rate thread busy elsewhere would, until
// told to run them; a task pushed to be waited for runs at once. With
// runIdleInline, a task that may run in the caller while the sub-rate is
// idle does so.
class HeldSubRateTasks : public SubRateTasks
{
  public:
    explicit HeldSubRateTasks(bool runIdleInline = false) : mRunIdleInline(runIdleInline) {}

    bool Push(const Task& task, bool runInCallerWhenIdle) override
    {
        if (mRunIdleInline && runInCallerWhenIdle)
            task();
        else
            tasks.push_back(task);
        return true;
    }
    bool PushAndWaitForExecution(const Task& task) override
    {
        task();
        return true;
    }
    // Tasks pushed while these run wait for the next call.
    void RunAll()
    {
        std::vector<Task> pending;
        pending.swap(tasks);
        for (Task& task : pending)
            task();
    }

    std::vector<Task> tasks;

  private:
    bool mRunIdleInline;
};

} // namespace Quorvane::Testing
