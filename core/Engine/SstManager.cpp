/*
 * Moves the sound from one performance to the next through two slots, and steals resources from
 * objects that are dying. ChangeCurrentPerformance starts the old performance dying, then either
 * activates the chosen one at once or leaves it pending. ProcessSubRate empties a slot whose
 * performance is gone, puts the pending one there and replays the MIDI messages held for it
 * meanwhile. Performances dropped in a slice outside their pool go to a fixed set of retirement
 * records, which the background thread works off. Stealing walks the dying list and reports what
 * it took to the cost accounting and the slot allocators as releases still to come.
 */
#include "Engine/SstManager.h"

#include "CostProfile/SystemCost.h"
#include "Engine/DynamicObjectPool.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SubRateEngine.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <boost/function.hpp>

namespace Quorvane
{
namespace
{
std::atomic<SstManager*> gManager{nullptr};
std::atomic<bool> gManagerDeleted{false};
std::atomic<SlotAllocator<16, -1>*> gMixerChannels{nullptr};
std::atomic<SstReactivationPreparer*> gReactivationPreparer{nullptr};

// Only a slice that an engine serves hands work to the background thread.
bool IsOnServedSubRateThread()
{
    SubRateEngine* subRate = SubRateEngine::GetCurrent();
    return subRate != nullptr && subRate->IsCurrentlyInTaskThread(subRate->GetSubRateTaskQueue()) &&
           Singleton<Engine, true>::GetInstanceWithoutCreating() != nullptr;
}

bool IsGone(const SstStateMachine* object)
{
    const SstStateMachine::State state = object->GetSstState();
    return state == SstStateMachine::SstStateDead || state == SstStateMachine::SstStateIdle;
}
} // namespace

void SetMixerChannelAllocator(SlotAllocator<16, -1>* allocator)
{
    gMixerChannels.store(allocator);
}

SlotAllocator<16, -1>* GetMixerChannelAllocator()
{
    return gMixerChannels.load();
}

// Stolen slots are only announced here as pending; each allocator counts them down as FreeSlot is
// called. The mixer's allocator may be unset, and then its share is skipped.
void StolenResourceAccumulator::NotifyAllocators() const
{
    if (SystemCost* systemCost = SystemCost::GetCurrent())
        systemCost->StealFixedCost(cost);
    if (SlotAllocator<16, -1>* mixer = GetMixerChannelAllocator())
        mixer->AddPendingRelease(mixerChannels);
    EffectSlotManager::GetInstance()->AddPendingRelease(effectSlots);
    PatchSlotManager::GetInstance()->AddPendingRelease(patchSlots);
}

// ---- slots ----

void SstManager::SoundingPerformancePointer::Set(SstPerformance* performance, int slot)
{
    // The slot holds the performance before activating it. Whatever it held before gets no
    // Deactivate, so the callers in this file come here with an empty slot.
    mPerformance.Reset(performance);
    if (performance != nullptr)
        performance->Activate(slot, false);
}

void SstManager::SoundingPerformancePointer::Clear()
{
    SstPerformance* performance = mPerformance.Get();
    if (performance == nullptr)
        return;
    performance->Deactivate();
    // Outside its pool a performance is an edited copy: its revert builds a
    // fresh one from the record and its release frees it, neither of which
    // belongs in a slice.
    if (!performance->IsInPool() && IsOnServedSubRateThread())
        if (SstManager* manager = GetInstanceWithoutCreating();
            manager != nullptr && manager->Retire(mPerformance))
            return;
    // Reached for a performance in its pool, off a served slice, or with all the retirement
    // records busy: the revert then starts on this thread. The slot lets go only afterwards, since
    // its reference may be the last.
    performance->StartBackgroundRevertToSaved();
    mPerformance.Reset(nullptr);
}

// ---- retirements ----

bool SstManager::Retirement::Take(PoolObjectPointer<SstPerformance>& performance)
{
    // Pairs with the release store in RunBackgroundDeletion: once the record reads as free, the
    // background thread has finished with mPerformance.
    if (mBusy.load(std::memory_order_acquire))
        return false;
    // The slot's use goes over to the record.
    mPerformance = performance;
    performance.Reset(nullptr);
    // Must be set before the record is queued. Otherwise the background thread could finish and
    // store false first, and this store would then leave the record busy for good.
    mBusy.store(true, std::memory_order_release);
    Engine::FreeOnBackgroundThread(*this);
    return true;
}

void SstManager::Retirement::RunBackgroundDeletion()
{
    if (SstPerformance* performance = mPerformance.Get())
        performance->StartBackgroundRevertToSaved();
    // The reference goes before the flag, because from the moment mBusy is false Take may write to
    // mPerformance on the sub-rate thread.
    mPerformance.Reset(nullptr);
    mBusy.store(false, std::memory_order_release);
}

// Uses the first free record. When all are busy it returns false with the pointer unchanged, and
// Clear does the work itself.
bool SstManager::Retire(PoolObjectPointer<SstPerformance>& performance)
{
    for (Retirement& retirement : mRetirements)
        if (retirement.Take(performance))
            return true;
    return false;
}

std::size_t SstManager::GetNumRetiring() const
{
    std::size_t busy = 0;
    for (const Retirement& retirement : mRetirements)
        busy += retirement.IsFree() ? 0 : 1;
    return busy;
}

// ---- manager ----

SstManager* SstManager::GetInstance()
{
    SstManager* manager = gManager.load(std::memory_order_acquire);
    // Once the manager has been destroyed this returns null instead of creating another, so
    // callers must be ready for null late in shutdown.
    if (manager != nullptr || gManagerDeleted.load(std::memory_order_acquire))
        return manager;
    manager = new SstManager();
    // Done before the pointer is published, so no thread that finds the manager sees a list
    // without its capacity.
    manager->mDying.reserve(kMaxDyingObjects);
    gManager.store(manager, std::memory_order_release);
    return manager;
}

SstManager* SstManager::GetInstanceWithoutCreating()
{
    return gManager.load(std::memory_order_acquire);
}

SstManager::~SstManager()
{
    // Runs while gManager still names this object, because Clear looks the manager up there to
    // retire a performance. The wait below then has to cover whatever was queued.
    Shutdown();
    // A record on its way is taken here if the background thread has not
    // taken it yet, and waited for if it has.
    while (GetNumRetiring() != 0)
        if (BackgroundDeletion::DeleteScheduled() == 0)
            std::this_thread::yield();
    gManager.store(nullptr, std::memory_order_release);
    gManagerDeleted.store(true, std::memory_order_release);
    // The listed objects may live on, so their flags must stop saying that they are on a list.
    for (SstStateMachine* object : mDying)
        object->mListedAsDying.store(false, std::memory_order_release);
    mDying.clear();
    mDying.shrink_to_fit();
    mNumDying.store(0, std::memory_order_release);
}

// Drops the pending performance and its held messages as well as both slots; the dying list stays
// as it is.
void SstManager::Shutdown()
{
    mSlots[0].Clear();
    mSlots[1].Clear();
    mPending.reset();
    mNumHeld = 0;
}

void SstManager::Transfer(SstPerformance* from, SstPerformance* to)
{
    if (mControllerTransfer != nullptr)
        mControllerTransfer->TransferControllerValues(from, to);
}

void SstManager::ChangeCurrentPerformance(SstPerformance* performance)
{
    if (performance == nullptr)
        return;
    // Held so that it outlives a slot that lets go of it below.
    PoolObjectPointer<SstPerformance> keep(performance);
    SstPerformance* old = mSlots[mCurrentSlot].Get();
    // Compared before anything changes state. Choosing the current performance again also starts
    // it dying if it is active, but it keeps its edits and no controller values are transferred.
    const bool changed = performance != old;
    if (old != nullptr)
    {
        if (old->GetSstState() == SstStateMachine::SstStateActive)
            old->StartDying();
        // The edited copy dies; a later selection loads a fresh one.
        if (changed && old->HasBeenEdited() && old->GetPool() != nullptr)
            old->GetPool()->RemoveObjectFromPool(old);
    }
    // Read only now, since StartDying above may have changed it when the same performance is
    // chosen again.
    const SstStateMachine::State state = performance->GetSstState();
    if (state == SstStateMachine::SstStateDyingHold || state == SstStateMachine::SstStateDyingFade)
        performance->QuickRelease();
    // Not idle means it still belongs to the slot it was last activated in, so it must come back
    // there and not take a second one.
    if (performance->GetSstState() != SstStateMachine::SstStateIdle)
    {
        if (!performance->IsQuickReleased() && !performance->IsStolen())
        {
            mCurrentSlot = performance->GetSstPerformanceIndex();
            performance->Reactivate();
            if (changed)
                Transfer(old, performance);
            // This choice replaces an earlier one that was still waiting, so the messages held for
            // that one are dropped.
            mPending.reset();
            mNumHeld = 0;
        }
        else
        {
            // Activated again in its own slot once it has died.
            mPending.Set(performance, performance->GetSstPerformanceIndex());
        }
        return;
    }
    if (mPending.Get() != nullptr)
    {
        // Only the performance is replaced; the awaited slot stays. If B waits for slot 1 and C is
        // chosen, C gets slot 1 and B is never activated by this wait.
        mPending.Update(performance);
        return;
    }
    // The slot may still be occupied. Its performance is then released quickly, and ProcessSubRate
    // completes the change once the slot is empty.
    const int slot = FindAvailableSstPerformanceIndex();
    if (mSlots[slot].Get() == nullptr)
    {
        CompletePerformanceChange(performance, slot);
    }
    else
    {
        mSlots[slot].Get()->QuickRelease();
        mPending.Set(performance, slot);
    }
}

void SstManager::CompletePerformanceChange(SstPerformance* performance, int slot)
{
    if (slot != 0 && slot != 1)
        return;
    SstPerformance* previous = mSlots[mCurrentSlot].Get();
    // While the new one was pending, the current slot may have been emptied; the other slot's
    // performance then supplies the controller values.
    if (previous == nullptr)
        previous = mSlots[1 - mCurrentSlot].Get();
    // The previous one may lose its last reference when its slot is reused.
    PoolObjectPointer<SstPerformance> keep(previous);
    // The new performance is activated before the transfer, so the values reach one that already
    // has its slot.
    mCurrentSlot = slot;
    mSlots[slot].Set(performance, slot);
    if (previous != nullptr && previous != performance)
        Transfer(previous, performance);
}

// Prefers an empty slot, then the one that isn't current, if its performance can enter dying hold,
// then the current one on the same condition. With slot 0 current and neither able to, the answer
// is 1. The result is always 0 or 1, but may be occupied.
int SstManager::FindAvailableSstPerformanceIndex() const
{
    if (mSlots[0].Get() == nullptr)
        return 0;
    if (mSlots[1].Get() == nullptr)
        return 1;
    const int other = 1 - mCurrentSlot;
    if (mSlots[other].Get()->CanEnterDyingHoldState())
        return other;
    if (mSlots[mCurrentSlot].Get()->CanEnterDyingHoldState())
        return mCurrentSlot;
    return other;
}

// The order matters: gone performances leave first, so that a pending one can take the slot in the
// same tick, get its held messages and be ticked with the other.
void SstManager::ProcessSubRate()
{
    for (SoundingPerformancePointer& slot : mSlots)
    {
        SstPerformance* performance = slot.Get();
        if (performance == nullptr)
            continue;
        if (IsGone(performance))
            slot.Clear();
        else
            performance->PruneDeadTrackData();
    }
    if (SstPerformance* pending = mPending.Get())
    {
        const int slot = mPending.GetSlot();
        // A performance that isn't loaded yet, or whose slot is still occupied, simply stays
        // pending until a later tick.
        if (pending->GetStatus() == PoolObject::StatusLoaded && (slot == 0 || slot == 1) &&
            mSlots[slot].Get() == nullptr)
        {
            CompletePerformanceChange(pending, slot);
            // The slot holds the performance by now, so the raw pointer stays valid for the
            // replay, which also needs it to be in the current slot.
            mPending.reset();
            ReplayHeld(pending);
        }
    }
    for (SoundingPerformancePointer& slot : mSlots)
        if (SstPerformance* performance = slot.Get())
            performance->ProcessSubRate();

    // Two passes: when both lists changed, both are cleared before either is built, so neither
    // build meets the other's outdated list.
    bool rebuild[2] = {false, false};
    for (int i = 0; i < 2; ++i)
    {
        SstPerformance* performance = mSlots[i].Get();
        if (performance != nullptr && performance->IsActiveMixerChannelListChanged())
        {
            performance->ClearActiveMixerChannelListChanged();
            performance->ClearActiveMixerChannelList();
            rebuild[i] = true;
        }
    }
    for (int i = 0; i < 2; ++i)
        if (rebuild[i] && mSlots[i].Get() != nullptr)
            mSlots[i].Get()->BuildActiveMixerChannelList();
}

void SstManager::HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message)
{
    for (SoundingPerformancePointer& slot : mSlots)
        if (SstPerformance* performance = slot.Get())
            performance->HandleMidiMessage(context, message);
    // The dying ones take only their releases; what is played meanwhile is
    // the chosen performance's once it has its slot.
    if (mPending.Get() != nullptr)
        HoldForPending(context, message);
    else
        mNumHeld = 0;
}

void SstManager::HoldForPending(const MidiMessageContext& context, const SubRateMidiMessage& message)
{
    // Keeps channel messages of one to three bytes, status 0x80 to 0xEF: a note-on 0x90 is held, a
    // clock 0xF8 is not. When the buffer is full, new messages are dropped and the oldest stay.
    if (message.size == 0 || message.size > 3 || message.bytes == nullptr || message.bytes[0] < 0x80 ||
        message.bytes[0] >= 0xF0 || mNumHeld >= kMaxHeldMessages)
        return;
    HeldMessage& held = mHeld[mNumHeld++];
    held.context = context;
    held.size = message.size;
    // The message only points to its bytes, so they are copied to last until the replay.
    std::copy(message.bytes, message.bytes + message.size, held.bytes);
}

void SstManager::ReplayHeld(SstPerformance* performance)
{
    const int count = mNumHeld;
    // The buffer is emptied even if the performance turns out not to be the current one; its
    // messages are then lost rather than given to another.
    mNumHeld = 0;
    if (performance == nullptr || mSlots[mCurrentSlot].Get() != performance)
        return;
    for (int i = 0; i < count; ++i)
    {
        SubRateMidiMessage message{mHeld[i].bytes, mHeld[i].size};
        // Goes straight to the performance, in order of arrival. The other slot got these messages
        // when they came in and must not get them twice.
        performance->HandleMidiMessage(mHeld[i].context, message);
    }
}

void SstManager::AddDyingObject(SstStateMachine* object)
{
    // An object already listed is not added again, so one removal is enough to take it off.
    if (object != nullptr && std::find(mDying.begin(), mDying.end(), object) == mDying.end())
    {
        mDying.push_back(object);
        object->mListedAsDying.store(true, std::memory_order_release);
        // A copy of the size for HasDyingObjects, because other threads must not read the vector
        // itself.
        mNumDying.store(mDying.size(), std::memory_order_release);
    }
}

void SstManager::RemoveDyingObject(SstStateMachine* object)
{
    auto it = std::find(mDying.begin(), mDying.end(), object);
    if (it != mDying.end())
    {
        // Erasing keeps the order, so the front remains the object listed longest.
        mDying.erase(it);
        object->mListedAsDying.store(false, std::memory_order_release);
        mNumDying.store(mDying.size(), std::memory_order_release);
    }
}

void SstManager::StealOne(SstStateMachine* object, StolenResourceAccumulator& accumulator)
{
    // Added up before Steal, after which the object may no longer report them.
    accumulator.cost += object->GetTotalAllocatedAndReservedFixedCost();
    accumulator.mixerChannels += object->GetNumAllocatedAndReservedMixerChannels();
    accumulator.effectSlots += object->GetNumAllocatedAndReservedEffectSlots();
    accumulator.patchSlots += object->GetNumAllocatedAndReservedPatchSlots();
    object->Steal();
    // Steal takes it off the list; make sure a dead or idle one goes too.
    RemoveDyingObject(object);
}

// Steals from the front until every amount asked for is reached or the list is empty. Asked for 3
// patch slots, with two objects holding 2 each, it steals both and reports 4. The returned cost
// can therefore be more or less than the request.
Cost SstManager::StealDyingObjects(const Cost& cost, int mixerChannels, int effectSlots, int patchSlots)
{
    StolenResourceAccumulator accumulator;
    while (!mDying.empty() &&
           (accumulator.cost.audioRateCost < cost.audioRateCost ||
            accumulator.cost.subRateCost < cost.subRateCost || accumulator.mixerChannels < mixerChannels ||
            accumulator.effectSlots < effectSlots || accumulator.patchSlots < patchSlots))
        StealOne(mDying.front(), accumulator);
    // Called once with the sum, and with what was really taken, not what was asked for.
    accumulator.NotifyAllocators();
    return accumulator.cost;
}

void SstManager::StealAllDyingObjects()
{
    StolenResourceAccumulator accumulator;
    // Ends because StealOne takes its object off the list whatever Steal does.
    while (!mDying.empty())
        StealOne(mDying.front(), accumulator);
    accumulator.NotifyAllocators();
}

// Takes only objects in dying hold or dying fade; those in other states stay listed.
Cost SstManager::StealDyingHoldingObjects()
{
    StolenResourceAccumulator accumulator;
    // Each steal takes the object (and maybe others) off the list, so the
    // scan starts again; the list only shrinks, so it ends.
    for (std::size_t i = 0; i < mDying.size();)
    {
        SstStateMachine* object = mDying[i];
        const int state = object->GetSstState();
        if (state == SstStateMachine::SstStateDyingHold || state == SstStateMachine::SstStateDyingFade)
        {
            StealOne(object, accumulator);
            i = 0;
            continue;
        }
        ++i;
    }
    accumulator.NotifyAllocators();
    return accumulator.cost;
}

// Unlike Clear, this leaves the performances in their slots, so the current one can be activated
// again afterwards.
void SstManager::DeactivateAllPerformances()
{
    for (SoundingPerformancePointer& slot : mSlots)
        if (SstPerformance* performance = slot.Get())
            performance->Deactivate();
}

void SstManager::ReactivateCurrentPerformanceAfterDeactivateAllPerformances(bool flag)
{
    // Only the current slot is started again; if it is empty, nothing happens.
    if (SstPerformance* performance = mSlots[mCurrentSlot].Get())
        performance->Activate(mCurrentSlot, flag);
}

void SstManager::DeactivatePerformanceRunTaskAndReactivate(const boost::function<void()>& task,
                                                           const boost::function<void()>& completion,
                                                           bool flag)
{
    // All of it runs on the calling thread in this order, so the task sees both performances
    // deactivated and the completion comes after the restart. Both functions must be set, since
    // calling an empty boost::function throws.
    DeactivateAllPerformances();
    task();
    ReactivateCurrentPerformanceAfterDeactivateAllPerformances(flag);
    completion();
}

void SstManager::SetReactivationPreparer(SstReactivationPreparer* preparer)
{
    // Stores a plain pointer without taking ownership; null turns the preparation off.
    gReactivationPreparer.store(preparer, std::memory_order_release);
}

void SstManager::PrepareReactivation()
{
    if (SstReactivationPreparer* preparer = gReactivationPreparer.load(std::memory_order_acquire))
        preparer->PrepareReactivation();
}

// Reaches the current and the dying performance alike. One that is pending and in neither slot
// gets no call.
void SstManager::Panic()
{
    for (SoundingPerformancePointer& slot : mSlots)
        if (SstPerformance* performance = slot.Get())
            performance->Panic();
}
} // namespace Quorvane
