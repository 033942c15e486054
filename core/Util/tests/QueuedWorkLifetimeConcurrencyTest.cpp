#include "Util/QueuedWorkLifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Quorvane
{
namespace
{
// A task queued while its owner lived runs then; once the owner's lifetime
// ended it does nothing, and the end waits for one already running, so the
// owner's members are never used while it is destroyed.
TEST(QueuedWorkLifetime, AnEndWaitsForTheRunningTaskAndLeavesTheLaterOnesUndone)
{
    QueuedWorkLifetime lifetime;
    int runs = 0;
    std::function<void()> before = lifetime.Guard([&] { ++runs; });
    before();
    EXPECT_EQ(runs, 1);

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::atomic<bool> finished{false};
    std::function<void()> running = lifetime.Guard(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            finished = true;
        });
    std::function<void()> later = lifetime.Guard([&] { ++runs; });
    std::thread worker(running);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    std::atomic<bool> ended{false};
    bool finishedWhenEnded = false;
    std::thread owner(
        [&]
        {
            lifetime.End();
            finishedWhenEnded = finished.load();
            ended = true;
        });
    // The end does not come while the task runs (looked for a while only).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!ended.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_FALSE(ended.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    owner.join();
    worker.join();
    EXPECT_TRUE(finishedWhenEnded) << "the end came after the running task";

    later();
    before();
    EXPECT_EQ(runs, 1) << "nothing runs once the lifetime ended";
}

TEST(QueuedWorkLifetime, ATaskMayEndItsOwnersLifetimeItself)
{
    QueuedWorkLifetime lifetime;
    bool ranAfter = false;
    lifetime.Guard([&] { lifetime.End(); })();
    lifetime.Guard([&] { ranAfter = true; })();
    EXPECT_FALSE(ranAfter);
}
} // namespace
} // namespace Quorvane
