#include "TestOwner.h"

#include "Util/TaskQueue.h"
#include "Util/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// Three threads each wait for 200 tasks, counting those the queue took.
std::vector<std::thread> StartWaitingCallers(TaskQueue& queue, std::atomic<int>& accepted,
                                             std::atomic<int>& runs)
{
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
    {
        callers.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                {
                    if (queue.PushAndWaitForExecution([&] { ++runs; }))
                        ++accepted;
                }
            });
    }
    return callers;
}

// A queue, its owner and a serving thread that starts when the test asks.
class TaskQueueConcurrency : public ::testing::Test
{
  protected:
    void StartServing() { serving.StartThread(5, SchedulingPolicy::OTHER); }
    void TearDown() override
    {
        queue.Wakeup();
        serving.Stop();
    }

    TestOwner owner; // reports working even while nobody serves the queue
    TaskQueue queue{&owner};
    ServingThread serving{queue, owner};
};
} // namespace

TEST_F(TaskQueueConcurrency, WaitersAcrossThreadsRunOnTheServingThread)
{
    StartServing();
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
}

// A server spinning on the queue mostly releases a waiter before it blocks;
// one that sleeps until woken mostly after. Either way the waiter returns
// once, and sees what its task wrote (plain data: the release orders it).
TEST(TaskQueueWaiters, AReleasedWaiterSeesItsTaskWhetherOrNotItHadBlocked)
{
    for (const bool spinning : {true, false})
    {
        TestOwner owner;
        TaskQueue queue{&owner};
        std::atomic<bool> stop{false};
        std::thread server(
            [&]
            {
                owner.servingThread = pthread_self();
                while (!stop.load())
                {
                    if (spinning)
                        queue.ExecuteOne();
                    else if (queue.WaitForTask(1000))
                        queue.ExecuteAll(1);
                }
            });
        std::vector<std::thread> callers;
        std::atomic<int> mismatches{0};
        for (int t = 0; t < 3; ++t)
            callers.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 300; ++i)
                    {
                        int written = -1;
                        const bool ran = queue.PushAndWaitForExecution([&] { written = t * 1000 + i; });
                        if (!ran || written != t * 1000 + i)
                            ++mismatches;
                    }
                });
        for (auto& caller : callers)
            caller.join();
        stop = true;
        queue.Wakeup();
        server.join();
        EXPECT_EQ(mismatches, 0) << (spinning ? "spinning server" : "sleeping server");
        EXPECT_TRUE(queue.IsEmpty());
    }
}

TEST_F(TaskQueueConcurrency, ShutdownReleasesEveryWaiterWithFalse)
{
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

TEST_F(TaskQueueConcurrency, ShutdownWaitsForTheServingThreadToDrain)
{
    std::atomic<int> runs{0};
    for (int i = 0; i < 5; ++i)
        queue.Push([&] { ++runs; });
    StartServing();
    queue.Shutdown(10000); // returns as soon as the queue is empty
    EXPECT_EQ(runs, 5);
}

TEST_F(TaskQueueConcurrency, ThrowingTaskReleasesItsWaiterAndTheThreadGoesOn)
{
    StartServing();
    ASSERT_TRUE(WaitUntil([&] { return owner.servingThread.load() != pthread_t(0); }));

    EXPECT_THROW(queue.PushAndWaitForExecution([] { throw std::runtime_error("task failed"); }),
                 std::runtime_error);
    std::atomic<int> runs{0};
    queue.Push([] { throw 42; });
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(serving.IsThreadRunning());
}

TEST_F(TaskQueueConcurrency, PushesRacingShutdownAreRunOrRefusedNeverLost)
{
    StartServing();
    std::atomic<int> accepted{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> pushers = StartWaitingCallers(queue, accepted, runs);
    Thread::Sleep(5);
    queue.Shutdown(0);
    for (auto& p : pushers)
        p.join();
    EXPECT_EQ(accepted, runs);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(TaskQueueConcurrency, RefusedWaitsReturnFalseAndTheirTasksNeverRun)
{
    std::atomic<int> waitedRuns{0};
    std::atomic<int> pushedRuns{0};
    std::atomic<int> refused{0};
    queue.Push([&] { ++pushedRuns; });
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
    {
        callers.emplace_back(
            [&]
            {
                // The task reaches into the caller's frame, as a request's does.
                int local = 0;
                if (!queue.PushAndWaitForExecution(
                        [&]
                        {
                            ++local;
                            ++waitedRuns;
                        }))
                    ++refused;
            });
    }
    queue.Push([&] { ++pushedRuns; });
    ASSERT_TRUE(WaitUntil([&] { return queue.GetNumberOfTasks() == 5; }));
    queue.RefuseWaits();
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(queue.GetNumberOfTasks(), 2u) << "tasks nobody waits for stay queued";
    // Later waits are refused at once; pushes are still taken.
    EXPECT_FALSE(queue.PushAndWaitForExecution([&] { ++waitedRuns; }));
    EXPECT_TRUE(queue.Push([&] { ++pushedRuns; }));

    StartServing();
    ASSERT_TRUE(WaitUntil([&] { return pushedRuns == 3; }));
    EXPECT_EQ(waitedRuns, 0) << "a refused task never runs, not even once served";

    // Taken again: a wait is served as before.
    queue.AcceptWaits();
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { ++waitedRuns; }));
    EXPECT_EQ(waitedRuns, 1);
}

TEST_F(TaskQueueConcurrency, ATaskRunningWhenWaitsAreRefusedIsWaitedFor)
{
    StartServing();
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<int> result{-1};
    std::thread caller(
        [&]
        {
            result = queue.PushAndWaitForExecution(
                         [&]
                         {
                             started = true;
                             while (!release)
                                 Thread::Sleep(1);
                         })
                         ? 1
                         : 0;
        });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    queue.RefuseWaits();
    Thread::Sleep(20);
    EXPECT_EQ(result, -1) << "the running task's caller still waits for it";
    release = true;
    caller.join();
    EXPECT_EQ(result, 1);
}

TEST_F(TaskQueueConcurrency, WaitsRacingRefusalRunOrAreRefusedNeverStranded)
{
    StartServing();
    std::atomic<int> accepted{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> callers = StartWaitingCallers(queue, accepted, runs);
    for (int i = 0; i < 20; ++i)
    {
        Thread::Sleep(1);
        queue.RefuseWaits();
        Thread::Sleep(1);
        queue.AcceptWaits();
    }
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(accepted, runs);
}

TEST_F(TaskQueueConcurrency, PushesFromManyThreadsRunOnceEachInTheirOrder)
{
    StartServing();
    constexpr int kThreads = 4;
    constexpr int kTasks = 2000;
    // Written by the serving thread only; read once every task ran.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> runs{0};
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t)
    {
        pushers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kTasks; ++i)
                {
                    EXPECT_TRUE(queue.Push(
                        [&, t, i]
                        {
                            seen[t].push_back(i);
                            ++runs;
                        }));
                    // Waits now and then, so that refused and served waits
                    // share the entries with plain pushes.
                    if (i % 250 == 0)
                        queue.PushAndWaitForExecution([] {});
                }
            });
    }
    for (int i = 0; i < 20; ++i)
    {
        queue.RefuseWaits();
        queue.AcceptWaits();
        Thread::Sleep(1);
    }
    for (auto& p : pushers)
        p.join();
    ASSERT_TRUE(WaitUntil([&] { return runs == kThreads * kTasks; }));
    queue.PushAndWaitForExecution([] {}); // after the last run, before the reads
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// Pushes to an empty queue wake a serving thread that would otherwise sleep
// for a minute: a wake-up lost between its test for tasks and its wait would
// stall a round past the deadline.
TEST(TaskQueueWakeUps, EveryPushToAnEmptyQueueWakesASleepingServer)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::thread serving(
        [&]
        {
            while (!stop)
            {
                if (queue.WaitForTask(60000))
                    queue.ExecuteAll(1);
            }
        });
    for (int i = 1; i <= 600; ++i)
    {
        queue.Push([&] { ++runs; });
        // Now and then the server is left to fall asleep first.
        if (i % 50 == 0)
            Thread::Sleep(1);
        ASSERT_TRUE(WaitUntil([&] { return runs == i; })) << "round " << i;
    }
    stop = true;
    queue.Wakeup();
    serving.join();
}

// The queue may go as soon as what a caller waits for has happened: a pusher
// whose task ran, or a waiter that was released, may still be inside the
// call then and must touch nothing of the queue any more. ThreadSanitizer
// sees any such touch as a race with the queue's deletion.
TEST(TaskQueueLifetime, APusherWhoseTaskRanMayStillBeInsidePushWhenTheQueueGoes)
{
    TestOwner owner;
    for (int round = 0; round < 200; ++round)
    {
        auto queue = std::make_unique<TaskQueue>(&owner);
        std::atomic<bool> ran{false};
        std::thread pusher([&] { queue->Push([&] { ran = true; }); });
        // Served here until the task ran; every push finds the queue empty.
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                queue->ExecuteOne();
                return ran.load();
            }))
            << "round " << round;
        queue.reset();
        pusher.join();
    }
}

TEST(TaskQueueLifetime, AReleasedWaiterMayStillBeInsideItsCallWhenTheQueueGoes)
{
    enum class Release
    {
        kByItsRun,
        kByTheDestructor,
        kByRefuseWaits,
        kByShutdown
    };
    for (Release release :
         {Release::kByItsRun, Release::kByTheDestructor, Release::kByRefuseWaits, Release::kByShutdown})
    {
        const bool runs = release == Release::kByItsRun;
        TestOwner owner; // reports working; only this thread serves, when the case asks
        for (int round = 0; round < 100; ++round)
        {
            auto queue = std::make_unique<TaskQueue>(&owner);
            std::atomic<int> result{-1};
            std::atomic<int> ran{0};
            std::thread waiter([&] { result = queue->PushAndWaitForExecution([&] { ++ran; }) ? 1 : 0; });
            ASSERT_TRUE(WaitUntil([&] { return queue->GetNumberOfTasks() == 1; }));
            // The count leads the entry's link by a moment: served until it ran.
            if (release == Release::kByItsRun)
                ASSERT_TRUE(WaitUntil([&] { return queue->ExecuteOne(); }));
            else if (release == Release::kByRefuseWaits)
                queue->RefuseWaits();
            else if (release == Release::kByShutdown)
                queue->Shutdown(0);
            queue.reset();
            waiter.join();
            EXPECT_EQ(result, runs ? 1 : 0) << "case " << static_cast<int>(release) << " round " << round;
            EXPECT_EQ(ran, runs ? 1 : 0);
        }
    }
}
