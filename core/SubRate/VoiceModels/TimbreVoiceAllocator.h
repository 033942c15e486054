#pragma once

#include "CostProfile/Cost.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/LinkedList.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/SystemHeapObject.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quorvane
{
class MidiInputDevice;
class ModulationSourceData;
class Program;
class ProgramPatchBase;
class SoundingInstrumentTrackData;

// The voice allocator of one sounding instrument track: it turns the track's
// note and pedal messages into voices of the pool, groups the voices of a
// note-on into a cluster, plays mono and legato, keeps "Max # of Notes",
// restrikes, single trigger and exclusive groups, runs delayed and key-off
// voices, releases clusters by the damper and sostenuto pedals, and hears
// from the pool when its voices are stolen or freed. Sub-rate thread only.
class TimbreVoiceAllocator : public SystemHeapObject
{
  public:
    enum ClusterHoldingState : int
    {
        KeyDown = 0,
        SostenutoHeld = 1,
        DamperHeld = 2,
        ReleasedHeld = 3,
        Released = 4,
        QuickReleased = 5,
        kNumHoldingStates = 6
    };
    static constexpr int kMaxPatchStates = 10;
    static constexpr uint32_t kChordWindowMs = 30;

    // One note-on (or a message queued while the patches activate) on its
    // way to voices. It owns its states: those that become no voice go back
    // to the pool with it.
    struct TriggerInfo
    {
        int32_t tick = 0;
        MidiMessage noteMessage;
        bool legato = false;
        bool triggeredByNoteOff = false;
        bool noteOffQueued = false;
        bool isRawMessage = false;
        // The key went up while no note-off could wait behind this note-on:
        // this note-off follows it as soon as it is played.
        bool keyUpKept = false;
        MidiMessage keyUp;
        std::vector<VoiceInitialState*> states;

        TriggerInfo() = default;
        TriggerInfo(TriggerInfo&& other) noexcept { MoveFrom(other); }
        TriggerInfo& operator=(TriggerInfo&& other) noexcept
        {
            MoveFrom(other);
            return *this;
        }
        TriggerInfo(const TriggerInfo&) = delete;
        TriggerInfo& operator=(const TriggerInfo&) = delete;
        ~TriggerInfo() { ReturnStates(); }

        // The states are copied into this trigger's own room when they fit,
        // so that each keeps its buffer and a move never touches the heap.
        void MoveFrom(TriggerInfo& other);
        Cost GetTotalRequiredCost() const;
        // Hands the states still held back to the initial-state pool.
        void ReturnStates();
    };
    // Room for the states of one note-on, made before it is played: the
    // most a note-on is given, and what one more patch may append before
    // the program cuts it back.
    static constexpr std::size_t kStatesPerTrigger = kMaxStatesPerNoteOn + kMaxStatesPerPatchNote;

    // The pending triggers, oldest first: a ring of triggers made with the
    // allocator, so that queueing and taking one never touches the heap on
    // the sub-rate thread.
    class PendingTriggerQueue
    {
      public:
        static constexpr std::size_t kCapacity = 128;

        PendingTriggerQueue();
        bool empty() const { return mCount == 0; }
        std::size_t size() const { return mCount; }
        TriggerInfo& front() { return mSlots[mFirst]; }
        TriggerInfo& operator[](std::size_t index) { return mSlots[(mFirst + index) % kCapacity]; }
        const TriggerInfo& operator[](std::size_t index) const
        {
            return mSlots[(mFirst + index) % kCapacity];
        }
        // False when the ring is full: the trigger is left as it was.
        bool push_back(TriggerInfo&& info);
        // The oldest trigger's states go back to the pool with it.
        void pop_front();
        void clear();

      private:
        std::unique_ptr<TriggerInfo[]> mSlots;
        std::size_t mFirst = 0;
        std::size_t mCount = 0;
    };

    using MillisecondCounter = uint32_t (*)();

    // Walked by the slice: pending, then delayed triggers, of every one.
    static std::vector<TimbreVoiceAllocator*> sAllInstances;

    explicit TimbreVoiceAllocator(SoundingInstrumentTrackData* soundingData);
    ~TimbreVoiceAllocator();
    TimbreVoiceAllocator(const TimbreVoiceAllocator&) = delete;
    TimbreVoiceAllocator& operator=(const TimbreVoiceAllocator&) = delete;

    // The chord window's clock (null restores the monotonic one).
    static void SetMillisecondCounterForTests(MillisecondCounter counter);

    void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    void HandleNoteOn(const MidiInputDevice* device, const MidiMessage& message);
    void HandleNoteOff(const MidiInputDevice* device, const MidiMessage& message);
    bool IsNoteOnIgnoredByMonoPriority(int note) const;
    void TriggerVoices(const MidiInputDevice* device, const MidiMessage& message, bool triggeredByNoteOff);
    void HandleDamper(bool down);
    void HandleSostenuto(bool down);
    // Both pedals again from the channel values.
    void SyncPedalState();
    void CompleteActivation();
    void HandleChannelValuesFilterChange();
    void Panic();

    void ProcessPendingVoiceTriggers();
    void ProcessDelayedVoiceTriggers();

    void Release(VoiceCluster* cluster, int velocity);
    void Release(LinkedList<VoiceCluster>& clusters);
    void Release(Voice* voice, int velocity);
    void QuickRelease(Voice* voice);
    void QuickRelease(LinkedList<Voice>& voices);
    void QuickRelease(VoiceCluster* cluster);
    void QuickRelease(LinkedList<VoiceCluster>& clusters);
    // A restrike's quick release: a cluster left with nothing sounding no
    // longer counts as held by its key, so the key's note-off reaches the
    // cluster that still sounds.
    void QuickReleaseRestruck(LinkedList<Voice>& voices);
    void QuickReleaseQuietestCluster(VoiceCluster** clusters, int count);
    void QuickReleaseAllVoices();
    void QuickReleaseAllVoicesForPatch(ProgramPatchBase* patch);
    void StealAllVoices();
    // Frees everything at once, without a fade.
    void KillAllVoices();

    // --- program changes ---
    // Patches were inserted at `index`, removed there or reordered: the
    // patch states follow their patches.
    void HandlePatchesAdded(int index, int count);
    void HandlePatchesRemoved(int index, int count);
    void HandlePatchesRearranged(const std::vector<int>& newPositions);
    // A patch slot's model changed: its channel count may differ.
    void UpdateNumChannels();

    // --- the pool's notifications ---
    void NotifySteal(Voice* voice);
    void NotifyFree(Voice* voice);
    void NotifySteal(VoiceCluster* cluster);
    void NotifyFree(VoiceCluster* cluster);
    void CheckLastVoiceFreed();

    // --- questions ---
    int GetStealingPriority() const;
    int GetHoldingState(const VoiceCluster* cluster) const;
    bool IsAnotherClusterSoundingOnSameNote(VoiceCluster* cluster) const;
    bool IsLastLowestSoundingNoteForSlot(VoiceCluster* cluster) const;
    void UpdateLowestSoundingNote();
    int GetLowestSoundingNote() const { return mLowestSoundingNote; }
    Voice* GetNewestVoiceForPatch(const ProgramPatchBase* patch) const;
    int GetPatchVoiceCount(const ProgramPatchBase* patch) const;
    // Non-sympathetic clusters around note group g (of 8 notes), for stealing.
    int GetNoteDensity(int group) const;
    float GetTrackLevelFactor() const;

    int GetVoiceCount() const { return mVoiceCount; }
    int GetNumPendingTriggers() const { return static_cast<int>(mPendingTriggers.size()); }
    // A queued note-on with the states its patches asked for.
    const TriggerInfo& GetPendingTrigger(int index) const
    {
        return mPendingTriggers[static_cast<std::size_t>(index)];
    }
    int GetNumClustersInState(ClusterHoldingState state) const { return mHolding[state].GetCount(); }
    LinkedList<VoiceCluster>& GetClustersInState(ClusterHoldingState state) { return mHolding[state]; }
    int GetNumStolenClusters() const { return static_cast<int>(mStolenClusters.count()); }
    int GetNumDelayedVoices() const { return mDelayedVoices.GetCount(); }
    int GetNumChannels() const { return mNumChannels; }
    bool IsDamperDown() const { return mDamperDown; }
    bool IsSostenutoDown() const { return mSostenutoDown; }
    bool HasPlayedNotes() const { return mHasPlayedNotes; }
    SoundingInstrumentTrackData* GetSoundingData() const { return mSoundingData; }
    // The sounding data as modulation data; null without sounding data.
    const ModulationSourceData* GetSoundingSource() const { return mSoundingSource; }

  private:
    using HoldingLists =
        LinkedListGroup<VoiceCluster, kNumHoldingStates, int, &VoiceCluster::GetHoldingListLink>;
    using NoteClusterLists = LinkedListGroup<VoiceCluster, 128, int, &VoiceCluster::GetNoteListLink>;
    using HeldKeyLists = LinkedListGroup<VoiceCluster, 128, int, &VoiceCluster::GetHeldKeyListLink>;

    struct PatchState
    {
        // Newest first.
        LinkedList<Voice> voices;
        int numChannels = 0;
        std::unique_ptr<LinkedList<Voice>[]> noteLists; // 128 per channel
        LinkedList<Voice> exclusiveGroups[128];

        LinkedList<Voice>* NoteList(int channel, int note)
        {
            return channel >= 0 && channel < numChannels ? &noteLists[channel * 128 + (note & 0x7F)]
                                                         : nullptr;
        }
        void EnsureChannels(int channels);
    };

    PatchState* StateFor(const ProgramPatchBase* patch) const;
    VoiceModelHost::VoiceAssignment Settings() const;
    bool IsMono() const;
    void AllocateVoices(TriggerInfo& info);
    bool TriggerMonoLegato(TriggerInfo& info);
    template <bool Sympathetic> void PrepareNewCluster(const MidiMessage& message, VoiceCluster* cluster);
    void HandleNoteOffForCluster(VoiceCluster* cluster, const MidiInputDevice* device,
                                 const MidiMessage& message);
    void NotifyKeyReleased(VoiceCluster* cluster, int velocity, Voice::KeyReleaseMode mode);
    void LeaveVoiceLists(Voice* voice);
    void LeaveClusterLists(VoiceCluster* cluster);
    void SetHoldingState(VoiceCluster* cluster, ClusterHoldingState state);
    bool QueueRawMessage(const MidiMessage& message, int32_t tick);
    // A note-off that found the ring full while the patches activate.
    void KeepKeyUpOfQueuedNote(const MidiMessage& message);
    // The kept note-off of a note-on just played.
    void PlayKeptKeyUp(TriggerInfo& entry);
    bool IsActivating() const;
    HeldKeyLists* HeldKeys(int channel) const
    {
        return channel >= 0 && channel < mNumChannels ? &mHeldKeys[channel] : nullptr;
    }

    SoundingInstrumentTrackData* mSoundingData;
    // The same data as the modulation data of the track's notes.
    const ModulationSourceData* mSoundingSource;
    Program* mProgram;
    bool mDrum;
    bool mDamperDown = false;
    bool mSostenutoDown = false;
    bool mHasPlayedNotes = false;
    int mVoiceCount = 0;
    int mLowestSoundingNote = 127;
    int mNoteGroupCounts[16] = {};
    int mNumChannels = 0;
    int32_t mLastDelayTick = 0;
    uint32_t mChordStartTime = 0;
    HoldingLists mHolding;
    std::unique_ptr<HeldKeyLists[]> mHeldKeys;
    NoteClusterLists mNoteLists;
    std::bitset<128> mStolenClusters;
    std::bitset<128> mSostenutoNotes;
    std::vector<std::unique_ptr<PatchState>> mPatchStates;
    LinkedList<Voice> mDelayedVoices;
    PendingTriggerQueue mPendingTriggers;
    // Reused by every note-on, so playing does not allocate.
    TriggerInfo mScratch;
    // The pending trigger being played, taken off the ring.
    TriggerInfo mTaken;
};
} // namespace Quorvane
