/*
 * Answers the voice framework's questions about a program, its sounding data and its performance,
 * mostly by forwarding to the bank object that holds the value. One object without data members
 * gives the answers, and Install hands the framework a reference to it. An initializer in this
 * namespace calls Install before main, and later calls pass the same object. The answers on voice
 * assignment, hold, random pitch and scale do more than forward: they gather, add or rank several
 * settings.
 */
#include "Bank/BankVoiceModelHost.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "Bank/ScaleAndKey.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Bank/Track.h"
#include "Bank/VoiceAssignmentSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"

namespace Quorvane
{
namespace BankVoiceModelHostImpl
{
// The framework holds non-const pointers; the accessors below only read.
Program& Mutable(const Program& program)
{
    // Casting away const is allowed as long as nothing is written to an object that was defined
    // const, so use the result for getters alone.
    return const_cast<Program&>(program);
}

Performance& Mutable(const Performance& performance)
{
    return const_cast<Performance&>(performance);
}

// Translates the stored integer to the framework's enum. A value other than low or high, even one
// out of range, ends as PriorityLast, so the result is a valid enumerator in every case.
VoiceModelHost::VoiceAssignment::MonoPriority PriorityOf(int priority)
{
    switch (priority)
    {
    case MonoPriorityDescriptor::PriorityLow:
        return VoiceModelHost::VoiceAssignment::PriorityLow;
    case MonoPriorityDescriptor::PriorityHigh:
        return VoiceModelHost::VoiceAssignment::PriorityHigh;
    default:
        return VoiceModelHost::VoiceAssignment::PriorityLast;
    }
}

// Keeps no state: what a method needs comes from its argument or from the engine. That is why one
// const instance can serve all programs at once.
class Answers final : public VoiceModelHost
{
  public:
    // A constexpr constructor is what lets gAnswers be constinit below.
    constexpr Answers() = default;

    // The program is itself the modulation context, so the result is not null and lives as long as
    // the program does.
    ModulationContext* GetModulationContext(Program& program) const override { return &program; }
    Performance* GetPerformance(const Program& program) const override { return program.GetPerformance(); }
    SoundingInstrumentTrackData* GetSoundingData(const Program& program) const override
    {
        return program.GetSoundingInstrumentTrackData();
    }
    const ModulationSourceData* GetSoundingSource(const Program& program) const override
    {
        // The same object as GetSoundingData returns, seen through its base class. A null pointer
        // stays null in the conversion.
        return program.GetSoundingInstrumentTrackData();
    }
    TimbreVoiceAllocator* GetVoiceAllocator(const Program& program) const override
    {
        return program.GetVoiceAllocator();
    }
    int GetTranspose(const Program& program) const override
    {
        // The parameter getters are not const on Program, hence Mutable here and in the methods
        // below that read parameters.
        return Mutable(program).GetTranspose().GetInt();
    }
    PoolObject::LoadStatusListener* GetLoadStatusListener(const Program& program) const override
    {
        return program.GetLoadStatusListener();
    }
    bool IsPcmAlreadyActive(const Program& program) const override { return program.IsPcmAlreadyActive(); }
    void DisableTrackForInsufficientResources(Program& program, const char* reason) const override
    {
        // A program without an instrument track has nothing to disable, and the reason is dropped.
        if (Track* track = program.GetInstrumentTrack())
            track->DisableTrackForInsufficientResources(reason);
    }
    bool IsAnyPatchSoloed(const Program& program) const override { return program.IsAnyPatchSoloed(); }
    int GetNumPatches(const Program& program) const override
    {
        return Mutable(program).GetPatches().GetNumPatches();
    }
    ProgramPatchBase* GetPatch(const Program& program, int index) const override
    {
        // The list holds slots and the framework wants the patch inside one. A null slot gives a
        // null patch, so callers have to test the result.
        const DynamicProgramPatch* slot = Mutable(program).GetPatches().GetPatch(index);
        return slot != nullptr ? slot->GetPatch() : nullptr;
    }
    void GetRequiredVoiceInfo(Program& program, const MidiMessage& noteOn,
                              std::vector<VoiceInitialState*>& states) const override
    {
        program.GetRequiredVoiceInfo(noteOn, states);
    }
    bool AllPatchesCanDoMonoLegato(const Program& program) const override
    {
        return program.AllPatchesCanDoMonoLegato();
    }
    int GetRestrikeLimitForNote(const Program& program, int note) const override
    {
        return program.GetRestrikeLimitForNote(note);
    }
    // Gathers the settings into a struct returned by value. It is a snapshot: a later edit shows
    // only when the framework asks again.
    VoiceAssignment GetVoiceAssignment(const Program& program) const override
    {
        VoiceAssignmentSettings& settings = Mutable(program).GetVoiceAssignmentSettings();
        VoiceAssignment assignment;
        assignment.mono = settings.GetVoiceAssignMode().GetInt() == VoiceAssignModeDescriptor::ModeMono;
        assignment.monoPriority = PriorityOf(settings.GetMonoPriority().GetInt());
        // Switches are integer parameters, and a value other than 0 counts as on.
        assignment.monoLegato = settings.GetMonoLegato().GetInt() != 0;
        assignment.maxNumNotes = settings.GetMaxNumNotes().GetInt();
        assignment.singleTrigger = settings.GetSingleTrigger().GetInt() != 0;
        assignment.stealingPriority = settings.GetStealingPriority().GetInt() != 0;
        return assignment;
    }
    bool HoldsNote(const Program& program, int note) const override
    {
        VoiceAssignmentSettings& settings = Mutable(program).GetVoiceAssignmentSettings();
        // Both ends of the range are included: with 36 to 48, notes 36 and 48 are held and 49 is
        // not. A bottom above the top holds no note, and with hold off the range is not looked at.
        return settings.GetHold().GetInt() != 0 && note >= settings.GetHoldRange().GetBottom() &&
               note <= settings.GetHoldRange().GetTop();
    }

    Program* GetProgram(const SoundingInstrumentTrackData& data) const override
    {
        // A raw pointer without a share in the ownership: it is good only while something else
        // keeps the program alive.
        return data.GetProgram().get();
    }
    bool IsDrumTrack(const SoundingInstrumentTrackData& data) const override { return data.IsDrumTrack(); }
    const ModulationSourceData*
    GetModulationSourceData(const SoundingInstrumentTrackData& data) const override
    {
        return &data;
    }
    DelayedActivationBase::State GetActivationState(const SoundingInstrumentTrackData& data) const override
    {
        return data.GetActivationState();
    }
    int GetPerformanceSlot(const SoundingInstrumentTrackData& data) const override
    {
        return data.GetSstPerformanceIndex();
    }
    int GetMixerChannel(const SoundingInstrumentTrackData& data) const override
    {
        return data.GetMixerChannel();
    }
    void NotifyLastVoiceFreed(SoundingInstrumentTrackData& data) const override
    {
        data.NotifyLastVoiceFreed();
    }
    void QuickReleaseAllVoicesForPatch(SoundingInstrumentTrackData& data,
                                       ProgramPatchBase* patch) const override
    {
        data.QuickReleaseAllVoicesForPatch(patch);
    }
    float GetTrackLevel(const SoundingInstrumentTrackData& data) const override
    {
        // Data without a track reports 1.0, which leaves the sound unchanged for a caller that
        // multiplies by the level.
        const Track* track = data.GetTrack();
        return track != nullptr ? track->GetOutput().GetOutputLevel() : 1.0f;
    }
    PoolObject::LoadStatusListener*
    GetTrackLoadStatusListener(const SoundingInstrumentTrackData& data) const override
    {
        return data.GetInstrumentTrack();
    }

    int GetPerformanceTranspose(const Performance& performance) const override
    {
        return performance.GetTotalTranspose();
    }
    int GetRandomPitchRange(const Program* program, const Performance* performance) const override
    {
        // The two ranges add up: 5 from the program and 7 from the performance give 12. Either
        // pointer may be null and then adds 0.
        return (program != nullptr ? Mutable(*program).GetRandomPitchRange().GetInt() : 0) +
               (performance != nullptr ? Mutable(*performance).GetRandomPitchRange().GetInt() : 0);
    }
    int32_t GetScalePitchOffset(const Program* program, const Performance* performance,
                                const ModulationSourceData* data, uint8_t note) const override
    {
        // The scale is ranked, not summed: global first, then the performance's, then the
        // program's, and the first that applies gives the whole offset. A missing engine or
        // missing preferences just skip the global step.
        Engine* engine = Engine::GetInstance();
        SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
        // The Quorvane:: prefix is needed, since this method hides the free function of the same
        // name.
        if (preferences != nullptr && preferences->GetUseGlobalScale().GetInt() == 1)
            return Quorvane::GetScalePitchOffset(preferences->GetScaleList(), preferences->GetScale(), data,
                                                 note);
        if (performance != nullptr && Mutable(*performance).GetUseScaleSelector().GetInt() == 1)
            return Quorvane::GetScalePitchOffset(Mutable(*performance).GetScaleList(),
                                                 Mutable(*performance).GetScaleIndex(), data, note);
        // The program has no switch to test: its scale is the fallback when neither of the others
        // is selected.
        if (program != nullptr)
            return Quorvane::GetScalePitchOffset(Mutable(*program).GetScaleList(),
                                                 Mutable(*program).GetScale(), data, note);
        return 0;
    }
    int32_t GetTrackTuneQ16(const ModulationSourceData& data) const override
    {
        // Either link may be missing, the sounding track data or its track, and both cases end in
        // a tuning of 0.
        if (const SoundingTrackData* sounding = data.GetSoundingTrackData())
            if (const Track* track = sounding->GetTrack())
                return track->GetTrackTuneQ16();
        return 0;
    }
};

// Initialized at compile time, so it is ready for an Install made from another file's static
// initializer, whatever order those run in.
constinit const Answers gAnswers;

// At start-up as well: a program's patches may be made by its members'
// initializers, before its constructor's body installs the answers.
[[maybe_unused]] const bool kInstalled = (BankVoiceModelHost::Install(), true);
} // namespace BankVoiceModelHostImpl

void BankVoiceModelHost::Install()
{
    VoiceModelHost::Install(BankVoiceModelHostImpl::gAnswers);
}
} // namespace Quorvane
