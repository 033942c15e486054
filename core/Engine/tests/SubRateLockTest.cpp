/*
 * Checks SubRateLock as a recursive mutex: nested holding by one thread, exclusion between
 * threads, and use with a condition variable. Each test makes its own lock and joins its threads
 * before it reads the final results.
 */
#include "Engine/SubRateLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quorvane
{
namespace
{
TEST(SubRateLock, RecursiveForItsOwnerAndExclusiveForEveryOtherThread)
{
    SubRateLock lock;
    lock.lock();
    lock.lock();
    // A successful try_lock counts as a third level, so the two unlocks that follow bring the
    // count from 3 to 1.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    lock.unlock();

    // Still held once: another thread gets it only after the last release.
    std::atomic<bool> tried{false};
    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            EXPECT_FALSE(lock.try_lock());
            tried = true;
            tried.notify_one();
            lock.lock();
            taken = true;
            // Held by this thread now: the owner's recursion is not another's.
            lock.unlock();
        });
    // Returns once the other thread's try_lock has failed. It cannot set taken before the unlock
    // below, so the check between them does not depend on timing.
    tried.wait(false);
    EXPECT_FALSE(taken.load());
    lock.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(SubRateLock, ThreadsTakingItInTurnsEachGetItAlone)
{
    SubRateLock lock;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // These are plain integers on purpose of the check: only the lock keeps the four threads
    // apart, and 4 * 20000 rounds must add up to 80000.
    int inside = 0;
    int most = 0;
    long counted = 0;
    std::thread threads[kThreads];
    for (std::thread& thread : threads)
        thread = std::thread(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    std::lock_guard<SubRateLock> outer(lock);
                    std::lock_guard<SubRateLock> inner(lock);
                    most = std::max(most, ++inside);
                    ++counted;
                    --inside;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(counted, long{kThreads} * kRounds);
}

TEST(SubRateLock, AConditionWaitLetsOthersInAndTakesItBack)
{
    SubRateLock lock;
    std::condition_variable_any condition;
    bool ready = false;
    std::thread other(
        [&]
        {
            std::lock_guard<SubRateLock> guard(lock);
            ready = true;
            condition.notify_all();
        });
    {
        std::unique_lock<SubRateLock> guard(lock);
        // The predicate covers the case where the other thread notified before this wait began.
        condition.wait(guard, [&] { return ready; });
        EXPECT_TRUE(ready);
    }
    other.join();
}
} // namespace
} // namespace Quorvane
