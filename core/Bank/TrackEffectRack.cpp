/*
 * Runs a track's insert effects and three-band EQ, and on each sub-rate tick writes their effect
 * slots and EQ words into the block of the mixer channel that the sounding data name. Activate
 * hands those data over, ProcessSubRate does nothing without them, and Deactivate lets them go.
 * The insert group keeps its last slot list with the layout stamp it was made under: while the
 * stamp stands, a tick copies that list and steps only the inserts of the current load group.
 * Adding or removing inserts moves the stamp, which sends the next tick through the full walk.
 */
#include "Bank/TrackEffectRack.h"
#include "Bank/TrackEffectRack.pb.h"

#include "Bank/EffectInputSignalSelector.h"
#include "Bank/Track.h"

#include "Engine/AudioRateParams.h"
#include "Storage/SubRateBlocker.h"
#include "SubRate/Mixer/Mixer.h"

#include "Util/STLHelper.h"

#include <algorithm>
#include <atomic>
#include <boost/thread/locks.hpp>
#include <cstring>

namespace Quorvane
{
namespace
{
// Null until SetOwnedEffectSlotCounter is called; while it is null, GetNumCreatableChildObjects
// applies only the base group's limit.
std::atomic<InsertEffectGroup::OwnedEffectSlotCounter> gOwnedEffectSlots{nullptr};

// TrackEffectRack::ProcessSubRate casts the block's raw EQ fields to these types, so a difference
// in size would have the EQ work past the field or leave part of it unused.
static_assert(sizeof(MixerChannelAudioRateParams::eq) == sizeof(ThreeBandEQAudioRateParams));
static_assert(sizeof(MixerChannelAudioRateStatus::body) == sizeof(ThreeBandEQAudioRateStatus));

// The lambdas capture nothing and the table has static storage, so the pointer given to
// InstallTrackQueries stays valid for every EQ. A track whose type cannot be enabled, such as
// OffTrack, answers false whatever its enable switch says.
constexpr ThreeBandEQ::TrackQueries kEqTrackQueries{
    [](const Track& track) { return track.CanEnable() && track.IsEnabledOn(); },
    [](Track& track, const char* reason) { track.DisableTrackForInsufficientResources(reason); }};
} // namespace

EffectRackThreeBandEQ::EffectRackThreeBandEQ(const char* name, bool ownedByTrack, Track* track,
                                             bool modulatable, bool registerMidFrequency, float lowShelfHz,
                                             float midFrequencyHz, float highShelfHz, float gainRangeDb,
                                             SystemCost* systemCost)
    : ThreeBandEQ(name, ownedByTrack, track, modulatable, registerMidFrequency, lowShelfHz, midFrequencyHz,
                  highShelfHz, gainRangeDb, systemCost)
{
    InstallTrackQueries(&kEqTrackQueries);
}

void InsertEffectContainerInfo::AdoptIntoPerformance(Performance* performance)
{
    // Held over the assignment and the whole walk, so a selector removed on another thread cannot
    // shift the vector under the loop.
    MutexLock<RecursiveMutex> lock(mMutex);
    mPerformance = performance;
    // Rebinding to the performance a selector has would drop its bus.
    for (MixerSignalSelector* selector : mSelectors)
        if (selector->GetPerformance() != performance)
            selector->SetPerformance(performance);
}

bool InsertEffectContainerInfo::AddInputSelector(MixerSignalSelector* selector)
{
    return STLHelper::push_back_unique(mMutex, mSelectors, selector);
}

void InsertEffectContainerInfo::RemoveInputSelector(MixerSignalSelector* selector)
{
    MutexLock<RecursiveMutex> lock(mMutex);
    // A selector that is not in the list leaves it unchanged.
    mSelectors.erase(std::remove(mSelectors.begin(), mSelectors.end(), selector), mSelectors.end());
}

// Takes a snapshot under the lock, so the caller can walk the result without holding the mutex.
// With 5 selectors and a max of 3, the first 3 are copied and 3 is returned, which looks the same
// as a list of exactly 3.
int InsertEffectContainerInfo::CopyInputSelectors(MixerSignalSelector** out, int max)
{
    MutexLock<RecursiveMutex> lock(mMutex);
    const int n = std::min(max, static_cast<int>(mSelectors.size()));
    std::copy_n(mSelectors.begin(), n, out);
    return n;
}

void InsertEffectGroup::DisableTrackForInsufficientResources(const char* reason)
{
    if (mTrack != nullptr)
        mTrack->DisableTrackForInsufficientResources(reason);
}

void InsertEffectGroup::SetOwnedEffectSlotCounter(OwnedEffectSlotCounter counter)
{
    gOwnedEffectSlots.store(counter);
}

InsertEffectGroup::InsertEffectGroup(const char* name, Track* track, int mixerSignalLocation)
    : DynamicSizeObjectGroup(name), InsertEffectContainerInfo(mixerSignalLocation), mTrack(track)
{
    EffectInputSignalSelector::Install();
}

InsertEffectGroup::~InsertEffectGroup()
{
    // Deactivating first clears the slot index. The children are then deleted here, not left to
    // the base destructor, because virtual calls still reach this class's overrides at this point.
    Deactivate();
    DeleteAllChildObjects();
}

// The performance-wide limit can only lower the base answer. With a base answer of 4 and room for
// 2 more effects in the performance, the result is 2; at or past the limit the inner max gives 0
// instead of a negative count. A group without a performance is not limited this way.
int InsertEffectGroup::GetNumCreatableChildObjects(int requested) const
{
    int n = DynamicSizeObjectGroup::GetNumCreatableChildObjects(requested);
    const OwnedEffectSlotCounter counter = gOwnedEffectSlots.load();
    if (mPerformance != nullptr && counter != nullptr)
        n = std::min(n, std::max(0, kMaxEffectsPerPerformance - counter(*mPerformance)));
    return n;
}

Object* InsertEffectGroup::ConstructChildObject(int index)
{
    auto* effect = new DynamicInsertEffect(LiteralNumberStrings::Get(index), this);
    effect->SetEffectRackElementIndex(index);
    // The group's Activate reaches only the inserts present when it runs, so one built later has
    // to be activated here with the same slot index.
    if (mSlotIndex >= 0)
        effect->Activate(mSlotIndex);
    return effect;
}

int InsertEffectGroup::DoCreateChildObjects(int index, int count)
{
    // The sub-rate thread never sees a half-built list.
    ScopedSubRateBlock block(IsSounding());
    return DynamicSizeObjectGroup::DoCreateChildObjects(index, count);
}

// DeleteEffectsAtEnd comes through here as well, so its removals get the same blocker.
bool InsertEffectGroup::DeleteChildObjects(int index, int count, ChangeType changeType)
{
    ScopedSubRateBlock block(IsSounding());
    return DynamicSizeObjectGroup::DeleteChildObjects(index, count, changeType);
}

bool InsertEffectGroup::IsSounding() const
{
    // A slot index alone is enough, so list changes are blocked from the moment Activate stores
    // it.
    return mSlotIndex >= 0 || DynamicSizeObjectGroup::IsSounding();
}

void InsertEffectGroup::HandleChildAdded(int index, int count)
{
    DynamicInsertEffect::TouchLayoutStamp();
    // The new inserts got their index in ConstructChildObject; only those pushed behind them are
    // out of date. Adding 2 at index 1 to a list of 3 moves the old 1 and 2 to 3 and 4, so
    // renumbering starts at 3.
    RenumberEffectRackElementIndex(index + count);
    DynamicSizeObjectGroup::HandleChildAdded(index, count);
}

void InsertEffectGroup::HandleChildRemoved(int index, int count)
{
    DynamicInsertEffect::TouchLayoutStamp();
    // The inserts after the gap have moved down into it, so renumbering starts at the gap itself.
    // Removing 1 at index 1 from a list of 4 turns the old 2 and 3 into 1 and 2.
    RenumberEffectRackElementIndex(index);
    DynamicSizeObjectGroup::HandleChildRemoved(index, count);
}

void InsertEffectGroup::RenumberEffectRackElementIndex(int from)
{
    // Held across the count and the walk, so that both see the same list.
    boost::unique_lock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    for (int i = std::max(0, from); i < n; ++i)
        if (DynamicInsertEffect* effect = GetChild(i))
            effect->SetEffectRackElementIndex(i);
}

void InsertEffectGroup::DeleteEffectsAtEnd(int count)
{
    const int n = GetNumChildObjects();
    // A negative count deletes nothing and one that is too large empties the list. With 3 inserts,
    // a count of 2 deletes from index 1 and a count of 5 becomes 3 and deletes from 0.
    count = std::clamp(count, 0, n);
    if (count > 0)
        DeleteChildObjects(n - count, count, ChangeTypeInternal);
}

void InsertEffectGroup::SetPerformance(Performance* performance)
{
    mPerformance = performance;
    AdoptIntoPerformance(performance);
}

void InsertEffectGroup::HandleAdoptionByTrack(Track* track, Performance* performance)
{
    mTrack = track;
    // Without a track the performance is dropped too, whatever the caller passed.
    SetPerformance(track != nullptr ? performance : nullptr);
}

// The index is the sound continuation slot that the inserts share, not the effect slot that each
// one names in the list.
void InsertEffectGroup::Activate(int slotIndex)
{
    mSlotIndex = slotIndex;
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
        if (DynamicInsertEffect* effect = GetChild(i))
            effect->Activate(slotIndex);
}

void InsertEffectGroup::Deactivate()
{
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
        if (DynamicInsertEffect* effect = GetChild(i))
            effect->Deactivate();
    // Reset after the children, so the group still counts as sounding while they are being
    // deactivated. From here on ConstructChildObject leaves new inserts inactive.
    mSlotIndex = -1;
}

// ProcessSubRate copies and clears lists as kMaxInserts bytes, one per insert, so a slot field of
// another size would be overrun or only partly written.
static_assert(sizeof(MixerChannelAudioRateParams::insertEffectSlots) == InsertEffectGroup::kMaxInserts &&
              sizeof(PerformanceSubBlockAudioRateParams::effectSlots) == InsertEffectGroup::kMaxInserts &&
              sizeof(PerformanceSubBlockAudioRateParams::moreEffectSlots) == InsertEffectGroup::kMaxInserts);

void InsertEffectGroup::ProcessSubRate(const ModulationSourceData* data, int8_t* list)
{
    // Read before any insert is stepped, so a layout change made during this tick cannot pass for
    // part of what is kept.
    const uint32_t stamp = DynamicInsertEffect::GetLayoutStamp();
    // Settled inserts on a tick outside their load groups only name their
    // slots, which stay as they were while the stamp does.
    if (mKept.valid && mKept.stamp == stamp)
    {
        std::memcpy(list, mKept.list, kMaxInserts);
        // A kept list has every insert settled, and each settled insert sets a bit, so zero means
        // there are no inserts to step.
        if (mKept.busyLoadGroups == 0)
            return;
        const EffectSlotManager& slots = *EffectSlotManager::GetInstance();
        // The shift binds before the mask. With inserts in load groups 1 and 3 the mask is binary
        // 1010: current group 3 gives 1 and steps them, current group 2 gives 0 and leaves the
        // copied list as it is.
        if ((mKept.busyLoadGroups >> slots.GetCurrentLoadGroup() & 1u) != 0)
            ProcessBusyInserts(data, list, slots, stamp);
        return;
    }
    ProcessInserts(data, list, *EffectSlotManager::GetInstance(), stamp);
}

void InsertEffectGroup::ProcessBusyInserts(const ModulationSourceData* data, int8_t* list,
                                           const EffectSlotManager& slots, uint32_t stamp)
{
    const uint8_t current = slots.GetCurrentLoadGroup();
    const int n = std::min(GetNumChildObjectsUnlocked(), kMaxInserts);
    for (int i = 0; i < n; ++i)
    {
        if (DynamicInsertEffect::GetLayoutStamp() != stamp)
        {
            // A step changed the layout: the rest take the whole step, as
            // without kept slots.
            mKept.valid = false;
            for (; i < n; ++i)
                static_cast<DynamicInsertEffect*>(GetChildObjectUnlocked(i))
                    ->ProcessSubRate(data, &list[i], slots);
            return;
        }
        // An insert of another load group is skipped, since its entry already came with the kept
        // list.
        if (mKept.loadGroups[i] == current)
            static_cast<DynamicInsertEffect*>(GetChildObjectUnlocked(i))->ProcessSubRate(data, &list[i]);
    }
    // Catches a change made by the last insert stepped, which the check at the top of the loop no
    // longer sees.
    if (DynamicInsertEffect::GetLayoutStamp() != stamp)
        mKept.valid = false;
}

void InsertEffectGroup::ProcessInserts(const ModulationSourceData* data, int8_t* list,
                                       const EffectSlotManager& slots, uint32_t stamp)
{
    // The sub-rate thread reads the list without the mutex; list changes run
    // under the sub-rate blocker.
    // Every insert names its own entry, so the whole list is first cleared in
    // one store.
    std::memset(list, DynamicInsertEffect::kNoEffectSlot, kMaxInserts);
    // Load groups are dealt anew at the next tick after a slot changed hands.
    bool settled = !slots.IsAllocationChanged();
    // One bit per load group, so group numbers must stay below 32.
    uint32_t busy = 0;
    const int n = std::min(GetNumChildObjectsUnlocked(), kMaxInserts);
    for (int i = 0; i < n; ++i)
    {
        auto* insert = static_cast<DynamicInsertEffect*>(GetChildObjectUnlocked(i));
        insert->ProcessSubRate(data, &list[i], slots);
        // One unsettled insert is enough to keep nothing, and the next tick then comes through the
        // full walk again.
        if (insert->IsSettled())
        {
            mKept.loadGroups[i] = slots.GetLoadGroup(insert->GetEffectSlot());
            busy |= 1u << mKept.loadGroups[i];
        }
        else
            settled = false;
    }
    mKept.valid = settled;
    if (!settled)
        return;
    // This is the stamp from before the steps: if one of them moved it, the next tick finds a
    // mismatch and works the list out anew.
    mKept.stamp = stamp;
    mKept.busyLoadGroups = busy;
    std::memcpy(mKept.list, list, kMaxInserts);
}

Cost InsertEffectGroup::GetTotalFixedCost(bool projected) const
{
    Cost total;
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
        if (const DynamicInsertEffect* effect = GetChild(i))
            total += effect->GetTotalFixedCost(projected);
    return total;
}

int InsertEffectGroup::GetNumAllocatedAndReservedEffectSlots() const
{
    int count = 0;
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
        if (const DynamicInsertEffect* effect = GetChild(i);
            effect != nullptr && effect->GetEffectSlot() >= 0)
            ++count;
    return count;
}

// The EQ is modulatable and registers its mid frequency, with shelves at 80 Hz and 10 kHz, the mid
// band at 3200 Hz and a gain range of 18 dB.
TrackEffectRack::TrackEffectRack(const char* name, Track* track, Performance* performance)
    : StorableServerObject(name), mTrack(track),
      mEQ("EQ", true, track, true, true, 80.0f, 3200.0f, 10000.0f, 18.0f),
      mInsertEffects("Insert Effects", track)
{
    mInsertEffects.SetPerformance(performance);
    AddChildObject(&mInsertEffects);
    AddChildObject(&mEQ);
}

TrackEffectRack::~TrackEffectRack()
{
    Deactivate();
    // Both children are members of the rack, so they are taken off the child list before their own
    // destructors run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void TrackEffectRack::Activate(SoundingData* soundingData)
{
    mSoundingData = soundingData;
    // Null sounding data still activate the inserts, on slot 0, while ProcessSubRate stays idle.
    mInsertEffects.Activate(soundingData != nullptr ? soundingData->GetSoundContinuationSlot() : 0);
    mEQ.Activate();
    if (Mixer* mixer = Mixer::GetInstance())
        mixer->TouchAudioRateParamsTimeStamp();
}

void TrackEffectRack::Deactivate()
{
    // Both are tested because activation with null sounding data leaves only the slot index set. A
    // repeated call, such as the destructor's after an earlier Deactivate, ends here.
    if (mSoundingData == nullptr && mInsertEffects.GetSlotIndex() < 0)
        return;
    mInsertEffects.Deactivate();
    mEQ.Deactivate();
    mSoundingData = nullptr;
    // Letting go of a rack must not bring a mixer into being, unlike the lookup in Activate.
    if (Mixer* mixer = Mixer::GetInstanceWithoutCreating())
        mixer->TouchAudioRateParamsTimeStamp();
}

void TrackEffectRack::ProcessSubRate()
{
    if (mSoundingData == nullptr)
        return;
    Mixer* mixer = Mixer::GetInstance();
    if (mixer == nullptr)
        return;
    const int channel = mSoundingData->GetMixerChannel();
    MixerChannelAudioRateParams* block = mixer->GetMixerChannelAudioRateParams(channel);
    if (block == nullptr)
        return;
    // The status may be missing even when the block is there; the EQ is then given null in its
    // place.
    const MixerChannelAudioRateStatus* status = mixer->GetMixerChannelAudioRateStatus(channel);
    const ModulationSourceData* data = mSoundingData->GetModulationSourceData();
    mInsertEffects.ProcessSubRate(data, block->insertEffectSlots);
    mEQ.ProcessSubRate(data, reinterpret_cast<ThreeBandEQAudioRateParams*>(block->eq),
                       status != nullptr ? reinterpret_cast<const ThreeBandEQAudioRateStatus*>(status->body)
                                         : nullptr);
    mixer->TouchAudioRateParamsTimeStamp();
}

Cost TrackEffectRack::GetTotalFixedCost(bool projected) const
{
    Cost total = mInsertEffects.GetTotalFixedCost(projected);
    // The projected cost follows the EQ's switch, a fixed amount when on and nothing when off; the
    // other follows what the EQ has allocated at this moment.
    if (projected)
        total += mEQ.IsEnabledOn() ? kProjectedEqCost : Cost{};
    else
        total += mEQ.GetAllocatedCost();
    return total;
}

void TrackEffectRack::Store(TavuProtocolMessage::TrackEffectRack& message) const
{
    mInsertEffects.Store(message.mutable_effect());
    mEQ.Store(*message.mutable_eq());
}

void TrackEffectRack::Recall(const TavuProtocolMessage::TrackEffectRack& message)
{
    mInsertEffects.Recall(message.effect());
    // A message without an EQ part yields protobuf's default instance, so the EQ is recalled from
    // that and not skipped.
    mEQ.Recall(message.eq());
}
} // namespace Quorvane
