#pragma once

// What the time slice asks of the subsystems above the engine. Each one
// installs its implementation on the sub-rate engine; a step whose
// implementation is missing is skipped.

#include "MIDI/MidiMessageContext.h"

#include <cstdint>

namespace Quorvane
{
class MidiInputDevice;

// The voice framework: allocators, the voice pool and the voice models.
class SubRateVoices
{
  public:
    virtual ~SubRateVoices() = default;
    // Summed over every timbre voice allocator's pending-request queue.
    virtual unsigned GetPendingVoiceRequestCount() = 0;
    // The steps below answer whether they had anything to do: a step that
    // had nothing ends on the cycle count it began on, and the slice reads
    // the counter again only after one that worked.
    // Every allocator in creation order; they stop at the trigger deadline.
    virtual bool ProcessPendingVoiceTriggers() = 0;
    virtual bool ProcessDelayedVoiceTriggers() = 0;
    virtual bool FreeStolenVoices() = 0;
    // Stops at the stagger-start deadline.
    virtual bool StaggerStartVoices() = 0;
    // All voices of all voice models for one tick.
    virtual bool ProcessVoices() = 0;
    virtual void IncrementSubRateModuloIndex() = 0;
    // The voices stolen in this tick; the count starts again at 0.
    virtual int TakeNumStolenVoicesInThisTick() = 0;
};

// The effect slot manager's load groups.
class SubRateEffectSlots
{
  public:
    virtual ~SubRateEffectSlots() = default;
    // Rebalances when the slot allocation changed since the last call.
    virtual void RebalanceLoadIfChanged() = 0;
    // 0..11, one step per tick.
    virtual void AdvanceLoadGroup() = 0;
};

// The smooth-transition manager: all sounding performances.
class SubRateSounds
{
  public:
    virtual ~SubRateSounds() = default;
    virtual void ProcessSubRate() = 0;
    virtual void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) = 0;
};

class SubRateMainOutput
{
  public:
    virtual ~SubRateMainOutput() = default;
    virtual void ProcessSubRate() = 0;
    virtual void HandleMidiMessage(const SubRateMidiMessage& message) = 0;
};

// MIDI clock sync and the device groups.
class SubRateMidi
{
  public:
    virtual ~SubRateMidi() = default;
    virtual void ProcessSync() = 0;
    // Active sensing of the "External MIDI" group.
    virtual void ProcessActiveSensing() = 0;
    virtual bool IsExternalDevice(const MidiInputDevice* device) = 0;
    // The engine's own virtual input port takes external messages always.
    virtual bool IsVirtualInputPort(const MidiInputDevice* device) = 0;
};

class SubRateMeters
{
  public:
    virtual ~SubRateMeters() = default;
    virtual void NotifyNumStolenVoicesInThisTick(int count) = 0;
    virtual void ProcessPerformanceDisplay() = 0;
};

// Settings and receivers the MIDI entry and dispatch consult.
class MidiDispatchTargets
{
  public:
    virtual ~MidiDispatchTargets() = default;
    // "|System Preferences|Global Channel", "Local Control", "Convert Position".
    virtual int GetGlobalChannel() = 0;
    virtual int GetLocalControl() = 0;
    virtual int GetConvertPosition() = 0;
    // The debug setting "Enable External MIDI Input".
    virtual int GetEnableExternalMidiInput() = 0;
    // The velocity converter's table: type 1 note-on, 0 note-off.
    virtual int GetVelocityTableValue(int type, int velocity) = 0;
    // Input threads.
    virtual void ResetAutoPowerOff() = 0;
    virtual void HandleDeviceInquiry() = 0;
    // Sub-rate thread. A non-zero answer ends the dispatch of a system-exclusive message.
    virtual void HandleProgramChangeMessage(const SubRateMidiMessage& message) = 0;
    virtual int HandleSysExMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) = 0;
    virtual void HandleSystemPreferencesMessage(const SubRateMidiMessage& message) = 0;
};
} // namespace Quorvane
