/*
 * Gives static access to the engine host through one atomic pointer, with a fallback for when no
 * host is installed. The getters that call into the host load the pointer once into a local, so
 * the null test and the call see the same host. The pointer is not owned, so the host must stay
 * alive while these getters can still run.
 */
#include "MIDI/MidiEngineServices.h"

#include "Util/Thread.h"

#include <atomic>

namespace Quorvane
{
namespace
{
std::atomic<MidiEngineServices*> sServices{nullptr};

ThreadPool* FallbackPool()
{
    // Never destroyed: port inputs may be released while statics go at exit.
    static ThreadPool* pool = new ThreadPool("High Priority", 8, SchedulingPolicy::RR, 500);
    return pool;
}
} // namespace

void MidiEngineServices::SetInstance(MidiEngineServices* services)
{
    sServices.store(services);
}

MidiEngineServices* MidiEngineServices::GetInstance()
{
    return sServices.load();
}

ThreadPool* MidiEngineServices::GetHighPriorityThreadPool()
{
    MidiEngineServices* services = sServices.load();
    ThreadPool* pool = services != nullptr ? services->GetHighPriorityPool() : nullptr;
    // A host that returns null for its pool is treated like a missing host.
    return pool != nullptr ? pool : FallbackPool();
}

MidiDeviceGroup* MidiEngineServices::GetInternalGroup()
{
    MidiEngineServices* services = sServices.load();
    return services != nullptr ? services->GetInternalMidiGroup() : nullptr;
}

MidiDeviceGroup* MidiEngineServices::GetExternalGroup()
{
    MidiEngineServices* services = sServices.load();
    return services != nullptr ? services->GetExternalMidiGroup() : nullptr;
}

int32_t MidiEngineServices::GetCurrentTick()
{
    MidiEngineServices* services = sServices.load();
    return services != nullptr ? services->GetCurrentAudioTick() : 0;
}
} // namespace Quorvane
