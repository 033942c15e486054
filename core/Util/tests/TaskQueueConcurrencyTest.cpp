#include "TestOwner.h"

#include "Util/TaskQueue.h"
#include "Util/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Quorvane;
using QuorvaneTest::TestOwner;
using QuorvaneTest::WaitUntil;

namespace
{
// The background pattern: WaitForTask(1000), then ExecuteAll(1).
class ServingThread : public Thread
{
  public:
    ServingThread(TaskQueue& queue, TestOwner& owner) : Thread("serving"), mQueue(queue), mOwner(owner) {}
    ~ServingThread() override { Stop(); }
    void Stop() { StopThread(-1); }

  protected:
    void Run() override
    {
        mOwner.servingThread = pthread_self();
        while (!IsStopRequested())
        {
            if (mQueue.WaitForTask(1000))
                mQueue.ExecuteAll(1);
        }
    }

  private:
    TaskQueue& mQueue;
    TestOwner& mOwner;
};
} // namespace

TEST(TaskQueueConcurrency, WaitersAcrossThreadsRunOnTheServingThread)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    ServingThread serving(queue, owner);
    serving.StartThread(5, SchedulingPolicy::OTHER);
    ASSERT_TRUE(WaitUntil([&] { return owner.servingThread.load() != pthread_t(0); }));

    std::atomic<int> runs{0};
    std::atomic<int> onServingThread{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
    {
        callers.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                {
                    int before = runs;
                    bool ok = queue.PushAndWaitForExecution(
                        [&]
                        {
                            ++runs;
                            if (pthread_equal(pthread_self(), owner.servingThread.load()))
                                ++onServingThread;
                            // A task may push further tasks, and wait on its own thread inline.
                            queue.PushAndWaitForExecution([&] { ++runs; });
                        });
                    EXPECT_TRUE(ok);
                    EXPECT_GE(runs.load(), before + 2); // it ran before the call returned
                }
            });
    }
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(runs, 400);
    EXPECT_EQ(onServingThread, 200);
    queue.Wakeup();
    serving.Stop();
}

TEST(TaskQueueConcurrency, ShutdownReleasesEveryWaiterWithFalse)
{
    TestOwner owner; // reports working, but nobody serves the queue
    TaskQueue queue(&owner);
    std::atomic<int> runs{0};
    std::atomic<int> released{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
    {
        callers.emplace_back(
            [&]
            {
                bool ok = queue.PushAndWaitForExecution([&] { ++runs; });
                ++released;
                if (!ok)
                    ++refused;
            });
    }
    ASSERT_TRUE(WaitUntil([&] { return queue.GetNumberOfTasks() == 4; }));
    EXPECT_EQ(released, 0);
    queue.Shutdown(0);
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(refused, 4); // dropped unrun is not success
    EXPECT_EQ(runs, 0);
}

TEST(TaskQueueConcurrency, ShutdownWaitsForTheServingThreadToDrain)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    std::atomic<int> runs{0};
    for (int i = 0; i < 5; ++i)
        queue.Push([&] { ++runs; });
    ServingThread serving(queue, owner);
    serving.StartThread(5, SchedulingPolicy::OTHER);
    queue.Shutdown(10000); // returns as soon as the queue is empty
    EXPECT_EQ(runs, 5);
    queue.Wakeup();
    serving.Stop();
}

TEST(TaskQueueConcurrency, ThrowingTaskReleasesItsWaiterAndTheThreadGoesOn)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    ServingThread serving(queue, owner);
    serving.StartThread(5, SchedulingPolicy::OTHER);
    ASSERT_TRUE(WaitUntil([&] { return owner.servingThread.load() != pthread_t(0); }));

    EXPECT_THROW(queue.PushAndWaitForExecution([] { throw std::runtime_error("task failed"); }),
                 std::runtime_error);
    std::atomic<int> runs{0};
    queue.Push([] { throw 42; });
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(serving.IsThreadRunning());
    queue.Wakeup();
    serving.Stop();
}

TEST(TaskQueueConcurrency, PushesRacingShutdownAreRunOrRefusedNeverLost)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    ServingThread serving(queue, owner);
    serving.StartThread(5, SchedulingPolicy::OTHER);
    std::atomic<int> accepted{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> pushers;
    for (int t = 0; t < 3; ++t)
    {
        pushers.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    if (queue.PushAndWaitForExecution([&] { ++runs; }))
                        ++accepted;
                }
            });
    }
    Thread::Sleep(5);
    queue.Shutdown(0);
    for (auto& p : pushers)
        p.join();
    EXPECT_EQ(accepted, runs);
    EXPECT_TRUE(queue.IsEmpty());
    queue.Wakeup();
    serving.Stop();
}
