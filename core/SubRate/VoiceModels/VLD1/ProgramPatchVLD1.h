#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.h"
#include "SubRate/Components/VldPianoType/VldPianoType.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VLD1/VLD1Model.pb.h"
#include "SubRate/VoiceModels/VLD1/VldModulationSources.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Quorvane
{
class ModulationSourceData;
class MultiSampleSet;
struct VLD1PatchAudioRateParams;
struct VLD1VoiceAudioRateParams;
struct VLD1VoiceSubRateParams;

// "Player" or "Audience": from where the piano's stereo image is heard.
class ParameterDescriptorVLDStereoPerspective : public FixedStringListParameterDescriptor
{
  public:
    enum Perspective
    {
        Player = 0,
        Audience = 1,
        NumPerspectives
    };

    using StorageConverter = StringListTable<TavuProtocolMessage::VLD1Model_VLDStereoPerspective, Perspective,
                                             NumPerspectives, Player>;

    ParameterDescriptorVLDStereoPerspective();

    static const StorageConverter sStorageConverter;
    static const SharedInstance<ParameterDescriptorVLDStereoPerspective> Instance;
};

// The acoustic piano's program patch: the patch-level settings and note
// tables, and a piano-type object that carries the sound, copied from the
// sound database record the patch selects.
class ProgramPatchVLD1 : public StorableServerObject<TavuProtocolMessage::VLD1Model, ProgramPatchBase, false>,
                         public Object::Listener
{
  public:
    static constexpr int kLowestKey88 = 21;
    static constexpr int kLowestKey92 = 17;
    static constexpr int kLowestKey97 = 12;
    static constexpr int kHighestKey = 108;
    static constexpr int kDamperController = 64;
    static constexpr int kSoftPedalController = 67;
    static constexpr int kNumModelVoiceSources = 4;

    explicit ProgramPatchVLD1(Program* program);
    ~ProgramPatchVLD1() override;

    // --- capabilities ---
    VoiceModelBase* GetVoiceModel() const override;
    bool ShouldHold(int note) const override;
    int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice) override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* voice) const override;
    bool CanDoUnaCorda(const ChannelValuesBase* channelValues) const override;
    bool CanDoMonoLegato() const override { return false; }
    bool CanDoUnison() const override { return false; }
    bool CanDoChord() const override { return true; }
    int GetRestrikeLimitForNote(int /*note*/) const override { return 3; }
    bool GetEnableHalfDamperDefault() const override { return true; }
    bool IsSympatheticResonanceVoice(Voice* voice) const override;
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect) override;
    void DeactivatePcm() override;
    Cost GetVoiceCostEstimate() const override;
    void StoreModulators(TavuProtocolMessage::VoiceModelPatchCommon& /*message*/) const override {}
    void RecallModulators(const TavuProtocolMessage::VoiceModelPatchCommon& /*message*/) override {}
    int GetNumVoiceModelSpecificVoiceModulators() const override { return kNumModelVoiceSources; }
    ModulationSource* GetVoiceModelSpecificVoiceModulator(int index) const override;

    // --- voices ---
    void DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                   std::vector<VoiceInitialState*>& states) override;
    void AppendResonanceVoiceInfo(const MidiMessage& noteMessage, std::vector<VoiceInitialState*>& states);
    uint8_t GetBiasedVelocity(int velocity, const ModulationSourceData* data) const;
    // The lowest key the piano type's keybed plays.
    int GetLowestKey() const;
    bool IsInPlayableRange(int note) const { return note >= GetLowestKey() && note <= kHighestKey; }

    // The first playable layer of a set for a velocity, -1 when none.
    static int FindPlayableVelocityZone(const MultiSampleSet& set, int velocity);

    void DoPreTriggerInitializeSubRateParams(Voice* voice) override;
    void DoTriggerVoice(Voice* voice) override;
    void DoProcessVoiceListSubRate(Voice* first, int count) override;
    void DoNotifyKeyReleased(Voice* voice, int releaseVelocity, int mode) override;
    void DoReleaseVoice(Voice* voice) override;
    void DoQuickReleaseVoice(Voice* voice) override;
    void DoStealVoice(Voice* voice) override;
    void DoFreeVoice(Voice* voice) override;
    void DoApplyRestrikeLevelScaling(Voice* voice, int velocity) override;
    bool IsVoiceReleaseComplete(Voice* voice) const override;
    // Bends the voice amp's velocity amount by "Velocity Intensity" and
    // rewrites the total level at trigger and the note-on level word.
    void ProcessVelocityIntensity(Voice* voice);
    // The voice's piano area in the working image; a host-only block the DSP
    // never reads for a voice without one.
    static VLD1VoiceAudioRateParams* VoiceBlock(const Voice* voice);

    // --- the patch block ---
    void DoInitializePatchSubRate() override;
    void DoProcessPatchSubRate() override;
    // Rewrites the pan matrix for "Output Select" Left, Right and L+R.
    void DoOutputSelect(int outputSelect);
    // The resonance coefficients of the patch block; written only while the
    // patch is active.
    void UpdateResonanceLevel();
    VLD1PatchAudioRateParams* GetPianoPatchBlock() const;

    // --- storage ---
    void Store(TavuProtocolMessage::VLD1Model& message) const override;
    void Recall(const TavuProtocolMessage::VLD1Model& message) override;

    // --- listeners ---
    void ObjectValueChanged(Object* object) override;
    void ObjectDatabaseIdChanged(Object* object) override;

    // Switches piano-type editing for every live piano patch.
    static void SetEnablePianoTypeEdit(bool enable);
    static bool GetEnablePianoTypeEdit();
    static const ParameterDescriptor& GetStereoPerspectiveDescriptor();
    static const ParameterDescriptor& GetLevelDescriptor();
    static const ParameterDescriptor& GetVolumeDescriptor();

    // Active: the patch state is active or deactivating.
    bool IsPatchActive() const;

    DatabaseIdParameter& GetPianoTypeSelect() { return mPianoTypeSelect; }
    VldPianoType& GetPianoType() { return mPianoType; }
    const VldPianoType& GetPianoType() const { return mPianoType; }
    IntParameter& GetVolume() { return mVolume; }
    IntParameter& GetPan() { return mPan; }
    IntParameter& GetStereoPerspective() { return mStereoPerspective; }
    IntParameter& GetLidPosition() { return mLidPosition; }
    IntParameter& GetReleaseTime() { return mReleaseTime; }
    IntParameter& GetVelocityBias() { return mVelocityBias; }
    IntParameter& GetVelocityIntensity() { return mVelocityIntensity; }
    BoolParameter& GetDamperResonance() { return mDamperResonance; }
    IntParameter& GetDamperResonanceLevel() { return mDamperResonanceLevel; }
    BoolParameter& GetDamperNoise() { return mDamperNoise; }
    IntParameter& GetDamperNoiseLevel() { return mDamperNoiseLevel; }
    BoolParameter& GetMechanicalNoise() { return mMechanicalNoise; }
    IntParameter& GetMechanicalNoiseLevel() { return mMechanicalNoiseLevel; }
    BoolParameter& GetNoteRelease() { return mNoteRelease; }
    IntParameter& GetNoteReleaseLevel() { return mNoteReleaseLevel; }
    BoolParameter& GetStringResonance() { return mStringResonance; }
    IntParameter& GetStringResonanceDepth() { return mStringResonanceDepth; }
    BoolParameter& GetUseUnaCorda() { return mUseUnaCorda; }
    NoteTable& GetFilterFrequencyNoteTable() { return mFilterFrequencyNoteTable; }
    NoteTable& GetPitchNoteTable() { return mPitchNoteTable; }
    NoteTable& GetAmpLevelNoteTable() { return mAmpLevelNoteTable; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    static void InitializeRouting(VLD1VoiceSubRateParams* state);
    // Master tune and the track's tune, Q16.
    static int32_t GetTuneQ16(const Voice* voice);
    void StartMechanicalNoise(Voice* voice, int releaseVelocity);
    void StartNoteRelease(Voice* voice);
    void SetParameterEnables();
    // "Use Una Corda" as a switch: with its routes when it has any.
    bool IsUnaCordaSwitchOn(const ModulationSourceData* data) const;
    int16_t GetVolumeQ14() const;
    // The nine multisample sets in activation order.
    void CollectPcmSets(MultiSampleSet* sets[9]);

    DatabaseIdParameter mPianoTypeSelect;
    VldPianoType mPianoType;
    IntParameter mVolume;
    IntParameter mPan;
    IntParameter mStereoPerspective;
    IntParameter mLidPosition;
    IntParameter mReleaseTime;
    IntParameter mVelocityBias;
    IntParameter mVelocityIntensity;
    BoolParameter mDamperResonance;
    IntParameter mDamperResonanceLevel;
    BoolParameter mDamperNoise;
    IntParameter mDamperNoiseLevel;
    BoolParameter mMechanicalNoise;
    IntParameter mMechanicalNoiseLevel;
    BoolParameter mNoteRelease;
    IntParameter mNoteReleaseLevel;
    BoolParameter mStringResonance;
    IntParameter mStringResonanceDepth;
    BoolParameter mUseUnaCorda;
    NoteTable mFilterFrequencyNoteTable;
    NoteTable mPitchNoteTable;
    NoteTable mAmpLevelNoteTable;
    // Set while the piano type is copied, so its database-id notice does
    // not write the selection back.
    bool mCopyingPianoType = false;

    // The output stage's state: stereo or mono coefficients, and the
    // current total patch level.
    PanOutputSubRateParams mPanOutputState;

    static std::vector<ProgramPatchVLD1*> mInstances;
    static std::mutex mInstancesMutex;
    static bool mEnablePianoTypeEdit;

  public:
    static const ModulationSourceVLD1AmpEG mModulationSourceAmpEG;
    static const ModulationSourceVLD1FilterFrequencyNoteTable mModulationSourceFilterFrequencyNoteTable;
    static const ModulationSourceVLD1PitchNoteTable mModulationSourcePitchNoteTable;
    static const ModulationSourceVLD1AmpLevelNoteTable mModulationSourceAmpLevelNoteTable;
};
} // namespace Quorvane
