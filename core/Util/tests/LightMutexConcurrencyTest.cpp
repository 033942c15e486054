#include "Util/LightMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace Quorvane;

namespace
{
// Every increment under the mutex survives, whether it was free or threads
// slept waiting for it; a lost wake-up leaves a thread asleep.
template <class M> long CountUnder(M& mutex, int threads, int rounds)
{
    long counter = 0;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
    {
        running.emplace_back(
            [&mutex, &counter, rounds]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    std::lock_guard<M> lock(mutex);
                    const long seen = counter;
                    // Now and then held long enough for others to sleep on it.
                    if (i % 64 == 0)
                        std::this_thread::yield();
                    counter = seen + 1;
                }
            });
    }
    for (auto& t : running)
        t.join();
    return counter;
}
} // namespace

TEST(LightMutexConcurrency, ExcludesAndWakesItsWaiters)
{
    LightMutex plain;
    EXPECT_EQ(CountUnder(plain, 6, 20000), 6L * 20000);
    LightRecursiveMutex recursive;
    EXPECT_EQ(CountUnder(recursive, 6, 20000), 6L * 20000);
}

TEST(LightMutexConcurrency, OnlyTheRecursiveOneIsTakenAgainByItsHolder)
{
    LightMutex plain;
    ASSERT_TRUE(plain.try_lock());
    EXPECT_FALSE(plain.try_lock());
    plain.unlock();

    LightRecursiveMutex recursive;
    recursive.lock();
    ASSERT_TRUE(recursive.try_lock());
    recursive.lock();
    // Held three deep: another thread finds it held until the last release.
    std::atomic<bool> taken{false};
    auto other = [&]
    {
        const bool got = recursive.try_lock();
        if (got)
            recursive.unlock();
        return got;
    };
    for (int depth = 3; depth > 0; --depth)
    {
        bool got = true;
        std::thread([&] { got = other(); }).join();
        EXPECT_FALSE(got) << depth;
        recursive.unlock();
    }
    std::thread(
        [&]
        {
            recursive.lock();
            taken = true;
            recursive.unlock();
        })
        .join();
    EXPECT_TRUE(taken);
}
