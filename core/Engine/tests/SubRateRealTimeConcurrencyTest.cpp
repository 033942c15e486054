#include "SubRateDspFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace Quorvane
{
namespace
{
using Testing::ReadStats;
using Testing::SubRateWithDsp;

TEST_F(SubRateWithDsp, TenSecondsInRealTimeKeepUpWithTheDsp)
{
    Boot(false);
    engine->StartSubRate();
    int policy = -1;
    ASSERT_TRUE(engine->GetSubRateTaskQueue().PushAndWaitForExecution(
        [&]
        {
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
        }));
    // What the thread was told and what it did, read once it has caught up
    // (a tick may come meanwhile: at most a slice or two behind).
    EngineThread& thread = engine->GetEngineThread();
    struct Counts
    {
        uint64_t told, slices, skipped;
    };
    auto caughtUp = [&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!thread.IsWaitingForTick() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const uint64_t told = thread.GetTargetTick();
        return Counts{told, engine->GetNumberOfSlices(), thread.GetNumberOfSkippedTicks()};
    };
    const uint64_t ticksAtStart = ReadStats().ticks;
    const Counts start = caughtUp();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Platform::DspProgramStats stats = ReadStats();
    // A loaded machine may hold the thread back a while; it must catch up.
    Platform::DspProgramStats followed = stats;
    const auto catchUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::llabs(static_cast<int64_t>(followed.ticks) - followed.lastBlockTick) > 5 &&
           std::chrono::steady_clock::now() < catchUp)
    {
        std::this_thread::yield();
        followed = ReadStats();
    }
    const Counts end = caughtUp();
    engine->StopSubRate();
    const uint64_t slices = end.slices - start.slices;
    const uint64_t skipped = end.skipped - start.skipped;
    const uint64_t told = static_cast<uint32_t>(end.told - start.told);

    // 750 ticks a second; the ring follows the DSP's tick.
    EXPECT_NEAR(static_cast<double>(stats.ticks), 7500.0, 375.0);
    EXPECT_NEAR(static_cast<double>(followed.lastBlockTick), static_cast<double>(followed.ticks), 5.0);
    EXPECT_EQ(stats.outOfOrder, 0u);
    EXPECT_EQ(stats.overruns, 0u);
    std::printf("policy %d, %llu slices for %llu DSP ticks, %llu ticks skipped\n", policy,
                static_cast<unsigned long long>(slices),
                static_cast<unsigned long long>(stats.ticks - ticksAtStart),
                static_cast<unsigned long long>(skipped));
    // The stand-in and its notification thread run with the normal policy:
    // on a loaded machine their notifications can arrive in a bunch of 9 or
    // more, which the thread skips as it must. Seldom, and never a noticeable
    // share of the ticks.
    EXPECT_LT(skipped, (stats.ticks - ticksAtStart) / 20);
    EXPECT_GE(slices + skipped + 2, told) << "every tick the thread was told of computed or skipped";
}
} // namespace
} // namespace Quorvane
