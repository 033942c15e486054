#pragma once

#include "Util/InlineTask.h"

namespace Quorvane
{

// The object tree's way into the engine's sub-rate task queue. The engine
// installs its queue here; until then (and in tools without an engine) there
// is no sub-rate thread working, so tasks run at once in the caller.
class SubRateTasks
{
  public:
    using Task = InlineTask;

    virtual ~SubRateTasks() = default;

    // Hands the task over and returns; with runInCallerWhenIdle the task runs
    // at once when the sub-rate thread is not working. False when refused.
    virtual bool Push(const Task& task, bool runInCallerWhenIdle) = 0;
    // Runs the task on the sub-rate thread and waits for it (or at once when
    // called there or while that thread is not working). False when refused:
    // the queue shut down, or the thread will not come to it (the sub-rate
    // stopped with it queued, the DSP program ended); a refused task never
    // runs. A DSP that only stalls is waited for.
    virtual bool PushAndWaitForExecution(const Task& task) = 0;

    static void SetInstance(SubRateTasks* tasks);
    static SubRateTasks* GetInstance();

    // Through the installed queue, or inline without one.
    static bool PushTask(const Task& task, bool runInCallerWhenIdle);
    static bool PushTaskAndWait(const Task& task);
};

} // namespace Quorvane
