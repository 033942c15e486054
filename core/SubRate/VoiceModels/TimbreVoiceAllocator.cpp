/*
 * Turns a track's notes into voices from the shared VoicePool and tracks them until the pool takes
 * them back. A note-on passes from HandleMidiMessage to TriggerVoices, which gathers initial
 * states and either allocates at once or parks the trigger in a fixed ring for
 * ProcessPendingVoiceTriggers. A struck note becomes a cluster whose place in mHolding tells what
 * still holds it, while its voices sit in per-patch lists. The pool reports back through
 * NotifySteal and NotifyFree, which unlink and recount, so EndInSlice must run while those
 * callbacks can still reach the allocator.
 */
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"

#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "MIDI/ChannelValues.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "Util/TimeUtil.h"

#include <algorithm>
#include <mutex>

namespace Quorvane
{
// Raw pointers to the listed allocators, which WalkDelayedVoices goes through. List adds an entry
// and EndInSlice takes it out, so an allocator mustn't be destroyed while it is still in here.
std::vector<TimbreVoiceAllocator*> TimbreVoiceAllocator::sAllInstances;

namespace
{
// Null selects the system counter. A test can install its own to control the chord window.
TimbreVoiceAllocator::MillisecondCounter gMilliseconds = nullptr;

const VoiceModelHost& AllocatorHost()
{
    return VoiceModelHost::Get();
}

uint32_t Now()
{
    return gMilliseconds != nullptr ? gMilliseconds() : TimeUtil::GetMillisecondCounter();
}

int32_t CurrentTick()
{
    // Relaxed order is enough for reading the tick number itself, but this load doesn't make other
    // data written by the audio side visible.
    return AudioTick::sCurrent.load(std::memory_order_relaxed);
}

VoicePool& Pool()
{
    return VoicePool::mInstance;
}

bool IsActiveOrDeactivating(const ProgramPatchBase* patch)
{
    const DelayedActivationBase::State state = patch->GetActivationState();
    return state == DelayedActivationBase::Active || state == DelayedActivationBase::Deactivating;
}

// A patch still waiting for its slot or its cost, as the patches of a just
// chosen performance do while the dying one holds them, takes its notes too:
// its voices wait in the delayed list until it is active.
bool TakesNotes(const ProgramPatchBase* patch)
{
    return patch->GetActivationState() == DelayedActivationBase::Activating || IsActiveOrDeactivating(patch);
}

// Slots' note lists made off the slice for the slice to take when a slot is
// used for the first time, as it is when a patch is added in a slice. The
// lock is held for a pointer move.
class NoteListStock
{
  public:
    static constexpr int kCapacity = TimbreVoiceAllocator::kMaxPatchStates;
    // One list for each pair of channel and note number, so a block covers kChannelsMade channels
    // of 128 notes.
    static constexpr std::size_t kLists = static_cast<std::size_t>(TimbreVoiceAllocator::kChannelsMade) * 128;

    using Block = std::unique_ptr<LinkedList<Voice>[]>;

    // Returns null when the stock is empty, and the caller then has to allocate a block itself.
    Block Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mCount == 0)
            return nullptr;
        return std::move(mBlocks[--mCount]);
    }
    // Tops the stock up one block at a time. The count is capped at the capacity, without which
    // the loop could never reach its goal.
    void FillTo(int count)
    {
        count = std::min(count, kCapacity);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                if (mCount >= count)
                    return;
            }
            // Made outside the lock so that a slice calling Take doesn't wait for an allocation.
            // Another filler may have used the last place meanwhile, hence the second check; the
            // surplus block is then destroyed after the lock is released, because the lock guard
            // is declared later.
            auto made = std::make_unique<LinkedList<Voice>[]>(kLists);
            std::lock_guard<std::mutex> lock(mMutex);
            if (mCount < kCapacity)
                mBlocks[mCount++] = std::move(made);
        }
    }
    int GetCount()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

  private:
    std::mutex mMutex;
    // The first mCount entries hold blocks and the rest are null.
    Block mBlocks[kCapacity];
    int mCount = 0;
};
NoteListStock gNoteListStock;

// A note-on of velocity 0 counts 64.
int NoteOnVelocity(const MidiMessage& message)
{
    const int velocity = message.GetVelocity(false);
    return velocity == 0 ? 64 : velocity;
}

int ReleaseVelocityOf(const MidiMessage& message)
{
    // A note-on status with velocity 0 means key-up and carries no release velocity, so it counts
    // 64. A real note-off keeps its own value, even 0.
    return (message.GetStatusByte() & 0xF0) == 0x90 ? NoteOnVelocity(message) : message.GetVelocity(false);
}

// Iterates a list whose current element may leave it.
template <class T, class Visit> void ForEachSafely(LinkedList<T>& list, Visit&& visit)
{
    ListLink<T>* link = list.First();
    while (link != nullptr)
    {
        // Read before the visit, because the visitor may unlink or free the current element. The
        // visitor has to leave the following element in the list, since the walk continues from
        // it.
        ListLink<T>* next = link->next;
        visit(link->owner);
        link = next;
    }
}
} // namespace

// --- TriggerInfo -----------------------------------------------------------------------------

void TimbreVoiceAllocator::TriggerInfo::MoveFrom(TriggerInfo& other)
{
    // Moving onto itself would return the states to the pool first and lose them.
    if (this == &other)
        return;
    ReturnStates();
    static_cast<TriggerHeader&>(*this) = other;
    // Copies the pointers when they fit the room already reserved, otherwise takes over the other
    // vector's buffer, so neither way allocates. The clear below leaves each state with one owner.
    if (states.capacity() >= other.states.size())
        states.assign(other.states.begin(), other.states.end());
    else
        states = std::move(other.states);
    other.states.clear();
}

Cost TimbreVoiceAllocator::TriggerInfo::GetTotalRequiredCost() const
{
    // Null entries are states that AllocateVoices has already handed to a voice, so the sum covers
    // what this trigger still owns.
    Cost total = Cost::Zero;
    for (const VoiceInitialState* state : states)
        if (state != nullptr)
            total += state->voiceCost;
    return total;
}

void TimbreVoiceAllocator::TriggerInfo::ReturnStates()
{
    // The list can contain nulls after AllocateVoices, so the pool's Free must accept a null
    // state.
    for (VoiceInitialState* state : states)
        VoiceInitialStatePool::mInstance.Free(state);
    states.clear();
}

// --- queued states ---------------------------------------------------------------------------

void TimbreVoiceAllocator::QueuedStates::Take(std::vector<VoiceInitialState*>& list)
{
    // Chains the states through links kept in the pool, so a ring slot needs no vector of its own
    // and queueing doesn't allocate. Whatever the slot still held goes back first.
    ReturnStates();
    VoiceInitialStatePool& pool = VoiceInitialStatePool::mInstance;
    for (VoiceInitialState* state : list)
    {
        // Linking to null first cuts a stale successor, so the chain ends at the state added last.
        // Null entries and states the pool refuses to link are left out.
        if (state == nullptr || !pool.Link(state, nullptr))
            continue;
        if (mLast != nullptr)
            pool.Link(mLast, state);
        else
            mFirst = state;
        mLast = state;
        ++mCount;
    }
    list.clear();
}

// Hands the chain over in its original order and leaves this one empty. The list isn't allowed to
// grow: with room for 8 and 10 states queued, the last two go back to the pool instead of forcing
// an allocation in a slice.
void TimbreVoiceAllocator::QueuedStates::MoveTo(std::vector<VoiceInitialState*>& list)
{
    VoiceInitialStatePool& pool = VoiceInitialStatePool::mInstance;
    for (VoiceInitialState* state = mFirst; state != nullptr;)
    {
        VoiceInitialState* next = pool.Next(state);
        if (list.size() < list.capacity())
            list.push_back(state);
        else
            pool.Free(state);
        state = next;
    }
    mFirst = mLast = nullptr;
    mCount = 0;
}

void TimbreVoiceAllocator::QueuedStates::ReturnStates()
{
    VoiceInitialStatePool& pool = VoiceInitialStatePool::mInstance;
    for (VoiceInitialState* state = mFirst; state != nullptr;)
    {
        // The successor has to be read before Free, because the pool owns the state and its link
        // afterwards.
        VoiceInitialState* next = pool.Next(state);
        pool.Free(state);
        state = next;
    }
    mFirst = mLast = nullptr;
    mCount = 0;
}

// --- pending triggers ------------------------------------------------------------------------

TimbreVoiceAllocator::PendingTriggerQueue::PendingTriggerQueue()
    : mSlots(std::make_unique<QueuedTrigger[]>(kCapacity))
{
}

// The total is shared by the queues of all allocators, so entries still waiting here are taken off
// it or it would stay too high.
TimbreVoiceAllocator::PendingTriggerQueue::~PendingTriggerQueue()
{
    sTotal.fetch_sub(mCount, std::memory_order_relaxed);
}

bool TimbreVoiceAllocator::PendingTriggerQueue::push_back(TriggerInfo& info)
{
    // On a full ring nothing is taken, so the caller still owns the states and has to return them.
    if (mCount == kCapacity)
        return false;
    // The slot after the newest entry, wrapped round: with a capacity of 8, first at 6 and 3
    // entries, the next goes to (6 + 3) % 8 = 1.
    QueuedTrigger& slot = mSlots[(mFirst + mCount) % kCapacity];
    static_cast<TriggerHeader&>(slot) = info;
    slot.states.Take(info.states);
    ++mCount;
    sTotal.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void TimbreVoiceAllocator::PendingTriggerQueue::pop_front()
{
    if (mCount == 0)
        return;
    // Returns any states still chained to the slot. A caller that wants them has to move them out
    // before the pop, as ProcessPendingVoiceTriggers does.
    mSlots[mFirst].states.ReturnStates();
    mFirst = (mFirst + 1) % kCapacity;
    --mCount;
    sTotal.fetch_sub(1, std::memory_order_relaxed);
}

void TimbreVoiceAllocator::PendingTriggerQueue::clear()
{
    while (!empty())
        pop_front();
    mFirst = 0;
}

// --- patch states ----------------------------------------------------------------------------

void TimbreVoiceAllocator::PatchState::EnsureChannels(int channels)
{
    // Makes room for the channels of one patch, at least one, and doesn't shrink. Growth past the
    // allocated room is put off while the patch has voices, because their links point into the old
    // lists. AllocateVoices asks again on later notes, and until it succeeds callers of NoteList
    // must expect null for a channel without lists.
    channels = std::max(channels, 1);
    // The lists move only while no voice is in them.
    if (channels <= numChannels || (channels > channelRoom && !voices.IsEmpty()))
        return;
    if (channels > channelRoom)
    {
        // Even a patch with one channel gets kChannelsMade, so the usual sizes fit a block from
        // the stock and later growth within that room is just a new count. A larger request can't
        // use the stock and allocates.
        const int room = std::max(channels, kChannelsMade);
        std::unique_ptr<LinkedList<Voice>[]> made = room == kChannelsMade ? gNoteListStock.Take() : nullptr;
        if (made == nullptr)
            made = std::make_unique<LinkedList<Voice>[]>(static_cast<std::size_t>(room) * 128);
        // Replacing the old lists loses nothing: voices leave the patch's voice list and its note
        // list together, so an empty voice list means empty note lists.
        noteLists = std::move(made);
        channelRoom = room;
    }
    numChannels = channels;
}

// May allocate, so it belongs outside the slice. It raises the stock to count blocks and does
// nothing if that many are there.
void TimbreVoiceAllocator::SetAsideNoteLists(int count)
{
    gNoteListStock.FillTo(count);
}

int TimbreVoiceAllocator::GetNumNoteListsSetAside()
{
    return gNoteListStock.GetCount();
}

// --- life ------------------------------------------------------------------------------------

void TimbreVoiceAllocator::SetMillisecondCounterForTests(MillisecondCounter counter)
{
    gMilliseconds = counter;
}

// Looks up the program, the modulation source and the drum flag from the sounding data. Without
// sounding data these stay null or false and the allocator triggers no notes. With a listing other
// than Now, the owner calls List later, and delayed voices aren't walked until then.
TimbreVoiceAllocator::TimbreVoiceAllocator(SoundingInstrumentTrackData* soundingData, Listing listing)
    : mSoundingData(soundingData),
      mSoundingSource(soundingData != nullptr ? AllocatorHost().GetModulationSourceData(*soundingData)
                                              : nullptr),
      mProgram(soundingData != nullptr ? AllocatorHost().GetProgram(*soundingData) : nullptr),
      mDrum(soundingData != nullptr && AllocatorHost().IsDrumTrack(*soundingData)),
      mLastDelayTick(CurrentTick())
{
    // One state for each possible patch is made up front, so adding or removing patches later is
    // just a reordering of pointers.
    mPatchStates.reserve(kMaxPatchStates);
    for (int i = 0; i < kMaxPatchStates; ++i)
        mPatchStates.push_back(std::make_unique<PatchState>());
    // Two separate triggers are needed: mTaken holds the entry being drained from the ring while
    // handling it may fill mScratch in TriggerVoices.
    mScratch.states.reserve(kStatesPerTrigger);
    mTaken.states.reserve(kStatesPerTrigger);
    UpdateNumChannels();
    if (listing == Listing::Now)
        List();
}

TimbreVoiceAllocator::~TimbreVoiceAllocator()
{
    EndInSlice();
}

void TimbreVoiceAllocator::List()
{
    if (mListed)
        return;
    // Room for the allocators of every track and its dying sounds, set
    // aside by the first one, so that one listed in a slice finds it made.
    constexpr std::size_t kListRoom = 256;
    if (sAllInstances.capacity() < kListRoom)
        sAllInstances.reserve(kListRoom);
    // Restarts the delay clock, so time that passed before listing isn't counted against waiting
    // voices.
    mLastDelayTick = CurrentTick();
    // Lets QueueDelayedVoice tell whether a walk has happened since listing. Until one has, the
    // tick above is the right starting point.
    mDelayWalksAtListing = sDelayWalks;
    sAllInstances.push_back(this);
    mListed = true;
    // Voices may have been queued before listing, and the shared flag has to say so or their walk
    // could be skipped.
    if (!mDelayedVoices.IsEmpty())
        sDelayedVoicesQueued = true;
}

// Frees the voices, drops waiting triggers and leaves the list of instances, in that order.
// Calling it twice does no harm to the list: the second call finds mListed false, which is what
// happens when the destructor follows an earlier end.
void TimbreVoiceAllocator::EndInSlice()
{
    KillAllVoices();
    mPendingTriggers.clear();
    if (!mListed)
        return;
    sAllInstances.erase(std::remove(sAllInstances.begin(), sAllInstances.end(), this), sAllInstances.end());
    mListed = false;
}

// Asked of the host at each use instead of being stored, so a changed setting applies from the
// next note. Without a program the defaults apply.
VoiceModelHost::VoiceAssignment TimbreVoiceAllocator::Settings() const
{
    return mProgram != nullptr ? AllocatorHost().GetVoiceAssignment(*mProgram)
                               : VoiceModelHost::VoiceAssignment{};
}

bool TimbreVoiceAllocator::IsMono() const
{
    return Settings().mono;
}

bool TimbreVoiceAllocator::IsActivating() const
{
    return mSoundingData != nullptr &&
           AllocatorHost().GetActivationState(*mSoundingData) == DelayedActivationBase::Activating;
}

// Maps a patch to its bookkeeping by its current index, so the order of mPatchStates has to follow
// the program's patches. Gives null for a null patch or an index out of range, which callers
// check.
TimbreVoiceAllocator::PatchState* TimbreVoiceAllocator::StateFor(const ProgramPatchBase* patch) const
{
    const int index = patch != nullptr ? patch->GetPatchIndex() : -1;
    return index >= 0 && index < kMaxPatchStates ? mPatchStates[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
}

// Gives each patch state the channel count of its own model and sizes the held-key lists for the
// largest of them. With patches of 1 and 3 channels the allocator listens to 3. The count doesn't
// go down when a patch leaves.
void TimbreVoiceAllocator::UpdateNumChannels()
{
    int channels = 1;
    if (mProgram != nullptr)
    {
        const VoiceModelHost& host = AllocatorHost();
        const int numPatches = host.GetNumPatches(*mProgram);
        for (int i = 0; i < numPatches && i < kMaxPatchStates; ++i)
        {
            const ProgramPatchBase* patch = host.GetPatch(*mProgram, i);
            const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
            const int own = model != nullptr ? model->GetNumMidiChannels() : 1;
            mPatchStates[static_cast<std::size_t>(i)]->EnsureChannels(own);
            channels = std::max(channels, own);
        }
    }
    if (channels <= mNumChannels)
        return;
    if (channels > mHeldKeysRoom)
    {
        // Clusters are linked into the current held-key lists, so these can't be replaced while a
        // key is down. The channel count then stays as it was, and HandleMidiMessage goes on
        // ignoring notes on the extra channels.
        for (int c = 0; c < mNumChannels; ++c)
            if (mHeldKeys[c].GetTotalCount() != 0)
                return;
        mHeldKeysRoom = std::max(channels, kChannelsMade);
        mHeldKeys = std::make_unique<HeldKeyLists[]>(static_cast<std::size_t>(mHeldKeysRoom));
    }
    mNumChannels = channels;
}

// Needs the new patches to be in the program already, because the channel update reads them from
// the host. For states A B C D E, adding 2 patches at index 1 gives A D E B C: the spare states D
// and E serve the new patches, and B and C move along with theirs.
void TimbreVoiceAllocator::HandlePatchesAdded(int index, int count)
{
    if (index < 0 || count <= 0 || index >= kMaxPatchStates)
        return;
    count = std::min(count, kMaxPatchStates - index);
    // The states at the end belong to no patch; they move to the new ones.
    std::rotate(mPatchStates.begin() + index, mPatchStates.end() - count, mPatchStates.end());
    UpdateNumChannels();
}

// The reverse move: removing 2 patches at index 1 turns A B C D E into A D E B C, so the removed
// patches' states become spares at the end. This reorders states and releases no voices.
void TimbreVoiceAllocator::HandlePatchesRemoved(int index, int count)
{
    if (index < 0 || count <= 0 || index >= kMaxPatchStates)
        return;
    count = std::min(count, kMaxPatchStates - index);
    std::rotate(mPatchStates.begin() + index, mPatchStates.begin() + index + count, mPatchStates.end());
}

// Entry i of newPositions is the new index of patch i: {2, 0, 1} turns A B C into B C A. The range
// is checked before the first move, so a bad index leaves the order unchanged. The positions must
// also be distinct, since two patches sent to one place would destroy a state and leave a null
// elsewhere.
void TimbreVoiceAllocator::HandlePatchesRearranged(const std::vector<int>& newPositions)
{
    std::unique_ptr<PatchState> moved[kMaxPatchStates];
    const int n = std::min(static_cast<int>(newPositions.size()), kMaxPatchStates);
    for (int i = 0; i < n; ++i)
        if (newPositions[i] < 0 || newPositions[i] >= n)
            return;
    for (int i = 0; i < n; ++i)
        moved[newPositions[i]] = std::move(mPatchStates[static_cast<std::size_t>(i)]);
    for (int i = 0; i < n; ++i)
        mPatchStates[static_cast<std::size_t>(i)] = std::move(moved[i]);
}

// --- MIDI ------------------------------------------------------------------------------------

bool TimbreVoiceAllocator::QueueRawMessage(const MidiMessage& message, int32_t tick)
{
    // A raw entry carries just the message and its tick. Its voices are worked out when it is
    // replayed, once the patches are up.
    TriggerInfo info;
    info.tick = tick;
    info.noteMessage = message;
    info.isRawMessage = true;
    // Only a flood fills the ring: the newest message is dropped, and the
    // caller keeps a note-off some other way.
    return mPendingTriggers.push_back(info);
}

// Used when a note-off finds the ring full. Dropping it would leave the note sounding, so it is
// stored inside the entry it belongs to and played by PlayKeptKeyUp right after that entry.
void TimbreVoiceAllocator::KeepKeyUpOfQueuedNote(const MidiMessage& message)
{
    const int note = message.GetNoteNumber();
    const int channel = message.GetChannelIndex();
    // The key's newest message in the ring tells whose key-up this is.
    for (std::size_t i = mPendingTriggers.size(); i-- > 0;)
    {
        QueuedTrigger& entry = mPendingTriggers[i];
        const MidiMessage& queued = entry.noteMessage;
        if (!queued.IsNoteOnOrOff() || queued.GetNoteNumber() != note || queued.GetChannelIndex() != channel)
            continue;
        // A note-off, or a note-on already released: the note-on of this
        // key-up found the ring full too and never sounds.
        if (queued.IsNoteOff() || entry.keyUpKept || (!entry.isRawMessage && entry.noteOffQueued))
            return;
        entry.keyUpKept = true;
        entry.keyUp = message;
        return;
    }
    // Its note-on came before the patches activated: a late key-up is
    // better than a note that never ends.
    HandleNoteOff(nullptr, message);
}

void TimbreVoiceAllocator::PlayKeptKeyUp(TriggerInfo& entry)
{
    if (!entry.keyUpKept)
        return;
    // Cleared before the call so the stored key-up is played once.
    entry.keyUpKept = false;
    HandleNoteOff(nullptr, entry.keyUp);
}

// Entry point for live messages and for raw ones replayed from the ring. It acts on notes, damper
// and sostenuto and ignores other messages.
void TimbreVoiceAllocator::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    const int status = message.GetStatusByte() & 0xF0;
    const bool note = status == 0x90 || status == 0x80;
    // Pedal changes aren't queued during activation, because CompleteActivation reads the pedals'
    // current values afterwards. Of the notes that don't fit the ring, a note-on is dropped while
    // a note-off is kept.
    if (IsActivating())
    {
        // The patches are still coming up: notes wait in order.
        if (note && !QueueRawMessage(message, CurrentTick()) && message.IsNoteOff())
            KeepKeyUpOfQueuedNote(message);
        return;
    }
    if (status == 0xB0)
    {
        // The value comes from the track's channel values and not from the message. The two
        // thresholds differ: at 70 the damper still counts as up, but the sostenuto counts as
        // down.
        const ChannelValuesBase& values = mSoundingSource->GetChannelValues();
        if (message.GetControllerNumber() == 64)
            HandleDamper(values.GetControllerValue(64) >= 80);
        else if (message.GetControllerNumber() == 66)
            HandleSostenuto(values.GetControllerValue(66) >= 64);
        return;
    }
    // Held keys have lists for mNumChannels channels, so a note beyond them is ignored.
    if (!note || message.GetChannelIndex() >= mNumChannels)
        return;
    // By MIDI convention a note-on with velocity 0 is a key-up.
    if (status == 0x90 && message.GetVelocity(false) > 0)
        HandleNoteOn(device, message);
    else
        HandleNoteOff(device, message);
}

// With low priority a new note is ignored while a lower one is held: with 60 down, 64 stays silent
// and 55 plays. High priority works the other way round. The comparison is strict, so the new note
// doesn't block itself if the history already contains it. Other priorities ignore nothing.
bool TimbreVoiceAllocator::IsNoteOnIgnoredByMonoPriority(int note) const
{
    if (!IsMono() || mSoundingSource == nullptr)
        return false;
    const int priority = Settings().monoPriority;
    const NoteNumberHistory& held = mSoundingSource->GetChannelValues().GetHeldNotes();
    for (int i = 0; i < held.GetNumNotes(); ++i)
    {
        const int other = held.GetNote(i);
        if (priority == VoiceModelHost::VoiceAssignment::PriorityLow && other < note)
            return true;
        if (priority == VoiceModelHost::VoiceAssignment::PriorityHigh && other > note)
            return true;
    }
    return false;
}

void TimbreVoiceAllocator::HandleNoteOn(const MidiInputDevice* device, const MidiMessage& message)
{
    if (!IsNoteOnIgnoredByMonoPriority(message.GetNoteNumber()))
        TriggerVoices(device, message, false);
}

// Asks the host for the initial states a note needs, then allocates voices or queues the trigger
// if the pool can't serve it yet. HandleNoteOffForCluster also calls it to return to a held note
// in mono mode, which skips the priority check made in HandleNoteOn.
void TimbreVoiceAllocator::TriggerVoices(const MidiInputDevice* /*device*/, const MidiMessage& message,
                                         bool triggeredByNoteOff)
{
    if (mProgram == nullptr)
        return;
    // The scratch trigger is reused so that its reserved vector spares an allocation per note.
    // Leftover states go back before it is filled again.
    TriggerInfo& info = mScratch;
    info.ReturnStates();
    info.tick = CurrentTick();
    info.noteMessage = message;
    info.triggeredByNoteOff = triggeredByNoteOff;
    info.noteOffQueued = false;
    info.isRawMessage = false;
    info.keyUpKept = false;
    info.legato = !mHolding[KeyDown].IsEmpty();
    if (IsMono())
    {
        // When the held cluster can simply change pitch, no new voices are needed. Otherwise the
        // note goes on as an ordinary trigger that still carries its legato flag.
        if (info.legato && TriggerMonoLegato(info))
            return;
    }
    else
    {
        // Keys struck within the chord window of the first are not legato.
        const uint32_t now = Now();
        // The first key stamps the time and later keys compare against it, not against each other.
        // A key exactly kChordWindowMs later still belongs to the chord. The unsigned difference
        // stays right when the millisecond counter wraps.
        if (mHolding[KeyDown].IsEmpty())
            mChordStartTime = now;
        else
            info.legato = now - mChordStartTime > kChordWindowMs;
    }
    if (info.states.capacity() < kStatesPerTrigger)
        info.states.reserve(kStatesPerTrigger);
    AllocatorHost().GetRequiredVoiceInfo(*mProgram, message, info.states);
    if (info.states.empty())
        return;
    mHasPlayedNotes = true;
    const Cost cost = info.GetTotalRequiredCost();
    if (Pool().QueryVoices(static_cast<int>(info.states.size()), cost, this, message.GetNoteNumber()))
    {
        AllocateVoices(info);
        // States of patches that took no part in the note are still in the trigger here. In the
        // queued case below nothing is left to return, since push_back has taken the states over.
        info.ReturnStates();
    }
    else if (!mPendingTriggers.push_back(info))
        info.ReturnStates(); // a full ring drops the newest note-on
}

// Moves the sounding cluster to the new note instead of striking new voices. It returns false,
// with nothing changed, unless the settings are mono and legato, every patch can do it and a key
// is still down.
bool TimbreVoiceAllocator::TriggerMonoLegato(TriggerInfo& info)
{
    if (!info.legato || mProgram == nullptr)
        return false;
    const VoiceModelHost::VoiceAssignment settings = Settings();
    if (!settings.mono || !settings.monoLegato || !AllocatorHost().AllPatchesCanDoMonoLegato(*mProgram))
        return false;
    VoiceCluster* cluster = mHolding[KeyDown].Head();
    if (cluster == nullptr)
        return false;
    const int note = info.noteMessage.GetNoteNumber();
    // The message is replaced first so the cluster reports the new note. Pushing it onto the lists
    // of the new note takes it off those of the old one, so a later key-up is looked up under the
    // right number.
    cluster->SetNoteMessage(info.noteMessage);
    if (HeldKeyLists* keys = HeldKeys(info.noteMessage.GetChannelIndex()))
        keys->PushTail(cluster, note);
    mNoteLists.PushTail(cluster, note);
    ForEachSafely(cluster->GetVoices(),
                  [&](Voice* voice)
                  {
                      // Each voice gets the note shifted by its own patch's transpose, while the
                      // cluster keeps the key as played.
                      const ProgramPatchBase* patch = voice->GetProgramPatch();
                      voice->TriggerLegato(info.noteMessage.Transposed(patch->GetTranspose()));
                  });
    return true;
}

// Makes room under the mono or polyphony setting, sets up a cluster and then gives each patch its
// voices. Callers need a program and should have asked the pool for the voices first. States
// handed to voices become null in info, and the caller returns the others.
void TimbreVoiceAllocator::AllocateVoices(TriggerInfo& info)
{
    const MidiMessage& message = info.noteMessage;
    const int note = message.GetNoteNumber();
    const int channel = message.GetChannelIndex();
    const VoiceModelHost::VoiceAssignment settings = Settings();
    if (settings.mono)
    {
        // Quick-released clusters lie outside this range because they are fading already.
        for (int state = KeyDown; state <= Released; ++state)
            QuickRelease(mHolding[state]);
    }
    else if (settings.maxNumNotes > 0)
    {
        // Oldest first, the least held first; fading clusters count too.
        int n = mHolding.GetTotalCount() - settings.maxNumNotes + 1;
        const ClusterHoldingState order[] = {Released, ReleasedHeld, DamperHeld, SostenutoHeld, KeyDown};
        // The count to drop includes one place for the new note: with a limit of 4 and 4 clusters
        // present, n is 1. Released sounds go first and keys still down last. Fading clusters add
        // to the total but can't be chosen, so the loop also stops when no other cluster is left.
        while (n > 0)
        {
            VoiceCluster* oldest = nullptr;
            for (ClusterHoldingState state : order)
                if ((oldest = mHolding[state].Head()) != nullptr)
                    break;
            if (oldest == nullptr)
                break;
            QuickRelease(oldest);
            --n;
        }
    }

    // Notes are counted in 16 groups of 8 for GetNoteDensity, so note 60 falls in group 60 >> 3 =
    // 7. NotifyFree takes the count off again when the cluster is freed.
    ++mNoteGroupCounts[note >> 3];
    mLowestSoundingNote = std::min(mLowestSoundingNote, note);
    VoiceCluster* cluster = Pool().AcquireFreeCluster();
    // Runs before voices are added, so the restrike limit is applied to the older clusters and not
    // to this one.
    PrepareNewCluster<false>(message, cluster);

    const bool singleTrigger = settings.singleTrigger;
    const VoiceModelHost& host = AllocatorHost();
    const int numPatches = host.GetNumPatches(*mProgram);
    for (int p = 0; p < numPatches; ++p)
    {
        ProgramPatchBase* patch = host.GetPatch(*mProgram, p);
        PatchState* state = StateFor(patch);
        if (patch == nullptr || state == nullptr || !TakesNotes(patch))
            continue;
        const VoiceModelBase* model = patch->GetVoiceModel();
        // Asked again here because growth may have been refused earlier while the patch had
        // voices.
        state->EnsureChannels(model != nullptr ? model->GetNumMidiChannels() : 1);
        if (LinkedList<Voice>* sameNote = state->NoteList(channel, note);
            sameNote != nullptr && !sameNote->IsEmpty())
        {
            // Decides what happens when the patch still has voices on this note. Type 0 ignores
            // the new strike, type 1 or the single-trigger setting fades the old voices, and other
            // types let both sound.
            const int triggerType = patch->GetTriggerType(note);
            if (triggerType == 0)
                continue;
            if (triggerType == 1 || singleTrigger)
                QuickReleaseRestruck(*sameNote);
        }
        // Group 0 means no group. The clamp keeps the value within the 128 lists.
        const int group = std::clamp(patch->GetExclusiveGroup(note), 0, 127);
        if (group != 0)
        {
            LinkedList<Voice>& members = state->exclusiveGroups[group];
            // A group is cut off only by a different note. If 42 is sounding and 46 of the same
            // group is struck, the whole group fades, but striking 42 again leaves that decision
            // to the trigger type above. The cluster's note is preferred to the voice's own.
            bool otherNote = false;
            for (ListLink<Voice>* link = members.First(); link != nullptr && !otherNote; link = link->next)
            {
                const VoiceCluster* owner = link->owner->GetCluster();
                otherNote =
                    (owner != nullptr ? owner->GetNoteNumber() : link->owner->GetNoteNumber()) != note;
            }
            if (otherNote)
                QuickRelease(members);
        }
        // The loop takes a reference to the pointer so that it can be set to null in the trigger
        // once a voice owns the state.
        for (VoiceInitialState*& initial : info.states)
        {
            if (initial == nullptr || initial->patch != patch)
                continue;
            Voice* voice = Pool().AcquireFreeVoice();
            ++mVoiceCount;
            initial->triggeredByNoteOff = info.triggeredByNoteOff;
            voice->Init(initial, info.legato);
            // The voice owns its state from here on.
            VoiceInitialState* own = initial;
            initial = nullptr;
            // Mode 0 goes to the start queue now and mode 1 waits for its delay. A voice of
            // another mode is queued nowhere yet: for mode 2 that happens in Release, when the key
            // is let go.
            if (own->triggerMode == 0)
                Pool().AddToStaggerStartQueue(voice);
            else if (own->triggerMode == 1)
                QueueDelayedVoice(voice);
            // New voices go to the front, which GetNewestVoiceForPatch depends on.
            state->voices.PushHead(&voice->GetPatchVoiceListLink());
            if (group != 0)
                state->exclusiveGroups[group].PushTail(&voice->GetExclusiveGroupListLink());
            // A sympathetic voice gets a cluster of its own under its own note, so it follows that
            // key instead of the struck one. The struck note's cluster can therefore end up
            // without voices.
            if (voice->IsSympatheticResonanceVoice())
            {
                VoiceCluster* own_cluster = Pool().AcquireFreeCluster();
                PrepareNewCluster<true>(own->noteMessage, own_cluster);
                own_cluster->AddVoice(voice);
                if (LinkedList<Voice>* list = state->NoteList(channel, own->noteMessage.GetNoteNumber()))
                    list->PushTail(&voice->GetNoteListLink());
            }
            else
            {
                cluster->AddVoice(voice);
                if (LinkedList<Voice>* list = state->NoteList(channel, note))
                    list->PushTail(&voice->GetNoteListLink());
            }
        }
    }
    // No patch took the note: the cluster goes back at once.
    if (cluster->GetNumVoices() == 0)
        Pool().Free(cluster);
}

// Applies the restrike limit of the note, then links the new cluster as a key that is down. The
// two forms count separately, so sympathetic clusters don't use up the limit of struck ones.
template <bool Sympathetic>
void TimbreVoiceAllocator::PrepareNewCluster(const MidiMessage& message, VoiceCluster* cluster)
{
    const int note = message.GetNoteNumber();
    const int limit = mProgram != nullptr ? AllocatorHost().GetRestrikeLimitForNote(*mProgram, note) : 0;
    if (limit > 0)
    {
        VoiceCluster* collected[VoicePool::kNumClusters];
        int count = 0;
        const int velocity = NoteOnVelocity(message);
        // With a limit of 3 and three clusters of this kind on the note, the quietest fades and
        // the new one brings the number back to 3. Quick-released clusters have left this list and
        // don't count. The walk ends once the limit is reached, so the level scaling also covers
        // just the clusters visited.
        for (ListLink<VoiceCluster>* link = mNoteLists[note].First(); link != nullptr && count < limit;
             link = link->next)
        {
            VoiceCluster* existing = link->owner;
            if constexpr (Sympathetic)
            {
                if (existing->IsSympathetic())
                    collected[count++] = existing;
            }
            else
            {
                if (!existing->IsSympathetic())
                    collected[count++] = existing;
                // Each strike scales the older voices of the note.
                for (ListLink<Voice>* v = existing->GetVoices().First(); v != nullptr; v = v->next)
                    v->owner->ApplyRestrikeLevelScaling(velocity);
            }
        }
        if (count == limit)
            QuickReleaseQuietestCluster(collected, count);
    }
    cluster->PrepareCluster(this, message, Sympathetic, mDrum);
    SetHoldingState(cluster, KeyDown);
    if (HeldKeyLists* keys = HeldKeys(message.GetChannelIndex()))
        keys->PushTail(cluster, note);
    mNoteLists.PushTail(cluster, note);
}

// Looks for the key among sounding clusters first and then among triggers still waiting. A key-up
// that matches neither, such as that of a note ignored by mono priority, has no effect.
void TimbreVoiceAllocator::HandleNoteOff(const MidiInputDevice* device, const MidiMessage& message)
{
    const int note = message.GetNoteNumber();
    const int channel = message.GetChannelIndex();
    if (HeldKeyLists* keys = HeldKeys(channel); keys != nullptr && !(*keys)[note].IsEmpty())
    {
        // One key-up releases one note-on, and every sympathetic cluster.
        bool releasedOne = false;
        ForEachSafely((*keys)[note],
                      [&](VoiceCluster* cluster)
                      {
                          if (cluster->IsSympathetic())
                              HandleNoteOffForCluster(cluster, device, message);
                          else if (!releasedOne)
                          {
                              releasedOne = true;
                              HandleNoteOffForCluster(cluster, device, message);
                          }
                      });
        return;
    }
    // Its note-on still waits: the note-off follows it one tick later.
    for (std::size_t i = 0; i < mPendingTriggers.size(); ++i)
    {
        QueuedTrigger& entry = mPendingTriggers[i];
        const MidiMessage& queued = entry.noteMessage;
        if (!queued.IsNoteOn() || queued.GetNoteNumber() != note || queued.GetChannelIndex() != channel ||
            entry.noteOffQueued)
            continue;
        // Marks the note-on as paired, so if the same key was struck twice, the second key-up goes
        // to the second waiting note-on.
        entry.noteOffQueued = true;
        // For a note-on at tick 100 the note-off gets tick 101, so the two aren't played in the
        // same tick and the note can be heard.
        const int32_t tick = entry.tick + 1;
        if (!QueueRawMessage(message, tick))
        {
            // The ring is full: the note-on keeps its note-off.
            entry.keyUpKept = true;
            entry.keyUp = message;
        }
        return;
    }
}

void TimbreVoiceAllocator::NotifyKeyReleased(VoiceCluster* cluster, int velocity, Voice::KeyReleaseMode mode)
{
    ForEachSafely(cluster->GetVoices(), [&](Voice* voice) { voice->NotifyKeyReleased(velocity, mode); });
}

// Decides what holds a cluster after its key goes up: sostenuto, then damper, then nothing. The
// voices are told the reason in each case, but the cluster is released only in the last.
void TimbreVoiceAllocator::HandleNoteOffForCluster(VoiceCluster* cluster, const MidiInputDevice* device,
                                                   const MidiMessage& message)
{
    const int velocity = ReleaseVelocityOf(message);
    // Leaves the held-key list at once, so the next key-up for this note finds the next cluster.
    cluster->GetHeldKeyListLink().Unlink();
    const int note = cluster->GetNoteNumber();
    // Checked before the damper because the sostenuto can go on holding the note after the damper
    // comes up.
    if (mSostenutoNotes.test(static_cast<std::size_t>(note & 0x7F)))
    {
        NotifyKeyReleased(cluster, velocity, Voice::Sostenuto);
        SetHoldingState(cluster, SostenutoHeld);
        return;
    }
    if (mDamperDown)
    {
        NotifyKeyReleased(cluster, velocity, Voice::Damper);
        SetHoldingState(cluster, DamperHeld);
        return;
    }
    NotifyKeyReleased(cluster, velocity, Voice::KeyUp);
    const NoteNumberHistory& held = mSoundingSource->GetChannelValues().GetHeldNotes();
    if (IsMono() && !held.IsEmpty())
    {
        // Back to a note still held, with the channel's last velocity.
        const int priority = Settings().monoPriority;
        // With 60, 67 and 64 held in that order, low priority returns to 60, high priority to 67,
        // and otherwise the last entry, 64, is chosen.
        int target = held.GetNote(held.GetNumNotes() - 1);
        for (int i = 0; i < held.GetNumNotes(); ++i)
        {
            if (priority == VoiceModelHost::VoiceAssignment::PriorityLow)
                target = std::min<int>(target, held.GetNote(i));
            else if (priority == VoiceModelHost::VoiceAssignment::PriorityHigh)
                target = std::max<int>(target, held.GetNote(i));
        }
        // The lower bound is 1 because a note-on of velocity 0 would be read as a key-up.
        const int lastVelocity = std::clamp(mSoundingSource->GetChannelValues().GetVelocity(), 1, 127);
        const uint8_t bytes[3] = {static_cast<uint8_t>(0x90 | (message.GetChannelIndex() & 0x0F)),
                                  static_cast<uint8_t>(target), static_cast<uint8_t>(lastVelocity)};
        // The cluster isn't released first. It is still listed as KeyDown, so the trigger counts
        // as legato and TriggerMonoLegato can reuse it; if that isn't possible, AllocateVoices
        // fades it.
        TriggerVoices(device, MidiMessage(bytes, 3), true);
        return;
    }
    Release(cluster, velocity);
}

// --- pedals ----------------------------------------------------------------------------------

void TimbreVoiceAllocator::HandleDamper(bool down)
{
    // Controllers repeat their state, so only a change acts. Pressing just sets the flag that
    // later key-ups look at, and the work is done on lifting.
    if (down == mDamperDown)
        return;
    mDamperDown = down;
    if (down)
        return;
    // Notes the sostenuto has captured change hands before the release below, which would
    // otherwise end them along with the rest.
    if (mSostenutoDown)
        ForEachSafely(mHolding[DamperHeld],
                      [&](VoiceCluster* cluster)
                      {
                          if (mSostenutoNotes.test(static_cast<std::size_t>(cluster->GetNoteNumber() & 0x7F)))
                              SetHoldingState(cluster, SostenutoHeld);
                      });
    Release(mHolding[DamperHeld]);
}

void TimbreVoiceAllocator::HandleSostenuto(bool down)
{
    if (down == mSostenutoDown)
        return;
    mSostenutoDown = down;
    if (down)
    {
        // With the damper already down every note is captured, including ones played later, so
        // their key-ups put them in the SostenutoHeld state.
        if (mDamperDown)
        {
            mSostenutoNotes.set();
            return;
        }
        // Captures just the keys down at this moment. Notes struck afterwards aren't held by this
        // pedal.
        mSostenutoNotes.reset();
        const NoteNumberHistory& held = mSoundingSource->GetChannelValues().GetHeldNotes();
        for (int i = 0; i < held.GetNumNotes(); ++i)
            mSostenutoNotes.set(held.GetNote(i) & 0x7F);
        return;
    }
    mSostenutoNotes.reset();
    // The damper takes over what the sostenuto lets go. MoveAll changes the state of these
    // clusters without releasing their voices.
    if (mDamperDown)
        mHolding.MoveAll(SostenutoHeld, DamperHeld);
    else
        Release(mHolding[SostenutoHeld]);
}

void TimbreVoiceAllocator::SyncPedalState()
{
    if (mSoundingSource == nullptr)
        return;
    const ChannelValuesBase& values = mSoundingSource->GetChannelValues();
    // The damper goes first. If both pedals turn out to be down, the sostenuto then captures every
    // note, and if both are up, notes pass through SostenutoHeld and are released by the second
    // call.
    HandleDamper(values.GetControllerValue(64) >= 80);
    HandleSostenuto(values.GetControllerValue(66) >= 64);
}

// Pedal messages that arrived during activation were ignored, so the current values are picked up
// here.
void TimbreVoiceAllocator::CompleteActivation()
{
    SyncPedalState();
}

void TimbreVoiceAllocator::HandleChannelValuesFilterChange()
{
    SyncPedalState();
}

void TimbreVoiceAllocator::Panic()
{
    QuickReleaseAllVoices();
    SyncPedalState();
}

// --- queued and delayed voices ---------------------------------------------------------------

void TimbreVoiceAllocator::ProcessPendingVoiceTriggers()
{
    if (mPendingTriggers.empty() || IsActivating())
        return;
    // Drains the ring from the oldest entry and stops at the first one that is still ahead of the
    // DSP's tick or when the pool's deadline has passed. Later entries aren't tried past a waiting
    // one, which keeps a note-off behind its note-on.
    const int32_t dspTick = DelayedActivationBase::GetDspTick();
    while (!mPendingTriggers.empty())
    {
        if (AudioTick::Difference(mPendingTriggers.front().tick, dspTick) > 0 ||
            Pool().IsTriggerDeadlinePassed())
            return;
        // The entry is copied out and popped before it is handled, because handling may push new
        // entries. The states have to move first, since pop_front would return them to the pool.
        TriggerInfo& entry = mTaken;
        entry.ReturnStates();
        QueuedTrigger& oldest = mPendingTriggers.front();
        static_cast<TriggerHeader&>(entry) = oldest;
        oldest.states.MoveTo(entry.states);
        mPendingTriggers.pop_front();
        // A raw message takes the live path again. If the pool then refuses a note-on, it joins
        // the end of the ring with its states and is no longer raw, so the next time it is
        // allocated by the branch below.
        if (entry.isRawMessage)
            HandleMidiMessage(nullptr, entry.noteMessage);
        else if (entry.noteMessage.IsNoteOn())
        {
            // What it still lacks is freed without a fade by the pool.
            if (!Pool().QueryVoices(static_cast<int>(entry.states.size()), Cost::Zero, this,
                                    entry.noteMessage.GetNoteNumber()))
                Pool().FreeStolenVoices();
            AllocateVoices(entry);
        }
        // Comes after the note has been handled, so the key-up finds the note it is meant to end.
        PlayKeptKeyUp(entry);
        entry.ReturnStates();
    }
}

// If walks were skipped while the list was empty, the last stamp is old. Without moving it
// forward, the next countdown would charge that idle time to the new voice and start it too early.
void TimbreVoiceAllocator::QueueDelayedVoice(Voice* voice)
{
    // The walks skipped since the list emptied would each have stamped
    // their tick here.
    if (mDelayedVoices.IsEmpty() && mListed && sDelayWalks != mDelayWalksAtListing)
        mLastDelayTick = sLastDelayWalkTick;
    mDelayedVoices.PushTail(&voice->GetDelayedListLink());
    sDelayedVoicesQueued = true;
}

// Goes through every listed allocator and clears the shared flag once none has a delayed voice
// waiting. The call stands to the left of the || so it is made even after any has become true.
bool TimbreVoiceAllocator::WalkDelayedVoices()
{
    bool any = false;
    for (std::size_t i = 0; i < sAllInstances.size(); ++i)
        any = sAllInstances[i]->ProcessDelayedVoiceTriggers() || any;
    sDelayedVoicesQueued = any;
    return any;
}

void TimbreVoiceAllocator::CountDownDelayedVoices(int32_t now)
{
    // Ticks since the last walk: a stamp of 500 and a current tick of 503 take 3 off each delay.
    const int elapsed = AudioTick::Difference(now, mLastDelayTick);
    // Stamped even if no voice counts down. A voice whose patch has no slot yet keeps its full
    // delay, and the time spent waiting isn't charged to it later.
    mLastDelayTick = now;
    ForEachSafely(mDelayedVoices,
                  [&](Voice* voice)
                  {
                      const ProgramPatchBase* patch = voice->GetProgramPatch();
                      // Never started on a patch without its slot.
                      if (patch == nullptr || !IsActiveOrDeactivating(patch))
                          return;
                      if (voice->DelayCountDown(elapsed))
                      {
                          // Leaves the delayed list before joining the start queue, so a later
                          // walk can't queue it a second time.
                          voice->GetDelayedListLink().Unlink();
                          Pool().AddToStaggerStartQueue(voice);
                      }
                  });
}

// --- releasing -------------------------------------------------------------------------------

void TimbreVoiceAllocator::SetHoldingState(VoiceCluster* cluster, ClusterHoldingState state)
{
    // Puts the cluster at the end of the new state's list and takes it out of its former one. The
    // lists are therefore ordered by when a cluster entered the state, and AllocateVoices treats
    // the head as the oldest.
    mHolding.PushTail(cluster, state);
}

// Releases a cluster that neither key nor pedal holds, voice by voice. If some voice asks to be
// held, the cluster becomes ReleasedHeld instead of Released.
void TimbreVoiceAllocator::Release(VoiceCluster* cluster, int velocity)
{
    bool held = false;
    ForEachSafely(cluster->GetVoices(),
                  [&](Voice* voice)
                  {
                      // A voice that hasn't started is treated by its mode. One still counting
                      // down its delay is freed unheard, one waiting for the key-up starts now,
                      // and one in the start queue keeps its place and is released after it
                      // starts.
                      if (!voice->IsStarted())
                      {
                          const int mode = voice->GetTriggerMode();
                          if (mode == 1)
                              Pool().Free(voice);
                          else if (mode == 2)
                              Pool().AddToStaggerStartQueue(voice);
                          else
                              voice->ScheduleReleaseAfterTrigger(velocity);
                      }
                      else if (voice->ShouldHold())
                          held = true;
                      else if (voice->GetState() == Voice::Sounding)
                          voice->Release(velocity);
                  });
    // Freeing the last unstarted voice may have given the cluster back to the pool, and a free
    // cluster mustn't be put in a holding list.
    if (!Pool().IsFree(cluster))
        SetHoldingState(cluster, held ? ReleasedHeld : Released);
}

// Used when a pedal lets go. The release velocity is taken from the cluster's own note message,
// with 64 in place of 0.
void TimbreVoiceAllocator::Release(LinkedList<VoiceCluster>& clusters)
{
    ForEachSafely(clusters, [&](VoiceCluster* cluster)
                  { Release(cluster, NoteOnVelocity(cluster->GetNoteMessage())); });
}

void TimbreVoiceAllocator::Release(Voice* voice, int velocity)
{
    if (voice->GetState() == Voice::Sounding)
        voice->Release(velocity);
}

// Takes the voice out of the lists of its patch. The delayed list is left to the callers that need
// it, NotifySteal and NotifyFree.
void TimbreVoiceAllocator::LeaveVoiceLists(Voice* voice)
{
    voice->GetPatchVoiceListLink().Unlink();
    voice->GetNoteListLink().Unlink();
    voice->GetExclusiveGroupListLink().Unlink();
}

void TimbreVoiceAllocator::LeaveClusterLists(VoiceCluster* cluster)
{
    cluster->GetHoldingListLink().Unlink();
    cluster->GetHeldKeyListLink().Unlink();
    cluster->GetNoteListLink().Unlink();
}

// Fades a started voice quickly and frees one that hasn't started, since it has nothing to fade. A
// voice already fading or stolen is left alone.
void TimbreVoiceAllocator::QuickRelease(Voice* voice)
{
    if (!voice->IsStarted())
    {
        Pool().Free(voice);
        return;
    }
    if (voice->GetState() != Voice::Sounding && voice->GetState() != Voice::Released)
        return;
    voice->QuickRelease();
    // Leaves the lists at once instead of at the end of the fade, so the voice no longer counts as
    // sounding on its note or in its exclusive group.
    LeaveVoiceLists(voice);
}

void TimbreVoiceAllocator::QuickRelease(LinkedList<Voice>& voices)
{
    ForEachSafely(voices, [&](Voice* voice) { QuickRelease(voice); });
}

void TimbreVoiceAllocator::QuickRelease(VoiceCluster* cluster)
{
    ForEachSafely(cluster->GetVoices(), [&](Voice* voice) { QuickRelease(voice); });
    // If no voice had started, the cluster may be back in the pool by now, and NotifyFree has then
    // done the unlinking.
    if (Pool().IsFree(cluster))
        return;
    // The state has to change before the lowest note is looked for, because that search covers
    // KeyDown to Released and would otherwise find this cluster again.
    SetHoldingState(cluster, QuickReleased);
    cluster->GetHeldKeyListLink().Unlink();
    cluster->GetNoteListLink().Unlink();
    if (cluster->GetNoteNumber() == mLowestSoundingNote)
        UpdateLowestSoundingNote();
}

void TimbreVoiceAllocator::QuickRelease(LinkedList<VoiceCluster>& clusters)
{
    ForEachSafely(clusters, [&](VoiceCluster* cluster) { QuickRelease(cluster); });
}

// Works on the voices of one patch, while their cluster may also hold voices of other patches. The
// cluster is quick-released only once none of its voices is still sounding, waiting or released
// normally.
void TimbreVoiceAllocator::QuickReleaseRestruck(LinkedList<Voice>& voices)
{
    ForEachSafely(voices,
                  [&](Voice* voice)
                  {
                      // Read before the release, because freeing an unstarted voice may take it
                      // out of its cluster.
                      VoiceCluster* owner = voice->GetCluster();
                      QuickRelease(voice);
                      if (owner == nullptr || Pool().IsFree(owner))
                          return;
                      for (ListLink<Voice>* link = owner->GetVoices().First(); link != nullptr;
                           link = link->next)
                      {
                          const Voice::State state = link->owner->GetState();
                          if (state != Voice::QuickReleased && state != Voice::Stolen)
                              return;
                      }
                      QuickRelease(owner);
                  });
}

// Each estimate is prepared before its first comparison, and the running choice has always been
// through that step. With a count of 0 nothing is released.
void TimbreVoiceAllocator::QuickReleaseQuietestCluster(VoiceCluster** clusters, int count)
{
    VoiceCluster* quietest = nullptr;
    for (int i = 0; i < count; ++i)
    {
        clusters[i]->PrepareLevelEstimateForSort();
        if (quietest == nullptr || VoiceCluster::CompareLevelEstimates(clusters[i], quietest))
            quietest = clusters[i];
    }
    if (quietest != nullptr)
        QuickRelease(quietest);
}

void TimbreVoiceAllocator::QuickReleaseAllVoices()
{
    for (const std::unique_ptr<PatchState>& state : mPatchStates)
        QuickRelease(state->voices);
}

void TimbreVoiceAllocator::QuickReleaseAllVoicesForPatch(ProgramPatchBase* patch)
{
    if (PatchState* state = StateFor(patch))
        QuickRelease(state->voices);
}

// Hands the clusters to the pool to steal, in all holding states. The check of the head guarantees
// that each pass removes one, without which the loop wouldn't end if the pool declined.
void TimbreVoiceAllocator::StealAllVoices()
{
    for (int state = 0; state < kNumHoldingStates; ++state)
        while (VoiceCluster* cluster = mHolding[state].Head())
        {
            Pool().Steal(cluster);
            // A cluster the pool did not take still leaves the list.
            if (mHolding[state].Head() == cluster)
                cluster->GetHoldingListLink().Unlink();
        }
}

// Frees everything without a fade. Stolen clusters left the holding lists in NotifySteal, so they
// are found by the bits kept for them and freed in the second loop.
void TimbreVoiceAllocator::KillAllVoices()
{
    for (int state = 0; state < kNumHoldingStates; ++state)
        while (VoiceCluster* cluster = mHolding[state].Head())
        {
            Pool().Free(cluster);
            if (mHolding[state].Head() == cluster)
                cluster->GetHoldingListLink().Unlink();
        }
    for (int i = 0; i < VoicePool::kNumClusters; ++i)
        if (mStolenClusters.test(static_cast<std::size_t>(i)))
            Pool().Free(&Pool().GetCluster(i));
    mStolenClusters.reset();
}

// --- the pool's notifications ----------------------------------------------------------------

void TimbreVoiceAllocator::NotifySteal(Voice* voice)
{
    // The voice count stays as it is, because a stolen voice still belongs to this allocator until
    // NotifyFree reports it.
    LeaveVoiceLists(voice);
    voice->GetDelayedListLink().Unlink();
}

void TimbreVoiceAllocator::NotifyFree(Voice* voice)
{
    LeaveVoiceLists(voice);
    voice->GetDelayedListLink().Unlink();
    --mVoiceCount;
}

void TimbreVoiceAllocator::NotifySteal(VoiceCluster* cluster)
{
    // Remembered by number because the cluster is about to leave every list through which
    // KillAllVoices could find it.
    mStolenClusters.set(static_cast<std::size_t>(cluster->GetClusterNumber()));
    LeaveClusterLists(cluster);
    CheckLastVoiceFreed();
}

void TimbreVoiceAllocator::NotifyFree(VoiceCluster* cluster)
{
    // Unlinked first, so the search for a new lowest note below doesn't meet the cluster being
    // freed.
    LeaveClusterLists(cluster);
    mStolenClusters.reset(static_cast<std::size_t>(cluster->GetClusterNumber()));
    if (!cluster->IsSympathetic())
    {
        // Sympathetic clusters weren't counted in AllocateVoices, so they aren't taken off here.
        // The lower bound of 0 keeps the density from going negative.
        int& count = mNoteGroupCounts[(cluster->GetNoteNumber() & 0x7F) >> 3];
        count = std::max(0, count - 1);
        if (cluster->GetNoteNumber() == mLowestSoundingNote)
            UpdateLowestSoundingNote();
    }
    CheckLastVoiceFreed();
}

// Called as clusters are stolen or freed. It tells the host when the count is 0, which can't
// happen while a stolen voice remains to be freed.
void TimbreVoiceAllocator::CheckLastVoiceFreed()
{
    if (mVoiceCount == 0 && mSoundingData != nullptr)
        AllocatorHost().NotifyLastVoiceFreed(*mSoundingData);
}

// --- questions -------------------------------------------------------------------------------

int TimbreVoiceAllocator::GetStealingPriority() const
{
    return Settings().stealingPriority ? 1 : 0;
}

int TimbreVoiceAllocator::GetHoldingState(const VoiceCluster* cluster) const
{
    return mHolding.KeyOf(const_cast<VoiceCluster*>(cluster));
}

// Quick-released clusters aren't searched, so a fading one on the same note doesn't count as
// sounding.
bool TimbreVoiceAllocator::IsAnotherClusterSoundingOnSameNote(VoiceCluster* cluster) const
{
    const int note = cluster->GetNoteNumber() & 0x7F;
    for (int state = KeyDown; state <= Released; ++state)
        for (const ListLink<VoiceCluster>* link = mHolding[state].First(); link != nullptr; link = link->next)
            if (link->owner != cluster && link->owner->GetNoteNumber() == note)
                return true;
    return false;
}

// True when the cluster has the lowest note and no other sounding cluster shares it, so its end
// would change the lowest note.
bool TimbreVoiceAllocator::IsLastLowestSoundingNoteForSlot(VoiceCluster* cluster) const
{
    return cluster->GetNoteNumber() == mLowestSoundingNote && !IsAnotherClusterSoundingOnSameNote(cluster);
}

// Gives 127 when nothing sounds, so the next note struck becomes the lowest through the min in
// AllocateVoices.
void TimbreVoiceAllocator::UpdateLowestSoundingNote()
{
    int lowest = 127;
    for (int state = KeyDown; state <= Released; ++state)
        for (const ListLink<VoiceCluster>* link = mHolding[state].First(); link != nullptr; link = link->next)
            lowest = std::min(lowest, link->owner->GetNoteNumber());
    mLowestSoundingNote = lowest;
}

// The head is the newest voice because AllocateVoices adds at the front. Quick-released voices
// have left the list, so the result is one not yet fading, or null.
Voice* TimbreVoiceAllocator::GetNewestVoiceForPatch(const ProgramPatchBase* patch) const
{
    const PatchState* state = StateFor(patch);
    return state != nullptr ? state->voices.Head() : nullptr;
}

int TimbreVoiceAllocator::GetPatchVoiceCount(const ProgramPatchBase* patch) const
{
    const PatchState* state = StateFor(patch);
    return state != nullptr ? state->voices.GetCount() : 0;
}

int TimbreVoiceAllocator::GetNoteDensity(int group) const
{
    // A group counts fully and each neighbour a quarter, in whole numbers: counts of 2, 3 and 1
    // give (2 + 12 + 1) / 4 = 3. Groups outside 0 to 15 count as empty, so the ends of the
    // keyboard need no special case.
    const auto at = [this](int g) { return g >= 0 && g < 16 ? mNoteGroupCounts[g] : 0; };
    return (at(group - 1) + 4 * at(group) + at(group + 1)) / 4;
}

float TimbreVoiceAllocator::GetTrackLevelFactor() const
{
    return mSoundingData != nullptr ? AllocatorHost().GetTrackLevel(*mSoundingData) : 1.0f;
}
} // namespace Quorvane
