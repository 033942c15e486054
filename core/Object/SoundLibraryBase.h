#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include "Util/ListenerList.h"
#include "Util/SparseSet.h"

namespace TavuProtocolMessage::SoundDatabase
{
class Record;
}

namespace Quorvane
{

class Object;
class SoundDatabase;
class SoundListBase;

// What the object tree uses of the sound library: its database, where a
// sound's object file lies, the installed sample collections and the notices
// of changed sounds. The library itself derives from this and registers as
// the engine's library.
class SoundLibraryBase
{
  public:
    using RowSet = SparseSet<long long>;
    using CollectionNames = std::map<Poco::UUID, std::string>;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void SoundLibraryCollectionAdded(SoundLibraryBase* /*library*/,
                                                 const CollectionNames& /*collections*/)
        {
        }
        virtual void SoundLibraryCollectionRemoved(SoundLibraryBase* /*library*/,
                                                   const CollectionNames& /*collections*/)
        {
        }
        virtual void SoundLibrarySoundAdded(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibrarySoundRemoved(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibrarySoundChanged(SoundLibraryBase* /*library*/, const RowSet& /*rows*/) {}
        virtual void SoundLibraryCollectionPreloadChanged(SoundLibraryBase* /*library*/,
                                                          const Poco::UUID& /*collection*/, bool /*preload*/)
        {
        }
    };

    // What an import is asked to do and what it did.
    struct ImportOption
    {
        Poco::Path path;
        bool make_unique = false;
        std::string sound_list_name_to_create;
        bool preload_imported_collections = false;
        bool dry_run = false;
        bool allow_internal_folder = false;
    };
    // One UUID an import met, with every file that carried it and whether
    // each differed (by MD5) from what the library held.
    struct ImportedRecord
    {
        Poco::UUID uuid;
        long long existing_row_id = 0;
        std::vector<std::string> file;
        std::vector<bool> file_difference;
        bool has_variation = false;
        bool is_updated = false;
    };
    struct ImportResult
    {
        int num_files_imported = 0;
        int num_records_imported = 0;
        int num_records_updated = 0;
        int num_sound_lists_imported = 0;
        int num_sound_lists_updated = 0;
        std::vector<std::string> skipped_file;
        std::vector<ImportedRecord> imported_record;
    };
    // What an export is asked to do and what it did.
    struct ExportOption
    {
        Poco::Path path;
        std::uint32_t max_size_bytes = 0;
        bool minimal_object_info = false;
        bool check_size = false;
    };
    struct ExportResult
    {
        int num_files_exported = 0;
        int size_bytes = 0;
    };

    // What a duplication is asked to do and what it did: one result id per
    // source, 0 for a source that was not duplicated.
    struct DuplicateOption
    {
        bool rename = false;
    };
    struct DuplicateResult
    {
        std::vector<long long> result_ids;
        std::vector<long long> failed_ids;
    };
    struct UpdateProgramInPerformanceOption
    {
        bool make_backup = false;
    };
    struct UpdateProgramInPerformanceRecord
    {
        long long performance_row_id = 0;
        long long backup_row_id = 0;
        std::vector<std::string> old_program_names;
        std::vector<std::string> new_program_names;
    };
    struct UpdateProgramInPerformanceResult
    {
        std::vector<UpdateProgramInPerformanceRecord> records;
    };
    using Record = TavuProtocolMessage::SoundDatabase::Record;
    using RemapTable = std::map<Poco::UUID, Poco::UUID>;

    struct SampleCollectionInfo
    {
        std::string name;
        std::string vendorName;
        std::uint64_t storageSizeBytes = 0;
        std::int64_t ramSizeBytes = 0;
        bool preload = false;
    };

    // dataFolder holds the sounds' object files.
    explicit SoundLibraryBase(Poco::Path dataFolder) : mDataFolder(std::move(dataFolder)) {}
    virtual ~SoundLibraryBase();
    SoundLibraryBase(const SoundLibraryBase&) = delete;
    SoundLibraryBase& operator=(const SoundLibraryBase&) = delete;

    virtual SoundDatabase* GetSoundDatabase() const = 0;
    // The "Sound Lists" object, where the library keeps lists.
    virtual Object* GetSoundLists() const { return nullptr; }
    // Enters a product's list under a fixed name; a library without lists ignores it.
    virtual void RegisterSystemSoundList(SoundListBase* /*list*/, const std::string& /*name*/) {}
    // Makes written files reach the storage medium.
    virtual void Synchronize() = 0;

    // Edits of stored sounds; a library that cannot edit does nothing.
    virtual void GetExampleRecord(const RowSet& /*rows*/, std::set<int>& columns, Record& /*record*/)
    {
        columns.clear();
    }
    virtual void UpdateMetadata(long long row, std::set<int> columns, const Record& example);
    virtual void UpdateMetadata(const RowSet& /*rows*/, std::set<int> /*columns*/, const Record& /*example*/)
    {
    }
    virtual void AddTag(const RowSet& /*rows*/, const std::vector<std::string>& /*tags*/) {}
    virtual void RemoveTag(const RowSet& /*rows*/, const std::vector<std::string>& /*tags*/) {}
    virtual void DeleteSound(const RowSet& /*rows*/) {}
    virtual void DuplicateSound(const std::vector<long long>& /*sources*/, const DuplicateOption& /*option*/,
                                DuplicateResult& /*result*/)
    {
    }
    // The number of references changed.
    virtual int RemapAllMultiSampleReferences(const CollectionNames& /*sources*/,
                                              const std::set<std::string>& /*targetBanks*/,
                                              std::string& /*log*/)
    {
        return 0;
    }
    virtual void GetMultiSampleRemapTable(const CollectionNames& /*sources*/,
                                          const std::set<std::string>& /*targetBanks*/, RemapTable& /*table*/,
                                          std::string& /*log*/)
    {
    }
    virtual bool UpdateProgramInPerformance(const RowSet& /*rows*/,
                                            const UpdateProgramInPerformanceOption& /*option*/,
                                            UpdateProgramInPerformanceResult& /*result*/)
    {
        return false;
    }

    // Imports; a library that cannot import refuses.
    virtual bool ImportFilesFromFolder(const ImportOption& /*option*/, ImportResult& /*result*/)
    {
        return false;
    }
    virtual bool ImportFile(const ImportOption& /*option*/, ImportResult& /*result*/) { return false; }
    virtual void RebuildDatabase(ImportResult& /*result*/) {}
    // The raw bytes of a sound's object file.
    virtual bool ReadSoundFile(long long /*rowId*/, std::string& /*bytes*/) { return false; }

    // The stored records, for the objects that load and save themselves and
    // for the selectors that name them. A library without a database finds
    // nothing and writes nothing.
    virtual bool ReadRecord(long long /*rowId*/, Record& /*record*/) const { return false; }
    // 0 when no record has the UUID.
    virtual long long GetRowIdWithUuid(const Poco::UUID& /*uuid*/) const { return 0; }
    // The null UUID when the row is missing.
    virtual Poco::UUID GetUuidOfRow(long long /*rowId*/) const { return Poco::UUID::null(); }
    virtual bool GetNameOfRow(long long /*rowId*/, std::string& /*name*/) const { return false; }
    virtual bool GetNameWithUuid(const Poco::UUID& /*uuid*/, std::string& /*name*/) const { return false; }
    virtual long long GetMaxRowId() const { return 0; }
    // Writes the record under its id (a new row for id 0) and gives it the
    // row's id, which it answers; 0 when nothing was written.
    virtual long long WriteRecordAndUpdateId(Record& /*record*/) { return 0; }
    virtual void DeleteRecord(long long /*rowId*/) {}

    // A collection or collection member in its collection file, any other
    // UUID under its hash folder.
    virtual Poco::Path GetFilePathForUuid(const Poco::UUID& uuid) const;
    // The folder of the sample collections: banks, their PCM images, start
    // caches and remap tables. The bank manager, the upload service and the
    // library all ask here, so they never part.
    virtual Poco::Path GetCollectionsFolder() const { return mDataFolder; }
    // The root of the library a data root holds: its "Internal" folder.
    static Poco::Path GetLibraryRootForDataRoot(const std::string& dataRoot);
    static Poco::Path GetCollectionsFolderForLibraryRoot(const Poco::Path& libraryRoot);
    const Poco::Path& GetDataFolder() const { return mDataFolder; }
    // ".program" and the like for data types 1 to 8, ".quorvane" otherwise.
    static std::string GetFileExtension(int dataType);

    // The collection table; every look-up is by exact UUID.
    bool GetCollectionName(const Poco::UUID& collection, std::string& name) const;
    std::uint64_t GetCollectionStorageSizeBytes(const Poco::UUID& collection) const;
    std::int64_t GetCollectionRamSizeBytes(const Poco::UUID& collection) const;
    void GetCollectionUuids(std::set<Poco::UUID>& uuids) const;
    bool GetCollectionInfo(const Poco::UUID& collection, SampleCollectionInfo& info) const;
    std::map<Poco::UUID, SampleCollectionInfo> GetAllCollectionInfo() const;
    // Whether the collection's start caches are loaded whole at start-up;
    // false for a collection the library does not know.
    virtual bool GetCollectionPreload(const Poco::UUID& collection) const;
    // Tells the listeners only when the collection is known and its flag changes.
    virtual void SetCollectionPreload(const Poco::UUID& collection, bool preload);

    // The library a listener joined. It leaves that one, also after another
    // library became the engine's, and none once that library is gone. A
    // library is not destroyed while other threads still use it: this only
    // covers one that went before its listeners.
    class Membership
    {
      public:
        Membership() = default;
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;

        // Joins the library (none for null); a second join does nothing.
        void Join(SoundLibraryBase* library, Listener* listener);
        // Leaves, and waits for notices other threads have begun to the
        // listener, so that it may go at once.
        void LeaveAndWait(Listener* listener);
        // Leaves without waiting, for a thread that must not wait.
        void Leave(Listener* listener);
        // The joined library while it exists, else null.
        SoundLibraryBase* GetLibrary() const;

      private:
        SoundLibraryBase* mLibrary = nullptr;
        std::weak_ptr<const int> mLibraryAlive;
    };

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    // Also waits for calls other threads have begun, so that the listener
    // may go at once; calls on this thread do not count.
    void RemoveListenerAndWait(Listener* listener) { mListeners.RemoveAndWait(listener); }
    bool HasListener(Listener* listener) const { return mListeners.Contains(listener); }

    // Each listener gets a copy of its own.
    void NotifySoundAdded(int64_t rowId);
    void NotifySoundChanged(int64_t rowId);
    void NotifySoundAdded(const RowSet& rows);
    void NotifySoundRemoved(const RowSet& rows);
    void NotifySoundChanged(const RowSet& rows);
    void NotifyCollectionAdded(const CollectionNames& collections);
    void NotifyCollectionRemoved(const CollectionNames& collections);
    void NotifyCollectionPreloadChanged(const Poco::UUID& collection, bool preload);

    // The engine's library; null until one registers.
    static SoundLibraryBase* GetEngineSoundLibrary();
    // The engine's library when it has a database; null otherwise.
    static SoundLibraryBase* GetEngineSoundLibraryWithDatabase();
    static void SetEngineSoundLibrary(SoundLibraryBase* library);

  protected:
    // Runs change on the collection's entry, made when missing, under the table's lock.
    template <typename F> void UpdateCollection(const Poco::UUID& collection, F change)
    {
        std::lock_guard lock(mCollectionsMutex);
        change(mCollections[collection]);
    }
    // False, the table unchanged, when the collection is already in it.
    bool InsertCollection(const Poco::UUID& collection, const SampleCollectionInfo& info)
    {
        std::lock_guard lock(mCollectionsMutex);
        return mCollections.emplace(collection, info).second;
    }
    void EraseCollection(const Poco::UUID& collection)
    {
        std::lock_guard lock(mCollectionsMutex);
        mCollections.erase(collection);
    }
    template <typename F> void ForEachCollection(F change)
    {
        std::lock_guard lock(mCollectionsMutex);
        for (auto& [uuid, info] : mCollections)
            change(uuid, info);
    }

  private:
    Poco::Path mDataFolder;
    mutable ListenerList<Listener> mListeners;
    // Expires when the library goes, for the memberships that outlive it.
    std::shared_ptr<const int> mAlive = std::make_shared<const int>(0);
    // Read and changed from the start-up, RPC and sample-service threads.
    mutable std::mutex mCollectionsMutex;
    std::map<Poco::UUID, SampleCollectionInfo> mCollections;
};

} // namespace Quorvane
