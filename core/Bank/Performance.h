#pragma once

#include "Bank/AudioChannels.h"
#include "Bank/Bus.h"
#include "Bank/CommonFxLfo.h"
#include "Bank/DynamicTrack.h"
#include "Bank/NoteToOutputDescriptionMap.h"
#include "Bank/ScaleAndKey.h"
#include "Bank/VortelleController.h"
#include "Engine/SstManager.h"
#include "Object/DatabaseObject.h"
#include "Object/ObjectGroup.h"
#include "Object/ProgressItem.h"
#include "Object/UndoManager.h"
#include "Parameter/ObjectIndex.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/CommonModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/Mixer/Mixer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Performance;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class InstrumentTrack;
class MidiMessage;
class MidiRouterBase;
struct PerformanceAudioRateParams;
struct PerformanceAudioRateStatus;

// One complete sound: buses, the mixer's audio channels, two common effect
// LFOs, common modulators, tempo, transpose and the rotary-speaker settings.
// It sounds in one of the two performance slots of the sound-continuation
// manager, and is the modulation context "Performance" of everything below.
class Performance : public StorableServerObject<TavuProtocolMessage::Performance, DatabaseObject, true>,
                    public SstPerformance,
                    public DynamicModulatorOwner<CommonModulatorList>,
                    public PoolObject::LoadStatusListener,
                    public Object::Listener,
                    private PerformanceSignalListListener
{
  public:
    static constexpr int kStorageVersion = 2;
    static constexpr int kMaxTracks = 8;
    static constexpr int kNumCommonFxLfos = 2;
    static constexpr int kDefaultTempo = 12000; // hundredths of BPM
    // Booked in the system cost while the performance sounds.
    static const Cost kOverheadCost;
    static constexpr const char* kOverheadCostName = "Performance Overhead";
    static constexpr const char* kLoadingProgressName = "Loading Performance Data";
    // The common modulators' source ids.
    static constexpr int kFirstModulatorSourceId = 275;
    static constexpr int kLastModulatorSourceId = 306;

    // One channel per audio bus of the mixer, recalled by bus name.
    template <class C, class L> class AudioBusChannelList : public LockableDynamicSizeObjectGroup<C>
    {
      public:
        AudioBusChannelList(Performance* performance, const char* name, const L& buses)
            : LockableDynamicSizeObjectGroup<C>(name), mBuses(buses)
        {
            for (int i = 0; i < buses.GetNumBuses(); ++i)
            {
                this->CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
                if (C* channel = this->GetChild(this->GetNumChildObjects() - 1))
                    channel->Initialize(performance, buses.GetBus(i));
            }
            this->SetLocked(true);
            mInitialized = true;
        }
        ~AudioBusChannelList() override
        {
            this->SetLocked(false);
            this->DeleteAllChildObjects();
        }
        Object* ConstructChildObject(int /*index*/) override { return new C(); }
        bool IsInitialized() const override { return mInitialized; }
        C* GetChannel(int index) const { return this->GetChild(index); }

        template <class Field> void Recall(const Field& field)
        {
            for (int i = 0; i < this->GetNumChildObjects(); ++i)
                this->GetChild(i)->ResetToDefaults();
            for (const auto& message : field)
            {
                const int index = mBuses.FindBusByName(message.target_port_name());
                if (C* channel = index >= 0 ? this->GetChild(index) : nullptr)
                    channel->Recall(message);
            }
        }

      private:
        const L& mBuses;
        bool mInitialized = false;
    };
    using AudioInputList = AudioBusChannelList<AudioInputChannel, Mixer::InputList>;
    using AudioOutputList = AudioBusChannelList<AudioOutputChannel, Mixer::OutputList>;
    using CommonFxLfoGroup = FixedSizeObjectGroupWithStorage<CommonFxLfo, kNumCommonFxLfos>;

    explicit Performance(const char* name = "Performance");
    ~Performance() override;

    // Storage.
    void Store(TavuProtocolMessage::Performance& message) const override;
    void Recall(const TavuProtocolMessage::Performance& message) override;
    int GetStorageVersion() const override { return kStorageVersion; }
    const int* GetAssociatedDatabaseTypes() const override;
    bool IsDatabaseReference() const override { return true; }
    bool IsSounding() const override { return GetSstState() > SstStateIdle; }
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ObjectValueChanged(Object* object) override;
    UndoManagerBase* GetUndoManager() const override { return &mUndoManager; }
    ModulationContext* GetModulationContext() const override { return const_cast<Performance*>(this); }
    Object* GetContextOwnerObject() const override { return const_cast<Performance*>(this); }
    void UpdateManagedObjectInfo(TavuProtocolMessage::ObjectInfo& info) override;
    // Reads the instrument tracks' programs again from the records they
    // came from; a program without one is named as missing.
    void LoadOriginalProgram(std::vector<std::string>* namesBefore, std::vector<std::string>* namesAfter);
    void HandleDatabaseIdChanged(std::int64_t oldRowId, std::int64_t newRowId) override;

    static Performance* GetOwningPerformance(const Object* object);
    // Depth first, as internal changes.
    static void SetParametersForAllDescendantsWithDescriptor(Object* object,
                                                             const ParameterDescriptor* descriptor,
                                                             const ParameterValue& value);
    void SelectMultiSampleForAllComponents(const Poco::UUID& uuid);

    // The sounding performance.
    void Activate(int slot, bool firstActivation) override;
    void Deactivate() override;
    void Reactivate() override;
    void StartBackgroundRevertToSaved() override;
    void PruneDeadTrackData() override;
    void ProcessSubRate() override;
    void Panic() override;
    void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) override;
    // Everything while active; while dying only what releases notes.
    bool ShouldHandleMidiMessage(const MidiMessageContext& context, const MidiMessage& message) const;
    bool HasBeenEdited() const override { return mUndoManager.IsDirty(); }
    int GetSstPerformanceIndex() const override { return mSlotIndex; }
    bool IsActiveMixerChannelListChanged() const override { return mMixerChannelListDirty; }
    void ClearActiveMixerChannelListChanged() override { mMixerChannelListDirty = false; }
    void ClearActiveMixerChannelList() override;
    void BuildActiveMixerChannelList() override;
    void SetActiveMixerChannelListChanged() { mMixerChannelListDirty = true; }

    Cost GetTotalFixedCost(bool projected);
    Cost GetTotalAllocatedAndReservedFixedCost() override { return GetTotalFixedCost(false); }
    int GetNumAllocatedAndReservedMixerChannels() override;
    int GetNumAllocatedAndReservedEffectSlots() override;
    int GetNumAllocatedAndReservedPatchSlots() override;
    int GetNumOwnedEffectSlots();
    int GetNumRequiredEffectSlots();
    bool CanEnterDyingHoldState() override;
    bool HasPlayedNotes() override { return mPlayedNotes; }
    // Reads the record of the pool row: loaded, or failed.
    Status DoBackgroundLoad(bool* cancel) override;

    int GetTotalTranspose() const { return mTotalTranspose; }
    bool IsSoloActive() const { return mSoloActive; }

    // --- the tracks ---------------------------------------------------------------
    using NoteToOutputDescriptionMap = Quorvane::NoteToOutputDescriptionMap;
    // A debug setting; -1 keeps each note's own channel index. Written by
    // the thread that changed the setting, read by the slice.
    static std::atomic<int> mForceInTrackMidiChannelIndex;

    TrackList& GetTracks() { return mTracks; }
    int GetNumAuxTracks() const;
    // The n-th track of instrument type in list order; null past the last.
    InstrumentTrack* GetInstrumentTrack(int n) const;
    // Off the slice, for a performance about to be chosen: its tracks'
    // sounding data are made here, for the slice to take.
    void PrepareSoundingTrackData();
    bool WouldSendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message,
                                const Track* track) const;
    bool SendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message, Track* track,
                           int channelIndex, bool checkRange);
    bool SendNoteOnToTrack(const MidiMessageContext& context, const MidiMessage& message, Track* track,
                           int channelIndex, int transpose, bool checkRange);
    // channel 1..16, 0 for a system message; a null device matches every one.
    void AllNoteOff(const MidiInputDevice* device, int channel);
    void AllNoteOff(Track* track);
    void NotifyTrackWillDeactivate(Track* track);
    int GetNumSoundingVoicesForActiveTracks() const;
    const NoteToOutputDescriptionMap& GetNoteMap() const { return mNoteMap; }

    StringParameter& GetNameParameter() { return mName; }
    ProgressItem& GetLoadingProgress() { return mLoadingProgress; }
    ObjectIdParameter& GetLoadingProgressId() { return mLoadingProgressId; }
    UndoManager& GetPerformanceUndoManager() { return mUndoManager; }
    CommonModulatorList& GetCommonModulators() { return GetMutableModulators(); }
    BusList& GetBuses() { return mBuses; }
    AudioInputList& GetAudioInputs() { return mAudioInputs; }
    AudioOutputList& GetAudioOutputs() { return mAudioOutputs; }
    CommonFxLfoGroup& GetCommonFxLfos() { return mCommonFxLfos; }
    IntParameter& GetTempo() { return mTempo; }
    IntParameter& GetOctaveShift() { return mOctaveShift; }
    IntParameter& GetTranspose() { return mTranspose; }
    IntParameter& GetRandomPitchRange() { return mRandomPitchRange; }
    VortelleController& GetVortelleController() { return mVortelleController; }
    BoolParameter& GetUseScaleSelector() { return mUseScaleSelector; }
    bool IsScaleListEnabled() const { return mScaleListEnabled; }
    ScaleList& GetScaleList() { return mScaleList; }
    ObjectIndex& GetScaleIndex() { return mScale; }

    ChannelValuesBase& GetChannelValues() { return mChannelValues.GetMutableChannelValues(); }
    // The notes held on the performance's channel.
    int GetNumHeldNotes() const;

    // The slot's block of the working parameter image, and its status when
    // the DSP has echoed the current activation (else null).
    PerformanceAudioRateParams* GetPerformanceAudioRateParams() const;
    const PerformanceAudioRateStatus* GetPerformanceAudioRateStatus() const;

  private:
    class PerformanceChannelValuesModulationSourceData : public ChannelValuesModulationSourceData
    {
      public:
        explicit PerformanceChannelValuesModulationSourceData(Performance& performance)
            : mPerformance(performance)
        {
        }
        Performance* GetPerformance() const override { return &mPerformance; }

      private:
        Performance& mPerformance;
    };

    void SendMidiMessageToTracks(const MidiMessageContext& context, const MidiMessage& message);
    void SendNoteOffsFromMap(const MidiMessageContext& context, const MidiMessage& message);
    void ReleaseOldestNote();
    int GetPerformanceTranspose(const MidiMessageContext& context) const;
    bool TakesMessage(const MidiMessageContext& context, const MidiMessage& message,
                      const Track& track) const;
    int FindTrackPosition(const Track* track) const;
    void SendNotifyPerformanceMixerFeedback(const int64_t* objectIds, int count) const;
    void ActivateTracks(bool firstActivation);
    void DeactivateTracks();
    void ProcessTracksSubRate();

    void SignalsAdded(int index, int count) override;
    void SignalsRemoved(int index, int count) override;
    void SignalsRearranged(const std::vector<int32_t>& newOrder) override;

    void UpdateTotalTranspose();
    void UpdateScaleEnabled();
    int GetGlobalTranspose() const;
    void ListenToGlobalTranspose(bool listen);
    int GetClockTempo() const;
    void UpdateLoadingProgressVisibility();
    void HideLoadingProgress();

    StringParameter mName;
    ProgressItem mLoadingProgress;
    TrackList mTracks;
    BusList mBuses;
    AudioInputList mAudioInputs;
    AudioOutputList mAudioOutputs;
    CommonFxLfoGroup mCommonFxLfos;
    IntParameter mTempo;
    IntParameter mOctaveShift;
    IntParameter mTranspose;
    IntParameter mRandomPitchRange;
    VortelleController mVortelleController;
    BoolParameter mUseScaleSelector;
    ScaleList mScaleList;
    ObjectIndex mScale{"Scale", &mScaleList};
    bool mScaleListEnabled = false;

    PerformanceChannelValuesModulationSourceData mChannelValues;
    // Hung under the progress manager while loading runs.
    ObjectIdParameter mLoadingProgressId;
    mutable UndoManager mUndoManager;
    NoteToOutputDescriptionMap mNoteMap;
    int8_t mSlotIndex = -1;
    int32_t mTotalTranspose = 0;
    bool mSoloActive = false;
    bool mPlayedNotes = false;
    bool mMixerChannelListDirty = true;
    bool mOverheadAllocated = false;
    bool mListeningToGlobalTranspose = false;
};
} // namespace Quorvane
