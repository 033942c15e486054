#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"

namespace TavuProtocolMessage
{
class SoundList;
class SoundListBundle;
} // namespace TavuProtocolMessage

namespace Quorvane
{

class FileSystemBase;
class ProgressItem;
class SoundList;
class SoundListBase;
class SoundLists;
class TavuUuid;

// A verified sample-bank file opened for import, not yet registered.
class ImportedSampleBank
{
  public:
    virtual ~ImportedSampleBank() = default;
    // Vendor, bank number, kind 4 and item index 0xFFFFFFFF.
    virtual TavuUuid GetBankUuid() const = 0;
    virtual std::string GetName() const = 0;
    virtual int GetNumMultiSamples() const = 0;
    virtual std::string GetMultiSampleName(int index) const = 0;
};

// What the store asks of the sample-bank manager.
class SampleBankServices
{
  public:
    virtual ~SampleBankServices() = default;
    // bankId: vendor index << 16 | collection index.
    virtual int32_t GetPreloadSizeBytesForBank(uint32_t bankId) const = 0;
    // The bank leaves the manager; completion runs once its sounds are stopped.
    virtual void DeleteBank(uint32_t bankId, std::function<void()> completion) = 0;
    // Null when the file is no bank the verifier accepts.
    virtual std::unique_ptr<ImportedSampleBank> OpenBankForImport(const std::string& /*path*/)
    {
        return nullptr;
    }
    // Takes the bank into use under its id, replacing a bank of that id.
    virtual void AddBank(uint32_t /*bankId*/, std::unique_ptr<ImportedSampleBank> /*bank*/) {}
};

// What import and export ask of the engine and its product.
class SoundLibraryHost
{
  public:
    virtual ~SoundLibraryHost() = default;
    // The product's name; empty without a product.
    virtual std::string GetProductName() const = 0;
    // The product's clean-up of an exported bundle; nothing without a
    // product.
    virtual void CleanUpSoundListBundle(const SoundListBase* list,
                                        TavuProtocolMessage::SoundListBundle& bundle) = 0;
    virtual void WriteGlobalSettings() = 0;
};

// Names of the electric piano's wave-motion data files.
class WaveMotionDataFiles
{
  public:
    virtual ~WaveMotionDataFiles() = default;
    virtual std::string GetFileNameForData(int id) const = 0;
};

// What the library edits ask of the sound model: the pooled programs and
// performances made to follow their edited records.
class SoundLibraryPools
{
  public:
    virtual ~SoundLibraryPools() = default;
    // Data type 4 (program) or 5 (performance).
    virtual void RefreshObjectInPool(int dataType, long long row) = 0;
    // Takes the current performance out of use; returns its row (0 for none)
    // for SelectCurrentPerformance to give back.
    virtual long long DeselectCurrentPerformance() = 0;
    virtual void SelectCurrentPerformance(long long row) = 0;
    // The pooled performance of the row takes up the current versions of its
    // programs and is saved over its row, after a "_bak" copy when asked.
    // False when there is no pooled performance for the row.
    virtual bool UpdateProgramInPerformance(long long row, bool makeBackup,
                                            SoundLibraryBase::UpdateProgramInPerformanceRecord& record) = 0;
};

// The sound library on the data root: one object file per sound beside its
// row of "SoundDatabase", the installed sample collections and the system and
// user sound lists.
class SoundLibrary : public SoundDatabaseRecordAccess<SoundLibraryBase>
{
  public:
    struct MD5Hash
    {
        std::array<unsigned char, 16> bytes{};
        bool operator==(const MD5Hash& other) const { return bytes == other.bytes; }
        bool operator!=(const MD5Hash& other) const { return bytes != other.bytes; }
    };
    struct UuidHash
    {
        std::size_t operator()(const Poco::UUID& uuid) const;
    };
    struct ImportContext
    {
        ImportContext(const ImportOption& options, ImportResult& result) : options(options), result(result) {}
        const ImportOption& options;
        ImportResult& result;
        RowSet added_row_ids;
        RowSet updated_row_ids;
        bool record_uuid_changes = false;
        std::vector<Poco::UUID> old_uuids;
        std::vector<Poco::UUID> new_uuids;
        std::string root_path;
        SoundList* target_sound_list = nullptr;
        std::unordered_map<Poco::UUID, MD5Hash, UuidHash> reference_md5;
        // Files of this import that were imported, by full path; the auto
        // import deletes only these.
        std::vector<std::string> imported_files;
        // (device, inode) of every folder walked: a loop ends.
        std::set<std::pair<std::uint64_t, std::uint64_t>> visited_folders;
    };
    struct ImportedSampleLibrary
    {
        Poco::UUID bank;
        bool preload = false;
    };

    // root: the file system's internal root. fileSystem (may be null) writes
    // files out; banks (may be null) gives preload sizes and deletes banks.
    SoundLibrary(const Poco::Path& root, FileSystemBase* fileSystem, SampleBankServices* banks = nullptr,
                 const WaveMotionDataFiles* waveMotion = nullptr);
    ~SoundLibrary() override;

    SoundDatabase* GetSoundDatabase() const override { return &mDatabase; }
    Object* GetSoundLists() const override { return mSoundLists; }
    void Synchronize() override;
    void SetSampleBankServices(SampleBankServices* banks) { mBanks = banks; }
    void SetWaveMotionDataFiles(const WaveMotionDataFiles* files) { mWaveMotion = files; }
    void SetPools(SoundLibraryPools* pools) { mPools = pools; }
    void SetHost(SoundLibraryHost* host) { mHost = host; }
    // The storage the library writes to; may be null.
    FileSystemBase* GetFileSystem() const { return mFileSystem; }

    // Imports. Client paths under the data root are refused;
    // ImportFileInternal is the trusted entry (factory reset, scene files).
    bool ImportFilesFromFolder(const ImportOption& option, ImportResult& result) override;
    bool ImportFile(const ImportOption& option, ImportResult& result) override;
    void RebuildDatabase(ImportResult& result) override;
    bool ImportFileInternal(const ImportOption& option, ImportResult& result);
    bool ImportInternalFolderToDatabase(const Poco::Path& folder, ImportResult& result);
    bool AutoImport(bool includeExternal);
    bool HasInternalAutoImportDirectory() const;
    bool DoImportFilesFromFolder(const Poco::Path& folder, ImportContext& context, bool copyToLibrary);
    bool DoImportFile(const Poco::Path& file, ImportContext& context, bool copyToLibrary);
    Poco::UUID DoImportRecord(const std::string& typeName, const Poco::Path& source, Record& record,
                              ImportContext& context);
    Poco::UUID GetUuidForImportRecord(TavuProtocolMessage::ObjectInfo& info, ImportContext& context,
                                      bool& changed);
    bool DoImportSoundListBundle(const Poco::Path& file, ImportContext& context);
    bool DoImportFlatSampleBank(const Poco::Path& file, ImportContext& context);
    bool DoImportCollectionFile(const Poco::Path& file, const TavuUuid& collection, ImportContext& context);
    bool CheckMD5(const Poco::Path& path, MD5Hash& hash);
    bool CompareFiles(const Poco::Path& a, const Poco::Path& b);
    void NotifyChangesInImport(ImportContext& context);
    // Regular files at any depth; links are not followed.
    static int CountFilesInFolder(const Poco::Path& folder);
    static int GetFolderSizeKiB(const Poco::Path& folder);

    // Exports.
    bool ExportFile(const ExportOption& option, const Poco::Path& folder, const Record& record, int number);
    bool ExportSoundList(const std::vector<long long>& listIds, const ExportOption& option,
                         ExportResult& result, bool synchronize);
    bool ExportLibrary(const RowSet& rows, const ExportOption& option, ExportResult& result,
                       bool synchronize);
    bool ExportAll(const ExportOption& option, ExportResult& result);
    bool ExportSoundListBundle(long long listId, const ExportOption& option, ExportResult& result,
                               bool synchronize, bool createMissingFolders);
    bool ReadSoundFile(long long rowId, std::string& bytes) override;
    // "007_Grand Piano.program".
    static std::string MakeExportFileName(int number, const std::string& name, int dataType);

    // Edits of stored sounds: row and object file together, then notices.
    using SoundLibraryBase::UpdateMetadata;
    void GetExampleRecord(const RowSet& rows, std::set<int>& columns, Record& record) override;
    void UpdateMetadata(const RowSet& rows, std::set<int> columns, const Record& example) override;
    void AddTag(const RowSet& rows, const std::vector<std::string>& tags) override;
    void RemoveTag(const RowSet& rows, const std::vector<std::string>& tags) override;
    void DeleteSound(const RowSet& rows) override;
    void DuplicateSound(const std::vector<long long>& sources, const DuplicateOption& option,
                        DuplicateResult& result) override;
    // False without pools to edit.
    bool UpdateProgramInPerformance(const RowSet& rows, const UpdateProgramInPerformanceOption& option,
                                    UpdateProgramInPerformanceResult& result) override;
    void RefreshObjectInPool(int dataType, long long row);
    // "Program" and "Performance"; other names do nothing.
    void RefreshObjectInPool(const std::string& typeName, long long row);
    void ChangeNameParameterInFile(int dataType, const Poco::Path& path, const std::string& name);
    // The smallest free "<base>_<n>" for a copy of a sound of that name.
    std::string MakeFreeNumberedName(const std::string& name) const;
    // Through a temporary file beside the destination, which replaces the
    // destination only once the copy is complete.
    bool CopyFileWithProgress(const Poco::Path& destination, const Poco::Path& source);

    // Multisample references moved to the same-named multisamples of other banks.
    void GetMultiSampleRemapTable(const CollectionNames& sources, const std::set<std::string>& targetBanks,
                                  RemapTable& table, std::string& log) override;
    int RemapAllMultiSampleReferences(const CollectionNames& sources,
                                      const std::set<std::string>& targetBanks, std::string& log) override;

    void InitializeDatabase(bool recreate);
    // The database's own files (the database with its WAL and shared memory,
    // copies kept aside, the sound-lists file): never imported, never opened
    // a second time, since closing any descriptor of the database would
    // drop the locks SQLite holds on it.
    bool IsLibraryOwnFile(const Poco::Path& file) const;
    Poco::Path GetFilePathForUuid(const Poco::UUID& uuid) const override;
    // Compares resolved paths component by component.
    bool IsPathUnderFileSystem(const Poco::Path& path) const;
    Poco::Path GetInternalAutoImportPath() const;
    void SynchronizeFileSystemWithProgress();
    void GetUniqueStringValues(int column, std::set<std::string>& values, int dataType) const;
    void GetCollectionNames(const std::vector<SoundDatabase::DataType>& types,
                            std::vector<std::string>& names) const;
    void GetCollectionMultiSampleList(std::vector<std::pair<Poco::UUID, std::string>>& list,
                                      const std::set<std::string>& bankNames) const;

    const Poco::Path& GetRootPath() const { return mRoot; }
    const Poco::Path& GetDatabaseFolder() const { return mDatabaseFolder; }
    Poco::Path GetCollectionsFolder() const override { return mCollectionsFolder; }
    const Poco::Path& GetSoundListsFile() const { return mSoundListsFile; }

    // Sample collections.
    void ScanSampleCollections();
    void DoAddSampleCollection(const TavuUuid& collection);
    void AddSampleCollection(const TavuUuid& collection);
    bool RemoveSampleCollection(const TavuUuid& collection, std::function<void()> completion);
    bool RemoveSampleCollectionFilesAndRecords(const TavuUuid& collection);
    void DoDeleteSamplesForBank(const TavuUuid& collection);
    void UpdateSampleCollectionRamSize();
    std::uint64_t GetTotalWaveMotionDataSizeBytes() const;

    // Sound lists.
    ServerObject& GetSystemSoundLists() { return *mSystemLists; }
    SoundLists& GetUserSoundLists() { return *mUserLists; }
    void RegisterSystemSoundList(SoundListBase* list, const std::string& name) override;
    boost::intrusive_ptr<SoundListBase> FindSystemSoundList(const std::string& name) const;
    bool CompareSoundLists(SoundListBase* list, const TavuProtocolMessage::SoundList& message) const;
    void StoreUserSoundLists();
    void RecallUserSoundLists();
    bool DoImportSoundList(const Poco::Path& file, ImportContext& context);
    bool DoImportSoundList(TavuProtocolMessage::SoundList& message, ImportContext& context);

  private:
    Poco::UUID GetUuidOfRow(long long rowId) const override;
    SoundList* CreateTargetSoundList(const ImportOption& option);
    // ImportFilesFromFolder, handing out the full paths of the files imported.
    bool ImportFolderTree(const ImportOption& option, ImportResult& result,
                          std::vector<std::string>* importedFiles);
    std::string RelativeImportPath(const Poco::Path& file, const ImportContext& context) const;
    // The folder an export writes to, made with its parents; empty when
    // there is no external root for the default folder.
    Poco::Path ExportFolder(const ExportOption& option) const;
    void RepairColors();
    // At start: what a kill during an import or a write left in the store.
    void RemoveImportLeftovers();
    // Opens the database; one that is empty, unreadable, damaged or of
    // another layout is kept aside under a new name and the index is
    // rebuilt from the sound files in the store.
    void OpenDatabaseAtStart();
    // The path the old database now has; empty when it could not be moved.
    std::string MoveDatabaseAside();

    Poco::Path mRoot;
    FileSystemBase* mFileSystem;
    SampleBankServices* mBanks;
    const WaveMotionDataFiles* mWaveMotion;
    SoundLibraryPools* mPools = nullptr;
    SoundLibraryHost* mHost = nullptr;
    std::vector<ImportedSampleLibrary> mImportedSampleLibraries;
    // Set only while the auto import runs; file copies advance it by KiB.
    ProgressItem* mCurrentImportProgress = nullptr;
    Poco::Path mDatabaseFolder;
    Poco::Path mDataFolder;
    Poco::Path mCollectionsFolder;
    Poco::Path mDatabaseFile;
    Poco::Path mSoundListsFile;
    mutable SoundDatabase mDatabase{"SoundDatabase"};
    ServerObject* mSoundLists;
    ServerObject* mSystemLists;
    SoundLists* mUserLists;
    // The aliases keep pointers to these names: a deque never moves them.
    std::deque<std::string> mSystemListNames;
    // A lists file that could not be read is kept aside, not overwritten.
    bool mSoundListsFileUnreadable = false;
};

} // namespace Quorvane
