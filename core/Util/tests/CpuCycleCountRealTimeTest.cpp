#include "Util/CpuCycleCount.h"
#include "Util/Thread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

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

namespace
{
struct Disagreement
{
    int64_t largest = 0; // us
    int reads = 0;
    int beyond10us = 0;
    int backwards = 0;
};

// Reads the counter (one unit per microsecond) beside the thread clock while
// `work` runs, until `ns` of wall time went by: how far apart the two
// counted from the start.
template <class Work> Disagreement Disagreements(int64_t ns, Work&& work)
{
    const int64_t wallStart = []
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }();
    const uint32_t first = CpuCycleCount::ReadCounter();
    const int64_t start = ClockNs();
    uint32_t previous = first;
    Disagreement d;
    for (;;)
    {
        timespec wall;
        clock_gettime(CLOCK_MONOTONIC, &wall);
        if (static_cast<int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec - wallStart > ns)
            break;
        work();
        const int64_t before = (ClockNs() - start) / 1000;
        const uint32_t now = CpuCycleCount::ReadCounter();
        const int64_t after = (ClockNs() - start) / 1000;
        const int64_t counted = static_cast<int64_t>(now - first);
        d.backwards += static_cast<int32_t>(now - previous) < 0;
        previous = now;
        const int64_t apart = std::max(counted - after, before - counted);
        d.largest = std::max(d.largest, apart);
        d.beyond10us += apart > 10;
        ++d.reads;
    }
    return d;
}

// What a span may add beyond the thread's own time, plus the reads' own
// rounding to whole units.
constexpr int64_t kToleranceUs = 100 + 5;
} // namespace

// The opened counter is the thread clock by another road: it keeps to it
// read after read through busy work, sleeps, yields and runs of many reads.
TEST(CpuCycleCountRealTime, OpenedCounterKeepsToTheThreadClock)
{
    const CpuCycleCount::ThreadCounter counter;
    if (!counter.IsOpen())
        GTEST_SKIP() << "no perf page for this thread here";
    CpuCycleCount::SetNominalClockMHz(64);
    struct Case
    {
        const char* name;
        void (*work)();
    };
    const Case cases[] = {
        {"reads only", [] {}},
        {"busy 300 us",
         []
         {
             const int64_t until = ClockNs() + 300000;
             while (ClockNs() < until)
             {
             }
         }},
        {"sleep 2 ms", [] { Thread::Sleep(2); }},
        {"yield", [] { std::this_thread::yield(); }},
    };
    for (const Case& c : cases)
    {
        const Disagreement d = Disagreements(100000000, c.work);
        EXPECT_LE(d.largest, kToleranceUs) << c.name;
        // Beyond the rounding only where a hypervisor took the processor.
        EXPECT_LE(d.beyond10us, d.reads / 100) << c.name << " of " << d.reads;
        EXPECT_EQ(d.backwards, 0) << c.name;
    }
    CpuCycleCount::SetNominalClockMHz(720);
}

// Time the thread spends switched out for another on its processor is not
// counted, however often it reads.
TEST(CpuCycleCountRealTime, OpenedCounterSkipsTimeAnotherThreadTakes)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    // Created after the pinning: it inherits the one processor.
    std::thread rival(
        [&stop]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
            }
        });
    const CpuCycleCount::ThreadCounter counter;
    CpuCycleCount::SetNominalClockMHz(64);
    const int64_t wall0 = []
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }();
    const uint32_t c0 = CpuCycleCount::ReadCounter();
    const Disagreement d = Disagreements(200000000, [] {});
    const uint32_t c1 = CpuCycleCount::ReadCounter();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t wallUs = static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 - wall0;
    CpuCycleCount::SetNominalClockMHz(720);
    stop = true;
    rival.join();
    sched_setaffinity(0, sizeof saved, &saved);
    if (!counter.IsOpen())
        GTEST_SKIP() << "no perf page for this thread here";
    EXPECT_LE(d.largest, kToleranceUs);
    EXPECT_LE(d.beyond10us, d.reads / 100) << "of " << d.reads;
    EXPECT_EQ(d.backwards, 0);
    // The rival had its share of the processor, and none of it was counted.
    EXPECT_LT(static_cast<int64_t>(c1 - c0), wallUs * 3 / 4);
}

// A sleep far shorter than a span still ends it: the thread was switched
// out, and its counter must not count the sleep. A hypervisor may take the
// processor now and then, hence a few allowed.
TEST(CpuCycleCountRealTime, OpenedCounterSkipsShortSleeps)
{
    const CpuCycleCount::ThreadCounter counter;
    if (!counter.IsOpen())
        GTEST_SKIP() << "no perf page for this thread here";
    // Without the default 50 us of timer slack the sleeps stay well inside a span.
    // The opened counter measures its rate over its first 20 ms.
    const int64_t warm = ClockNs() + 30000000;
    while (ClockNs() < warm)
        CpuCycleCount::ReadCounter();
    const int slack = prctl(PR_GET_TIMERSLACK);
    prctl(PR_SET_TIMERSLACK, 1);
    CpuCycleCount::SetNominalClockMHz(64);
    int counted = 0;
    constexpr int kSleeps = 200;
    for (int i = 0; i < kSleeps; ++i)
    {
        const uint32_t c0 = CpuCycleCount::ReadCounter();
        const int64_t t0 = ClockNs();
        const timespec pause{0, 30000};
        nanosleep(&pause, nullptr);
        const int64_t t1 = ClockNs();
        const uint32_t c1 = CpuCycleCount::ReadCounter();
        counted += static_cast<int64_t>(c1 - c0) - (t1 - t0) / 1000 > 10;
    }
    CpuCycleCount::SetNominalClockMHz(720);
    prctl(PR_SET_TIMERSLACK, slack);
    EXPECT_LE(counted, kSleeps / 20);
}
