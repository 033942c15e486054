#include "SubRateDspFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
    const uint64_t ticksAtStart = ReadStats().ticks;
    const uint64_t slicesAtStart = engine->GetNumberOfSlices();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Platform::DspProgramStats stats = ReadStats();
    const uint64_t slices = engine->GetNumberOfSlices() - slicesAtStart;
    engine->StopSubRate();

    // 750 ticks a second; the ring follows the DSP's tick.
    EXPECT_NEAR(static_cast<double>(stats.ticks), 7500.0, 375.0);
    EXPECT_NEAR(static_cast<double>(stats.lastBlockTick), static_cast<double>(stats.ticks), 5.0);
    EXPECT_EQ(stats.outOfOrder, 0u);
    EXPECT_EQ(stats.overruns, 0u);
    const uint64_t skipped = engine->GetEngineThread().GetNumberOfSkippedTicks();
    std::printf("policy %d, %llu slices for %llu DSP ticks, %llu ticks skipped\n", policy,
                static_cast<unsigned long long>(slices),
                static_cast<unsigned long long>(stats.ticks - ticksAtStart),
                static_cast<unsigned long long>(skipped));
    // The stand-in and its notification thread run with the normal policy:
    // on a loaded machine their notifications can arrive in a bunch of 9 or
    // more, which the thread skips as it must. Seldom, and never a noticeable
    // share of the ticks.
    EXPECT_LT(skipped, (stats.ticks - ticksAtStart) / 20);
    EXPECT_GE(slices + skipped + 2, stats.ticks - ticksAtStart) << "every tick computed or skipped";
}
} // namespace
} // namespace Quorvane
