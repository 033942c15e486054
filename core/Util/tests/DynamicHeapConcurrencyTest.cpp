/*
 * Churns one shared heap from four threads, then checks its structure and counters once they have
 * joined. Each thread frees only blocks it allocated itself.
 */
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
                // Seeded by thread index, so each thread's choices repeat from run to run while
                // the interleaving varies.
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
    // Every block is back by now, so an update lost between threads would show as a difference
    // here.
    EXPECT_EQ(static_cast<std::size_t>(heap.GetFreeBytes()), heap.GetUsableBytes());
    EXPECT_EQ(heap.GetAllocationCount(), heap.GetFreeCount());
}
