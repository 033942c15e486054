#pragma once

#include <cstdint>

namespace Quorvane
{
class MidiDeviceGroup;
class ThreadPool;

// What the MIDI classes need of the engine host: its "High Priority" polling
// pool and its two device groups. The engine installs its implementation at
// start-up; without one (tools, tests) port inputs share a pool of their own
// and there are no groups.
class MidiEngineServices
{
  public:
    virtual ~MidiEngineServices() = default;

    virtual ThreadPool* GetHighPriorityPool() = 0;
    // "Internal MIDI": the keyboard controller, the event manager, the keybed.
    virtual MidiDeviceGroup* GetInternalMidiGroup() = 0;
    // "External MIDI": the MIDI ports.
    virtual MidiDeviceGroup* GetExternalMidiGroup() = 0;
    // The sub-rate tick counter (750 per second).
    virtual int32_t GetCurrentAudioTick() = 0;

    // Not owned; null uninstalls.
    static void SetInstance(MidiEngineServices* services);
    static MidiEngineServices* GetInstance();

    static ThreadPool* GetHighPriorityThreadPool();
    static MidiDeviceGroup* GetInternalGroup();
    static MidiDeviceGroup* GetExternalGroup();
    // 0 without an engine.
    static int32_t GetCurrentTick();
};
} // namespace Quorvane
