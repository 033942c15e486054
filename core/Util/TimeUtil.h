#pragma once

#include <cstdint>

namespace Quorvane
{
// Monotonic clocks (CLOCK_MONOTONIC). Computed in 64 bits, so that nothing
// overflows before the 32-bit millisecond counter's own wrap.
class TimeUtil
{
  public:
    // Milliseconds, wrapping modulo 2^32.
    static uint32_t GetMillisecondCounter();
    // Milliseconds with sub-millisecond resolution.
    static double GetMillisecondCounterHiRes();
    static int64_t GetMicrosecondCounter();
};

// Reads the clock when built and when destroyed; reports nothing.
class ScopedElapsedTimer
{
  public:
    explicit ScopedElapsedTimer(const char* label);
    ~ScopedElapsedTimer();

  private:
    const char* mLabel;
    int64_t mStartUs;
};
} // namespace Quorvane
