/*
 * Moves a sound between its in-memory record, the database row and the object file. Writing and
 * loading take turns on one recursive mutex and mark the running operation in an atomic, which
 * library notices read to decide whether to refresh, wait or stay out. An editable copy keeps its
 * own id and UUID apart from the link to the row it came from, so the metadata loads put the own
 * UUID back after copying. Joining the library's listeners is put off until the first load or
 * write.
 */
#include "Object/DatabaseObject.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/UUIDGenerator.h>

#include "Database/SoundDatabase.pb.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Object/TavuUuid.h"
#include "Object/UndoActions.h"
#include "Object/UndoManager.h"

namespace Quorvane
{

namespace
{

// Marks an operation for the length of a scope and puts back the value found, not OperationNone. A
// load nested in a write on one thread thus goes from 1 to 2 and back to 1, and the outer write
// stays marked.
class ScopedOperation
{
  public:
    ScopedOperation(std::atomic<int>& operation, int value)
        : mOperation(operation), mPrevious(operation.load())
    {
        operation.store(value);
    }
    ~ScopedOperation() { mOperation.store(mPrevious); }

  private:
    std::atomic<int>& mOperation;
    int mPrevious;
};

// An error while asking counts as no file, and so does a directory, so callers need no handler of
// their own.
bool FileExists(const Poco::Path& path)
{
    try
    {
        Poco::File file(path);
        return file.exists() && file.isFile();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

} // namespace

DatabaseObject::DatabaseObject(const char* name) : ServerObject(name) {}

DatabaseObject::~DatabaseObject()
{
    // A notice another thread has begun reads the record and tells this
    // object's listeners: it must end before the members go. Notices not yet
    // past their first check see that the object no longer listens.
    if (mListening.exchange(false))
        mLibrary.LeaveAndWait(this);
}

// Never null: a record without info gives the shared default instance. Otherwise the pointer leads
// into the live record, so a later load or write changes what it shows.
const TavuProtocolMessage::ObjectInfo* DatabaseObject::GetObjectInfo() const
{
    LoadObjectInfoIfNecessary();
    return mRecord.has_info() ? &mRecord.info() : &TavuProtocolMessage::ObjectInfo::default_instance();
}

void DatabaseObject::SetObjectInfo(const TavuProtocolMessage::ObjectInfo& info)
{
    {
        // The caller's info may carry another sound's UUID, so the own one is saved and put back.
        // The lock covers just this exchange and is released before the name child and listeners
        // are told.
        std::lock_guard<std::recursive_mutex> turn(mWriteLoadMutex);
        const std::string ownUuid = mRecord.info().uuid();
        *mRecord.mutable_info() = info;
        mRecord.mutable_info()->set_uuid(ownUuid);
    }
    UpdateChildNameValue();
    NotifyObjectInfoChanged();
}

void DatabaseObject::SetDatabaseUuid(const Poco::UUID& uuid)
{
    // copyTo writes 16 raw bytes, so the string must have that size beforehand.
    std::string bytes(16, '\0');
    uuid.copyTo(bytes.data());
    mRecord.mutable_info()->set_uuid(bytes);
}

Poco::UUID DatabaseObject::GetDatabaseUuid() const
{
    Poco::UUID uuid;
    UuidUtil::CopyFromBytes(mRecord.info().uuid(), uuid);
    return uuid;
}

void DatabaseObject::UpdateChildNameValue()
{
    if (Object* name = GetMutableChildObject("Name"))
        name->SetValue(ParameterValue(mRecord.info().name()), ChangeTypeInternal, false);
}

void DatabaseObject::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    const char* name = child == nullptr ? nullptr : child->GetName();
    // Compared in place: a long name made into a string would take the
    // heap on the sub-rate thread, where most value changes come through,
    // and by its first letter first, which turns most of them away.
    if (name == nullptr || name[0] != 'N' || std::strcmp(name, "Name") != 0)
        return;
    // A value that is not a string empties the name.
    const ParameterValue value = child->GetValue();
    mRecord.mutable_info()->set_name(value.IsString() ? value.GetString() : std::string());
    NotifyObjectInfoChanged();
}

bool DatabaseObject::CopyFromDatabase(std::int64_t rowId, ChangeType changeType)
{
    // A user's change goes through the undo manager if there is one; any other change, or an
    // object without a manager, loads at once.
    if (changeType == ChangeTypeUser)
    {
        if (UndoManagerBase* manager = GetUndoManager())
            return manager->Perform(CreateCopyFromDatabaseAction(rowId), std::string());
    }
    // Identity is taken only when the object reloads its own row. A reference with row 7 loading
    // row 7 takes it; loading row 9 brings the contents and sets the link to 9, while the id stays
    // 7.
    return LoadFromDatabase(rowId, rowId == GetDatabaseRowId());
}

UndoableAction* DatabaseObject::CreateCopyFromDatabaseAction(std::int64_t rowId)
{
    return new CopyFromDatabaseAction(this, rowId);
}

void DatabaseObject::StartListening() const
{
    // The plain read keeps the usual case cheap. The library is looked up before the flag is set,
    // so without a library the flag stays false and a later call tries again.
    if (mListening)
        return;
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    // Readers on several threads may get here at once: one of them joins.
    if (library == nullptr || mListening.exchange(true))
        return;
    mLibrary.Join(library, const_cast<DatabaseObject*>(this));
}

void DatabaseObject::LoadObjectInfo(std::int64_t rowId) const
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase();
    if (library == nullptr)
        return;
    // Read aside, so a missing row or a database error leaves the shown metadata alone.
    Record loaded;
    try
    {
        if (!library->ReadRecord(rowId, loaded))
            return;
    }
    catch (const Poco::Exception&)
    {
        return;
    }
    // Only the info is taken over, without the row's UUID: an editable copy must not pass for the
    // record it follows.
    const std::string ownUuid = mRecord.info().uuid();
    *mRecord.mutable_info() = loaded.info();
    mRecord.mutable_info()->set_uuid(ownUuid);
}

void DatabaseObject::LoadObjectInfoIfNecessary() const
{
    // Once the object listens, notices keep the metadata fresh, so readers pay for the database
    // only until then. References and objects without a link have nothing to fetch here.
    if (IsDatabaseReference() || mCopiedFromRowId == 0 || mListening)
        return;
    LoadObjectInfo(mCopiedFromRowId);
    StartListening();
}

void DatabaseObject::SoundLibrarySoundChanged(SoundLibraryBase* /*library*/,
                                              const SoundLibraryBase::RowSet& rows)
{
    // Notices during a write are dropped, as the record in memory is then the newer one.
    if (mDatabaseOperation == OperationWriting || !mListening)
        return;
    // A background load owns the record until it ends.
    if (mDatabaseOperation == OperationLoading)
    {
        mInfoChangedWhileLoading.store(true);
        return;
    }
    // A reference follows its own row and a copy follows the row it came from; 0 means there is
    // none to follow.
    const std::int64_t id = IsDatabaseReference() ? GetDatabaseRowId() : mCopiedFromRowId;
    if (id == 0 || !rows.Contains(id))
        return;
    LoadObjectInfo(id);
    NotifyObjectInfoChanged();
}

void DatabaseObject::StoreCopiedFromUuid(std::string& bytes) const
{
    // Without a linked row the caller's bytes stay as they are.
    if (mCopiedFromRowId != 0)
        UuidUtil::CopyToBytesIfNotNull(mCopiedFromUuid, bytes);
}

void DatabaseObject::RecallCopiedFromUuid(const std::string& bytes)
{
    // A load sets the link itself.
    if (mDatabaseOperation == OperationLoading)
        return;
    Poco::UUID uuid;
    if (!UuidUtil::CopyFromBytes(bytes, uuid))
    {
        mCopiedFromUuid = Poco::UUID::null();
        mCopiedFromRowId = 0;
        return;
    }
    // The UUID is kept even if no database can be asked for its row.
    mCopiedFromUuid = uuid;
    if (SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase())
    {
        try
        {
            // An unknown UUID keeps the row the link had.
            if (const long long rowId = library->GetRowIdWithUuid(uuid); rowId != 0)
                mCopiedFromRowId = rowId;
        }
        catch (const Poco::Exception&)
        {
        }
    }
    NotifyObjectDatabaseIdChanged();
}

// Stores the object in three steps: settle row and UUID, write the file under a temporary name,
// then write the row and rename the file. A non-zero rowId overwrites that row. With 0 and no UUID
// a new sound is made; with 0 and a UUID the row holding that UUID is overwritten, or a new one
// made if there is none. Returns 0 on the failures handled here, after restoring the record.
std::int64_t DatabaseObject::WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid)
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase();
    if (library == nullptr)
        return 0;
    // Recursive, so that a hook called during the write may take the lock again, as
    // SetDatabaseRowId does.
    std::lock_guard<std::recursive_mutex> turn(mWriteLoadMutex);
    ScopedOperation operation(mDatabaseOperation, OperationWriting);
    const std::uint64_t now = static_cast<std::uint64_t>(std::time(nullptr));
    // Taken before the first edit, as the steps below change id, UUID and times in place and a
    // failure has to undo all of them.
    const Record before = mRecord;
    const std::int64_t oldId = mRecord.id();
    TavuProtocolMessage::ObjectInfo& info = *mRecord.mutable_info();

    try
    {
        bool chooseUuid = false; // step e: take the row's UUID or a new one
        const Poco::UUID* given = nullptr;
        if (rowId != 0)
        {
            mRecord.set_id(rowId);
            if (uuid != nullptr)
                given = uuid;
            else if (!HasValidDatabaseUuid())
                chooseUuid = true;
            else
            {
                // A row that already names another file keeps it: two rows
                // sharing one file would overwrite each other.
                const Poco::UUID rowUuid = library->GetUuidOfRow(rowId);
                if (rowUuid != Poco::UUID::null() && rowUuid != GetDatabaseUuid())
                    UuidUtil::CopyToBytes(rowUuid, *info.mutable_uuid());
            }
        }
        else if (uuid == nullptr)
        {
            UuidUtil::CopyToBytes(Poco::UUIDGenerator::defaultGenerator().createOne(), *info.mutable_uuid());
            mRecord.set_id(0);
        }
        else
        {
            // From here on rowId tells whether a row is overwritten: a UUID found in row 12 makes
            // it 12, an unknown one leaves 0. The creation time, the clean-up and the final notice
            // depend on it.
            rowId = library->GetRowIdWithUuid(*uuid);
            mRecord.set_id(rowId);
            given = uuid;
        }
        if (given != nullptr)
        {
            if (*given != Poco::UUID::null())
                UuidUtil::CopyToBytes(*given, *info.mutable_uuid());
            else
                chooseUuid = true;
        }
        // A null or missing UUID is settled by taking the row's own, so an overwritten sound keeps
        // its file name; a new one is generated only if the row has none.
        if (chooseUuid)
        {
            Poco::UUID chosen;
            if (rowId != 0)
                chosen = library->GetUuidOfRow(rowId);
            if (chosen == Poco::UUID::null())
                chosen = Poco::UUIDGenerator::defaultGenerator().createOne();
            UuidUtil::CopyToBytes(chosen, *info.mutable_uuid());
        }

        // Only a new row gets a creation time; an overwrite keeps the one in the record.
        if (rowId == 0)
            info.set_created_unix_time(now);
        const int* types = GetAssociatedDatabaseTypes();
        mRecord.set_data_type(
            static_cast<TavuProtocolMessage::SoundDatabase::DataType>(types != nullptr ? types[0] : 0));
        info.set_last_modified_unix_time(now);
        info.set_last_accessed_unix_time(now);
        // Called after UUID, type and times are set, so an override sees the final values and may
        // still change them before file and row are written.
        UpdateManagedObjectInfo(info);
        NotifyObjectInfoChanged();
    }
    catch (const Poco::Exception&)
    {
        mRecord = before;
        NotifyObjectInfoChanged();
        return 0;
    }

    // The file goes to a temporary name first and replaces the old one only
    // once the row is written, so a failure leaves the stored sound whole and
    // the table never names a sound without its file.
    const std::string target = library->GetFilePathForUuid(GetDatabaseUuid()).toString();
    // The suffix keeps both names in one directory, since rename cannot move a file across file
    // systems.
    const std::string temporary = target + ".tmp";
    auto fail = [&](bool rowWritten) -> std::int64_t
    {
        ::unlink(temporary.c_str());
        // Only a row made by this call is deleted. An existing row held a sound before the write
        // and must stay.
        if (rowWritten && rowId == 0 && mRecord.id() != 0)
        {
            try
            {
                library->DeleteRecord(mRecord.id());
            }
            catch (const Poco::Exception&)
            {
            }
        }
        mRecord = before;
        NotifyObjectInfoChanged();
        return 0;
    };
    if (!WriteToFile(temporary, &mRecord.info()))
        return fail(false);
    // The row is written between the two file steps: an error here needs just the temporary file
    // removed, as the target has not been touched.
    try
    {
        library->WriteRecordAndUpdateId(mRecord);
    }
    catch (const Poco::Exception& exception)
    {
        std::fprintf(stderr, "Cannot store the record of %s: %s\n", target.c_str(),
                     exception.displayText().c_str());
        return fail(false);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        std::fprintf(stderr, "Cannot write %s: %s\n", target.c_str(), std::strerror(errno));
        return fail(true);
    }
    library->Synchronize();

    const std::int64_t newId = mRecord.id();
    // An editable copy has id 0 between writes. Saved to row 5, it gets here with 5 against 0,
    // moves 5 and the UUID into the link, and goes back to id 0 without a UUID. A reference keeps
    // both in its record.
    if (newId != oldId)
    {
        if (!IsDatabaseReference())
        {
            mCopiedFromRowId = newId;
            mCopiedFromUuid = GetDatabaseUuid();
            mRecord.set_id(0);
            mRecord.mutable_info()->clear_uuid();
        }
        HandleDatabaseIdChanged(oldId, newId);
        NotifyObjectDatabaseIdChanged();
    }
    // Sent while the object is still marked as writing, so a notice that comes straight back to it
    // is ignored.
    if (rowId != 0)
        library->NotifySoundChanged(newId);
    else
        library->NotifySoundAdded(newId);
    StartListening();
    return newId;
}

// Runs the load and then catches up on changes reported meanwhile. A notice on another thread must
// not touch the record during a load, so it only raises a flag.
bool DatabaseObject::LoadFromDatabase(std::int64_t rowId, bool takeIdentity)
{
    std::lock_guard<std::recursive_mutex> turn(mWriteLoadMutex);
    ScopedOperation operation(mDatabaseOperation, OperationLoading);
    mInfoChangedWhileLoading.store(false);
    const bool loaded = LoadFromDatabaseWhileLoading(rowId, takeIdentity);
    // The flag is cleared before the row is read, so a notice that arrives during the read raises
    // it again and brings another round.
    while (mInfoChangedWhileLoading.exchange(false) && mListening)
    {
        const std::int64_t id = IsDatabaseReference() ? GetDatabaseRowId() : mCopiedFromRowId;
        if (id == 0)
            break;
        LoadObjectInfo(id);
        NotifyObjectInfoChanged();
    }
    return loaded;
}

// False does not mean that nothing changed: an unknown row leaves the object alone, but a missing
// or unreadable object file is found only after the record, and for a copy the link, have been
// replaced.
bool DatabaseObject::LoadFromDatabaseWhileLoading(std::int64_t rowId, bool takeIdentity)
{
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibraryWithDatabase();
    if (library == nullptr)
        return false;
    const std::int64_t ownId = mRecord.id();
    const std::string ownUuid = mRecord.info().uuid();

    // Read aside, so that an unknown row leaves the record as it was.
    Record loaded;
    try
    {
        if (!library->ReadRecord(rowId, loaded))
            return false;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
    mRecord = std::move(loaded);
    // Kept in a local because the record's UUID may be set back to the object's own below, while
    // the file paths need the source's.
    Poco::UUID uuid;
    UuidUtil::CopyFromBytes(mRecord.info().uuid(), uuid);

    if (!takeIdentity)
    {
        // The contents come from the row, the identity stays. A copy with id 0 loading row 9 ends
        // with id 0 and a link to 9, and listeners hear of the link only if it was not 9 already.
        mRecord.mutable_info()->set_uuid(ownUuid);
        mRecord.set_id(ownId);
        if (mCopiedFromRowId != rowId)
        {
            mCopiedFromUuid = uuid;
            mCopiedFromRowId = rowId;
            NotifyObjectDatabaseIdChanged();
        }
    }
    NotifyObjectInfoChanged();
    StartListening();

    const Poco::Path path = library->GetFilePathForUuid(uuid);
    if (FileExists(path))
    {
        // The database's name wins over the one in the file.
        const std::string name = mRecord.info().name();
        const bool read = ReadFromFile(path.toString(), nullptr);
        if (read)
        {
            mRecord.mutable_info()->set_name(name);
            UpdateChildNameValue();
        }
        return read;
    }
    // Without a file of its own, the sound may be a member of a collection, which only a Tavu UUID
    // can express.
    if (!UuidUtil::IsTavuUuid(uuid))
        return false;
    TavuUuid member(uuid);
    // The index must be read before it is overwritten. For a member with index 12, the same UUID
    // with CollectionIndex in its place names the collection's file, and 12 then picks the member
    // in it.
    const int32_t index = member.GetIndex();
    member.SetIndex(TavuUuid::CollectionIndex);
    const Poco::Path collection = library->GetFilePathForUuid(member.ToPocoUuid());
    if (!FileExists(collection))
        return false;
    return ReadFromCollectionFile(collection.toString(), 0, index, nullptr);
}

} // namespace Quorvane
