#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <Poco/UUID.h>

#include "Database/SoundDatabaseRecord.pb.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"

namespace Quorvane
{

class UndoableAction;

// A sound of the sound library in the object tree: its database record in
// memory, written to and loaded from the database and the sound's object
// file. A database reference is the record itself (row id and UUID); an
// editable copy has neither and remembers the record it was copied from, so
// that its metadata follow that record and a save can overwrite it.
class DatabaseObject : public ServerObject, public SoundLibraryBase::Listener
{
  public:
    using Record = TavuProtocolMessage::SoundDatabase::Record;

    explicit DatabaseObject(const char* name);
    ~DatabaseObject() override;

    const TavuProtocolMessage::ObjectInfo* GetObjectInfo() const override;
    void SetObjectInfo(const TavuProtocolMessage::ObjectInfo& info) override;
    Poco::UUID GetDatabaseUuid() const override;
    std::int64_t GetDatabaseRowId() const override { return mRecord.id(); }
    Poco::UUID GetCopiedFromDatabaseUuid() const override { return mCopiedFromUuid; }
    std::int64_t GetCopiedFromDatabaseRowId() const override { return mCopiedFromRowId; }
    // The row id written, or 0 when the database or the file could not be
    // written (the object is then left as it was).
    std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid) override;
    bool CopyFromDatabase(std::int64_t rowId, ChangeType changeType) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    virtual void UpdateManagedObjectInfo(TavuProtocolMessage::ObjectInfo& /*info*/) {}
    virtual bool IsDatabaseReference() const { return false; }
    virtual void SetDatabaseRowId(std::int64_t rowId)
    {
        std::lock_guard<std::recursive_mutex> turn(mWriteLoadMutex);
        mRecord.set_id(rowId);
    }
    // For objects that take the identity of a record of another kind.
    void SetDatabaseUuid(const Poco::UUID& uuid);
    virtual bool LoadFromDatabase(std::int64_t rowId, bool takeIdentity);
    virtual void HandleDatabaseIdChanged(std::int64_t /*oldRowId*/, std::int64_t /*newRowId*/) {}
    virtual UndoableAction* CreateCopyFromDatabaseAction(std::int64_t rowId);
    void SoundLibrarySoundChanged(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;

    void LoadObjectInfo(std::int64_t rowId) const;
    void LoadObjectInfoIfNecessary() const;
    void UpdateChildNameValue();
    void StoreCopiedFromUuid(std::string& bytes) const;
    void RecallCopiedFromUuid(const std::string& bytes);

    const Record& GetRecord() const { return mRecord; }
    bool IsListening() const { return mListening.load(); }
    // True while the object writes itself to the database: notices of its
    // own record then come from that write.
    bool IsWritingToDatabase() const { return mDatabaseOperation == OperationWriting; }

  protected:
    enum DatabaseOperation
    {
        OperationNone = 0,
        OperationWriting = 1,
        OperationLoading = 2,
    };

  private:
    void StartListening() const;

    // Metadata are refreshed by readers (const) on first use.
    mutable Record mRecord;
    Poco::UUID mCopiedFromUuid;
    std::int64_t mCopiedFromRowId = 0;
    // Read by the library's notices on other threads.
    mutable std::atomic<bool> mListening{false};
    mutable SoundLibraryBase::Membership mLibrary;
    // Read by the library's notices on other threads while a background load
    // runs.
    std::atomic<int> mDatabaseOperation{OperationNone};
    // A write and a load of one object take turns: a reload the write's own
    // notices start on another thread would otherwise change the row and
    // UUID the write is storing under.
    std::recursive_mutex mWriteLoadMutex;
    // A notice that arrived while loading, taken when the load ends.
    std::atomic<bool> mInfoChangedWhileLoading{false};

    bool LoadFromDatabaseWhileLoading(std::int64_t rowId, bool takeIdentity);
};

} // namespace Quorvane
