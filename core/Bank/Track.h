#pragma once

#include "Bank/MixerSignalSelector.h"
#include "Bank/TrackCommon.pb.h"
#include "CostProfile/Cost.h"
#include "MIDI/ChannelValues.h"
#include "Object/ObjectGroup.h"
#include "Parameter/DiscreteRange.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "Util/PanUtil.h"
#include "Util/SystemHeapObject.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace Quorvane
{
class DspSharedMemHostInterface;
class DynamicTrack;
class MidiInputDevice;
class MidiMessage;
class ModulationSourceData;
class MixerMidiControl;
class Performance;
class SoundingTrackData;
struct MixerChannelAudioRateParams;
struct MixerChannelOutputPath;
struct StereoPanCoeffs;

// The base of every track type: the mixer parameters, the output path and
// sends, the track's own MIDI channel state, and its sounding data (one
// current, and older ones that are still dying out). Sub-rate thread, or
// under the sub-rate blocker.
class Track : public ServerObject
{
  public:
    static const Cost kTrackFixedCost; // {4000, 15000}
    static constexpr int kMaxSends = 4;
    // Dying sounding data beyond this many are quick-released.
    static constexpr int kMaxFadingTrackData = 3;
    static constexpr int kMaxDyingTrackData = 8;

    // One output or send path: destination, level and pan.
    class OutputPath
        : public StorableServerObject<TavuProtocolMessage::TrackCommon_OutputPath, ServerObject, false>
    {
      public:
        using SystemHeapObject::operator new;
        using SystemHeapObject::operator delete;

        OutputPath(const char* name, Track* track);
        ~OutputPath() override;

        void Store(TavuProtocolMessage::TrackCommon_OutputPath& message) const override;
        void Recall(const TavuProtocolMessage::TrackCommon_OutputPath& message) override
        {
            Recall(message, false);
        }
        // With missingTargetIsMainOut a message without a target selects the
        // main output, else the stored default (off).
        void Recall(const TavuProtocolMessage::TrackCommon_OutputPath& message, bool missingTargetIsMainOut);

        void ProcessChannelOutputSubRate(const ModulationSourceData* data, MixerChannelAudioRateParams& block,
                                         const SoundingTrackData& soundingData, bool mute);
        void ProcessChannelSendSubRate(const ModulationSourceData* data, const StereoPanCoeffs& output,
                                       MixerChannelOutputPath& send);

        void ResetToUnity();
        void ResetToMute();
        void InitializeChannelOutput();
        void InitializeChannelSend();
        void InitializeCommon(int volume);
        void CompleteChannelOutputInitialization();

        OutputBusSelector& GetBus() { return mBus; }
        const OutputBusSelector& GetBus() const { return mBus; }
        IntParameter& GetVolume() { return mVolume; }
        IntParameter& GetPan() { return mPan; }
        // The linear level of the last computation, after mute and the MIDI
        // controls; 0 before the first.
        float GetOutputLevel() const { return mOutputLevel; }

      private:
        // What of the path's words the track's change count does not cover,
        // while its volume and pan have no routes: the bus code follows the
        // state of buses and tracks too. A code the bus keeps stands while
        // its word, the value and the layout do; one it looks up is asked
        // again.
        struct UnroutedInputs
        {
            int code = 0;
            int value = 0;
            uint32_t layout = 0;
            // 0: the code is not kept.
            uint64_t word = 0;
        };
        // False when the volume or the pan has routes.
        bool ReadUnroutedInputs(UnroutedInputs& inputs) const
        {
            if (mVolume.GetNumChildObjectsUnlocked() != 0 || mPan.GetNumChildObjectsUnlocked() != 0)
                return false;
            ReadCode(inputs);
            return true;
        }
        void ReadCode(UnroutedInputs& inputs) const;
        // True while nothing routes the volume and the pan and the code is as
        // kept. Inline: every track asks every tick.
        [[gnu::always_inline]] bool UnroutedInputsStand(UnroutedInputs& kept) const
        {
            if ((mVolume.GetNumChildObjectsUnlocked() | mPan.GetNumChildObjectsUnlocked()) != 0)
                return false;
            if (kept.word != 0 && mBus.GetKeptCodeWord() == kept.word && mBus.GetInt() == kept.value &&
                MixerSignalSelector::GetLayoutGeneration() == kept.layout)
                return true;
            return CodeStands(kept);
        }
        // The code asked: when it is as kept, so is what stands for it now.
        bool CodeStands(UnroutedInputs& kept) const;
        void HandleChildValueChanged(Object* child, ChangeType changeType) override;

        Track* mTrack;
        OutputBusSelector mBus;
        IntParameter mVolume;
        IntParameter mPan;
        float mOutputLevel = 0.0f;
        // Kept between the output and the sends of one channel.
        int16_t mCoefficients[4] = {};
        // The volume's level and the pan law's coefficients are functions of
        // these inputs alone: while they stay, the last results stand.
        struct VolumeLevel
        {
            bool valid = false;
            int volume = 0;
            long long sum = 0;
            float level = 0.0f;
        } mVolumeLevel;
        // The level and the pan after mute, the sounding volume and the MIDI
        // controls; a control that does not apply reads kNoControl.
        static constexpr int kNoControl = std::numeric_limits<int>::min();
        struct MidiControls
        {
            int cc7 = kNoControl;
            int cc10 = kNoControl;
            int cc11 = kNoControl;
            bool operator==(const MidiControls&) const = default;
        };
        static MidiControls ReadMidiControls(const SoundingTrackData& soundingData);
        static MidiControls ReadMidiControls(const MixerMidiControl* control,
                                             const ChannelValuesBase& values);
        struct ControlledLevel
        {
            bool valid = false;
            bool mute = false;
            float volumeLevel = 0.0f;
            float soundingVolume = 0.0f;
            int32_t panIn = 0;
            MidiControls controls;
            float level = 0.0f;
            int32_t pan = 0;
        } mControlledLevel;
        struct PanLaw
        {
            bool valid = false;
            int32_t pan = 0;
            int16_t levelQ14 = 0;
            StereoPanCoeffs coefficients{};
        } mPanLaw;
        friend class Track;
    };

    // Up to four sends, named by index.
    class SendList : public DynamicSizeObjectGroup<OutputPath, kMaxSends>
    {
      public:
        explicit SendList(Track* track);
        ~SendList() override;
        Object* ConstructChildObject(int index) override;
        const char* GetChildStorageTypeName() const override { return "Send"; }
        void HandleChildAdded(int index, int count) override;
        void HandleChildRemoved(int index, int count) override;

      private:
        Track* mTrack;
    };

    using SystemHeapObject::operator new;
    using SystemHeapObject::operator delete;

    Track(const char* name, DynamicTrack* owner);
    ~Track() override;

    // --- the hooks of the concrete types ---------------------------------------
    virtual int GetTrackTranspose() const { return 0; }
    virtual int GetTrackTuneQ16() const { return 0; }
    virtual bool CanEnable() const { return true; }
    virtual Cost GetTotalProjectedFixedCost();
    virtual int GetNumOwnedEffectSlots() const { return 0; }
    virtual int GetNumOwnedPatchSlots() const { return 0; }
    virtual void DoProcessMixerParameterSubRate() = 0;
    virtual void DoSendMidiMessageToMixerParameters(const MidiInputDevice* device,
                                                    const MidiMessage& message) = 0;
    // Null for a track that never sounds.
    virtual SoundingTrackData* CreateSoundingTrackData(bool active) = 0;
    // Off the slice, for a track about to sound (a performance being
    // chosen): makes the sounding data that the slice takes when the track
    // next activates, instead of making them there.
    virtual void PrepareSoundingTrackData() {}
    virtual void DoActivate() = 0;
    virtual void DoDeactivate() = 0;
    virtual void DoProcessSubRate() = 0;
    virtual void DoHandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    virtual void DoPanic() = 0;
    virtual bool DoCanEnterDyingHoldState() = 0;
    virtual void DoHandleChannelValuesFilterChange() = 0;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    // Switched on over the API: the sounding data the activating slice takes.
    void PrepareChildValueChange(Object* child, const ParameterValue& newValue) override;

    // --- sub-rate ----------------------------------------------------------------
    void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    void SendMidiMessageToAllSoundingTrackData(const MidiInputDevice* device, const MidiMessage& message);
    void ProcessSubRate();
    void Activate(bool fadeIn);
    void Deactivate();
    void Panic();
    void QuickRelease();
    // Inline: most ticks no data is dying.
    void PruneDeadTrackData()
    {
        if (mNumDying != 0)
            PruneDyingTrackData();
    }
    // Whether any track has dying data: while none has, a walk of the
    // tracks to prune them is left out.
    static bool AnyTrackHasDyingData() { return sNumDyingTrackData.load(std::memory_order_relaxed) != 0; }
    void MoveActiveTrackDataToDyingTrackDataList();
    bool CanAllSoundingTrackDataEnterDyingHoldState();
    bool ShouldMute(const ModulationSourceData* data) const;
    void ProcessMixerParameterSubRateCommon(const ModulationSourceData* data);
    void ProcessSoundingTrackDataMixerParameterSubRate(const ModulationSourceData* data,
                                                       SoundingTrackData& soundingData, bool mute);
    void HandleChannelValuesFilterChange();
    void DisableTrackForInsufficientResources(const char* reason);

    // --- storage -----------------------------------------------------------------
    void StoreCommon(TavuProtocolMessage::TrackCommon& message) const;
    void RecallCommon(const TavuProtocolMessage::TrackCommon& message);

    // --- reading -----------------------------------------------------------------
    Cost GetTrackFixedCost() const { return kTrackFixedCost; }
    bool IsActive() const;
    bool IsEnabledOn() const { return mEnable.GetInt() != 0; }
    bool IsKeyboardEnabled() const { return mEnableKeyboard.GetInt() != 0; }
    int GetMidiInputChannel() const { return mMidiInputChannel.GetInt(); }
    bool IsSoloRegistered() const { return mSolo.GetParent() == this; }
    bool IsSoloOn() const { return IsSoloRegistered() && mSolo.GetInt() != 0; }
    bool IsNoteInKeyZone(int note) const { return note >= mKeyZone.GetBottom() && note <= mKeyZone.GetTop(); }
    ChannelValuesBase::Filter GetChannelValuesFilter() const;

    DynamicTrack* GetDynamicTrack() const { return mOwner; }
    Performance* GetPerformance() const;
    ChannelValuesBase& GetChannelValues() { return mChannelValues; }
    const ChannelValuesBase& GetChannelValues() const { return mChannelValues; }
    SoundingTrackData* GetSoundingTrackData() const { return mSoundingTrackData; }
    int GetNumDyingTrackData() const { return mNumDying; }
    SoundingTrackData* GetDyingTrackData(int index) const
    {
        return index >= 0 && index < mNumDying ? mDying[index] : nullptr;
    }

    BoolParameter& GetEnable() { return mEnable; }
    BoolParameter& GetMute() { return mMute; }
    BoolParameter& GetSolo() { return mSolo; }
    BoolParameter& GetEnableKeyboard() { return mEnableKeyboard; }
    BoolParameter& GetEnableDamper() { return mEnableDamper; }
    BoolParameter& GetEnableOtherControllers() { return mEnableOtherControllers; }
    DiscreteRange& GetKeyZone() { return mKeyZone; }
    IntParameter& GetMidiInputChannelParameter() { return mMidiInputChannel; }
    OutputPath& GetOutput() { return mOutput; }
    const OutputPath& GetOutput() const { return mOutput; }
    SendList& GetSends() { return mSends; }
    const SendList& GetSends() const { return mSends; }

    // The shared "Track Volume" descriptor.
    static const class MinusInfinityGainDecibelParameterDescriptor& GetTrackVolumeDescriptor();

  protected:
    void AddMixerParameters(bool withSolo);
    void SetCurrentTrackData(SoundingTrackData* data);
    void DeleteAllTrackData();
    // Let go in a slice, the data ends its sound there and is freed on the
    // background thread when it can; anywhere else it is deleted at once.
    static void RetireTrackData(SoundingTrackData* data);

  private:
    // Every input of the current data's path words while no path has
    // routes: while they all stay, the words last worked out are written
    // again.
    struct MixerWordInputs
    {
        // The track's change count as it was read, before the words.
        uint32_t changes = 0;
        const SoundingTrackData* data = nullptr;
        // The block is the host's channel block: kept while the host and
        // the data's channel stay.
        const MixerChannelAudioRateParams* block = nullptr;
        const DspSharedMemHostInterface* host = nullptr;
        int channel = 0;
        // The data's own for its life: read through them, not asked again.
        const MixerMidiControl* control = nullptr;
        const ChannelValuesBase* values = nullptr;
        // The switches' change count, read before the switches; with the
        // three controllers' values, switched on or not, they stand for
        // what the MIDI controls give.
        uint32_t controlChanges = 0;
        uint32_t controllers = 0;
        // An instrument's program volume, of which its sounding volume is a
        // function; null for data that only answer the sounding volume.
        const IntParameter* programVolume = nullptr;
        int programVolumeValue = 0;
        int32_t level = 0;
        bool soloActive = false;
        bool mute = false;
        uint32_t soundingVolume = 0;
        int sends = 0;
        OutputPath::UnroutedInputs paths[1 + kMaxSends] = {};
    };
    struct KeptMixerWords
    {
        bool valid = false;
        MixerWordInputs inputs;
        // The block's output paths as they were written.
        uint8_t paths[(1 + kMaxSends) * 12] = {};
        int32_t transitionGain = 0;
        float outputLevel = 0.0f;
        int16_t coefficients[4] = {};
    };
    // Read before the words are worked out: a value another thread changes
    // meanwhile leaves inputs that no longer match.
    bool ReadMixerWordInputs(const SoundingTrackData& soundingData, const MixerChannelAudioRateParams& block,
                             int sends, bool mute, MixerWordInputs& inputs) const;
    // The current data's kept words written again when every input stands;
    // false, with nothing written, when one moved.
    bool WriteKeptMixerWords(SoundingTrackData& soundingData);
    // Out of line, so that the kept words' look stays small: the mute, and
    // the current data's words worked out.
    [[gnu::noinline]] bool WorkOutCurrentMixerWords(const ModulationSourceData* data);
    [[gnu::noinline]] void WorkOutDyingMixerWords(const ModulationSourceData* data, bool mute);
    // Whether the performance's solo decides the mute.
    bool IsMutedBySolo() const;
    // Every value set on the track's mixer parameters (its own, its paths',
    // its sends') and every send added or removed counts here; a value is
    // stored before it is counted, on whichever thread sets it.
    void CountMixerInputChange() { mMixerInputChanges.fetch_add(1, std::memory_order_release); }

    void PruneDyingTrackData();
    void SetNumDying(int count)
    {
        sNumDyingTrackData.fetch_add(count - mNumDying, std::memory_order_relaxed);
        mNumDying = count;
    }
    void ForEachTrackData(void (*call)(SoundingTrackData&));
    void QuickReleaseExcessDyingTrackData();

    DynamicTrack* mOwner;
    BoolParameter mMute;
    BoolParameter mSolo;
    BoolParameter mEnable;
    BoolParameter mEnableKeyboard;
    BoolParameter mEnableDamper;
    BoolParameter mEnableOtherControllers;
    DiscreteRange mKeyZone;
    IntParameter mMidiInputChannel;
    OutputPath mOutput;
    SendList mSends;
    ChannelValuesBase mChannelValues;
    SoundingTrackData* mSoundingTrackData = nullptr;
    KeptMixerWords mKeptMixerWords;
    std::atomic<uint32_t> mMixerInputChanges{0};
    // Oldest first; a fixed array, so that sound continuation never
    // allocates on the sub-rate thread.
    SoundingTrackData* mDying[kMaxDyingTrackData] = {};
    int mNumDying = 0;
    // The dying data of all tracks.
    static inline constinit std::atomic<int> sNumDyingTrackData{0};
};

// A track that never sounds and has no children.
class OffTrack : public Track
{
  public:
    explicit OffTrack(DynamicTrack* owner) : Track("Object", owner) {}
    bool CanEnable() const override { return false; }
    void DoProcessMixerParameterSubRate() override {}
    void DoSendMidiMessageToMixerParameters(const MidiInputDevice*, const MidiMessage&) override {}
    SoundingTrackData* CreateSoundingTrackData(bool) override { return nullptr; }
    void DoActivate() override {}
    void DoDeactivate() override {}
    void DoProcessSubRate() override {}
    void DoPanic() override {}
    bool DoCanEnterDyingHoldState() override { return true; }
    void DoHandleChannelValuesFilterChange() override {}
};

class TrackUtil
{
  public:
    // CC 10: 0 is hard left; otherwise 1..127 moves the pan toward hard left
    // or right, 64 leaving it.
    static int32_t ModulateTrackPanQ30WithCCValue(int32_t panQ30, int ccValue);
    // The gain of a CC 7 or 11 value (64 gives 0.5, 127 gives 1.0).
    static float ControllerGain(int value);
};
} // namespace Quorvane
