// Per-voice, per-tick helpers: each against a plain baseline in the same run.
// Every benchmark counts heap allocations and fails if there is one.
#include "Util/CpuCycleCount.h"
#include "Util/PanUtil.h"
#include "Util/PitchUtil.h"
#include "Util/SparseSet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <set>

namespace
{
// Times small per-voice helpers beside plain library equivalents, and counts heap use through the
// replaced global operator new. A helper's benchmark builds its inputs first and then puts an
// AllocationCheck on the stack, so the check sees what the loop allocates and not the set-up. The
// baselines run without one. The counter belongs to the whole process, so an allocation on another
// thread during a run is counted too.
std::atomic<long> gAllocations{0};
} // namespace

// The replaced global operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // Relaxed order is enough: the number itself is all that is read, and no other data is
    // published through it.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form has to end in free as well, since its memory came from the malloc above; the size
// is not needed.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
using namespace Quorvane;

// Notes the counter when built and reports the difference when it leaves scope. Declare it after
// the set-up and before the loop: anything allocated between it and the end of the scope counts
// against the benchmark. Frees are not counted.
class AllocationCheck
{
  public:
    explicit AllocationCheck(benchmark::State& state) : mState(state), mStart(gAllocations.load()) {}
    ~AllocationCheck()
    {
        // Read before the counters map is touched, because inserting an entry there allocates. The
        // figure is the total of the run, not a number per iteration.
        long count = gAllocations.load() - mStart;
        mState.counters["allocations"] = static_cast<double>(count);
        if (count != 0)
            mState.SkipWithError("allocated on the hot path");
    }

  private:
    benchmark::State& mState;
    long mStart;
};

void CycleCounterRead(benchmark::State& state)
{
    // Called ahead of the check, so whatever the first call sets up stays out of the count.
    CpuCycleCount::ARMCycleCount::GetInstance();
    AllocationCheck check(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(CpuCycleCount::ReadCounter());
}
BENCHMARK(CycleCounterRead);

// The Engine thread's read: opened on the reading thread.
void CycleCounterReadOpened(benchmark::State& state)
{
    const CpuCycleCount::ThreadCounter counter;
    if (!counter.IsOpen())
    {
        state.SkipWithError("no perf page for this thread");
        return;
    }
    AllocationCheck check(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(CpuCycleCount::ReadCounter());
}
BENCHMARK(CycleCounterReadOpened);

void BaselineThreadClock(benchmark::State& state)
{
    for (auto _ : state)
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(BaselineThreadClock);

void BaselineClockGettime(benchmark::State& state)
{
    for (auto _ : state)
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(BaselineClockGettime);

void PitchToPhaseInc(benchmark::State& state)
{
    AllocationCheck check(state);
    // Q16 semitones: -0x400000 is -64. Only the first iteration is negative, as the mask below
    // then keeps the pitch from 0 to just under 64 semitones, moving about 0.08 of a semitone a
    // step.
    int32_t pitch = -0x400000;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PitchUtil::ConvertPitchQ16ToPhaseInc(pitch));
        pitch = (pitch + 0x1357) & 0x3FFFFF;
    }
}
BENCHMARK(PitchToPhaseInc);

void BaselinePitchWithPow(benchmark::State& state)
{
    int32_t pitch = -0x400000;
    for (auto _ : state)
    {
        // Pitch 0 is 440 Hz: 440 / 48000 * 2^32 gives 39370533 after truncation, and 12 * 65536
        // doubles it. The highest pitch of the loop stays below 17740 Hz, so the increment fits 32
        // bits.
        double inc = 440.0 * std::pow(2.0, pitch / 65536.0 / 12.0) / 48000.0 * 4294967296.0;
        benchmark::DoNotOptimize(static_cast<uint32_t>(inc));
        pitch = (pitch + 0x1357) & 0x3FFFFF;
    }
}
BENCHMARK(BaselinePitchWithPow);

void StereoPan(benchmark::State& state)
{
    AllocationCheck check(state);
    // Pan runs from -2^30 to 2^30. A sweep takes 1800 steps before it wraps, and the sum before
    // the wrap test stays well below 2^31, so it cannot overflow.
    int32_t pan = -(1 << 30);
    StereoPanCoeffs out{};
    for (auto _ : state)
    {
        PanUtil::CalculateStereoPanCoeffsWithLevel(out, pan, 30000);
        benchmark::DoNotOptimize(out);
        pan += 0x123457;
        if (pan > (1 << 30))
            pan = -(1 << 30);
    }
}
BENCHMARK(StereoPan);

void BaselinePanWithSin(benchmark::State& state)
{
    int32_t pan = -(1 << 30);
    for (auto _ : state)
    {
        // Maps the pan to an angle from 0 to a quarter turn, which keeps the power of both sides
        // constant. Full left gives 32767 and 0; the centre gives 23169 on each side.
        double x = (pan / 1073741824.0 + 1.0) * 0.25 * 3.14159265358979;
        int16_t left = static_cast<int16_t>(std::cos(x) * 32767.0);
        int16_t right = static_cast<int16_t>(std::sin(x) * 32767.0);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        pan += 0x123457;
        if (pan > (1 << 30))
            pan = -(1 << 30);
    }
}
BENCHMARK(BaselinePanWithSin);

// Builds 1000 ranges with gaps between them, so that neighbours do not merge into one: row 3
// starts at 30 and row 4 at 40.
SparseSet<int64_t> MakeRowSet()
{
    SparseSet<int64_t> set;
    for (int64_t r = 0; r < 1000; ++r)
        set.AddRange({r * 10, r * 10 + 7});
    return set;
}

void SparseSetContains(benchmark::State& state)
{
    SparseSet<int64_t> set = MakeRowSet();
    AllocationCheck check(state);
    int64_t v = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(set.Contains(v));
        // 37 shares no factor with 10000, so the look-ups visit all 10000 values before they
        // repeat, jumping between rows and mixing hits with misses.
        v = (v + 37) % 10000;
    }
}
BENCHMARK(SparseSetContains);

void BaselineStdSetContains(benchmark::State& state)
{
    std::set<int64_t> set;
    // The same rows value by value, 7000 nodes in all: row 3 holds 30 to 36, and 37 to 39 are
    // absent.
    for (int64_t r = 0; r < 1000; ++r)
        for (int64_t v = r * 10; v < r * 10 + 7; ++v)
            set.insert(v);
    int64_t v = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(set.count(v));
        v = (v + 37) % 10000;
    }
}
BENCHMARK(BaselineStdSetContains);

// Removing and re-adding a value splits and merges a range in place; the
// vector's capacity is reused, so nothing is allocated.
void SparseSetRemoveAndAddValue(benchmark::State& state)
{
    SparseSet<int64_t> set = MakeRowSet();
    set.AddRange({100000, 100002}); // headroom for one split
    set.RemoveRange({100000, 100002});
    AllocationCheck check(state);
    // Starts inside row 0 and steps one row at a time, so the removed value is always a row's
    // fourth. Taking out 3 leaves 0 to 2 and 4 to 6; putting it back restores the row before the
    // next step.
    int64_t v = 3;
    for (auto _ : state)
    {
        set.RemoveValue(v);
        set.AddValue(v);
        v = (v + 10) % 10000;
    }
    benchmark::DoNotOptimize(set.Size());
}
BENCHMARK(SparseSetRemoveAndAddValue);
} // namespace

BENCHMARK_MAIN();
