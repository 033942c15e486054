#include "Util/CpuCycleCount.h"

#include <ctime>

namespace Quorvane
{
namespace CpuCycleCount
{
namespace
{
constinit std::atomic<CounterSource> gSource{nullptr};
constinit std::atomic<uint32_t> gNominalMHz{720};

#if defined(__arm__) && defined(QUORVANE_ARM_PMU)
uint32_t ReadPmu()
{
    uint32_t value;
    asm volatile("mrc p15, 0, %0, c9, c13, 0" : "=r"(value));
    return value;
}
#endif

#if !(defined(__arm__) && defined(QUORVANE_ARM_PMU))
// The calling thread's own processor time. On the board the engine thread
// runs at real-time priority, so its counter counts its own work; here other
// processes preempt it, and a wall clock would bill their time to the slice
// and steal voices for it.
timespec ThreadTime()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts;
}
#endif

uint32_t ReadFromClock()
{
#if defined(__arm__) && defined(QUORVANE_ARM_PMU)
    return ReadPmu();
#else
    const timespec ts = ThreadTime();
    return static_cast<uint32_t>(
        UnitsAtThreadTime(ts.tv_sec, ts.tv_nsec, gNominalMHz.load(std::memory_order_relaxed)));
#endif
}
} // namespace

uint32_t ReadCounter()
{
    CounterSource source = gSource.load(std::memory_order_relaxed);
    return source != nullptr ? source() : ReadFromClock();
}

void SetNominalClockMHz(uint32_t mhz)
{
    gNominalMHz.store(mhz == 0 ? 1 : mhz, std::memory_order_relaxed);
}

uint32_t GetNominalClockMHz()
{
    return gNominalMHz.load(std::memory_order_relaxed);
}

void SetCounterSourceForTests(CounterSource source)
{
    gSource.store(source, std::memory_order_relaxed);
}

ARMCycleCount* ARMCycleCount::GetInstance()
{
    static ARMCycleCount* instance = new ARMCycleCount;
    return instance;
}

ARMCycleCount::ARMCycleCount()
{
#if defined(__arm__) && defined(QUORVANE_ARM_PMU)
    // Enable, reset the event and cycle counters, count every 64 cycles, export.
    asm volatile("mcr p15, 0, %0, c9, c12, 0" ::"r"(0x1F));
    // Enable the cycle counter and event counters 0 to 3; clear their overflow flags.
    asm volatile("mcr p15, 0, %0, c9, c12, 1" ::"r"(0x8000000F));
    asm volatile("mcr p15, 0, %0, c9, c12, 3" ::"r"(0x8000000F));
#endif
}
} // namespace CpuCycleCount
} // namespace Quorvane
