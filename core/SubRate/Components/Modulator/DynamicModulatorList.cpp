/*
 * Keeps a bounded list of modulator slots and gives each slot a search key that does not depend on
 * its position. The base class assigns keys, looks slots up by key, stores and recalls them, and
 * asks the modulation context to rebuild its source descriptors after a change. Deletion goes
 * through an undoable action that saves keys and selector records first. The common list adds an
 * activation: Activate() sets the data that ticks and releases use, and Deactivate() clears it.
 * The voice list has no such state and is handed a voice with each call.
 */
#include "SubRate/Components/Modulator/DynamicModulatorList.h"

#include "SubRate/Modulation/ModulationContext.h"

#include <algorithm>

namespace Quorvane
{
// --- deletion with undo --------------------------------------------------------------

DynamicModulatorListBase::ChildModulatorDeleteAction::ChildModulatorDeleteAction(Object* parent, int index,
                                                                                 int count)
    : ChildDeleteAction(parent, index, count), mFirstIndex(index), mCount(count)
{
}

// Captures before deleting, since the slots that hold the keys and selectors are gone afterwards.
// A false return during capture deletes nothing.
bool DynamicModulatorListBase::ChildModulatorDeleteAction::Perform()
{
    if (!mRecorded)
    {
        auto* list = dynamic_cast<DynamicModulatorListBase*>(GetParentObject());
        if (list == nullptr || list->GetModulationContext() == nullptr)
            return false;
        // Collected in locals and moved to the members only when every slot was found, so a failed
        // attempt leaves the action as it was.
        std::vector<int> keys;
        std::vector<std::unique_ptr<ModulationSourceSelectorRecord>> records;
        for (int i = mFirstIndex; i < mFirstIndex + mCount; ++i)
        {
            DynamicModulator* slot = list->GetModulator(i);
            if (slot == nullptr)
                return false;
            keys.push_back(slot->GetSearchKey());
            // A slot that no selector uses gives no record, so mRecords can be shorter than mKeys
            // and the two must not be paired by index.
            if (auto record = slot->CreateSourceSelectorRecord())
                records.push_back(std::move(record));
        }
        mKeys = std::move(keys);
        mRecords = std::move(records);
        mRecorded = true;
    }
    return ChildDeleteAction::Perform();
}

// The order matters: re-create the slots, give them their old keys, refresh the descriptors, and
// only then restore the selectors, which refer to slots as sources.
bool DynamicModulatorListBase::ChildModulatorDeleteAction::Undo()
{
    if (!ChildDeleteAction::Undo())
        return false;
    auto* list = dynamic_cast<DynamicModulatorListBase*>(GetParentObject());
    if (list == nullptr)
        return false;
    bool result = true;
    for (std::size_t i = 0; i < mKeys.size(); ++i)
    {
        DynamicModulator* slot = list->GetModulator(mFirstIndex + static_cast<int>(i));
        if (slot == nullptr)
        {
            // A missing slot makes the result false, but the remaining slots still get their keys.
            result = false;
            continue;
        }
        slot->SetSearchKey(mKeys[i]);
    }
    mKeys.clear();
    list->RefreshSourceDescriptors();
    // Restore() stands left of && so that it runs for each record even after an earlier one
    // failed.
    for (const auto& record : mRecords)
        result = record->Restore() && result;
    mRecords.clear();
    // Makes a redo capture afresh, because selectors may have changed between the undo and the
    // redo.
    mRecorded = false;
    return result;
}

// --- the list ------------------------------------------------------------------------

DynamicModulatorListBase::DynamicModulatorListBase(const char* name, int maximum, const char* namePrefix)
    : DynamicSizeObjectGroupBase(name), mMaximum(std::max(0, maximum)), mNamePrefix(namePrefix)
{
}

// Trims a request to the room left: with a maximum of 8 and 6 slots present, a request for 5 gives
// 2. A full list gives 0.
int DynamicModulatorListBase::GetNumCreatableChildObjects(int requested) const
{
    return std::max(0, std::min(requested, mMaximum - GetNumChildObjects()));
}

DynamicModulator* DynamicModulatorListBase::GetModulator(int index) const
{
    return dynamic_cast<DynamicModulator*>(GetMutableChildObject(index));
}

// Smallest unused key: with a maximum of 4 and keys 1, 2 and 4 in use it returns 3. Returns 0, the
// value of a slot without a key, when none is left.
int DynamicModulatorListBase::FreeKey() const
{
    for (int k = 1; k <= mMaximum; ++k)
        if (FindModulatorForKey(k) == nullptr)
            return k;
    return 0;
}

void DynamicModulatorListBase::HandleChildAdded(int index, int count)
{
    {
        UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
        // Only slots still at key 0 get one. Each key is set before the next search, so slots
        // added together receive different keys. FreeKey() may lock the same mutex again, which is
        // recursive.
        for (int i = index; i < index + count; ++i)
            if (DynamicModulator* slot = GetModulator(i); slot != nullptr && slot->GetSearchKey() == 0)
                slot->SetSearchKey(FreeKey());
    }
    DynamicSizeObjectGroupBase::HandleChildAdded(index, count);
    RefreshSourceDescriptors();
}

void DynamicModulatorListBase::HandleChildRemoved(int index, int count)
{
    DynamicSizeObjectGroupBase::HandleChildRemoved(index, count);
    RefreshSourceDescriptors();
}

// Only positions change here. Keys travel with their slots, so source ids keep their meaning.
void DynamicModulatorListBase::HandleChildRearranged(const std::vector<int>& newPositions)
{
    DynamicSizeObjectGroupBase::HandleChildRearranged(newPositions);
    RefreshSourceDescriptors();
}

void DynamicModulatorListBase::HandleModulatorChanged()
{
    RefreshSourceDescriptors();
}

void DynamicModulatorListBase::RefreshSourceDescriptors()
{
    if (ModulationContext* context = GetModulationContext())
        context->RefreshModulationSourceDescriptors();
}

UndoableAction* DynamicModulatorListBase::CreateChildDeleteAction(int index, int count)
{
    return new ChildModulatorDeleteAction(this, index, count);
}

DynamicModulator* DynamicModulatorListBase::FindModulatorForKey(int key) const
{
    // Rejecting 0 here keeps a slot that has no key yet from being found.
    if (key < 1 || key > mMaximum)
        return nullptr;
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjectsUnlocked();
    for (int i = 0; i < n; ++i)
    {
        Object* child = GetChildObjectUnlocked(i);
        if (child != nullptr && child->GetSearchKey() == key)
            return static_cast<DynamicModulator*>(child);
    }
    return nullptr;
}

ModulationSource* DynamicModulatorListBase::GetModulationSourceForKey(int key) const
{
    DynamicModulator* slot = FindModulatorForKey(key);
    return slot != nullptr ? static_cast<ModulationSource*>(slot) : nullptr;
}

int DynamicModulatorListBase::CountModulatorsOfType(int type) const
{
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    int count = 0;
    const int n = GetNumChildObjectsUnlocked();
    for (int i = 0; i < n; ++i)
        if (auto* slot = static_cast<DynamicModulator*>(GetChildObjectUnlocked(i)); slot->GetType() == type)
            ++count;
    return count;
}

void DynamicModulatorListBase::Store(StoredField* field) const
{
    MutexLock<RecursiveMutex> lock(sChildListMutex);
    const int n = GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        const DynamicModulator* slot = GetModulator(i);
        TavuProtocolMessage::Modulator* message = field->Add();
        slot->Store(*message);
        // Written after the slot's own Store(), so the id in the message ends up as the search
        // key.
        message->set_id(static_cast<uint32_t>(slot->GetSearchKey()));
    }
}

void DynamicModulatorListBase::Recall(const StoredField& field)
{
    DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
    const int created = CreateChildObjectsAt(-1, std::min(field.size(), mMaximum), ChangeTypeInternal);

    // Keys: a stored id is taken only when it is within 1..maximum and no
    // earlier message took it; every other slot then gets the smallest key
    // left, so keys stay distinct and every voice record index stays in
    // range.
    std::vector<int> keys(static_cast<std::size_t>(std::max(0, created)), 0);
    // One element more than the maximum, so that a key is its own index; element 0 stays unused.
    std::vector<bool> taken(static_cast<std::size_t>(mMaximum) + 1, false);
    for (int i = 0; i < created; ++i)
    {
        const uint32_t id = field.Get(i).id();
        if (id >= 1 && id <= static_cast<uint32_t>(mMaximum) && !taken[id])
        {
            keys[i] = static_cast<int>(id);
            taken[id] = true;
        }
    }
    // Second pass fills the gaps. With a maximum of 4, stored ids 3, 3, 9, 1 first give 3, 0, 0,
    // 1, and then 3, 2, 4, 1. It must follow the first pass, or a filler could take an id that a
    // later message holds validly.
    int next = 1;
    for (int i = 0; i < created; ++i)
    {
        if (keys[i] != 0)
            continue;
        while (next <= mMaximum && taken[next])
            ++next;
        keys[i] = next;
        taken[next] = true;
    }
    for (int i = 0; i < created; ++i)
        if (DynamicModulator* slot = GetModulator(i))
            slot->SetSearchKey(keys[i]);
    RefreshSourceDescriptors();

    // Every key is in place before a modulator reads source ids of its list.
    for (int i = 0; i < created; ++i)
        if (DynamicModulator* slot = GetModulator(i))
            slot->Recall(field.Get(i));
}

// --- common list ---------------------------------------------------------------------

CommonModulatorList::CommonModulatorList(const char* name, int maximum, const char* namePrefix)
    : DynamicModulatorList(name, maximum, namePrefix)
{
}

CommonModulatorList::~CommonModulatorList()
{
    // Slots are deactivated while they still exist, then deleted while this list is still whole,
    // since each keeps a pointer to it.
    Deactivate();
    DeleteAllChildObjects();
}

DynamicModulator* CommonModulatorList::ConstructModulator(int index)
{
    return new DynamicCommonModulator(LiteralNumberStrings::Get(index), GetModulationContext(), this);
}

bool CommonModulatorList::Activate(const ModulationSourceData* data)
{
    // Set before the loop, so the list already counts as active while its slots start.
    mActivationData = data;
    bool ok = true;
    ForEachSlot(
        [&](DynamicCommonModulator& slot)
        {
            // After the first refusal no further slot is tried. Nothing is rolled back here: the
            // list stays active until Deactivate(). Disabled slots are skipped and do not count as
            // failures.
            if (ok && slot.IsEnabled())
                ok = slot.Activate();
        });
    return ok;
}

void CommonModulatorList::Deactivate()
{
    if (mActivationData == nullptr)
        return;
    ForEachSlot([](DynamicCommonModulator& slot) { slot.Deactivate(); });
    // Cleared last, so the data is still available while the slots shut down. A second call then
    // returns at the top.
    mActivationData = nullptr;
}

void CommonModulatorList::ProcessSlotsSubRate()
{
    ForEachSlot([this](DynamicCommonModulator& slot) { slot.ProcessSubRate(mActivationData); });
}

void CommonModulatorList::Release()
{
    if (mActivationData == nullptr)
        return;
    ForEachSlot([this](DynamicCommonModulator& slot) { slot.Release(mActivationData); });
}

Cost CommonModulatorList::GetTotalFixedCost(bool projected) const
{
    Cost total = Cost::Zero;
    ForEachSlot(
        [&](DynamicCommonModulator& slot)
        {
            if (projected)
            {
                if (slot.IsEnabled())
                    total += slot.GetFixedCost();
            }
            else
            {
                // Disabled slots are asked too, so whatever a slot still holds is counted.
                total += slot.GetHeldFixedCost();
            }
        });
    return total;
}

// --- voice list ----------------------------------------------------------------------

VoiceModulatorList::VoiceModulatorList(const char* name, int maximum, const char* namePrefix)
    : DynamicModulatorList(name, maximum, namePrefix)
{
}

VoiceModulatorList::~VoiceModulatorList()
{
    DeleteAllChildObjects();
}

DynamicModulator* VoiceModulatorList::ConstructModulator(int index)
{
    return new DynamicVoiceModulator(LiteralNumberStrings::Get(index), GetModulationContext());
}

int32_t VoiceModulatorList::GetTotalSubRateCost() const
{
    int32_t total = 0;
    ForEachSlot(
        [&](DynamicVoiceModulator& slot)
        {
            // Asks only whether the slot is enabled, so the total does not move when a selector
            // starts or stops using it.
            if (slot.IsEnabled())
                total += slot.GetModulator()->GetSubRateCost();
        });
    return total;
}

void VoiceModulatorList::InitializeSubRateParams(const ModulationSourceData* voice) const
{
    ForEachSlot([voice](DynamicVoiceModulator& slot) { slot.InitializeSubRateParams(voice); });
}

void VoiceModulatorList::ProcessNoteOn(const ModulationSourceData* voice) const
{
    ForEachSlot([voice](DynamicVoiceModulator& slot) { slot.ProcessNoteOn(voice); });
}

void VoiceModulatorList::Release(const ModulationSourceData* voice) const
{
    ForEachSlot([voice](DynamicVoiceModulator& slot) { slot.Release(voice); });
}
} // namespace Quorvane
