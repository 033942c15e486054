#include "Util/CpuCycleCount.h"
#include "Util/Thread.h"
#include "Util/TimeUtil.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using namespace Quorvane;

TEST(TimeUtil, CountersAgreeAndAdvance)
{
    int64_t us0 = TimeUtil::GetMicrosecondCounter();
    uint32_t ms0 = TimeUtil::GetMillisecondCounter();
    double hi0 = TimeUtil::GetMillisecondCounterHiRes();
    Thread::Sleep(20);
    int64_t us1 = TimeUtil::GetMicrosecondCounter();
    uint32_t ms1 = TimeUtil::GetMillisecondCounter();
    double hi1 = TimeUtil::GetMillisecondCounterHiRes();
    EXPECT_GE(us1 - us0, 20000);
    EXPECT_GE(static_cast<uint32_t>(ms1 - ms0), 20u);
    EXPECT_GE(hi1 - hi0, 20.0);
    // All read one clock: the 32-bit counter is the microseconds / 1000 cut to 32 bits.
    EXPECT_LE(static_cast<uint32_t>(ms0 - static_cast<uint32_t>(us0 / 1000)), 1u);
    EXPECT_NEAR(hi0, static_cast<double>(us0) / 1000.0, 1.0);
}

TEST(CpuCycleCount, ElapsedCyclesWrapAndSaturate)
{
    struct Case
    {
        uint32_t before, after, expected;
    } cases[] = {
        {0, 0, 0},
        {0, 1, 64},
        {100, 1100, 64000},
        {0xFFFFFFFFu, 0, 64},          // the counter wrapped
        {0xFFFFFFF0u, 0x10, 32 * 64},  // across the wrap
        {0, 0x03FFFFFFu, 0xFFFFFFC0u}, // the largest that fits
        {0, 0x04000000u, 0xFFFFFFFFu}, // 2^32 cycles saturate
        {5, 4, 0xFFFFFFFFu},           // a full wrap less one unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpuCycleCount::ElapsedCycles(c.before, c.after), c.expected) << c.before << " " << c.after;
}

namespace
{
uint32_t gClockTestCounter = 0;
uint32_t ClockTestCounter()
{
    return gClockTestCounter;
}
} // namespace

TEST(CpuCycleCount, ElapsedCycleCountsHandleOneWrapAndSaturate)
{
    const uint64_t wrap = uint64_t{1} << 38;
    EXPECT_EQ(CpuCycleCount::ElapsedCyclesBetween(100, 164), 64u);
    EXPECT_EQ(CpuCycleCount::ElapsedCyclesBetween(wrap - 64, 64), 128u);
    EXPECT_EQ(CpuCycleCount::ElapsedCyclesBetween(0, 0x100000000ull), 0xFFFFFFFFu);
}

// The conversion is the one from a nanosecond count: whole cycles, then
// whole units of 64, each rounded down.
TEST(CpuCycleCount, ThreadTimeConvertsAsFromNanoseconds)
{
    struct Case
    {
        int64_t seconds, nanoseconds;
        uint64_t mhz;
    } cases[] = {
        {0, 0, 720},
        {0, 1, 720},
        {0, 88, 720},
        {0, 89, 720},
        {0, 999999999, 720},
        {1, 0, 720},
        {1, 999999999, 720},
        {12345, 678901234, 720},
        {0, 999999999, 1},
        {7, 63999, 1},
        {7, 64000, 1},
        {3, 999, 64},
        {3, 1000, 64},
        {86400, 500000001, 4000},
        {381, 770000000, 720},
        {381, 780000000, 720},        // the 32-bit count wraps between
        {3155760000, 999999999, 720}, // a century
    };
    for (const Case& c : cases)
    {
        const int64_t ns = c.seconds * 1000000000 + c.nanoseconds;
        const uint64_t cycles = static_cast<uint64_t>(ns / 1000000000) * c.mhz * 1000000u +
                                static_cast<uint64_t>(ns % 1000000000) * c.mhz / 1000u;
        EXPECT_EQ(CpuCycleCount::UnitsAtThreadTime(c.seconds, c.nanoseconds, c.mhz), cycles / 64u)
            << c.seconds << " s " << c.nanoseconds << " ns at " << c.mhz << " MHz";
    }
}

TEST(CpuCycleCount, TestsCanSetTheCounter)
{
    CpuCycleCount::SetCounterSourceForTests(&ClockTestCounter);
    gClockTestCounter = 0xFFFFFFFEu;
    CpuCycleCount::ScopedMeasurement measurement;
    gClockTestCounter = 2;
    measurement.FinishAndReport();
    EXPECT_EQ(measurement.GetElapsedCycles(), 4u * 64u);
    EXPECT_EQ(CpuCycleCount::ReadCounter(), 2u);
    CpuCycleCount::SetCounterSourceForTests(nullptr);
}

namespace
{
int64_t ThreadMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SpinFor(int64_t us)
{
    const int64_t start = ThreadMicroseconds();
    while (ThreadMicroseconds() - start < us)
    {
    }
}
} // namespace

TEST(CpuCycleCount, StandInCountsUnitsOf64CyclesOfTheNominalClock)
{
    ASSERT_NE(CpuCycleCount::ARMCycleCount::GetInstance(), nullptr);
    EXPECT_EQ(CpuCycleCount::GetNominalClockMHz(), 720u);
    // At 64 MHz one unit is one microsecond of the thread's processor time.
    CpuCycleCount::SetNominalClockMHz(64);
    int64_t us0 = ThreadMicroseconds();
    uint32_t c0 = CpuCycleCount::ReadCounter();
    SpinFor(5000);
    uint32_t c1 = CpuCycleCount::ReadCounter();
    int64_t us1 = ThreadMicroseconds();
    EXPECT_GE(c1 - c0, 5000u - 1u);
    EXPECT_LE(static_cast<int64_t>(c1 - c0), us1 - us0 + 1);

    // At 720 MHz, 20 ms of work are at least 20000 us * 720 / 64 units.
    CpuCycleCount::SetNominalClockMHz(720);
    c0 = CpuCycleCount::ReadCounter();
    SpinFor(20000);
    c1 = CpuCycleCount::ReadCounter();
    EXPECT_GE(c1 - c0, 225000u - 12u);
}

// The engine thread's counter stands in for one that nothing preempts: time
// the thread spends off the processor, here asleep, is not its work.
TEST(CpuCycleCount, StandInCountsOnlyTheThreadsOwnWork)
{
    CpuCycleCount::SetNominalClockMHz(64);
    const uint32_t c0 = CpuCycleCount::ReadCounter();
    Thread::Sleep(20);
    const uint32_t c1 = CpuCycleCount::ReadCounter();
    CpuCycleCount::SetNominalClockMHz(720);
    EXPECT_LT(c1 - c0, 2000u);

    // Each thread counts its own: a thread that has just begun has done
    // less than half of what this one has spun.
    CpuCycleCount::SetNominalClockMHz(64);
    SpinFor(20000);
    const uint32_t mine = CpuCycleCount::ReadCounter();
    uint32_t other = 0;
    std::thread([&other] { other = CpuCycleCount::ReadCounter(); }).join();
    CpuCycleCount::SetNominalClockMHz(720);
    EXPECT_LT(other + 10000u, mine);
}
