#pragma once

#include "Bank/MacroModifiers.h"
#include "Bank/MixerMidiControl.h"
#include "Bank/ScaleAndKey.h"
#include "Bank/TrackEffectRack.h"
#include "Bank/VoiceAssignmentSettings.h"
#include "Engine/PoolObject.h"
#include "Object/DatabaseObject.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ObjectIndex.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/CommonModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "Util/BackgroundDeletion.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Program;
} // namespace TavuProtocolMessage

namespace Quorvane
{

class InstrumentTrack;
class MidiMessage;
struct VoiceInitialState;
class Performance;
class SoundingInstrumentTrackData;
class SoundingTrackData;
class Track;
class TimbreVoiceAllocator;

// The sound of an instrument track: patch slots, an effect rack, the voice
// assignment with its chord, the macros, common modulators, scales,
// transpose, random pitch range, volume and the track's mixer MIDI control.
// A sound database record of its own, kept in the program pool while loaded.
class Program : public StorableServerObject<TavuProtocolMessage::Program, DatabaseObject, false>,
                public PoolObject,
                public DynamicModulatorOwner<CommonModulatorList>,
                public Object::Listener,
                public BackgroundDeletable
{
  public:
    static constexpr int kStorageVersion = 2;
    // Held while a program's last reference is dropped in the background,
    // and by the services while they use objects and descriptors. Never
    // destroyed: descriptors that are statics may still be told at exit.
    static RecursiveMutex& sBackgroundDeletionMutex;
    static constexpr int kMaxPatches = 10;
    static constexpr int kMaxPerformancePatches = 20;
    static constexpr int kMaxPerformanceEffects = 18;

    // The program's patch slots, "0" to "9", each named and numbered by its
    // position. A performance owns at most kMaxPerformancePatches over all
    // its tracks' programs.
    class PatchList : public DynamicSizeObjectGroup<DynamicProgramPatch, kMaxPatches>
    {
      public:
        PatchList(const char* name, Program* program);
        ~PatchList() override;

        void HandleChildAdded(int index, int count) override;
        void HandleChildAboutToBeRemoved(int index, int count) override;
        void HandleChildRemoved(int index, int count) override;
        void HandleChildRearranged(const std::vector<int>& newPositions) override;
        int GetNumCreatableChildObjects(int requested) const override;
        Object* ConstructChildObject(int index) override;
        // A new patch is built by the thread that asks, and a deleted one
        // freed there; the slice adds it, or quietens it and takes it out.
        bool PreparesChildObjects() const override { return true; }
        bool FreesChildObjectsOffTheSlice() const override { return true; }

        void RenumberPatchObjectIndex(int from);
        void DeletePatchesAtEnd(int count);
        void HandleAdoptionByTrack(Track* track);
        Cost GetTotalFixedCost(bool projected) const;
        int GetNumAllocatedAndReservedPatchSlots() const;
        int GetNumPatches() const { return GetNumChildObjectsUnlocked(); }
        DynamicProgramPatch* GetPatch(int index) const
        {
            return index >= 0 && index < GetNumPatches()
                       ? static_cast<DynamicProgramPatch*>(GetChildObjectUnlocked(index))
                       : nullptr;
        }

      private:
        Program* mProgram;
    };

    // The track and its performance, when the program belongs to one.
    explicit Program(const char* name = "Program", Track* instrumentTrack = nullptr,
                     Performance* performance = nullptr);
    ~Program() override;
    // Every program shared between threads is made here: wherever its last
    // reference goes, that one release decides where it is freed, so no
    // holder's count check can race another holder letting go.
    static std::shared_ptr<Program> Create(const char* name = "Program", Track* instrumentTrack = nullptr,
                                           Performance* performance = nullptr);

    // Storage.
    int GetStorageVersion() const override { return kStorageVersion; }
    const int* GetAssociatedDatabaseTypes() const override;
    void Store(TavuProtocolMessage::Program& message) const override;
    void Recall(const TavuProtocolMessage::Program& message) override;
    // On the background loader: the pooled program read from its record.
    Status DoBackgroundLoad(bool* cancel) override;
    // Writes the record, then has a pooled copy of the record this program
    // was copied from read again in the background.
    std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) override;

    // --- life on a track (sub-rate thread) ---------------------------------
    // Becomes the track's program: cut to what the performance has room
    // for, then the modulation context, rack and patches follow the track.
    void AdoptByInstrumentTrack(InstrumentTrack* track);
    void OrphanFromInstrumentTrack();
    void Activate(SoundingInstrumentTrackData* soundingData, bool fadeIn);
    void Deactivate();
    bool IsActive() const { return mSoundingData != nullptr; }
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait);
    void DeactivatePcm();
    // Once per tick while the sounding data holds a mixer channel.
    void ProcessProgramSubRate();
    Cost GetTotalFixedCost(bool projected) const;
    // The voices a note-on needs (the caller owns the states): each active
    // patch's, times the chord's notes and the unison voices.
    void GetRequiredVoiceInfo(const MidiMessage& noteOn, std::vector<VoiceInitialState*>& states);
    bool AllPatchesCanDoMonoLegato() const;
    // The smallest non-zero limit of the patches; 0 when none has one.
    int GetRestrikeLimitForNote(int note) const;
    // The tags of the voice models the patches play.
    void AddVoiceModelTags(std::set<std::string>& tags) const;
    // Frees the sounding data's voices at once, without a fade.
    void KillAllVoices();
    // A patch slot changed its model: the allocator's channel count follows.
    void HandlePatchTypeChanged();
    TimbreVoiceAllocator* GetVoiceAllocator() const;
    // What the patches' activation needs of the track.
    PoolObject::LoadStatusListener* GetLoadStatusListener() const;
    bool IsPcmAlreadyActive() const;

    // Lets the reference go. The last reference of a program from Create,
    // let go on the sub-rate thread (here or by any other holder there),
    // orphans it from its track and hands it to the background task thread
    // without heap or lock (BackgroundDeletion); anywhere else the program
    // is freed by whoever lets go last.
    static void ScheduleBackgroundProgramDeletion(std::shared_ptr<Program>& program);
    // Tests only: runs just before ScheduleBackgroundProgramDeletion lets its
    // reference go, the moment another holder letting go leaves it the last.
    static void SetReleaseHookForTests(void (*hook)());
    // Under sBackgroundDeletionMutex.
    static void BackgroundDeleteProgramHook(std::shared_ptr<Program>& program);

    // The modulation context "Program": the macros (256..272), the common
    // modulators (307..338), then the performance's context.
    ModulationContext* GetModulationContext() const override { return const_cast<Program*>(this); }
    Object* GetContextOwnerObject() const override { return const_cast<Program*>(this); }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override;

    void ObjectValueChanged(Object* object) override;
    // Whether a change of `object` quick-releases the sounding voices: "Single
    // Trigger" always, "Hold" when turned off, the hold range's keys while
    // "Hold" is on.
    bool ChangeReleasesVoices(const Object* object) const;

    Track* GetInstrumentTrack() const { return mInstrumentTrack; }
    Performance* GetPerformance() const { return mPerformance; }
    SoundingTrackData* GetSoundingTrackData() const;
    SoundingInstrumentTrackData* GetSoundingInstrumentTrackData() const { return mSoundingData; }
    bool IsAnyPatchSoloed() const { return mAnyPatchSoloed != 0; }

    StringParameter& GetNameParameter() { return mName; }
    VoiceAssignmentSettings& GetVoiceAssignmentSettings() { return mVoiceAssignmentSettings; }
    MacroModifiers& GetMacroModifiers() { return mMacroModifiers; }
    PatchList& GetPatches() { return mPatches; }
    CommonModulatorList& GetCommonModulators() { return GetMutableModulators(); }
    TrackEffectRack& GetEffectRack() { return mEffectRack; }
    ScaleList& GetScaleList() { return mScaleList; }
    ObjectIndex& GetScale() { return mScale; }
    IntParameter& GetTranspose() { return mTranspose; }
    IntParameter& GetRandomPitchRange() { return mRandomPitchRange; }
    IntParameter& GetVolume() { return mVolume; }
    MixerMidiControl& GetMixerMidiControl() { return mMixerMidiControl; }

  private:
    // The deleter of the programs from Create.
    struct LastReferenceRelease;
    // The background task thread: the program handed over is freed.
    void RunBackgroundDeletion() override;
    void ListenToSettings(bool listen);
    void RecallPatches(const TavuProtocolMessage::Program& message);

    Track* mInstrumentTrack;
    Performance* mPerformance;
    // The sounding data playing the program; none while inactive.
    SoundingInstrumentTrackData* mSoundingData = nullptr;
    uint8_t mAnyPatchSoloed = 0;
    // The unison words in the sounding data's modifiers stand while the
    // settings' unison stamp is the one they were worked out at and no
    // route reached them; a new sounding data is written on its first tick.
    bool mUnisonKept = false;
    uint32_t mUnisonStamp = 0;

    StringParameter mName;
    VoiceAssignmentSettings mVoiceAssignmentSettings;
    MacroModifiers mMacroModifiers;
    PatchList mPatches;
    TrackEffectRack mEffectRack;
    ScaleList mScaleList;
    ObjectIndex mScale;
    IntParameter mTranspose;
    IntParameter mRandomPitchRange;
    IntParameter mVolume;
    MixerMidiControl mMixerMidiControl;
};

} // namespace Quorvane
