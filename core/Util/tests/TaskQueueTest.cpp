#include "TestOwner.h"

#include "Util/CpuCycleCount.h"
#include "Util/TaskQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Quorvane;
using QuorvaneTest::TestOwner;

namespace
{
uint32_t gCounter = 0;
uint32_t gStep = 0;
// Advances by gStep units on every read.
uint32_t SteppingCounter()
{
    uint32_t value = gCounter;
    gCounter += gStep;
    return value;
}

class FakeCounter
{
  public:
    explicit FakeCounter(uint32_t step)
    {
        gCounter = 0xFFFFFFF0u; // reads cross the wrap
        gStep = step;
        CpuCycleCount::SetCounterSourceForTests(&SteppingCounter);
    }
    ~FakeCounter() { CpuCycleCount::SetCounterSourceForTests(nullptr); }
};
} // namespace

TEST(TaskQueue, PushRunsInCallerOnlyWhenAskedAndIdle)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    std::vector<int> order;
    EXPECT_TRUE(queue.Push([&] { order.push_back(1); }));
    owner.working = false;
    EXPECT_TRUE(queue.Push([&] { order.push_back(2); })); // not asked: queued
    EXPECT_TRUE(queue.Push([&] { order.push_back(3); }, true));
    EXPECT_EQ(order, (std::vector<int>{3})); // ran at once, before older tasks
    owner.working = true;
    EXPECT_TRUE(queue.Push([&] { order.push_back(4); }, true)); // working: queued
    EXPECT_EQ(queue.GetNumberOfTasks(), 3u);
    while (queue.ExecuteOne())
    {
    }
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 4}));
    EXPECT_FALSE(queue.ExecuteOne());
}

TEST(TaskQueue, PushAndWaitRunsInlineOnServingThreadOrWhenIdle)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    owner.servingThread = pthread_self();
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { ++runs; }));
    owner.servingThread = 0;
    owner.working = false;
    EXPECT_TRUE(queue.PushAndWaitForExecution([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(queue.IsEmpty());
    // Inline runs pass exceptions to the caller.
    EXPECT_THROW(queue.PushAndWaitForExecution([] { throw std::runtime_error("inline"); }),
                 std::runtime_error);
}

TEST(TaskQueue, ExecuteAllWithinCycleBudget)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    EXPECT_EQ(queue.ExecuteAll(1000), 1000); // empty
    for (int i = 0; i < 5; ++i)
        queue.Push([&] { ++runs; });
    EXPECT_EQ(queue.ExecuteAll(0), 0);
    EXPECT_EQ(queue.ExecuteAll(-5), -5);
    EXPECT_EQ(runs, 0);

    {
        // Each task takes one unit: 64 cycles.
        FakeCounter counter(1);
        EXPECT_EQ(queue.ExecuteAll(1), 1 - 64);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(queue.ExecuteAll(130), 130 - 3 * 64); // the task that uses the budget up still runs
        EXPECT_EQ(runs, 4);
        EXPECT_EQ(queue.ExecuteAll(1000), 1000 - 64); // the queue ran dry
        EXPECT_EQ(runs, 5);
    }
    {
        // A task longer than 2^32 cycles counts as the largest 32-bit value.
        FakeCounter counter(0x08000000u);
        queue.Push([&] { ++runs; });
        queue.Push([&] { ++runs; });
        EXPECT_EQ(queue.ExecuteAll(INT32_MAX), INT32_MIN); // 2^31 - 1 - (2^32 - 1)
        EXPECT_EQ(runs, 6);
    }
    {
        // The caller's read starts the first task; the read that ended the
        // last one comes back.
        while (queue.ExecuteOne())
        {
        }
        runs = 0;
        FakeCounter counter(1);
        uint32_t read = 0xFFFFFFF0u - 2;
        EXPECT_EQ(queue.ExecuteAll(1000, read), 1000);
        EXPECT_EQ(read, 0xFFFFFFF0u - 2); // empty: no read
        for (int i = 0; i < 3; ++i)
            queue.Push([&] { ++runs; });
        EXPECT_EQ(queue.ExecuteAll(0, read), 0);
        EXPECT_EQ(read, 0xFFFFFFF0u - 2);
        // Two units for the first task, from the caller's read on.
        EXPECT_EQ(queue.ExecuteAll(129, read), 129 - (2 + 1) * 64);
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(read, 0xFFFFFFF1u);
        EXPECT_EQ(queue.ExecuteAll(1000, read), 1000 - 64); // ran dry
        EXPECT_EQ(runs, 3);
        EXPECT_EQ(read, 0xFFFFFFF2u);
    }
}

TEST(TaskQueue, TaskThatThrowsDoesNotStopTheQueue)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    queue.Push([] { throw std::runtime_error("failing task"); });
    queue.Push([&] { ++runs; });
    queue.Push(TaskQueue::Task()); // an empty function object fails the same way
    queue.Push([&] { ++runs; });
    // Each failure is logged; the call goes on with the next task.
    EXPECT_GT(queue.ExecuteAll(INT32_MAX), 0);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(runs, 2);
}

TEST(TaskQueue, ShutdownRefusesAndDropsUnrun)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    queue.Push([&] { ++runs; });
    queue.Push([&] { ++runs; });
    queue.Shutdown(0);
    EXPECT_TRUE(queue.IsShuttingDown());
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Push([&] { ++runs; }));
    owner.working = false;
    EXPECT_FALSE(queue.Push([&] { ++runs; }, true));
    EXPECT_FALSE(queue.PushAndWaitForExecution([&] { ++runs; }));
    owner.servingThread = pthread_self();
    EXPECT_FALSE(queue.PushAndWaitForExecution([&] { ++runs; }));
    EXPECT_FALSE(queue.ExecuteOne());
    EXPECT_EQ(runs, 0);
}

TEST(TaskQueue, ShutdownWithTimeOutDropsWhatNobodyRan)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    queue.Push([&] { ++runs; });
    queue.Shutdown(250); // nobody serves the queue: waits, then drops
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(runs, 0);
}

TEST(TaskQueue, WaitForTaskAndWakeup)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    queue.Push([] {});
    EXPECT_TRUE(queue.WaitForTask(1000)); // not empty: at once
    queue.ExecuteOne();
    EXPECT_TRUE(queue.WaitForTask(0)); // the push left the event set
    EXPECT_FALSE(queue.WaitForTask(20));
    queue.Wakeup();
    EXPECT_TRUE(queue.WaitForTask(1000));
}

TEST(TaskQueue, ATaskMayRunTheNextOnesItself)
{
    // As an object deleted by a task runs what it queued before it goes.
    TestOwner owner;
    TaskQueue queue(&owner);
    std::vector<int> order;
    queue.Push(
        [&]
        {
            order.push_back(1);
            while (queue.ExecuteOne())
            {
            }
            order.push_back(4);
        });
    queue.Push([&] { order.push_back(2); });
    queue.Push([&] { order.push_back(3); });
    EXPECT_TRUE(queue.ExecuteOne());
    EXPECT_FALSE(queue.ExecuteOne());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(TaskQueue, EntriesAreReusedForClosuresOfEverySize)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    std::vector<int> order;
    struct Large
    {
        char bytes[4 * TaskQueue::Task::kInlineBytes] = {};
    };
    const Large large;
    // Rounds of pushes and runs, small and heap-held closures mixed, so that
    // every entry is taken again after its run.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 5; ++i)
        {
            if (i % 2 == 0)
                queue.Push([&, i] { order.push_back(i); });
            else
                queue.Push([&, i, large] { order.push_back(i + large.bytes[0]); });
        }
        EXPECT_EQ(queue.GetNumberOfTasks(), 5u);
        while (queue.ExecuteOne())
        {
        }
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
        order.clear();
    }
}

// A pushed closure is built in its entry, not copied there; one whose
// building throws fails the push, and the queue goes on.
TEST(TaskQueue, APushedClosureIsBuiltInItsEntry)
{
    struct Counted
    {
        Counted(int* runs, int* copies) : runs(runs), copies(copies) {}
        Counted(const Counted& other) : runs(other.runs), copies(other.copies) { ++*copies; }
        Counted(Counted&& other) noexcept = default;
        void operator()() const { ++*runs; }
        int* runs;
        int* copies;
    };
    struct ThrowsOnCopy
    {
        ThrowsOnCopy() = default;
        ThrowsOnCopy(const ThrowsOnCopy&) { throw std::runtime_error("copy"); }
        ThrowsOnCopy(ThrowsOnCopy&&) noexcept = default;
        void operator()() const {}
    };
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    int copies = 0;
    EXPECT_TRUE(queue.Push(Counted(&runs, &copies)));
    const ThrowsOnCopy throwing;
    EXPECT_THROW(queue.Push(throwing), std::runtime_error);
    EXPECT_EQ(queue.GetNumberOfTasks(), 1u);
    const Counted kept(&runs, &copies);
    EXPECT_TRUE(queue.Push(kept));
    while (queue.ExecuteOne())
    {
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(copies, 1); // only the one pushed as a const reference
}

TEST(TaskQueue, ReopenTakesTasksAgainWithNothingLeftFromBefore)
{
    TestOwner owner;
    TaskQueue queue(&owner);
    int runs = 0;
    queue.Push([&] { ++runs; });
    queue.Shutdown(0);
    queue.Reopen();
    EXPECT_FALSE(queue.IsShuttingDown());
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_TRUE(queue.Push([&] { runs += 10; }));
    EXPECT_TRUE(queue.ExecuteOne());
    EXPECT_FALSE(queue.ExecuteOne());
    EXPECT_EQ(runs, 10);
}
