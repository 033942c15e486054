#include "Util/LightEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quorvane;

namespace
{
// Sleeps on the event until the value reaches at least target.
void AwaitValue(LightEvent& event, const std::atomic<int>& value, int target)
{
    for (;;)
    {
        const uint32_t seen = event.Prepare();
        if (value.load() >= target)
            return;
        event.Wait(seen);
    }
}
} // namespace

TEST(LightEventConcurrency, APostBetweenTheCheckAndTheWaitEndsTheWait)
{
    LightEvent event;
    const uint32_t seen = event.Prepare();
    event.Post();
    event.Wait(seen); // would sleep for ever had the post been lost
    SUCCEED();
}

// Two threads hand a value back and forth, each sleeping until the other's
// post: a lost wake-up leaves both asleep.
TEST(LightEventConcurrency, EveryPostWakesTheSleeper)
{
    constexpr int kRounds = 20000;
    LightEvent toWaiter;
    LightEvent toPoster;
    std::atomic<int> value{0};
    std::atomic<int> acknowledged{0};
    std::thread waiter(
        [&]
        {
            for (int i = 1; i <= kRounds; ++i)
            {
                AwaitValue(toWaiter, value, i);
                acknowledged.store(i);
                toPoster.Post();
            }
        });
    for (int i = 1; i <= kRounds; ++i)
    {
        value.store(i);
        toWaiter.Post();
        AwaitValue(toPoster, acknowledged, i);
    }
    waiter.join();
    EXPECT_EQ(acknowledged.load(), kRounds);
}
