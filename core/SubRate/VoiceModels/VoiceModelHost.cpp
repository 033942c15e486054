/*
 * Keeps one atomic pointer to the host that answers the voice framework's questions, together with
 * a fallback host whose answers are null, zero or otherwise neutral. The pointer starts at the
 * fallback, so Get has an object to return before Install has run. Install swaps the pointer and
 * Get reads it on each call, so a caller that keeps the reference from an earlier Get goes on
 * asking the old host.
 */
#include "SubRate/VoiceModels/VoiceModelHost.h"

#include <atomic>

namespace Quorvane
{
namespace VoiceModelHostImpl
{
// Answers while no sound model is installed: there is then no program nor
// sounding data to ask about.
class NoSoundModel final : public VoiceModelHost
{
  public:
    // The constexpr constructor is what lets gNoSoundModel below be constinit.
    constexpr NoSoundModel() = default;

    ModulationContext* GetModulationContext(Program& /*program*/) const override { return nullptr; }
    Performance* GetPerformance(const Program& /*program*/) const override { return nullptr; }
    SoundingInstrumentTrackData* GetSoundingData(const Program& /*program*/) const override
    {
        return nullptr;
    }
    const ModulationSourceData* GetSoundingSource(const Program& /*program*/) const override
    {
        return nullptr;
    }
    TimbreVoiceAllocator* GetVoiceAllocator(const Program& /*program*/) const override { return nullptr; }
    int GetTranspose(const Program& /*program*/) const override { return 0; }
    PoolObject::LoadStatusListener* GetLoadStatusListener(const Program& /*program*/) const override
    {
        return nullptr;
    }
    bool IsPcmAlreadyActive(const Program& /*program*/) const override { return false; }
    void DisableTrackForInsufficientResources(Program& /*program*/, const char* /*reason*/) const override {}
    bool IsAnyPatchSoloed(const Program& /*program*/) const override { return false; }
    int GetNumPatches(const Program& /*program*/) const override { return 0; }
    ProgramPatchBase* GetPatch(const Program& /*program*/, int /*index*/) const override { return nullptr; }
    // Empties the caller's list instead of leaving it alone, so a vector reused from an earlier
    // note-on does not keep old states.
    void GetRequiredVoiceInfo(Program& /*program*/, const MidiMessage& /*noteOn*/,
                              std::vector<VoiceInitialState*>& states) const override
    {
        states.clear();
    }
    // True is the neutral answer here: with GetNumPatches at 0 there is no patch that could fail
    // the test.
    bool AllPatchesCanDoMonoLegato(const Program& /*program*/) const override { return true; }
    int GetRestrikeLimitForNote(const Program& /*program*/, int /*note*/) const override { return 0; }
    // The defaults of VoiceAssignment: not mono, last-note priority, and maxNumNotes 0, which sets
    // no limit of its own.
    VoiceAssignment GetVoiceAssignment(const Program& /*program*/) const override { return {}; }
    bool HoldsNote(const Program& /*program*/, int /*note*/) const override { return false; }

    Program* GetProgram(const SoundingInstrumentTrackData& /*data*/) const override { return nullptr; }
    bool IsDrumTrack(const SoundingInstrumentTrackData& /*data*/) const override { return false; }
    const ModulationSourceData*
    GetModulationSourceData(const SoundingInstrumentTrackData& /*data*/) const override
    {
        return nullptr;
    }
    DelayedActivationBase::State
    GetActivationState(const SoundingInstrumentTrackData& /*data*/) const override
    {
        return DelayedActivationBase::Inactive;
    }
    int GetPerformanceSlot(const SoundingInstrumentTrackData& /*data*/) const override { return 0; }
    int GetMixerChannel(const SoundingInstrumentTrackData& /*data*/) const override { return -1; }
    void NotifyLastVoiceFreed(SoundingInstrumentTrackData& /*data*/) const override {}
    void QuickReleaseAllVoicesForPatch(SoundingInstrumentTrackData& /*data*/,
                                       ProgramPatchBase* /*patch*/) const override
    {
    }
    // Unity gain, not 0, so that a level multiplied by it stays as it is.
    float GetTrackLevel(const SoundingInstrumentTrackData& /*data*/) const override { return 1.0f; }
    PoolObject::LoadStatusListener*
    GetTrackLoadStatusListener(const SoundingInstrumentTrackData& /*data*/) const override
    {
        return nullptr;
    }

    int GetPerformanceTranspose(const Performance& /*performance*/) const override { return 0; }
    int GetRandomPitchRange(const Program* /*program*/, const Performance* /*performance*/) const override
    {
        return 0;
    }
    int32_t GetScalePitchOffset(const Program* /*program*/, const Performance* /*performance*/,
                                const ModulationSourceData* /*data*/, uint8_t /*note*/) const override
    {
        return 0;
    }
    int32_t GetTrackTuneQ16(const ModulationSourceData& /*data*/) const override { return 0; }
};

// constinit makes both objects ready before any dynamic initialiser runs, so a static constructor
// in another source file can already call Get.
constinit const NoSoundModel gNoSoundModel;
constinit std::atomic<const VoiceModelHost*> gHost{&gNoSoundModel};
} // namespace VoiceModelHostImpl

// Stores only the address, so the host must outlive every later use through Get. The release store
// pairs with the acquire load in Get: a thread that sees the new pointer also sees what was
// written to the host before Install.
void VoiceModelHost::Install(const VoiceModelHost& host)
{
    VoiceModelHostImpl::gHost.store(&host, std::memory_order_release);
}

const VoiceModelHost& VoiceModelHost::Get()
{
    return *VoiceModelHostImpl::gHost.load(std::memory_order_acquire);
}
} // namespace Quorvane
