/*
 * Boots and shuts down the DSP over DSP Link and passes its ticks on to the host. WakeupDsp runs
 * the link's steps in order, then blocks until DspSyncNotificationEvent, called by the link,
 * reports a first tick through the shared StartupNotification. Later notifications keep updating
 * the last tick and calling the tick listener. Listeners, flags and timeout are atomics because
 * callbacks and callers may run on different threads; the mutex guards the start-up flag.
 */
#include "Engine/DspBoot.h"

#include "Util/CpuCycleCount.h"
#include "platform/DspLink/DspLink.h"
#include "platform/DspLink/DspLinkControl.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace Quorvane::DspIf
{
namespace
{
std::atomic<TickListener> sTickListener{nullptr};
std::atomic<EndListener> sEndListener{nullptr};
std::atomic<bool> sDspEnded{false};
std::atomic<uint32_t> sLastDspTick{0};
std::atomic<unsigned> sFirstTickTimeoutMs{5000};
StartupNotification sStartupNotification;

// The status lines carry the cycle count: the counter, which counts every
// 64th cycle, times 64.
unsigned long long CycleCount()
{
    // Widened before the multiplication, so the product is formed in 64 bits: a counter of 1000
    // prints as 64000.
    return static_cast<unsigned long long>(CpuCycleCount::ReadCounter()) * 64ULL;
}

// True means the step failed, so a caller returns false on it; a success prints nothing.
bool Failed(DspLinkStatus status, const char* step)
{
    if (DspLinkSucceeded(status))
        return false;
    std::printf("[%llu] %s Status = [0x%x]\n", CycleCount(), step, static_cast<unsigned>(status));
    return true;
}
} // namespace

void SetTickListener(TickListener listener)
{
    sTickListener.store(listener);
}

void SetEndListener(EndListener listener)
{
    sEndListener.store(listener);
}

bool HasDspEnded()
{
    return sDspEnded.load();
}

void DspEndedEvent()
{
    // The flag is set before the listener runs, so a listener that asks HasDspEnded already gets
    // true.
    sDspEnded.store(true);
    if (EndListener listener = sEndListener.load())
        listener();
}

void SetFirstTickTimeoutMs(unsigned milliseconds)
{
    sFirstTickTimeoutMs.store(milliseconds);
}

uint32_t GetLastDspTick()
{
    return sLastDspTick.load(std::memory_order_acquire);
}

StartupNotification& GetStartupNotification()
{
    return sStartupNotification;
}

void DspSyncNotificationEvent(uint32_t /*eventNumber*/, void* /*argument*/, uint32_t payload)
{
    // Stored before the listener is called, so a thread it wakes finds this tick or a later one in
    // GetLastDspTick.
    sLastDspTick.store(payload, std::memory_order_release);
    if (TickListener listener = sTickListener.load())
        listener(payload);
    StartupNotification& startup = sStartupNotification;
    std::lock_guard<std::mutex> lock(startup.mutex);
    // Just the first notification of a boot wakes the waiter; later ones find the flag set and
    // skip notify_all.
    if (!startup.received)
    {
        startup.received = true;
        startup.condition.notify_all();
    }
}

bool WakeupDsp(const char* executablePath, unsigned long processorId)
{
    {
        // A new boot waits for a notification of its own DSP.
        std::lock_guard<std::mutex> lock(sStartupNotification.mutex);
        sStartupNotification.received = false;
    }
    sDspEnded.store(false);
    std::printf("========== Application started ==========\n");
    std::printf("Calling PROC_setup() \n");
    static const DspLinkConfiguration kBoardConfiguration{1};
    if (Failed(PROC_setup(&kBoardConfiguration), "PROC_setup() failed."))
        return false;
    std::printf("Calling PROC_attach()\n");
    if (Failed(PROC_attach(processorId, nullptr), "PROC_attach() failed."))
        return false;
    // Registered before PROC_start, so the handler is in place when the DSP sends its first tick.
    if (Failed(NOTIFY_register(processorId, 0, 5, DspSyncNotificationEvent, nullptr),
               "NOTIFY_register() failed."))
        return false;
    // Only the PC's link tells of a DSP program that ended on its own.
    Platform::DspLinkControl::SetEndListener(&DspEndedEvent);
    std::printf("[%llu] Calling PROC_load() \n", CycleCount());
    if (Failed(PROC_load(processorId, executablePath, 0, nullptr), "PROC_load() failed."))
        return false;
    std::printf("[%llu] Calling PROC_start()\n", CycleCount());
    if (Failed(PROC_start(processorId), "PROC_start() failed."))
        return false;
    std::printf("[%llu] waiting for first DspSyncNotificationEvent\n", CycleCount());
    {
        // The flag is tested under the mutex, so a notification that came
        // before the wait still releases it. A DSP that never ticks must not
        // hang start-up for ever.
        std::unique_lock<std::mutex> lock(sStartupNotification.mutex);
        const auto timeout = std::chrono::milliseconds(sFirstTickTimeoutMs.load());
        // The predicate guards against spurious wake-ups and is tested once more at the deadline,
        // so a false result means no tick had arrived by then.
        if (!sStartupNotification.condition.wait_for(lock, timeout,
                                                     [] { return sStartupNotification.received; }))
        {
            std::printf("[%llu] no DspSyncNotificationEvent within %u ms\n", CycleCount(),
                        static_cast<unsigned>(timeout.count()));
            return false;
        }
    }
    std::printf("[%llu] WakeupDsp() complete\n", CycleCount());
    return true;
}

bool ShutdownDsp(unsigned long processorId)
{
    std::printf("Calling PROC_stop()\n");
    if (Failed(PROC_stop(processorId), "PROC_stop() failed."))
        return false;
    // Cleared only after a successful stop; if PROC_stop fails, HasDspEnded keeps its answer.
    sDspEnded.store(false);
    std::printf("Calling PROC_detach()\n");
    if (Failed(PROC_detach(processorId), "PROC_detach() failed."))
        return false;
    std::printf("Calling PROC_destroy()\n");
    if (Failed(PROC_destroy(), "PROC_destroy() failed."))
        return false;
    return true;
}
} // namespace Quorvane::DspIf
