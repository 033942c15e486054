#include "Util/CpuCycleCount.h"

#include <ctime>

#if defined(__linux__) && defined(__x86_64__)
#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>
#define QUORVANE_THREAD_COUNTER_PAGE 1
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
// The calling thread's own processor time. On the board the engine thread
// runs at real-time priority, so its counter counts its own work; here other
// processes preempt it, and a wall clock would bill their time to the slice
// and steal voices for it.
uint64_t ThreadUnits(uint64_t mhz)
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return UnitsAtThreadTime(ts.tv_sec, ts.tv_nsec, mhz);
}
#endif

#ifdef QUORVANE_THREAD_COUNTER_PAGE
// The thread clock is a system call of about a microsecond. A thread that
// opened a ThreadCounter reads it once and then adds the time-stamp counter's
// progress, for as long as its perf page says it was not switched out: the
// kernel rewrites that page, and so bumps its lock, whenever the thread comes
// back onto a processor (another processor's time-stamp counter then starts
// a new span too). A hypervisor taking the virtual processor leaves no such
// mark, so a span is trusted for kMaxSpan only: that bounds what it can bill
// to the slice. The counter's rate is measured against the monotonic clock
// between spans, at least kRateWindow apart, and only ever used for a span.
constexpr int64_t kMaxSpan = 100000;       // ns
constexpr int64_t kRateWindow = 20000000;  // ns
constexpr int64_t kStaleRate = 1000000000; // ns: a window this long starts over

struct ThreadClock
{
    const volatile perf_event_mmap_page* page;
    int fd;
    bool anchored;
    uint32_t lock;         // the page's lock when the span began
    uint64_t units;        // the thread clock then, in counter units
    uint64_t tsc;          // the time-stamp counter then
    uint64_t mhz;          // the nominal clock the span counts at
    uint64_t unitsPerTick; // counter units per time-stamp tick at mhz, Q32; 0 until measured
    uint64_t maxSpanTicks; // kMaxSpan in ticks
    double nsPerTick;      // the last measured rate
    uint64_t windowTicks;  // kRateWindow in ticks
    uint64_t rateTsc;      // where the rate's window began
    int64_t rateMonotonic;
    uint64_t latest; // the largest count answered: a span's end may run ahead of the next clock read
};
constexpr ThreadClock kClosed{nullptr, -1, false, 0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0};
constinit thread_local ThreadClock tClock = kClosed;

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reads of the page stay where they are written: the kernel writes it on
// this thread's way back onto the processor, so program order is enough.
uint32_t PageLock(const ThreadClock& clock)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint32_t lock = clock.page->lock;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return lock;
}

// True when a new rate was measured. The monotonic clock is read only when
// a window may have closed: it is read right after the time-stamp counter.
bool MeasureRate(ThreadClock& clock, uint64_t tsc)
{
    if (clock.windowTicks != 0 && tsc >= clock.rateTsc && tsc - clock.rateTsc < clock.windowTicks)
        return false;
    const int64_t monotonic = MonotonicNanoseconds();
    const int64_t window = monotonic - clock.rateMonotonic;
    if (clock.rateMonotonic == 0 || window < 0 || window > kStaleRate || tsc <= clock.rateTsc)
    {
        clock.rateTsc = tsc;
        clock.rateMonotonic = monotonic;
        return false;
    }
    if (window < kRateWindow)
        return false;
    clock.nsPerTick = static_cast<double>(window) / static_cast<double>(tsc - clock.rateTsc);
    clock.maxSpanTicks = static_cast<uint64_t>(static_cast<double>(kMaxSpan) / clock.nsPerTick);
    clock.windowTicks = static_cast<uint64_t>(static_cast<double>(kRateWindow) / clock.nsPerTick);
    clock.rateTsc = tsc;
    clock.rateMonotonic = monotonic;
    return true;
}

uint64_t BeginSpan(ThreadClock& clock, uint64_t mhz)
{
    const uint32_t before = PageLock(clock);
    const uint64_t units = ThreadUnits(mhz);
    const uint64_t tsc = __rdtsc();
    const bool measured = MeasureRate(clock, tsc);
    // Switched out between the clock reads, or a page update under way: no
    // span; the next read tries again.
    clock.anchored = PageLock(clock) == before && (before & 1u) == 0 && clock.nsPerTick > 0.0;
    clock.lock = before;
    clock.units = units;
    clock.tsc = tsc;
    if (measured || mhz != clock.mhz)
        clock.unitsPerTick =
            static_cast<uint64_t>(clock.nsPerTick * static_cast<double>(mhz) / 64000.0 * 4294967296.0);
    // A new rate starts a new count.
    if (mhz != clock.mhz)
        clock.latest = units;
    clock.mhz = mhz;
    return units;
}

uint64_t Answer(ThreadClock& clock, uint64_t now)
{
    if (now < clock.latest)
        return clock.latest;
    clock.latest = now;
    return now;
}

// Out of line, so that the span's read saves no registers.
[[gnu::noinline]] uint64_t CountedUnitsAtSpanStart(ThreadClock& clock, uint64_t mhz)
{
    if (clock.page == nullptr)
        return ThreadUnits(mhz);
    return Answer(clock, BeginSpan(clock, mhz));
}

inline uint64_t CountedUnits(uint64_t mhz)
{
    ThreadClock& clock = tClock;
    if (clock.anchored)
    {
        const uint64_t ticks = __rdtsc() - clock.tsc;
        if (PageLock(clock) == clock.lock && ticks <= clock.maxSpanTicks && mhz == clock.mhz)
            return Answer(clock, clock.units + ((ticks * clock.unitsPerTick) >> 32));
    }
    return CountedUnitsAtSpanStart(clock, mhz);
}
#elif !(defined(__arm__) && defined(QUORVANE_ARM_PMU))
uint64_t CountedUnits(uint64_t mhz)
{
    return ThreadUnits(mhz);
}
#endif

uint32_t ReadFromClock()
{
#if defined(__arm__) && defined(QUORVANE_ARM_PMU)
    return ReadPmu();
#else
    return static_cast<uint32_t>(CountedUnits(gNominalMHz.load(std::memory_order_relaxed)));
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

ThreadCounter::ThreadCounter()
{
#ifdef QUORVANE_THREAD_COUNTER_PAGE
    ThreadClock& clock = tClock;
    if (clock.page != nullptr)
        return;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_SOFTWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // pid 0, cpu -1: this thread wherever it runs.
    const int fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd < 0)
        return;
    void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED)
    {
        close(fd);
        return;
    }
    clock = kClosed;
    clock.page = static_cast<const perf_event_mmap_page*>(page);
    clock.fd = fd;
    mOpened = true;
#endif
}

ThreadCounter::~ThreadCounter()
{
#ifdef QUORVANE_THREAD_COUNTER_PAGE
    if (!mOpened)
        return;
    ThreadClock& clock = tClock;
    munmap(const_cast<perf_event_mmap_page*>(clock.page), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    close(clock.fd);
    clock = kClosed;
#endif
}
} // namespace CpuCycleCount
} // namespace Quorvane
