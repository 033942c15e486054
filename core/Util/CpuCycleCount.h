#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
namespace CpuCycleCount
{
// The processor's cycle counter, in units of 64 cycles, wrapping at 2^32.
// On the board this is the ARM performance monitor. Elsewhere it is derived
// from the calling thread's processor time at a nominal processor clock, so
// only differences read on one thread mean anything; tests may put a counter
// of their own in its place.
uint32_t ReadCounter();

// Processor cycles between two counter reads: the 32-bit difference times 64,
// saturated to the largest 32-bit value.
inline uint32_t ElapsedCycles(uint32_t before, uint32_t after)
{
    uint64_t cycles = static_cast<uint64_t>(after - before) * 64u;
    return cycles > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(cycles);
}

// The counter as a processor cycle count (64 cycles per count).
inline uint64_t GetCycleCount()
{
    return static_cast<uint64_t>(ReadCounter()) * 64u;
}

// Cycles from a GetCycleCount value to now, across one wrap of the counter
// (2^38 cycles), saturated to the largest 32-bit value.
inline uint32_t ElapsedCyclesBetween(uint64_t start, uint64_t now)
{
    uint64_t difference = now - start;
    if (now < start)
        difference += uint64_t{1} << 38;
    return difference > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(difference);
}

inline uint32_t GetElapsedCyclesSince(unsigned long long start)
{
    return ElapsedCyclesBetween(start, GetCycleCount());
}

// The stand-in's conversion of a thread time to counter units:
// (seconds * 10^9 + nanoseconds) * MHz / 1000 cycles, in units of 64. A
// second is MHz * 15625 whole units, so only the nanoseconds need a division,
// by a constant; within 64 bits for centuries of uptime.
inline uint64_t UnitsAtThreadTime(int64_t seconds, int64_t nanoseconds, uint64_t mhz)
{
    return static_cast<uint64_t>(seconds) * mhz * 15625u + static_cast<uint64_t>(nanoseconds) * mhz / 64000u;
}

// The nominal processor clock of the stand-in counter (720 MHz unless set).
void SetNominalClockMHz(uint32_t mhz);
uint32_t GetNominalClockMHz();

// Replaces the counter (null restores the clock-derived one).
using CounterSource = uint32_t (*)();
void SetCounterSourceForTests(CounterSource source);

// The process-wide counter set-up; creating it enables the counter.
class ARMCycleCount
{
  public:
    static ARMCycleCount* GetInstance();
    ARMCycleCount(const ARMCycleCount&) = delete;
    ARMCycleCount& operator=(const ARMCycleCount&) = delete;

  private:
    ARMCycleCount();
};

// While it lives, the calling thread's counter reads cost little more than
// the monotonic clock and still count only the thread's own time (to within
// 0.1 ms of it). Made on the thread that reads; elsewhere, or where the
// kernel offers no perf page, reads stay as they are. No-op on the board.
class ThreadCounter
{
  public:
    ThreadCounter();
    ~ThreadCounter();
    ThreadCounter(const ThreadCounter&) = delete;
    ThreadCounter& operator=(const ThreadCounter&) = delete;
    bool IsOpen() const { return mOpened; }

  private:
    bool mOpened = false;
};

class ScopedMeasurement
{
  public:
    ScopedMeasurement() : mStart(ReadCounter()) {}
    ~ScopedMeasurement()
    {
        if (!mFinished)
            FinishAndReport();
    }
    void FinishAndReport()
    {
        mElapsed = ElapsedCycles(mStart, ReadCounter());
        mFinished = true;
    }
    uint32_t GetElapsedCycles() const { return mElapsed; }

  private:
    uint32_t mStart;
    uint32_t mElapsed = 0;
    bool mFinished = false;
};
} // namespace CpuCycleCount
} // namespace Quorvane
