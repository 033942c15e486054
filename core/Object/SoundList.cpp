/*
 * Keeps named lists of sounds that are stored to and recalled from a protobuf message. In memory
 * an item holds a database row id, in the message the sound's UUID, and the engine's library
 * translates between the two. SoundListBase enters itself in a registry of live lists; gListsMutex
 * guards that registry and the lists' UUIDs, which lets a recall detect a UUID already in use.
 * ItemList listens to the library, zeroes items whose sound was removed and tells its selector
 * when the displayed texts may have changed.
 */
#include "Object/SoundList.h"

#include <time.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/UUIDGenerator.h>

#include "Database/SoundDatabase.pb.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"

namespace Quorvane
{

namespace
{

const int kItemTypes[] = {TavuProtocolMessage::SoundDatabase::DATA_TYPE_PROGRAM,
                          TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, -1};

const StringParameterDescriptor& NotesDescriptor()
{
    static const StringParameterDescriptor descriptor("Sound List Notes", 1024);
    return descriptor;
}

// Live lists, so that a recall never gives two of them one UUID.
std::mutex gListsMutex;
// Built on first use, at the latest inside the constructor of the first list, so it also outlives
// lists with static storage. The pointers are not owned, and callers must hold gListsMutex.
std::vector<SoundListBase*>& LiveLists()
{
    static std::vector<SoundListBase*> lists;
    return lists;
}

std::string UuidBytes(const Poco::UUID& uuid)
{
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    return bytes;
}

} // namespace

// --- SoundListBase::Item -------------------------------------------------------

SoundListBase::Item::Item(const char* name) : StorableServerObject(name)
{
    SetParameterDescriptor(GetItemDescriptor());
}

const ParameterDescriptor* SoundListBase::Item::GetItemDescriptor()
{
    static DatabaseSelectorParameterDescriptor descriptor("Sound List Item", kItemTypes, true);
    return &descriptor;
}

void SoundListBase::Item::Store(TavuProtocolMessage::SoundList_Item& message) const
{
    // Starts as the null UUID and stays so when there is no library with a database or the look-up
    // throws. The item is still written, so those after it keep their positions.
    Poco::UUID uuid;
    if (SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase())
    {
        try
        {
            uuid = library->GetUuidOfRow(GetRowId());
        }
        catch (const Poco::Exception&)
        {
        }
    }
    message.set_uuid(UuidBytes(uuid));
}

void SoundListBase::Item::Recall(const TavuProtocolMessage::SoundList_Item& message)
{
    Poco::UUID uuid;
    // Unreadable bytes leave the item's value as it was, whereas a readable UUID that the library
    // does not know sets it to row 0.
    if (!UuidUtil::CopyFromBytes(message.uuid(), uuid))
        return;
    std::int64_t rowId = 0;
    if (SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase())
    {
        try
        {
            rowId = library->GetRowIdWithUuid(uuid);
        }
        catch (const Poco::Exception&)
        {
            rowId = 0;
        }
    }
    SetValue(ParameterValue(static_cast<long long>(rowId)), ChangeTypeInternal, false);
}

// --- SoundListBase -------------------------------------------------------------

SoundListBase::SoundListBase(const char* name)
    : StorableServerObject(name), mUuid(Poco::UUIDGenerator::defaultGenerator().create())
{
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue(std::string()),
                      Enabled);
    RegisterParameter(mNotes, "Notes", &NotesDescriptor(), ParameterValue(std::string()), Enabled);
    std::lock_guard lock(gListsMutex);
    auto& lists = LiveLists();
    if (std::find(lists.begin(), lists.end(), this) == lists.end())
        lists.push_back(this);
}

SoundListBase::~SoundListBase()
{
    std::lock_guard lock(gListsMutex);
    auto& lists = LiveLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

Poco::UUID SoundListBase::GetDatabaseUuid() const
{
    std::lock_guard lock(gListsMutex);
    return mUuid;
}

Poco::UUID SoundListBase::GetCopiedFromDatabaseUuid() const
{
    std::lock_guard lock(gListsMutex);
    return mCopiedFromUuid;
}

boost::intrusive_ptr<SoundListBase> SoundListBase::QueryInstance(const ObjectID& id)
{
    // The reference is taken while the registry still vouches for the object.
    boost::intrusive_ptr<Object> object = ServerObject::FindObjectReferenceByID(id);
    if (!object)
        return nullptr;
    object->EnablePublishingForObject();
    return boost::intrusive_ptr<SoundListBase>(dynamic_cast<SoundListBase*>(object.get()));
}

void SoundListBase::RegisterAsSystemSoundList(const std::string& name)
{
    mName.SetValue(ParameterValue(name), ChangeTypeInternal, false);
    mName.SetEnabled(false);
    mIsSystem = true;
    if (SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary())
        library->RegisterSystemSoundList(this, name);
}

void SoundListBase::Backup()
{
    mBackup.clear();
    WriteToBuffer(&mBackup);
}

void SoundListBase::Restore()
{
    // An empty buffer means no backup: a list created after BackupAllInstances keeps its contents,
    // and a second Restore does nothing because the first clears the buffer.
    if (mBackup.empty())
        return;
    ReadFromBuffer(mBackup);
    mBackup.clear();
}

void SoundListBase::BackupAllInstances()
{
    std::vector<SoundListBase*> lists;
    {
        std::lock_guard lock(gListsMutex);
        lists = LiveLists();
    }
    // Outside the mutex: writing a list takes it.
    for (SoundListBase* list : lists)
        list->Backup();
}

void SoundListBase::RestoreAllInstances()
{
    std::vector<SoundListBase*> lists;
    {
        std::lock_guard lock(gListsMutex);
        lists = LiveLists();
    }
    for (SoundListBase* list : lists)
        list->Restore();
}

void SoundListBase::StoreCommon(TavuProtocolMessage::SoundList& message) const
{
    message.set_name(mName.GetNativeValue());
    message.set_note(mNotes.GetNativeValue());
    message.set_is_system(mIsSystem);
    // One lock for both UUIDs, so that a recall on another thread cannot leave the message with
    // one old and one new.
    std::lock_guard lock(gListsMutex);
    message.set_uuid(UuidBytes(mUuid));
    message.set_copied_from_uuid(UuidBytes(mCopiedFromUuid));
}

void SoundListBase::RecallCommon(const TavuProtocolMessage::SoundList& message)
{
    // A registered system list keeps its registered name.
    if (!mIsSystem)
        mName.SetValue(ParameterValue(message.name()), ChangeTypeInternal, false);
    mNotes.SetValue(ParameterValue(message.note()), ChangeTypeInternal, false);
    Poco::UUID uuid;
    // The notes, and the name unless this is a system list, are already taken over; the UUIDs stay
    // as they were and no id change is announced.
    if (!UuidUtil::CopyFromBytes(message.uuid(), uuid))
        return;
    {
        std::lock_guard lock(gListsMutex);
        const auto& lists = LiveLists();
        // Checked and claimed under one lock, so two lists recalling the same message cannot both
        // take its UUID. If list A holds U and B recalls a message with U, B keeps its own UUID
        // and records U as its source. When A recalls that message itself, the search skips A and
        // U stays its UUID.
        const bool taken =
            std::any_of(lists.begin(), lists.end(),
                        [&](const SoundListBase* other) { return other != this && other->mUuid == uuid; });
        if (taken)
        {
            mCopiedFromUuid = uuid;
        }
        else
        {
            mUuid = uuid;
            Poco::UUID copiedFrom;
            UuidUtil::CopyFromBytes(message.copied_from_uuid(), copiedFrom);
            mCopiedFromUuid = copiedFrom;
        }
    }
    // Sent with the mutex released, since a handler that calls GetDatabaseUuid would lock it
    // again. The taken case sends it too, although only the source changed.
    NotifyObjectDatabaseIdChanged();
}

// --- SoundList::SelectorParameterDescriptor ------------------------------------

SoundList::SelectorParameterDescriptor::SelectorParameterDescriptor(const ItemList& items)
    : IntParameterDescriptor(""), mItems(items),
      mNameText("SoundListSelector" + std::to_string(items.GetObjectID().GetValue()))
{
    // The base constructor runs before mNameText exists, so the name is set here. As a member the
    // text lives as long as the descriptor, which keeps the pointer valid. An item list with
    // object id 42 gives SoundListSelector42.
    SetName(mNameText.c_str());
}

int SoundList::SelectorParameterDescriptor::GetMaxValue() const
{
    // An empty list gives 0 rather than -1, so the range stays valid; ConvertValueToText then
    // answers index 0 with an empty text.
    return std::max(0, mItems.GetNumChildObjects() - 1);
}

std::string SoundList::SelectorParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return std::string();
    const int index = value.GetInt32();
    // Held until the text is made, so the child cannot be removed between the range check and its
    // use.
    MutexLock<RecursiveMutex> lock(ServerObject::sChildListMutex);
    if (index < 0 || index >= mItems.GetNumChildObjects())
        return std::string();
    const Item* item = mItems.GetChild(index);
    if (item == nullptr)
        return std::string();
    const ParameterDescriptor* descriptor = item->GetParameterDescriptor();
    return descriptor->ConvertValueToText(item->GetValue()) + descriptor->GetUnitText();
}

// --- SoundList::ItemList -------------------------------------------------------

SoundList::ItemList::ItemList(const char* name) : DynamicSizeObjectGroup(name)
{
    mLibrary.Join(SoundLibraryBase::GetEngineSoundLibrary(), this);
}

SoundList::ItemList::~ItemList()
{
    // A notice another thread has begun must end before the members go. The
    // list may be deleted under the child-list lock, which the notice takes:
    // a notice still waiting for that lock gives up once it sees the list
    // going, so this wait never waits for the deleter's own lock.
    mLeaving = true;
    mLibrary.LeaveAndWait(this);
}

// Polls instead of blocking, so that the destructor can call off the wait by setting mLeaving. On
// true the caller owns sChildListMutex and must unlock it; on false it was not taken.
bool SoundList::ItemList::LockChildListUnlessLeaving()
{
    while (!sChildListMutex.try_lock())
    {
        if (mLeaving.load())
            return false;
        const timespec pause{0, 100000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

void SoundList::ItemList::RecallItems(
    const google::protobuf::RepeatedPtrField<TavuProtocolMessage::SoundList_Item>& items)
{
    // Mutes the child handlers, which would otherwise notify the selector on each call; one notice
    // follows at the end.
    mRecalling = true;
    Recall(items);
    mRecalling = false;
    mSelector.NotifyDescriptorChanged();
}

void SoundList::ItemList::HandleChildAdded(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildAdded(index, count);
    if (!mRecalling)
        mSelector.NotifyDescriptorChanged();
}

void SoundList::ItemList::HandleChildRemoved(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildRemoved(index, count);
    if (!mRecalling)
        mSelector.NotifyDescriptorChanged();
}

void SoundList::ItemList::SoundLibrarySoundRemoved(SoundLibraryBase* /*library*/,
                                                   const SoundLibraryBase::RowSet& rows)
{
    if (!LockChildListUnlessLeaving())
        return;
    mRecalling = true;
    {
        // Takes over the lock gained above, hence adopt_lock, and releases it at the end of the
        // block.
        std::unique_lock<RecursiveMutex> lock(sChildListMutex, std::adopt_lock);
        const int n = GetNumChildObjects();
        for (int i = 0; i < n; ++i)
        {
            Item* item = GetChild(i);
            // The item is zeroed, not taken out, so the others keep their index: rows 5, 8, 5
            // become 0, 8, 0 when row 5 is removed.
            if (item != nullptr && rows.Contains(item->GetRowId()))
                item->SetValue(ParameterValue(0LL), ChangeTypeInternal, false);
        }
    }
    mRecalling = false;
    // One notice for the whole set, sent after the lock above is given up because
    // ConvertValueToText takes it.
    mSelector.NotifyDescriptorChanged();
}

void SoundList::ItemList::SoundLibrarySoundChanged(SoundLibraryBase* /*library*/,
                                                   const SoundLibraryBase::RowSet& /*rows*/)
{
    // The rows are not compared with the items, so a change to a sound outside this list refreshes
    // the selector too.
    if (!mRecalling)
        mSelector.NotifyDescriptorChanged();
}

// --- SoundList -----------------------------------------------------------------

SoundList::SoundList(const char* name) : SoundListBase(name)
{
    AddChildObject(&mItems);
}

SoundList::~SoundList()
{
    // mItems is destroyed before the base classes, so it is detached here; otherwise the base
    // would be left with a pointer to a dead child.
    RemoveChildObject(GetIndexOfChildObject(&mItems), 1, false);
}

void SoundList::Store(TavuProtocolMessage::SoundList& message) const
{
    StoreCommon(message);
    mItems.Store(message.mutable_item());
}

void SoundList::Recall(const TavuProtocolMessage::SoundList& message)
{
    RecallCommon(message);
    // Runs even when RecallCommon found no readable UUID, so the items are recalled either way.
    mItems.RecallItems(message.item());
}

int SoundList::GetNumItems() const
{
    return mItems.GetNumChildObjects();
}

SoundListBase::Item* SoundList::GetItem(int index)
{
    return index >= 0 && index < GetNumItems() ? mItems.GetChild(index) : nullptr;
}

int SoundList::GetIndexOfRowId(long long rowId) const
{
    // Gives the first match: with rows 7, 9, 7 a search for 7 answers 0. A search for 0 finds the
    // first item that was zeroed.
    const int n = mItems.GetNumChildObjects();
    for (int i = 0; i < n; ++i)
    {
        if (const Item* item = mItems.GetChild(i); item != nullptr && item->GetRowId() == rowId)
            return i;
    }
    return -1;
}

} // namespace Quorvane
