/*
 * Forwards the library's record calls to the database that GetSoundDatabase returns, turning row
 * ids and UUIDs into column lookups on the way. The database pointer is fetched anew for each call
 * and not stored. With no database the calls still return: reads answer false, 0 or a null UUID,
 * and writes do nothing or answer 0.
 */
#pragma once

#include <string>

#include <Poco/UUID.h>

#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecord.pb.h"

namespace Quorvane
{

// A sound library whose records live in the database that GetSoundDatabase
// answers: the record access the object tree reads through the library
// base, so that the tree never links the database itself.
template <class Library> class SoundDatabaseRecordAccess : public Library
{
  public:
    using Library::Library;
    using Record = typename Library::Record;

    bool ReadRecord(long long rowId, Record& record) const override
    {
        // The cast below fixes the key's type, because int64_t is a different type from long long
        // on some platforms even where both have 64 bits.
        const SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr &&
               database->ReadRecordWithKey(kIdColumn, static_cast<int64_t>(rowId), record);
    }
    long long GetRowIdWithUuid(const Poco::UUID& uuid) const override
    {
        // The lookup returns nothing, so this 0 is the answer when there is no database.
        int64_t rowId = 0;
        if (const SoundDatabase* database = this->GetSoundDatabase())
            database->GetSingleFieldWithUUID(uuid, kIdColumn, rowId);
        return rowId;
    }
    Poco::UUID GetUuidOfRow(long long rowId) const override
    {
        const SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr ? database->GetUUID(rowId) : Poco::UUID::null();
    }
    bool GetNameOfRow(long long rowId, std::string& name) const override
    {
        // Without a database the name is left as the caller passed it.
        const SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr &&
               database->QuerySingleFieldWithKey(kIdColumn, static_cast<int64_t>(rowId), kNameColumn, name);
    }
    bool GetNameWithUuid(const Poco::UUID& uuid, std::string& name) const override
    {
        // The UUID column is compared as text, so the UUID has to be converted to its field string
        // before the lookup.
        const SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr &&
               database->QuerySingleFieldWithKey(kUuidColumn, SQLiteUtil::UUIDToFieldString(uuid),
                                                 kNameColumn, name);
    }
    long long GetMaxRowId() const override
    {
        const SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr ? database->GetMaxRowId() : 0;
    }
    long long WriteRecordAndUpdateId(Record& record) override
    {
        SoundDatabase* database = this->GetSoundDatabase();
        return database != nullptr ? database->WriteRecordAndUpdateID(record) : 0;
    }
    void DeleteRecord(long long rowId) override
    {
        if (SoundDatabase* database = this->GetSoundDatabase())
            database->DeleteRecord(rowId);
    }

  private:
    static constexpr int kIdColumn = TavuProtocolMessage::SoundDatabase::COLUMN_ID;
    static constexpr int kUuidColumn = TavuProtocolMessage::SoundDatabase::COLUMN_UUID;
    static constexpr int kNameColumn = TavuProtocolMessage::SoundDatabase::COLUMN_NAME;
};

} // namespace Quorvane
