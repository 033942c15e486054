/*
 * Makes one thread at a time the runner, recorded in mRunner under the mutex, and lets it work
 * through the queue after its own task. Run waits its turn, while Post hands its task to the
 * current runner, so a caller of Run may also carry out posted tasks before it returns.
 */
#include "DiagExecutor.h"

namespace Quorvane::M27350::Diag
{
bool DiagExecutor::IsRunningHere() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunner == std::this_thread::get_id();
}

void DiagExecutor::Run(const std::function<void()>& task)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mRunner == std::this_thread::get_id())
    {
        // The mutex is not recursive, so it is released before a nested task that may call Run or
        // Post.
        lock.unlock();
        task();
        return;
    }
    mIdle.wait(lock, [this] { return mRunner == std::thread::id(); });
    RunAndDrain(lock, task);
}

void DiagExecutor::Post(std::function<void()> task)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mRunner != std::thread::id())
    {
        mPosted.push_back(std::move(task));
        return;
    }
    RunAndDrain(lock, task);
}

void DiagExecutor::RunAndDrain(std::unique_lock<std::mutex>& lock, const std::function<void()>& first)
{
    mRunner = std::this_thread::get_id();
    // The runner role is given up on every way out, so no waiter is left behind.
    struct Release
    {
        DiagExecutor& executor;
        std::unique_lock<std::mutex>& lock;
        ~Release()
        {
            if (!lock.owns_lock())
                lock.lock();
            executor.mRunner = std::thread::id();
            executor.mIdle.notify_all();
        }
    } release{*this, lock};
    lock.unlock();
    first();
    lock.lock();
    while (!mPosted.empty())
    {
        // Moved out under the lock, since another thread may post while the task runs.
        std::function<void()> next = std::move(mPosted.front());
        mPosted.pop_front();
        lock.unlock();
        next();
        lock.lock();
    }
}
} // namespace Quorvane::M27350::Diag
