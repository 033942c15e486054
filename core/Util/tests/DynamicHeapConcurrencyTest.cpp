#include "Util/DynamicHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace Quorvane;

TEST(DynamicHeapConcurrency, AllocateAndFreeFromManyThreads)
{
    DynamicHeap heap;
    heap.AllocateAndInitializeHeap(8 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&heap, t]
            {
                std::mt19937 random(t);
                std::vector<void*> mine;
                for (int i = 0; i < 5000; ++i)
                {
                    if (mine.empty() || random() % 2)
                        mine.push_back(heap.Allocate(16 + random() % 2000));
                    else
                    {
                        heap.Free(mine.back());
                        mine.pop_back();
                    }
                }
                for (void* p : mine)
                    heap.Free(p);
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(heap.Check(), 0);
    EXPECT_EQ(static_cast<std::size_t>(heap.GetFreeBytes()), heap.GetUsableBytes());
    EXPECT_EQ(heap.GetAllocationCount(), heap.GetFreeCount());
}

// Every increment under the heap's mutex survives, whether the mutex was free
// or threads slept waiting for it; a lost wake-up leaves a thread asleep.
TEST(DynamicHeapConcurrency, HeapMutexExcludesAndWakesItsWaiters)
{
    LightMutex mutex;
    long counter = 0;
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&mutex, &counter]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    std::lock_guard<LightMutex> lock(mutex);
                    const long seen = counter;
                    // Now and then held long enough for others to sleep on it.
                    if (i % 64 == 0)
                        std::this_thread::yield();
                    counter = seen + 1;
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
}
