#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Quorvane
{
// Set once by the first DSP tick notification; start-up waits for it.
struct StartupNotification
{
    std::mutex mutex;
    std::condition_variable condition;
    bool received = false;
};

namespace DspIf
{
// Called on the notification thread with every DSP tick (the engine thread's
// trigger); it must only store the tick and wake its thread.
using TickListener = void (*)(uint32_t dspTick);
void SetTickListener(TickListener listener);

// Called once when the link reports that the DSP program ended on its own:
// nothing will tick again. It must not wait for the sub-rate thread.
using EndListener = void (*)();
void SetEndListener(EndListener listener);
// The DSP woken last ended on its own; false again after WakeupDsp or
// ShutdownDsp.
bool HasDspEnded();
// The link's report of that end.
void DspEndedEvent();

// How long start-up waits for the first tick notification.
void SetFirstTickTimeoutMs(unsigned milliseconds);

// Sets up, attaches, registers, loads, starts and waits for the first tick.
bool WakeupDsp(const char* executablePath, unsigned long processorId);
bool ShutdownDsp(unsigned long processorId);

// The notification handler (event 5 on line 0); the payload is the DSP tick.
void DspSyncNotificationEvent(uint32_t eventNumber, void* argument, uint32_t payload);

// The DSP tick of the last notification.
uint32_t GetLastDspTick();
StartupNotification& GetStartupNotification();
} // namespace DspIf
} // namespace Quorvane
