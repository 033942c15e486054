#pragma once

#include "Bank/AudioChannels.h"
#include "Bank/Bus.h"
#include "Bank/CommonFxLfo.h"
#include "Bank/Performance.pb.h"
#include "Bank/VortelleController.h"
#include "Engine/SstManager.h"
#include "Object/DatabaseObject.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Mixer/Mixer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Quorvane
{
struct PerformanceAudioRateParams;
struct PerformanceAudioRateStatus;

// One complete sound: buses, the mixer's audio channels, two common effect
// LFOs, tempo, transpose and the rotary-speaker settings. It sounds in one
// of the two performance slots of the sound-continuation manager.
class Performance : public StorableServerObject<TavuProtocolMessage::Performance, DatabaseObject, true>,
                    public SstPerformance,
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
        bool IsInitialized() const { return mInitialized; }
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

    static Performance* GetOwningPerformance(const Object* object);

    // The sounding performance.
    void Activate(int slot, bool firstActivation) override;
    void Deactivate() override;
    void Reactivate() override;
    void StartBackgroundRevertToSaved() override {}
    void PruneDeadTrackData() override {}
    void ProcessSubRate() override;
    void Panic() override {}
    void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) override;
    bool HasBeenEdited() const override { return false; }
    int GetSstPerformanceIndex() const override { return mSlotIndex; }
    bool IsActiveMixerChannelListChanged() const override { return mMixerChannelListDirty; }
    void ClearActiveMixerChannelListChanged() override { mMixerChannelListDirty = false; }
    void ClearActiveMixerChannelList() override {}
    void BuildActiveMixerChannelList() override {}

    Cost GetTotalFixedCost(bool projected);
    Cost GetTotalAllocatedAndReservedFixedCost() override { return GetTotalFixedCost(false); }
    int GetNumAllocatedAndReservedMixerChannels() override { return 0; }
    int GetNumAllocatedAndReservedEffectSlots() override;
    int GetNumAllocatedAndReservedPatchSlots() override { return 0; }
    int GetNumOwnedEffectSlots();
    bool CanEnterDyingHoldState() override { return true; }
    bool HasPlayedNotes() override { return mPlayedNotes; }
    Status DoBackgroundLoad(bool* /*cancel*/) override { return StatusLoaded; }

    int GetTotalTranspose() const { return mTotalTranspose; }
    bool IsSoloActive() const { return mSoloActive; }

    StringParameter& GetNameParameter() { return mName; }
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

    ChannelValuesBase& GetChannelValues() { return mChannelValues.GetMutableChannelValues(); }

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

    void SignalsAdded(int index, int count) override;
    void SignalsRemoved(int index, int count) override;
    void SignalsRearranged(const std::vector<int32_t>& newOrder) override;

    void UpdateTotalTranspose();
    void UpdateScaleEnabled();
    int GetGlobalTranspose() const;
    void ListenToGlobalTranspose(bool listen);

    StringParameter mName;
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

    // Kept as read until the scale list is built.
    std::vector<TavuProtocolMessage::ScaleAndKey> mScaleList;
    TavuProtocolMessage::IntParameter mScaleSelection;
    bool mScaleListEnabled = false;

    PerformanceChannelValuesModulationSourceData mChannelValues;
    int8_t mSlotIndex = -1;
    int32_t mTotalTranspose = 0;
    bool mSoloActive = false;
    bool mPlayedNotes = false;
    bool mMixerChannelListDirty = true;
    bool mOverheadAllocated = false;
    bool mListeningToGlobalTranspose = false;
};
} // namespace Quorvane
