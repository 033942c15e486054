#pragma once

// Test view of the streaming-engine stand-in.

#include <cstdint>
#include <string>

namespace Quorvane::Platform::PvnDevice
{
// The device node whose presence makes the device available.
std::string DevicePath();
// Stands for the timer register the engine reports (its physical base).
constexpr uint32_t kCoreTimerAddress = 0x49032024;
constexpr uint32_t kCoreTimerIntervalNs = 1000;
// Requests the worker has read into the area, and those it skipped as
// cancelled, since the engine was last initialised.
uint64_t PagesRead();
uint64_t PagesCancelled();
// Holds the worker so that requests stay outstanding (tests of cancelling).
void SetWorkerPaused(bool paused);
// Waits until the worker has nothing left to do; false on time-out.
bool WaitUntilIdle(int timeoutMs);
} // namespace Quorvane::Platform::PvnDevice
