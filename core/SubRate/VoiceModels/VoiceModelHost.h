#pragma once

#include "Engine/DelayedActivationBase.h"
#include "Engine/PoolObject.h"

#include <cstdint>
#include <vector>

namespace Quorvane
{
class MidiMessage;
class ModulationContext;
class ModulationSourceData;
class Performance;
class Program;
class ProgramPatchBase;
class SoundingInstrumentTrackData;
class TimbreVoiceAllocator;
struct VoiceInitialState;

// What the voice framework asks of the sound model above it: of the program
// that owns the patches, and of the sounding data of the instrument track
// that plays the voices. The framework holds both only as pointers; the
// sound model installs the answers before it makes either (its Program and
// SoundingInstrumentTrackData do). Until then every answer is "none".
// Each question is one virtual call: no heap, no lock.
class VoiceModelHost
{
  public:
    // A program's voice assignment, as the allocator reads it.
    struct VoiceAssignment
    {
        enum MonoPriority
        {
            PriorityLow = 0,
            PriorityHigh = 1,
            PriorityLast = 2
        };

        bool mono = false;
        MonoPriority monoPriority = PriorityLast;
        bool monoLegato = false;
        int maxNumNotes = 0; // 0: as many as the voices allow
        bool singleTrigger = false;
        bool stealingPriority = false;
    };

    static void Install(const VoiceModelHost& host);
    static const VoiceModelHost& Get();

    // --- the program ---
    virtual ModulationContext* GetModulationContext(Program& program) const = 0;
    virtual Performance* GetPerformance(const Program& program) const = 0;
    virtual SoundingInstrumentTrackData* GetSoundingData(const Program& program) const = 0;
    // The same data as modulation data; null while the program does not sound.
    virtual const ModulationSourceData* GetSoundingSource(const Program& program) const = 0;
    virtual TimbreVoiceAllocator* GetVoiceAllocator(const Program& program) const = 0;
    virtual int GetTranspose(const Program& program) const = 0;
    virtual PoolObject::LoadStatusListener* GetLoadStatusListener(const Program& program) const = 0;
    virtual bool IsPcmAlreadyActive(const Program& program) const = 0;
    // Disables the program's track, when it has one.
    virtual void DisableTrackForInsufficientResources(Program& program, const char* reason) const = 0;
    virtual bool IsAnyPatchSoloed(const Program& program) const = 0;
    virtual int GetNumPatches(const Program& program) const = 0;
    // The patch of a slot; null for a slot without one.
    virtual ProgramPatchBase* GetPatch(const Program& program, int index) const = 0;
    virtual void GetRequiredVoiceInfo(Program& program, const MidiMessage& noteOn,
                                      std::vector<VoiceInitialState*>& states) const = 0;
    virtual bool AllPatchesCanDoMonoLegato(const Program& program) const = 0;
    virtual int GetRestrikeLimitForNote(const Program& program, int note) const = 0;
    virtual VoiceAssignment GetVoiceAssignment(const Program& program) const = 0;
    // "Hold" is on and the note lies in its range.
    virtual bool HoldsNote(const Program& program, int note) const = 0;

    // --- the sounding data ---
    virtual Program* GetProgram(const SoundingInstrumentTrackData& data) const = 0;
    virtual bool IsDrumTrack(const SoundingInstrumentTrackData& data) const = 0;
    virtual const ModulationSourceData*
    GetModulationSourceData(const SoundingInstrumentTrackData& data) const = 0;
    virtual DelayedActivationBase::State
    GetActivationState(const SoundingInstrumentTrackData& data) const = 0;
    virtual int GetPerformanceSlot(const SoundingInstrumentTrackData& data) const = 0;
    virtual int GetMixerChannel(const SoundingInstrumentTrackData& data) const = 0;
    virtual void NotifyLastVoiceFreed(SoundingInstrumentTrackData& data) const = 0;
    virtual void QuickReleaseAllVoicesForPatch(SoundingInstrumentTrackData& data,
                                               ProgramPatchBase* patch) const = 0;
    // The track's output level; 1 without a track.
    virtual float GetTrackLevel(const SoundingInstrumentTrackData& data) const = 0;
    // The instrument track, as what hears of the sample data it makes load;
    // null without one.
    virtual PoolObject::LoadStatusListener*
    GetTrackLoadStatusListener(const SoundingInstrumentTrackData& data) const = 0;

    // --- what a voice's pitch reads of them ---
    // Either may be null: a voice without a program, or a program outside a
    // performance.
    virtual int GetPerformanceTranspose(const Performance& performance) const = 0;
    // The program's and the performance's random pitch ranges together,
    // tenths of a cent.
    virtual int GetRandomPitchRange(const Program* program, const Performance* performance) const = 0;
    // The pitch offset, Q16 semitones, of a note under the scale that
    // applies: the system's global scale, else the performance's selected
    // scale, else the program's. Sub-rate thread.
    virtual int32_t GetScalePitchOffset(const Program* program, const Performance* performance,
                                        const ModulationSourceData* data, uint8_t note) const = 0;
    // The tune, Q16 semitones, of the track whose sounding data reach the
    // data; 0 without one. Sub-rate thread, every tick.
    virtual int32_t GetTrackTuneQ16(const ModulationSourceData& data) const = 0;

  protected:
    ~VoiceModelHost() = default;
};
} // namespace Quorvane
