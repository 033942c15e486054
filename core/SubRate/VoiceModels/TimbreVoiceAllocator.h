#pragma once

#include "CostProfile/Cost.h"
#include "Engine/AudioTick.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/LinkedList.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "Util/SystemHeapObject.h"

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
    // Channel lists made at once: as many as the models with the most play
    // (an organ's manuals), so a patch changing to one of them in a slice
    // makes none.
    static constexpr int kChannelsMade = 3;
    static constexpr uint32_t kChordWindowMs = 30;

    // Off the sub-rate thread: keeps the note lists of `count` patch slots
    // made, once for the process, for slots first used in a slice.
    static void SetAsideNoteLists(int count = kMaxPatchStates);
    static int GetNumNoteListsSetAside();

    // What a note-on (or a message queued while the patches activate) is on
    // its way to voices, but for its states.
    struct TriggerHeader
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
    };

    // A trigger being made or played, with its states in a list of its own.
    // It owns its states: those that become no voice go back to the pool
    // with it.
    struct TriggerInfo : TriggerHeader
    {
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

    // The states of a trigger waiting in the ring, in order, chained by the
    // initial-state pool's links: the ring sets no room aside for them.
    class QueuedStates
    {
      public:
        class Iterator
        {
          public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = VoiceInitialState*;
            using difference_type = std::ptrdiff_t;
            using pointer = VoiceInitialState* const*;
            using reference = VoiceInitialState* const&;

            explicit Iterator(VoiceInitialState* state = nullptr) : mState(state) {}
            VoiceInitialState* const& operator*() const { return mState; }
            Iterator& operator++()
            {
                mState = VoiceInitialStatePool::mInstance.Next(mState);
                return *this;
            }
            bool operator==(const Iterator& other) const { return mState == other.mState; }
            bool operator!=(const Iterator& other) const { return mState != other.mState; }

          private:
            VoiceInitialState* mState;
        };

        QueuedStates() = default;
        QueuedStates(const QueuedStates&) = delete;
        QueuedStates& operator=(const QueuedStates&) = delete;
        ~QueuedStates() { ReturnStates(); }

        Iterator begin() const { return Iterator(mFirst); }
        Iterator end() const { return Iterator(); }
        std::size_t size() const { return mCount; }
        bool empty() const { return mCount == 0; }
        // Takes the states of `list` in order, leaving it empty; a state the
        // pool did not make is dropped.
        void Take(std::vector<VoiceInitialState*>& list);
        // Appends the states to `list` as far as its reserved room goes (the
        // rest go back to the pool) and is left empty.
        void MoveTo(std::vector<VoiceInitialState*>& list);
        void ReturnStates();

      private:
        VoiceInitialState* mFirst = nullptr;
        VoiceInitialState* mLast = nullptr;
        std::size_t mCount = 0;
    };

    // A trigger in the ring of pending triggers.
    struct QueuedTrigger : TriggerHeader
    {
        QueuedStates states;
    };

    // Room for the states of the note-on being made or played: the most a
    // note-on is given, and what one more patch may append before the
    // program cuts it back.
    static constexpr std::size_t kStatesPerTrigger = kMaxStatesPerNoteOn + kMaxStatesPerPatchNote;

    // The pending triggers, oldest first: a ring of triggers made with the
    // allocator, so that queueing and taking one never touches the heap on
    // the sub-rate thread.
    class PendingTriggerQueue
    {
      public:
        static constexpr std::size_t kCapacity = 128;

        PendingTriggerQueue();
        ~PendingTriggerQueue();
        PendingTriggerQueue(const PendingTriggerQueue&) = delete;
        PendingTriggerQueue& operator=(const PendingTriggerQueue&) = delete;
        bool empty() const { return mCount == 0; }
        std::size_t size() const { return mCount; }
        QueuedTrigger& front() { return mSlots[mFirst]; }
        QueuedTrigger& operator[](std::size_t index) { return mSlots[(mFirst + index) % kCapacity]; }
        const QueuedTrigger& operator[](std::size_t index) const
        {
            return mSlots[(mFirst + index) % kCapacity];
        }
        // False when the ring is full: the trigger is left as it was.
        // Otherwise its states move to the ring and it is left without.
        bool push_back(TriggerInfo& info);
        // The oldest trigger's states go back to the pool with it.
        void pop_front();
        void clear();

        // The triggers in every queue: a slice with none walks no allocator
        // for them.
        static std::size_t GetTotal() { return sTotal.load(std::memory_order_relaxed); }

      private:
        static inline std::atomic<std::size_t> sTotal{0};
        std::unique_ptr<QueuedTrigger[]> mSlots;
        std::size_t mFirst = 0;
        std::size_t mCount = 0;
    };

    using MillisecondCounter = uint32_t (*)();

    // Walked by the slice: pending, then delayed triggers, of every one.
    static std::vector<TimbreVoiceAllocator*> sAllInstances;
    // Set when a voice joins a delayed list, cleared by a walk that found
    // every list empty. Sub-rate thread only, as the lists are.
    static inline bool sDelayedVoicesQueued = false;
    static inline int32_t sLastDelayWalkTick = 0;
    static inline uint64_t sDelayWalks = 0;

    // Listed in sAllInstances at once, or (Later) by List in the slice: one
    // made off the slice is walked only once it is handed over.
    enum class Listing
    {
        Now,
        Later
    };
    explicit TimbreVoiceAllocator(SoundingInstrumentTrackData* soundingData, Listing listing = Listing::Now);
    ~TimbreVoiceAllocator();
    TimbreVoiceAllocator(const TimbreVoiceAllocator&) = delete;
    TimbreVoiceAllocator& operator=(const TimbreVoiceAllocator&) = delete;

    // Sub-rate thread. List joins the walked allocators (from room set aside
    // before); EndInSlice ends the voices and queued notes and leaves the
    // list, after which the allocator may be freed on any thread.
    void List();
    void EndInSlice();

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
    // Inline: most ticks have no delayed voice, and then only the tick moves.
    // True when there was one.
    bool ProcessDelayedVoiceTriggers()
    {
        const int32_t now = AudioTick::sCurrent.load(std::memory_order_relaxed);
        if (mDelayedVoices.IsEmpty())
        {
            mLastDelayTick = now;
            return false;
        }
        CountDownDelayedVoices(now);
        return true;
    }
    // The slice's walk of every listed allocator's delayed voices; true when
    // one had any. While none holds one the walk is skipped: an allocator
    // whose first delayed voice arrives then counts from the last walk.
    static bool ProcessAllDelayedVoiceTriggers()
    {
        const int32_t now = AudioTick::sCurrent.load(std::memory_order_relaxed);
        sLastDelayWalkTick = now;
        ++sDelayWalks;
        return sDelayedVoicesQueued && WalkDelayedVoices();
    }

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
    const QueuedTrigger& GetPendingTrigger(int index) const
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
        // Lists made: a model with more channels moves them only past these.
        int channelRoom = 0;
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
    void CountDownDelayedVoices(int32_t now);
    void QueueDelayedVoice(Voice* voice);
    [[gnu::noinline]] static bool WalkDelayedVoices();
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
    // The walks counted when this allocator was listed: a later one set
    // mLastDelayTick unless it was skipped.
    uint64_t mDelayWalksAtListing = 0;
    bool mListed = false;
    uint32_t mChordStartTime = 0;
    HoldingLists mHolding;
    std::unique_ptr<HeldKeyLists[]> mHeldKeys;
    int mHeldKeysRoom = 0;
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
