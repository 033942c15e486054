#pragma once

#include "Bank/SoundingTrackData.h"
#include "SubRate/Modulation/VoiceModifiers.h"

#include <memory>

namespace Quorvane
{
class InstrumentTrack;
class Program;
class ProgramPatchBase;
class TimbreVoiceAllocator;

// The sounding state of an instrument track: the program it plays, the voice
// allocator that turns its notes into voices, and the record through which
// its voices read the program's macros and unison values. Sub-rate thread
// only.
class SoundingInstrumentTrackData : public SoundingTrackData
{
  public:
    SoundingInstrumentTrackData(InstrumentTrack* track, std::shared_ptr<Program> program, bool active);
    // Made by a program change's background step for the program it built;
    // the slice then only takes it over.
    SoundingInstrumentTrackData(InstrumentTrack* track, std::shared_ptr<Program> program, OffTheSlice);
    ~SoundingInstrumentTrackData() override;

    // Sub-rate thread: the data made off the slice joins it, active, or
    // idle when `active` is false.
    void TakeOverInSlice(bool active);
    bool EndInSlice() override;

    void ProcessSubRate() override;
    void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message) override;
    const MixerMidiControl* GetMixerMidiControl() const override;
    float GetSoundingTrackDataVolume() const override;
    // What the sounding volume is a function of, the same for the data's
    // life; null without a program.
    const IntParameter* GetProgramVolume() const;
    Cost GetTotalAllocatedAndReservedFixedCost() override;
    int GetNumAllocatedAndReservedPatchSlots() override;
    bool CanEnterDyingHoldState() override;
    bool HasPlayedNotes() override;
    void CompleteActivation() override;
    void HandleChannelValuesFilterChange() override;
    void Panic() override;
    void DoAllSoundOff() override;
    VoiceModifiers* GetVoiceModifiers() const override
    {
        return const_cast<VoiceModifiers*>(&mVoiceModifiers);
    }

    virtual bool IsDrumTrack() const { return false; }
    // The voices of this data's allocator not yet freed.
    int GetChannelVoiceCount() const override;
    void QuickReleaseAllVoicesForPatch(ProgramPatchBase* patch);
    TimbreVoiceAllocator* GetVoiceAllocator() const { return mVoiceAllocator; }
    // From the voice allocator when its last voice ends.
    void NotifyLastVoiceFreed();

    VoiceModifiers& GetMutableVoiceModifiers() { return mVoiceModifiers; }
    const std::shared_ptr<Program>& GetProgram() const { return mProgram; }
    InstrumentTrack* GetInstrumentTrack() const { return mInstrumentTrack; }
    // Set when a program change's background step activated the program's
    // PCM data already: the patches then do not activate it again.
    void SetPcmAlreadyActive(bool active) { mPcmAlreadyActive = active; }
    bool IsPcmAlreadyActive() const { return mPcmAlreadyActive; }

  private:
    InstrumentTrack* mInstrumentTrack;
    std::shared_ptr<Program> mProgram;
    VoiceModifiers mVoiceModifiers;
    TimbreVoiceAllocator* mVoiceAllocator = nullptr;
    bool mPcmAlreadyActive = false;
    // The level of the program's volume, worked out again when it changes;
    // read on the sub-rate thread only.
    mutable struct
    {
        bool valid = false;
        int volume = 0;
        float level = 0.0f;
    } mVolumeLevel;
};
} // namespace Quorvane
