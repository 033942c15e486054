#pragma once

#include "Bank/DynamicArpeggiator.h"
#include "Bank/Program.h"
#include "Bank/Track.h"
#include "Engine/PoolObject.h"
#include "Object/DatabaseObject.h"
#include "Object/ProgressItem.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "Util/BackgroundDeletion.h"

#include "Util/InlineTask.h"
#include "Util/ListenerList.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class InstrumentTrack;
class Program;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class InstrumentTrack;
class SoundingInstrumentTrackData;

// A track with a MIDI channel state of its own, with which its mixer
// parameters are modulated.
class MultiSoundingTrack : public Track
{
  public:
    class MixerParameterModulationSourceData : public ChannelValuesModulationSourceData
    {
      public:
        explicit MixerParameterModulationSourceData(MultiSoundingTrack* track);
        Performance* GetPerformance() const override { return mTrack->GetPerformance(); }

      private:
        MultiSoundingTrack* mTrack;
    };

    MultiSoundingTrack(const char* name, DynamicTrack* owner);

    void DoProcessMixerParameterSubRate() override;
    void DoSendMidiMessageToMixerParameters(const MidiInputDevice* device,
                                            const MidiMessage& message) override;

    MixerParameterModulationSourceData& GetMixerParameterData() { return mMixerParameterData; }

  protected:
    MixerParameterModulationSourceData mMixerParameterData;
};

// The track's hold on its program, the track's child "Program": it holds the
// current program and reaches through to it, so that paths through the
// container find the program's children. The program's parent is the track.
// Its mutex guards only the pointer, for readers on other threads.
class ProgramContainer : public StorableServerObject<TavuProtocolMessage::Program, DatabaseObject, false>
{
  public:
    static constexpr int kStorageVersion = 2;

    explicit ProgramContainer(InstrumentTrack* track);
    ~ProgramContainer() override;

    std::shared_ptr<Program> GetProgram() const;
    // Sub-rate thread: the new program becomes the track's; the old one is
    // let go off the sub-rate thread.
    void ReplaceProgram(InstrumentTrack* track, std::shared_ptr<Program> program);

    int GetStorageVersion() const override { return kStorageVersion; }
    const TavuProtocolMessage::ObjectInfo* GetObjectInfo() const override;
    void SetObjectInfo(const TavuProtocolMessage::ObjectInfo& info) override;
    void UpdateManagedObjectInfo(TavuProtocolMessage::ObjectInfo& info) override;
    const int* GetAssociatedDatabaseTypes() const override;
    Poco::UUID GetDatabaseUuid() const override;
    std::int64_t GetDatabaseRowId() const override;
    void SetDatabaseRowId(std::int64_t rowId) override;
    Poco::UUID GetCopiedFromDatabaseUuid() const override;
    std::int64_t GetCopiedFromDatabaseRowId() const override;
    bool LoadFromDatabase(std::int64_t rowId, bool takeIdentity) override;
    std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) override;
    // A user copy is recorded for undo and comes back as an internal one;
    // any other starts a program change with sound continuation.
    bool CopyFromDatabase(std::int64_t rowId, ChangeType changeType) override;
    int GetNumChildObjects() const override;
    using DatabaseObject::GetMutableChildObject;
    Object* GetMutableChildObject(int index) const override;
    Object* GetChildObjectUnchecked(int index) const override;
    void Store(TavuProtocolMessage::Program& message) const override;
    void Recall(const TavuProtocolMessage::Program& message) override;
    // A program change to the serialized program; true at once.
    bool ReadFromBuffer(const std::string& bareMessage) override;
    bool RecallDefaultSettings() override;

  private:
    InstrumentTrack* mTrack;
    mutable std::mutex mMutex;
    std::shared_ptr<Program> mProgram;
};

// What binds to a track's program in the slice once a new one arrives is
// told of it on the loading thread first, so that it makes the room its
// binding then takes there (listener entries): the slice's rebinding needs no
// heap.
class ProgramBindingPreparer
{
  public:
    virtual ~ProgramBindingPreparer() = default;
    // Loading thread, the track's change context held; `program` is not yet
    // reached by any other thread.
    virtual void PrepareProgramBindings(InstrumentTrack& track, Program& program) = 0;
};

// The track type that plays a program. Program changes never block the
// sub-rate thread: the new program is built, and its PCM data loaded, on the
// background task thread; only the swap runs on the sub-rate thread. A change
// of type 0 lets the current sound fade first, one of type 1 (sound
// continuation) lets it die out while the new program already plays.
class InstrumentTrack
    : public StorableServerObject<TavuProtocolMessage::InstrumentTrack, MultiSoundingTrack, false>,
      public PoolObject::LoadStatusListener
{
  public:
    enum ProgramChangeType : int
    {
        ProgramChangeAfterFade = 0,
        ProgramChangeSoundContinuation = 1,
    };

    // Shared by the track, its queued tasks and the background step. The
    // background step holds the mutex while it uses the track (activating
    // the PCM, waiting for its loads); the track's destructor takes it to
    // cut the link. The sub-rate side never takes it: it marks a change
    // cancelled and reads the link and the activation without it. Made by
    // MakeProgramChangeContext: let go last in a slice, it is freed on the
    // background thread.
    struct ProgramChangeContext final : BackgroundDeletable
    {
        std::atomic<InstrumentTrack*> track{nullptr}; // null once the track is gone
        ProgramChangeType type = ProgramChangeAfterFade;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> pcmActivated{false};
        std::mutex mutex;
        // Run on the sub-rate thread once the new program is in place; not
        // for a change that was cancelled or failed.
        std::function<void(Program*)> installed;
        // The stored program a recall from a buffer reads.
        std::string bytes;
        // Made by the background step for the program it built when the
        // track sounded, so that the slice only takes it over; owned here
        // until then.
        SoundingInstrumentTrackData* prepared = nullptr;

        ~ProgramChangeContext();
        void RunBackgroundDeletion() override { delete this; }
    };
    using ContextPointer = std::shared_ptr<ProgramChangeContext>;
    static ContextPointer MakeProgramChangeContext();
    // Made where the change is asked for; queued and run without the heap.
    using BackgroundStep = InlineTask;

    struct ProgramChangeRequest
    {
        ContextPointer context;
        BackgroundStep step;
    };

    static constexpr const char* kLoadingProgressName = "Loading Track Data";
    static constexpr const char* kInsufficientPcmMemoryReason = "Insufficient PCM Memory";
    // How long a background step waits for the program's PCM loads before it
    // gives the change up.
    static constexpr int kPcmLoadWaitMs = 30000;

    explicit InstrumentTrack(DynamicTrack* owner);
    ~InstrumentTrack() override;

    // --- the track's hooks -----------------------------------------------------
    int GetTrackTranspose() const override { return 12 * mOctaveShift.GetInt(); }
    int GetTrackTuneQ16() const override;
    Cost GetTotalProjectedFixedCost() override;
    int GetNumOwnedPatchSlots() const override;
    int GetNumOwnedEffectSlots() const override;
    SoundingTrackData* CreateSoundingTrackData(bool active) override;
    void DoActivate() override;
    void DoDeactivate() override;
    void DoProcessSubRate() override;
    void DoHandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message) override;
    void DoPanic() override;
    bool DoCanEnterDyingHoldState() override;
    void DoHandleChannelValuesFilterChange() override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // --- program changes (from the container) ------------------------------------
    void DoSstProgramChange(std::int64_t databaseRowId, std::function<void(Program*)> installed = {});
    void DoProgramChange(const std::string& serializedProgram);
    void DoProgramChangeToDefault();
    void ScheduleProgramChange(const ContextPointer& context, BackgroundStep step);
    void ProcessDeferredProgramChange(bool trackActive);
    static void CompleteProgramChangeHook(const ContextPointer& context, std::shared_ptr<Program> program);
    void CompleteProgramChange(const ContextPointer& context, std::shared_ptr<Program> program);
    void DoCompleteProgramChange(std::shared_ptr<Program> program, bool soundContinuation, bool pcmActivated,
                                 SoundingInstrumentTrackData** prepared = nullptr);
    void ReplaceProgram(std::shared_ptr<Program> program);
    // With `prepared` (made for the current program off the slice) taken
    // over, else new data made here; `prepared` is owned by the caller.
    void RepopulateActiveTrackData(bool pcmActivated, SoundingInstrumentTrackData** prepared = nullptr);
    // The sounding data of its program.
    void PrepareSoundingTrackData() override;
    bool HasPreparedSoundingTrackData() const { return mPreparedTrackData.load() != nullptr; }

    // The background steps (background task thread).
    static void DoAsynchronousProgramRecallFromBuffer(const ContextPointer& context,
                                                      const std::string& bytes);
    static void DoAsynchronousProgramRecallDefaultSettings(const ContextPointer& context);
    static void DoAsynchronousProgramCopyFromDatabase(const ContextPointer& context, std::int64_t rowId);
    static void DoAsynchronousProgramRecallCommon(const ContextPointer& context,
                                                  const TavuProtocolMessage::Program& message);
    static void HandleAsynchronousProgramRecallFailure(const ContextPointer& context);

    // --- loading ---------------------------------------------------------------
    void ListenToLoadingPoolObject(PoolObject* object) override;
    void HandleAllLoadsComplete() override;
    void HandleLoadFailure(PoolObject* object, PoolObject::Status status) override;

    // --- storage ---------------------------------------------------------------
    void Store(TavuProtocolMessage::InstrumentTrack& message) const override;
    void Recall(const TavuProtocolMessage::InstrumentTrack& message) override;

    ProgramContainer& GetProgramContainer() { return mProgramContainer; }
    std::shared_ptr<Program> GetProgram() const { return mProgramContainer.GetProgram(); }
    DynamicArpeggiator& GetArpeggiator() { return mArpeggiator; }
    IntParameter& GetOctaveShift() { return mOctaveShift; }
    IntParameter& GetTune() { return mTune; }
    ProgressItem& GetLoadingProgress() { return mLoadingProgress; }
    bool HasDeferredProgramChange() const { return mDeferred.has_value(); }
    const ContextPointer& GetProgramChangeInProgress() const { return mInProgress; }

    // Those told of each program before the slice takes it over; one that
    // leaves with RemoveAndWait is told no more once that returns.
    static ListenerList<ProgramBindingPreparer>& GetProgramBindingPreparers();

    // The shared "Track Octave Shift" and "Track Tune" descriptors.
    static const ParameterDescriptor* GetOctaveShiftDescriptor();
    static const ParameterDescriptor* GetTuneDescriptor();

  private:
    void PerformProgramChange(ProgramChangeRequest&& request);
    void CancelProgramChanges();
    void ResetAllLoadsComplete();
    // False when the wait timed out; a change marked cancelled ends it.
    bool WaitForAllLoadsComplete(int timeoutMs, const std::atomic<bool>& cancelled);
    // Wakes a background wait for a change just marked cancelled.
    void WakeLoadWait();

    ProgressItem mLoadingProgress;
    ObjectIdParameter mLoadingProgressId;
    ProgramContainer mProgramContainer;
    DynamicArpeggiator mArpeggiator;
    IntParameter mOctaveShift;
    IntParameter mTune;
    // Only the newest of a burst waits here, in place.
    std::optional<ProgramChangeRequest> mDeferred;
    ContextPointer mInProgress;

    std::mutex mLoadsMutex;
    std::condition_variable mLoadsCondition;
    bool mAllLoadsComplete = false;
    // Made off the slice by PrepareSoundingTrackData; taken by the slice.
    std::atomic<SoundingInstrumentTrackData*> mPreparedTrackData{nullptr};
};
} // namespace Quorvane
