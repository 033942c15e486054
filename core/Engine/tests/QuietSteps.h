/*
 * Takes the place of the voices, effect slots, sounds, MIDI and meters that a SubRateEngine calls
 * during a slice. The constructor registers the one object with the engine for all five roles, so
 * calls the engine makes through those interfaces end here. Queries answer 0 or false, and a MIDI
 * message leaves no trace but a count.
 */
#pragma once

#include "Engine/SubRateEngine.h"

namespace Quorvane::Testing
{
// Every step of the slice present and doing nothing, for measuring the
// slice's own machinery.
class QuietSteps : public SubRateVoices,
                   public SubRateEffectSlots,
                   public SubRateSounds,
                   public SubRateMidi,
                   public SubRateMeters
{
  public:
    // The engine is handed bare pointers to this object and nothing here takes them back, so it
    // has to outlive the engine's last call.
    explicit QuietSteps(SubRateEngine& engine)
    {
        engine.SetVoices(this);
        engine.SetEffectSlots(this);
        engine.SetSounds(this);
        engine.SetMidi(this);
        engine.SetMeters(this);
    }
    unsigned GetPendingVoiceRequestCount() override { return 0; }
    bool ProcessPendingVoiceTriggers() override { return false; }
    bool ProcessDelayedVoiceTriggers() override { return false; }
    bool FreeStolenVoices() override { return false; }
    bool StaggerStartVoices() override { return false; }
    bool ProcessVoices() override { return false; }
    void IncrementSubRateModuloIndex() override {}
    int TakeNumStolenVoicesInThisTick() override { return 0; }
    void RebalanceLoadIfChanged() override {}
    void AdvanceLoadGroup() override {}
    void ProcessSubRate() override {}
    void HandleMidiMessage(const MidiMessageContext&, const SubRateMidiMessage& message) override
    {
        // An empty message adds 0, so the count covers just messages that carried bytes.
        received += message.size > 0 ? 1 : 0;
    }
    void ProcessSync() override {}
    void ProcessActiveSensing() override {}
    bool IsExternalDevice(const MidiInputDevice*) override { return false; }
    bool IsVirtualInputPort(const MidiInputDevice*) override { return false; }
    void NotifyNumStolenVoicesInThisTick(int) override {}
    void ProcessPerformanceDisplay() override {}

    int received = 0;
};
} // namespace Quorvane::Testing
