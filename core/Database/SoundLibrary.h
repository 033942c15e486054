#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Path.h>
#include <Poco/UUID.h>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "Object/ServerObject.h"
#include "Object/SoundLibraryBase.h"
#include "Object/SoundLists.h"

namespace TavuProtocolMessage
{
class SoundList;
}

namespace Quorvane
{

class FileSystemBase;
class SoundListBase;
class TavuUuid;

// What the store asks of the sample-bank manager.
class SampleBankServices
{
  public:
    virtual ~SampleBankServices() = default;
    // bankId: vendor index << 16 | collection index.
    virtual int32_t GetPreloadSizeBytesForBank(uint32_t bankId) const = 0;
    // The bank leaves the manager; completion runs once its sounds are stopped.
    virtual void DeleteBank(uint32_t bankId, std::function<void()> completion) = 0;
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
    struct ImportContext
    {
        ImportContext(const ImportOption& options, ImportResult& result) : options(options), result(result) {}
        const ImportOption& options;
        ImportResult& result;
        bool record_uuid_changes = false;
        std::vector<Poco::UUID> old_uuids;
        std::vector<Poco::UUID> new_uuids;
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
    const Poco::Path& GetCollectionsFolder() const { return mCollectionsFolder; }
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
    Poco::UUID GetUuidOfRow(long long rowId) const;
    void RepairColors();

    Poco::Path mRoot;
    FileSystemBase* mFileSystem;
    SampleBankServices* mBanks;
    const WaveMotionDataFiles* mWaveMotion;
    SoundLibraryPools* mPools = nullptr;
    Poco::Path mDatabaseFolder;
    Poco::Path mDataFolder;
    Poco::Path mCollectionsFolder;
    Poco::Path mDatabaseFile;
    Poco::Path mSoundListsFile;
    mutable SoundDatabase mDatabase{"SoundDatabase"};
    ServerObject* mSoundLists;
    ServerObject* mSystemLists;
    SoundLists* mUserLists;
    std::vector<std::string> mSystemListNames;
    // A lists file that could not be read is kept aside, not overwritten.
    bool mSoundListsFileUnreadable = false;
};

} // namespace Quorvane
