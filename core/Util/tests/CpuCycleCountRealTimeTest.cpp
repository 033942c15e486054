#include "Util/CpuCycleCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using namespace Quorvane;

namespace
{
// The thread's processor time, which the stand-in counts.
int64_t ClockNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

// The stand-in counter never runs backwards and keeps the pace of the
// thread's processor time at the nominal rate it is given.
TEST(CpuCycleCountRealTime, StandInKeepsTheClocksPace)
{
    CpuCycleCount::SetNominalClockMHz(64); // one unit per microsecond
    const int64_t start = ClockNs();
    const uint32_t first = CpuCycleCount::ReadCounter();
    uint32_t previous = first;
    int backwards = 0;
    while (ClockNs() - start < 600000000)
    {
        const uint32_t now = CpuCycleCount::ReadCounter();
        backwards += static_cast<int32_t>(now - previous) < 0;
        previous = now;
    }
    const int64_t elapsedUs = (ClockNs() - start) / 1000;
    const int64_t counted = static_cast<int64_t>(previous - first);
    CpuCycleCount::SetNominalClockMHz(720);
    EXPECT_EQ(backwards, 0);
    // 1%: the clock and the counter are read a moment apart.
    EXPECT_NEAR(static_cast<double>(counted), static_cast<double>(elapsedUs), elapsedUs * 0.01 + 5);

    // And at the default rate over a short stretch.
    const int64_t t0 = ClockNs();
    const uint32_t c0 = CpuCycleCount::ReadCounter();
    while (ClockNs() - t0 < 20000000)
    {
    }
    const uint32_t c1 = CpuCycleCount::ReadCounter();
    const double expected = static_cast<double>(ClockNs() - t0) * 720.0 / 1000.0 / 64.0;
    EXPECT_NEAR(static_cast<double>(c1 - c0), expected, expected * 0.01 + 2);
}
