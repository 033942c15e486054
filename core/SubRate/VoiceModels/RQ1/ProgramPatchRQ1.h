#pragma once

#include "Engine/AudioRateParams.h"
#include "Object/UndoActions.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/RQ1AmpCabinet/RQ1AmpCabinet.h"
#include "SubRate/Components/RQ1Preamp/RQ1Preamp.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/Components/WaveMotionOsc/WaveMotionOsc.h"
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"
#include "SubRate/VoiceModels/RQ1/RQ1InsertEffect.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class RQ1Model;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class WaveMotionData;

using RQ1ModelType = int;

// The patch's whole 752-byte block as the DSP reads it.
struct RQ1PatchAudioRateParams
{
    uint8_t header[24]; // the slot's common part
    uint8_t modelClass; // 0 tine, 1 reed
    uint8_t unused25[3];
    RQ1PreampAudioRateParams preamp;
    EffectSlotAudioRateParams insertEffect;
    EffectSlotAudioRateParams ampCabinet;
    PanOutputAudioRateParams panOutput;
    uint8_t unused746[6];
};
static_assert(sizeof(RQ1PatchAudioRateParams) == sizeof(PatchAudioRateParams));
static_assert(offsetof(RQ1PatchAudioRateParams, modelClass) == 24);
static_assert(offsetof(RQ1PatchAudioRateParams, preamp) == 28);
static_assert(offsetof(RQ1PatchAudioRateParams, insertEffect) == 80);
static_assert(offsetof(RQ1PatchAudioRateParams, ampCabinet) == 408);
static_assert(offsetof(RQ1PatchAudioRateParams, panOutput) == 736);

// The DSP's answer for the patch; valid only while its first word echoes
// the block's stamp.
struct RQ1PatchAudioRateStatus
{
    uint32_t activationCount;
    uint8_t unused4[4];
    EffectSlotAudioRateStatus insertEffect;
    EffectSlotAudioRateStatus ampCabinet;
};
static_assert(sizeof(RQ1PatchAudioRateStatus) == sizeof(PatchAudioRateStatus));
static_assert(offsetof(RQ1PatchAudioRateStatus, insertEffect) == 8);
static_assert(offsetof(RQ1PatchAudioRateStatus, ampCabinet) == 64);

// The model's 100 bytes of a voice block (from byte 32).
struct RQ1VoiceAudioRateParams
{
    WaveMotionOscAudioRateParams osc;
    VoiceAmpAudioRateParams amp; // level at voice byte 124, stop byte at 129
    uint8_t unused98[2];
};
static_assert(sizeof(RQ1VoiceAudioRateParams) == 100);
static_assert(offsetof(VoiceAudioRateParams, modelArea) + offsetof(RQ1VoiceAudioRateParams, amp) == 124);
static_assert(offsetof(VoiceAudioRateParams, modelArea) + offsetof(RQ1VoiceAudioRateParams, amp) +
                  offsetof(VoiceAmpAudioRateParams, reserved) ==
              129);

// A voice's component state, in its sub-rate component area. The inputs
// the model points (oscillator pitch, amp envelope) are real pointers.
struct RQ1VoiceSubRateParams
{
    VoicePitchModSubRateParams pitch;
    WaveMotionOscSubRateParams osc;
    VoiceAmpSubRateParams amp;
};
static_assert(sizeof(RQ1VoiceSubRateParams) <= Voice::kComponentAreaSize);

// The patch's own sub-rate state.
struct RQ1PatchSubRateParams
{
    RQ1PreampSubRateParams preamp;
    RQ1AmpCabinetSubRateParams ampCabinet;
    PanOutputSubRateParams panOutput;
};

// "RQ-1 Model Type": the model table's six types, stored as RQ1Model's
// enumeration.
class RQ1ModelTypeParameterDescriptor : public IntParameterDescriptor
{
  public:
    RQ1ModelTypeParameterDescriptor();

    int GetMinValue() const override { return 0; }
    int GetMaxValue() const override { return VoiceModelRQ1::kNumModelTypes - 1; }
    ParameterType GetParameterType() const override { return TypeStringList; }
    bool IsAsynchronous() const override { return true; }
    int GetMaxTextLength() const override { return 0; }
    std::string ConvertValueToText(const ParameterValue& value) const override;
};

// The electric piano's program patch: wave-motion voices with pitch and
// voice amp, then per patch a preamp of the model's class, the panel insert
// effect, the amp/cabinet and the pan output. Sub-rate thread, apart from
// the parameters.
class ProgramPatchRQ1
    : public StorableServerObject<TavuProtocolMessage::RQ1Model, ProgramPatchWithVoiceComponentsBase, false>
{
  public:
    // Keeps the stored form of the preamp a change between the two classes
    // throws away, so undoing the change gives the old settings back.
    class ModelTypeChangeAction : public ValueChangeAction
    {
      public:
        ModelTypeChangeAction(Object* selector, const ParameterValue& value);
        bool Perform() override;
        bool Undo() override;
        const std::string& GetSavedPreamp() const { return mSavedPreamp; }

      private:
        ProgramPatchRQ1* FindPatch() const;
        std::string mSavedPreamp;
    };

    class ModelTypeSelector : public IntParameter
    {
      public:
        UndoableAction* CreateValueChangeAction(const ParameterValue& value) override;
    };

    static constexpr int32_t kPitchCeilingQ16 = 58 * 65536;
    static constexpr float kDefaultVoiceAmpLevel = 80.0f;

    explicit ProgramPatchRQ1(Program* program);
    ~ProgramPatchRQ1() override;

    static const ParameterDescriptor& GetModelTypeDescriptor();

    RQ1ModelType GetModelType() const { return mModelType.GetInt(); }
    bool IsTineModel() const { return GetModelType() < 4; }
    bool IsReedModel() const { return GetModelType() == 4 || GetModelType() == 5; }
    void SetPreampForModelType(RQ1ModelType type);
    void NotifyComponentsModelTypeChanged() { SetPreampForModelType(GetModelType()); }
    void UpdateModelType();

    // --- the patch base ----------------------------------------------------
    VoiceModelBase* GetVoiceModel() const override { return VoiceModelRQ1::GetInstance(); }
    bool ShouldHold(int note) const override { return IsReedModel() && note >= 92 && note <= 127; }
    int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice) override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    bool CanDoHalfDamper() const override { return true; }
    bool CanDoTriggerOnKeyOff() const override { return false; }
    bool CanDoUnison() const override { return false; }
    bool CanDoChord() const override { return true; }
    int GetExclusiveGroup(int /*note*/) const override { return 0; }
    int GetRestrikeLimitForNote(int /*note*/) const override { return 3; }
    bool GetEnableHalfDamperDefault() const override { return true; }
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait) override;
    void DeactivatePcm() override;
    Cost GetVoiceCostEstimate() const override;
    Cost GetTotalFixedCost(bool projected) const override;
    bool IsVoiceReleaseComplete(Voice* voice) const override;
    void HandleAdoptionByTrack(Track* track) override;

    void DoInitializePatchSubRate() override;
    void DoProcessPatchSubRate() override;
    void DoDeactivatePatch() override;
    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    void DoTriggerLegatoVoice(Voice* voice) override;
    void DoProcessVoiceListSubRate(Voice* first, int count) override;
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoFreeVoice(Voice* voice) override;
    void DoApplyRestrikeLevelScaling(Voice* voice, int velocity) override;
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;

    void Store(TavuProtocolMessage::RQ1Model& message) const override;
    void Recall(const TavuProtocolMessage::RQ1Model& message) override;

    // --- parts -------------------------------------------------------------
    ModelTypeSelector& GetModelTypeSelector() { return mModelType; }
    VoicePitchMod& GetPitch() { return mPitch; }
    WaveMotionOsc& GetOscillator() { return mOscillator; }
    VoiceAmp& GetVoiceAmp() { return mVoiceAmp; }
    RQ1PreampBase* GetPreamp() const { return mPreamp.get(); }
    RQ1InsertEffect& GetInsertEffect() { return mInsertEffect; }
    RQ1AmpCabinet& GetAmpCabinet() { return mAmpCabinet; }
    WaveMotionData* GetWaveMotionData() const { return mWaveMotionData; }
    uint8_t GetCabinetTypeByte() const { return mCabinetType; }

    static RQ1VoiceSubRateParams* VoiceState(Voice* voice);
    static RQ1VoiceAudioRateParams* VoiceBlock(Voice* voice);
    RQ1PatchAudioRateParams* GetRQ1PatchBlock() const;
    const RQ1PatchAudioRateStatus* GetRQ1PatchStatus() const;

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    void HandleModelTypeChanged();
    void TakeWaveMotionData(RQ1ModelType type, PoolObject::LoadStatusListener* listener);
    void ReleaseWaveMotionData();

    ModelTypeSelector mModelType;
    VoicePitchMod mPitch;
    WaveMotionOsc mOscillator;
    VoiceAmp mVoiceAmp;
    std::unique_ptr<RQ1PreampBase> mPreamp;
    uint8_t mPreampClass = 0;
    RQ1InsertEffect mInsertEffect;
    RQ1AmpCabinet mAmpCabinet;
    uint8_t mCabinetType = 0;
    RQ1PatchSubRateParams mSubRate{};
    WaveMotionData* mWaveMotionData = nullptr;
};
} // namespace Quorvane
