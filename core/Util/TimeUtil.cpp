/*
 * Converts single monotonic clock readings to milliseconds or microseconds; the integer counters
 * truncate, the double keeps the fraction.
 */
#include "Util/TimeUtil.h"

#include <ctime>

namespace Quorvane
{
namespace
{
timespec Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}
} // namespace

uint32_t TimeUtil::GetMillisecondCounter()
{
    timespec ts = Now();
    int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Keeping the low 32 bits restarts the count about every 49.7 days; unsigned subtraction still
    // yields correct intervals shorter than that.
    return static_cast<uint32_t>(ms);
}

double TimeUtil::GetMillisecondCounterHiRes()
{
    timespec ts = Now();
    // The double divisor keeps the fraction: 2 s and 1500000 ns give 2001.5.
    return static_cast<double>(static_cast<int64_t>(ts.tv_sec) * 1000) + ts.tv_nsec / 1000000.0;
}

int64_t TimeUtil::GetMicrosecondCounter()
{
    timespec ts = Now();
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

ScopedElapsedTimer::ScopedElapsedTimer(const char* label)
    : mLabel(label), mStartUs(TimeUtil::GetMicrosecondCounter())
{
}

ScopedElapsedTimer::~ScopedElapsedTimer()
{
    (void)mLabel;
    (void)mStartUs;
    (void)TimeUtil::GetMicrosecondCounter();
}
} // namespace Quorvane
