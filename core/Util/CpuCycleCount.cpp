#include "Util/CpuCycleCount.h"

#include <ctime>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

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
// ns * MHz / 1000 cycles, in units of 64; within 64 bits for centuries of
// uptime.
uint64_t UnitsAt(int64_t ns, uint64_t mhz)
{
    const uint64_t cycles = static_cast<uint64_t>(ns / 1000000000) * mhz * 1000000u +
                            static_cast<uint64_t>(ns % 1000000000) * mhz / 1000u;
    return cycles / 64u;
}

int64_t ClockNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
#endif

#if !(defined(__arm__) && defined(QUORVANE_ARM_PMU)) && (defined(__x86_64__) || defined(__i386__))
// On a PC the monotonic clock costs a few dozen nanoseconds a read, as much
// as a small task. The processor's time-stamp counter, where it runs at a
// constant rate, is read in a fraction of that and scaled by its rate against
// the clock, measured over the first fifth of a second; until then, and on a
// processor without such a counter, the clock is read directly.
struct TscScale
{
    uint64_t tsc0;
    int64_t ns0;
    double nsPerTick;
    // The counter itself at the clock rate in force when the rate was taken.
    uint64_t mhz;
    uint64_t units0;
    double unitsPerTick;
};
constinit TscScale gScale{};
constinit std::atomic<bool> gScaleReady{false};
constinit std::mutex gCalibration;
constinit uint64_t gStartTsc = 0;
constinit int64_t gStartNs = 0;
constexpr int64_t kCalibrationNs = 200000000;

bool HasInvariantTsc()
{
    static const bool invariant = []
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(0x80000007, &a, &b, &c, &d) && (d & (1u << 8)) != 0;
    }();
    return invariant;
}

int64_t MonotonicNanoseconds()
{
    if (gScaleReady.load(std::memory_order_acquire))
        return gScale.ns0 +
               static_cast<int64_t>(static_cast<double>(__rdtsc() - gScale.tsc0) * gScale.nsPerTick);
    if (!HasInvariantTsc())
        return ClockNanoseconds();
    // A pair of readings taken close together; one that a preemption cut
    // apart is not used for the rate.
    const uint64_t before = __rdtsc();
    const int64_t ns = ClockNanoseconds();
    const uint64_t after = __rdtsc();
    const uint64_t tsc = before + (after - before) / 2;
    std::unique_lock<std::mutex> lock(gCalibration, std::try_to_lock);
    if (after - before > 20000 || !lock.owns_lock())
        return ns;
    if (gStartNs == 0)
    {
        gStartTsc = tsc;
        gStartNs = ns;
    }
    else if (ns - gStartNs >= kCalibrationNs && tsc > gStartTsc &&
             !gScaleReady.load(std::memory_order_relaxed))
    {
        const double nsPerTick = static_cast<double>(ns - gStartNs) / static_cast<double>(tsc - gStartTsc);
        const uint64_t mhz = gNominalMHz.load(std::memory_order_relaxed);
        gScale = {tsc, ns, nsPerTick, mhz, UnitsAt(ns, mhz), nsPerTick * static_cast<double>(mhz) / 64000.0};
        gScaleReady.store(true, std::memory_order_release);
    }
    return ns;
}
#elif !(defined(__arm__) && defined(QUORVANE_ARM_PMU))
int64_t MonotonicNanoseconds()
{
    return ClockNanoseconds();
}
#endif

uint32_t ReadFromClock()
{
#if defined(__arm__) && defined(QUORVANE_ARM_PMU)
    return ReadPmu();
#else
    const uint64_t mhz = gNominalMHz.load(std::memory_order_relaxed);
#if defined(__x86_64__) || defined(__i386__)
    if (gScaleReady.load(std::memory_order_acquire) && gScale.mhz == mhz)
        return static_cast<uint32_t>(
            gScale.units0 +
            static_cast<uint64_t>(static_cast<double>(__rdtsc() - gScale.tsc0) * gScale.unitsPerTick));
#endif
    return static_cast<uint32_t>(UnitsAt(MonotonicNanoseconds(), mhz));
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
