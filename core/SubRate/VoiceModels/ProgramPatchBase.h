#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/PoolObject.h"
#include "Object/RetirableObject.h"
#include "Object/ServerObject.h"
#include "Parameter/DiscreteRange.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Modulator/CommonModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/Components/PanOutput/PanOutput.h"

#include <cstdint>
#include <vector>

namespace TavuProtocolMessage
{
class VoiceModelPatchCommon;
}

namespace Quorvane
{
class ChannelValuesBase;
class MidiMessage;
class ModulationSource;
class ModulationSourceData;
class Performance;
class Program;
class SoundingInstrumentTrackData;
class Track;
class Voice;
class VoiceModelBase;
struct PatchAudioRateParams;
struct PatchAudioRateStatus;
struct VoiceInitialState;

// The common base of every program patch: the settings all voice models
// share, the pan output "Output", the common modulators (context "Patch",
// falling back to the program's), the measured cost per voice, the patch
// block, and the hooks through which the voice framework drives the model.
// Each model's constructor calls ConstructorCommon, since what is built
// depends on the model's capabilities.
// Retirable: the bend lever may be writing a patch's switch when the patch
// is replaced.
class ProgramPatchBase : public ServerObject,
                         public DynamicModulatorOwner<CommonModulatorList>,
                         public DelayedActivationBase,
                         public RetirableObject
{
  public:
    // Before "Trigger on Key Off" changes, a sounding patch lets its voices
    // go: they were started under the old rule.
    class PatchQuickReleaseListener : public Object::Listener
    {
      public:
        explicit PatchQuickReleaseListener(ProgramPatchBase* patch) : mPatch(patch) {}
        void ObjectValueAboutToChange(Object* /*object*/) override
        {
            mPatch->QuickReleaseAllVoicesForPatch();
        }

      private:
        ProgramPatchBase* mPatch;
    };

    // 1/sqrt(n) in Q14, truncated, for a unison of n = 0..16 voices.
    static constexpr int32_t kUnisonLevelQ14[17] = {16384, 16384, 11585, 9459, 8192, 7327, 6688, 6192, 5792,
                                                    5461,  5181,  4939,  4729, 4544, 4378, 4230, 4096};

    ProgramPatchBase(Program* program, bool randomPanAvailable);
    ~ProgramPatchBase() override;

    // --- what each model answers ---
    virtual VoiceModelBase* GetVoiceModel() const = 0;
    virtual bool ShouldHold(int /*note*/) const { return false; }
    // Q16 semitones relative to note 69.
    virtual int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice);
    virtual int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const = 0;
    virtual bool CanDoUnaCorda(const ChannelValuesBase* /*channelValues*/) const { return false; }
    virtual bool CanDoHalfDamper() const { return true; }
    virtual bool CanDoTriggerOnKeyOff() const { return true; }
    virtual bool CanDoMonoLegato() const { return true; }
    virtual bool CanDoUnison() const { return true; }
    virtual bool CanDoChord() const { return true; }
    virtual int GetTriggerType(int /*note*/) const { return 2; }
    virtual int GetExclusiveGroup(int /*note*/) const { return 0; }
    virtual int GetRestrikeLimitForNote(int /*note*/) const { return 3; }
    virtual bool GetEnableHalfDamperDefault() const { return false; }
    virtual bool IsSympatheticResonanceVoice(Voice* /*voice*/) const { return false; }
    virtual void ActivatePcm(PoolObject::LoadStatusListener* /*listener*/, bool /*wait*/) {}
    virtual void DeactivatePcm() {}
    virtual void ActivateMeters() {}
    virtual void DeactivateMeters() {}
    virtual void ResetPortamento() {}

    virtual Cost GetVoiceCost() const;
    virtual Cost GetVoiceCostEstimate() const;
    virtual Cost GetTotalFixedCost(bool projected) const;

    // --- voice hooks (reached through the voice model) ---
    virtual void PreTriggerInitializeSubRateParams(Voice* voice)
    {
        DoPreTriggerInitializeSubRateParams(voice);
    }
    virtual void TriggerVoice(Voice* voice);
    virtual void ProcessVoiceListSubRate(Voice* first, int count) { DoProcessVoiceListSubRate(first, count); }
    // The common slots release once per released voice, before the model.
    virtual void ReleaseVoice(Voice* voice)
    {
        GetMutableModulators().Release();
        DoReleaseVoice(voice);
    }
    virtual bool IsVoiceReleaseComplete(Voice* voice) const = 0;
    virtual void HandleAdoptionByTrack(Track* /*track*/) {}

    virtual void StoreModulators(TavuProtocolMessage::VoiceModelPatchCommon& message) const;
    virtual void RecallModulators(const TavuProtocolMessage::VoiceModelPatchCommon& message);
    virtual void StorePanOutput(TavuProtocolMessage::VoiceModelPatchCommon& message) const;
    virtual void RecallPanOutput(const TavuProtocolMessage::VoiceModelPatchCommon& message);

    // The modulation context "Patch": the common modulators (339..370), then
    // the program's context.
    ModulationContext* GetModulationContext() const override { return const_cast<ProgramPatchBase*>(this); }
    Object* GetContextOwnerObject() const override { return const_cast<ProgramPatchBase*>(this); }
    virtual int GetNumVoiceModelSpecificVoiceModulators() const { return 0; }
    // The shared "off" source unless the model has sources of its own.
    virtual ModulationSource* GetVoiceModelSpecificVoiceModulator(int index) const;

    // Model hooks.
    virtual void DoInitializePatchSubRate() {}
    virtual void DoProcessPatchSubRate() {}
    virtual void DoDeactivatePatch() {}
    virtual void DoPreTriggerInitializeSubRateParams(Voice* /*voice*/) {}
    virtual void DoTriggerVoice(Voice* voice) = 0;
    virtual void DoTriggerLegatoVoice(Voice* voice) { DoTriggerVoice(voice); }
    virtual void DoProcessVoiceListSubRate(Voice* first, int count) = 0;
    virtual void DoReleaseVoice(Voice* voice) = 0;
    virtual void DoQuickReleaseVoice(Voice* voice) = 0;
    virtual void DoStealVoice(Voice* voice) = 0;
    virtual void DoFreeVoice(Voice* /*voice*/) {}
    virtual void DoApplyRestrikeLevelScaling(Voice* /*voice*/, int /*velocity*/) {}
    virtual void DoNotifyKeyReleased(Voice* /*voice*/, int /*velocity*/, int /*mode*/) {}
    // The model appends the initial states of one note (VoiceInitialStatePool).
    virtual void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                           std::vector<VoiceInitialState*>& states) = 0;

    // --- the note-on road ---
    // The states of one note for this patch; channelValues are those of the
    // note's channel on the sounding track (the soft pedal), null for none.
    void AppendRequiredVoiceInfo(const MidiMessage& noteMessage, int unisonCount,
                                 std::vector<VoiceInitialState*>& states,
                                 const ChannelValuesBase* channelValues = nullptr);
    int32_t GetZoneMultiplierQ14(const MidiMessage& noteMessage, int unisonCount) const;
    // "Transpose" plus the program's.
    int GetTranspose() const;
    // The velocity after the soft pedal's reduction (CC 67 above 63).
    static int ApplySoftPedal(int velocity, int pedal);

    Cost GetPatchCost() const;

    // --- measured costs, kept by the voice model's per-tick processing ---
    void UpdateMeasuredDspCostPerVoice(uint32_t statusCost);
    // elapsed: the cycles of one call over `count` voices.
    void UpdateMeasuredArmCyclesPerVoice(uint32_t elapsed, int count);
    uint32_t GetMeasuredDspCostPerVoice() const { return mMeasuredDspCostPerVoice; }
    uint32_t GetMeasuredArmCyclesPerVoice() const { return mMeasuredArmCyclesPerVoice; }

    // --- the patch block ---
    // The block of the patch's slot when the model has a patch process and
    // the patch a slot; otherwise a host-only spare block the DSP never sees.
    PatchAudioRateParams* GetPatchAudioRateParams() const;
    // The DSP's status of the slot while it answers the slot's current
    // activation; null otherwise (always for the spare block).
    const PatchAudioRateStatus* GetPatchAudioRateStatus() const;
    static PatchAudioRateParams* GetSparePatchAudioRateParams();

    // --- storage ---
    void StoreCommon(TavuProtocolMessage::VoiceModelPatchCommon& message) const;
    void RecallCommon(const TavuProtocolMessage::VoiceModelPatchCommon& message);

    void UpdateEnables();

    // Objects inside the patch find it through their parent chain.
    ProgramPatchBase* FindParentPatch() const override { return const_cast<ProgramPatchBase*>(this); }
    Program* GetProgram() const { return mProgram; }
    SoundingInstrumentTrackData* GetSoundingInstrumentTrackData() const;
    // The same data as the modulation data of the patch's processing; null
    // while the program does not sound.
    const ModulationSourceData* GetSoundingSource() const;
    // The sounding data's mixer channel; `none` while the program does not sound.
    int GetSoundingMixerChannel(int none) const;
    // Whether a patch of the program is soloed.
    bool IsAnyProgramPatchSoloed() const;
    Performance* GetPerformance() const;
    // An active or deactivating patch has the track quick-release its voices.
    void QuickReleaseAllVoicesForPatch();
    // Quick-releases the patch's voices before a watched object's value changes.
    Object::Listener* GetQuickReleaseListener() { return &mQuickReleaseListener; }
    PanOutput& GetPanOutput() { return mPanOutput; }
    IntParameter& GetTransposeParameter() { return mTranspose; }
    BoolParameter& GetDamperControl() { return mDamperControl; }
    BoolParameter& GetEnableHalfDamper() { return mEnableHalfDamper; }
    BoolParameter& GetTriggerOnKeyOff() { return mTriggerOnKeyOff; }
    IntParameter& GetDelay() { return mDelay; }
    SlopedDiscreteRange& GetKeyZone() { return mKeyZone; }
    SlopedDiscreteRange& GetVelocityZone() { return mVelocityZone; }
    CommonModulatorList& GetCommonModulators() { return GetMutableModulators(); }
    bool HasEnableHalfDamper() const { return mEnableHalfDamper.GetParent() == this; }
    bool HasTriggerOnKeyOff() const { return mTriggerOnKeyOff.GetParent() == this; }
    bool HasPatchAudioRateProcess() const { return mHasPatchAudioRateProcess; }

    int GetPatchIndex() const { return mPatchIndex; }
    void SetPatchIndex(int index) { mPatchIndex = index; }
    int GetPatchSlot() const { return mPatchSlot; }

    // --- activation ---
    // The text with which the owner disables the track when Activate fails.
    static constexpr const char* kInsufficientFixedCostReason = "Insufficient Fixed Cost For Patch";

    // Reserves the patch's fixed cost and asks for one of the 40 patch slots;
    // completes at once or waits for the DSP (a slot or the cost short).
    // channelData: the sounding track's, for the common modulators;
    // performanceSlot and mixerChannel go into the patch block. False when
    // the cost does not fit or the modulators fail: nothing stays held, and
    // the owner disables the track (kInsufficientFixedCostReason).
    bool Activate(bool waitFlag, const ModulationSourceData* channelData, int performanceSlot,
                  int mixerChannel);
    void CompleteActivation() override;
    void Deactivate() override;
    // Once per sub-rate tick, from the program.
    void ProcessPatchSubRate();
    bool IsSlotRequestPending() const { return mSlotRequestPending; }
    bool IsPatchSubRateInitialized() const { return mPatchSubRateInitialized; }
    int GetModuloPhase() const { return mModuloPhase; }

  protected:
    // Builds the parameters and children; every model's constructor calls it.
    virtual void ConstructorCommon();
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    int mPatchSlot = -1;
    FixedCostAllocationTracker mFixedCost;
    bool mHasPatchAudioRateProcess = false;
    bool mPatchSubRateInitialized = false;
    int mModuloPhase = 0;
    // The model's modulo lists, read each tick; a patch's model never changes.
    const VoiceModelBase* mSubRateModel = nullptr;
    bool mSlotRequestPending = false;

  private:
    bool mPcmWait = false;
    int mPerformanceSlot = 0;
    int mMixerChannel = -1;
    const ModulationSourceData* mChannelData = nullptr;
    Program* const mProgram;
    PanOutput mPanOutput;
    IntParameter mTranspose;
    BoolParameter mDamperControl;
    BoolParameter mEnableHalfDamper;
    BoolParameter mTriggerOnKeyOff;
    IntParameter mDelay;
    SlopedDiscreteRange mKeyZone;
    SlopedDiscreteRange mVelocityZone;
    uint32_t mMeasuredDspCostPerVoice = 0;
    uint32_t mMeasuredArmCyclesPerVoice = 0;
    int mPatchIndex = -1;
    PatchQuickReleaseListener mQuickReleaseListener{this};
};
} // namespace Quorvane
