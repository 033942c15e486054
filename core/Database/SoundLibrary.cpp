/*
 * Manages a sound store under one root folder: it lays out the folders and the database, tracks
 * installed sample collections, and matches, imports and saves sound lists. The constructor fixes
 * the paths, makes the folders and opens the database before it scans for collections, because
 * their names are read from its rows. Removing a collection takes the bank out of the manager
 * first, then its files, then its rows. Lists refer to sounds by row id while their files carry
 * UUIDs, and GetUuidOfRow bridges the two. The file system, bank and wave-motion services are
 * borrowed pointers that may be null, so each use here tests for that.
 */
#include "Database/SoundLibrary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <Poco/Exception.h>

#include "Database/SoundList.pb.h"
#include "Object/ObjectAlias.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;
using Record = TavuProtocolMessage::SoundDatabase::Record;
// Data ids run from 0 to 5; GetTotalWaveMotionDataSizeBytes asks for a file name for each of them.
constexpr int kNumWaveMotionFiles = 6;

// The vendor code is shifted above the collection id: vendor 2 with collection 5 gives 0x00020005,
// or 131077. The bank services know a bank by this number, so both sides must build it the same
// way.
uint32_t BankIdOf(const TavuUuid& collection)
{
    return static_cast<uint32_t>(collection.GetVendorCode()) << 16 | collection.GetCollectionId();
}

// A vendor collection itself, not one of its members.
bool IsVendorCollectionUuid(const TavuUuid& uuid)
{
    return uuid.IsVendorUuid() && uuid.GetIndex() == TavuUuid::CollectionIndex;
}

// Works on a copy because SetKind changes its object in place. The other fields stay, so a
// collection's UUID becomes a pattern for the samples or multisamples of that same collection.
TavuUuid WithKind(const TavuUuid& uuid, int kind)
{
    TavuUuid copy(uuid);
    copy.SetKind(kind);
    return copy;
}

// The resolved form of a path whose leading part may not exist yet.
fs::path Resolved(const std::string& text)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(fs::path(text), error), error);
    // When the links cannot be resolved, the path is only made absolute and its dot parts are
    // folded as text, so the caller still has something to compare.
    if (error)
        return fs::absolute(fs::path(text)).lexically_normal();
    return path;
}

// makeDirectory turns a last part held as a file name into a folder. Without it, adding "c" to
// "/a/b" would give "/a/c/b" instead of "/a/b/c/".
Poco::Path Folder(const Poco::Path& parent, const std::string& name)
{
    Poco::Path path(parent);
    path.makeDirectory();
    path.pushDirectory(name);
    return path;
}

// makeDirectory matters here too: on "/a/b", setFileName("c") alone would replace "b" and give
// "/a/c" instead of "/a/b/c".
Poco::Path FileIn(const Poco::Path& folder, const std::string& name)
{
    Poco::Path path(folder);
    path.makeDirectory();
    path.setFileName(name);
    return path;
}

} // namespace

// The base class is built before any member, so the data folder is worked out from root here and
// again in the body for mDataFolder. The two must stay the same.
SoundLibrary::SoundLibrary(const Poco::Path& root, FileSystemBase* fileSystem, SampleBankServices* banks,
                           const WaveMotionDataFiles* waveMotion)
    : SoundDatabaseRecordAccess(Folder(Folder(root, "Database"), "Data")),
      mRoot(Poco::Path(root).makeDirectory()), mFileSystem(fileSystem), mBanks(banks),
      mWaveMotion(waveMotion), mSoundLists(new ServerObject("Sound Lists")),
      mSystemLists(new ServerObject("System")), mUserLists(new SoundLists("User"))
{
    // The order counts: the data folder and both file paths are built from mDatabaseFolder, and
    // the steps below use all of these paths.
    mDatabaseFolder = Folder(mRoot, "Database");
    mDataFolder = Folder(mDatabaseFolder, "Data");
    mDatabaseFile = FileIn(mDatabaseFolder, "quorvane.db");
    mCollectionsFolder = Folder(mRoot, "Collections");
    mSoundListsFile = FileIn(mDatabaseFolder, "quorvane.soundlists");

    // Makes the 256 subfolders "00" to "FF"; for example, 10 becomes "0A". Missing parents are
    // created as well, so the database folder exists before the database is opened. Folders
    // already there are left alone.
    for (int i = 0; i < 256; ++i)
    {
        char name[3];
        std::snprintf(name, sizeof name, "%02X", i);
        fs::create_directories(fs::path(mDataFolder.toString()) / name);
    }
    // Leftovers go before the database opens, because opening may rebuild the index from the files
    // in the store. The scan and RepairColors both read the database and so must follow it.
    RemoveImportLeftovers();
    OpenDatabaseAtStart();
    ScanSampleCollections();
    mSoundLists->AddChildObject(mSystemLists);
    mSoundLists->AddChildObject(mUserLists);
    RepairColors();
    // Last: a constructor that throws runs no destructor to take it back.
    DatabaseSelectorParameterDescriptor::SetSoundLibrary(this);
}

SoundLibrary::~SoundLibrary()
{
    // Each global pointer is cleared only while it still points to this object, so a library that
    // has since taken its place stays registered.
    if (GetEngineSoundLibrary() == this)
        SetEngineSoundLibrary(nullptr);
    if (DatabaseSelectorParameterDescriptor::GetSoundLibrary() == this)
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(nullptr);
    // The aliases go while mSystemListNames still exists, since they hold pointers into it;
    // members are destroyed only after this body ends. Both lists are then detached from
    // mSoundLists before the three objects are deleted one by one.
    mSystemLists->DeleteChildObjects(0, mSystemLists->GetNumChildObjects(), Object::ChangeTypeInternal);
    mUserLists->DeleteChildObjects(0, mUserLists->GetNumChildObjects(), Object::ChangeTypeInternal);
    mSoundLists->RemoveChildObject(mSoundLists->GetIndexOfChildObject(mUserLists), 1, false);
    mSoundLists->RemoveChildObject(mSoundLists->GetIndexOfChildObject(mSystemLists), 1, false);
    delete mUserLists;
    delete mSystemLists;
    delete mSoundLists;
}

void SoundLibrary::Synchronize()
{
    if (mFileSystem != nullptr)
        mFileSystem->Synchronize();
}

void SoundLibrary::InitializeDatabase(bool recreate)
{
    mDatabase.OpenTable(mDatabaseFile, recreate, true);
}

// Works through the distinct colours rather than the rows, so all rows sharing a bad value are
// updated together. The cast keeps the low 32 bits: -16777216 becomes 4278190080, or 0xFF000000.
// Once no negative value is left, a further run changes nothing.
void SoundLibrary::RepairColors()
{
    // Earlier software stored colours as sign-extended 32-bit numbers.
    std::vector<int64_t> colors;
    mDatabase.GetUniqueValues(TavuProtocolMessage::SoundDatabase::COLUMN_COLOR, colors);
    for (int64_t color : colors)
    {
        if (color >= 0)
            continue;
        RowSet rows;
        mDatabase.GetIdsWithKey(rows, TavuProtocolMessage::SoundDatabase::COLUMN_COLOR, color);
        Record record;
        record.mutable_info()->set_color_ahsv(static_cast<uint32_t>(color));
        mDatabase.UpdateRecords(rows, {TavuProtocolMessage::SoundDatabase::COLUMN_COLOR}, record);
        NotifySoundChanged(rows);
    }
}

// A vendor collection or a vendor's monolithic PCM file lies in the collections folder. Other
// UUIDs, including a vendor's single sounds, lead to the data folder. The path is only computed;
// nothing checks that the file exists.
Poco::Path SoundLibrary::GetFilePathForUuid(const Poco::UUID& uuid) const
{
    const TavuUuid tavu(uuid);
    if (tavu.IsVendorUuid() &&
        (tavu.GetIndex() == TavuUuid::CollectionIndex || tavu.GetKind() == TavuUuid::KindMonolithicPcm))
        return UuidUtil::GetFilePathForCollectionUuid(mCollectionsFolder, tavu);
    return UuidUtil::GetFilePathWithHashForUuid(mDataFolder, uuid);
}

// With root "/data/store", "/data/store/a" passes and "/data/store2" fails, because whole names
// are compared; a plain text prefix test would accept both. Both sides are resolved first, so
// "/data/store/../x" counts as "/data/x" and fails.
bool SoundLibrary::IsPathUnderFileSystem(const Poco::Path& path) const
{
    const fs::path root = Resolved(mRoot.toString());
    const fs::path candidate = Resolved(path.toString());
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c)
    {
        // A trailing separator of the root is an empty last element.
        if (r->empty())
            continue;
        if (c == candidate.end() || *r != *c)
            return false;
    }
    return true;
}

// Only builds the path; the folder may not exist, and it is not created here.
Poco::Path SoundLibrary::GetInternalAutoImportPath() const
{
    return Folder(mRoot, "AutoImport");
}

void SoundLibrary::SynchronizeFileSystemWithProgress()
{
    GlobalProgressItem progress("Finalizing", 1);
    Synchronize();
    progress.SetCurrentProgressValue(1);
}

// A data type of 0 means no filter; another value limits the result to rows of that type. An
// unknown column leaves values untouched.
void SoundLibrary::GetUniqueStringValues(int column, std::set<std::string>& values, int dataType) const
{
    if (mDatabase.GetColumnDescriptor(column) == nullptr)
        return;
    if (dataType == 0)
        mDatabase.GetUniqueValues(column, values);
    else
        mDatabase.GetUniqueValuesWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_DATA_TYPE,
                                         static_cast<int64_t>(dataType), column, values);
}

void SoundLibrary::GetCollectionNames(const std::vector<SoundDatabase::DataType>& types,
                                      std::vector<std::string>& names) const
{
    mDatabase.GetCollectionNames(types, names);
}

void SoundLibrary::GetCollectionMultiSampleList(std::vector<std::pair<Poco::UUID, std::string>>& list,
                                                const std::set<std::string>& bankNames) const
{
    mDatabase.GetBankMultiSampleUuidNameList(bankNames, list);
}

// --- sample collections ----------------------------------------------------------

void SoundLibrary::ScanSampleCollections()
{
    const fs::path folder = fs::path(mCollectionsFolder.toString()) / "Sample";
    std::error_code error;
    // A missing folder sets the error and ends the loop before its first turn, so a store without
    // sample collections is not a failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        // Links are not followed: a collection is a real folder of the store.
        std::error_code statusError;
        if (it->symlink_status(statusError).type() != fs::file_type::directory)
            continue;
        // Only the folder's own name is parsed, and a name that yields no collection UUID is
        // passed over.
        TavuUuid uuid;
        uuid.SetMagic();
        if (UuidUtil::GetCollectionUuidFromFolderPath(Poco::Path(it->path().filename().string()), uuid))
            DoAddSampleCollection(uuid);
    }
}

// Gathers name, vendor and sizes for one collection and stores them without sending a notice;
// AddSampleCollection does the same work and then notifies.
void SoundLibrary::DoAddSampleCollection(const TavuUuid& collection)
{
    // The collection's name is read from the row of its multisample with index 0. If that lookup
    // throws, the name stays empty and the collection is still listed.
    TavuUuid firstMultiSample = WithKind(collection, TavuUuid::KindMultiSample);
    firstMultiSample.SetIndex(0);
    std::string name;
    try
    {
        mDatabase.GetSingleFieldWithUUID(firstMultiSample.ToPocoUuid(),
                                         TavuProtocolMessage::SoundDatabase::COLUMN_COLLECTION_NAME, name);
    }
    catch (const Poco::Exception&)
    {
        name.clear();
    }

    std::uint64_t storage = 0;
    const fs::path folder =
        UuidUtil::GetFolderPathForCollectionUuid(mCollectionsFolder, collection).toString();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code sizeError;
        // Only regular files directly in the folder count; links and subfolders add nothing. A
        // file whose size cannot be read is left out of the sum.
        if (it->symlink_status(sizeError).type() != fs::file_type::regular)
            continue;
        const auto size = it->file_size(sizeError);
        if (!sizeError)
            storage += size;
    }
    const std::int64_t ram = mBanks != nullptr ? mBanks->GetPreloadSizeBytesForBank(BankIdOf(collection)) : 0;

    const char* vendor = TavuUuid::GetVendorName(collection.GetVendorCode());
    UpdateCollection(collection.ToPocoUuid(),
                     [&](SampleCollectionInfo& info)
                     {
                         info.name = name;
                         info.vendorName = vendor != nullptr ? vendor : "";
                         info.preload = false;
                         info.storageSizeBytes = storage;
                         info.ramSizeBytes = ram;
                     });
}

void SoundLibrary::AddSampleCollection(const TavuUuid& collection)
{
    DoAddSampleCollection(collection);
    std::string name;
    GetCollectionName(collection.ToPocoUuid(), name);
    NotifyCollectionAdded({{collection.ToPocoUuid(), name}});
}

// The bank leaves the manager before its files are deleted. Without a manager, completion runs at
// once. A false result means the files or rows were not removed, yet the bank has already left the
// manager and completion has been handed on or run.
bool SoundLibrary::RemoveSampleCollection(const TavuUuid& collection, std::function<void()> completion)
{
    if (mBanks != nullptr)
        mBanks->DeleteBank(BankIdOf(collection), std::move(completion));
    else if (completion)
        completion();
    Synchronize();
    if (!RemoveSampleCollectionFilesAndRecords(collection))
        return false;
    std::string name;
    GetCollectionName(collection.ToPocoUuid(), name);
    NotifyCollectionRemoved({{collection.ToPocoUuid(), name}});
    return true;
}

bool SoundLibrary::RemoveSampleCollectionFilesAndRecords(const TavuUuid& collection)
{
    // The step below deletes a whole folder, so a UUID that names a member of a collection or
    // belongs to no vendor is refused before a path is built.
    if (!IsVendorCollectionUuid(collection))
        return false;
    const fs::path folder =
        UuidUtil::GetFolderPathForCollectionUuid(mCollectionsFolder, collection).toString();
    std::error_code error;
    // remove_all takes links away without following them.
    fs::remove_all(folder, error);
    // The rows are deleted only after the files are gone. If the folder cannot be removed
    // completely, the rows stay.
    if (error)
        return false;
    {
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        DoDeleteSamplesForBank(collection);
        RowSet multiSamples;
        mDatabase.GetIdsLikePartialUUID(multiSamples,
                                        WithKind(collection, TavuUuid::KindMultiSample).ToPocoUuid(), 12);
        mDatabase.DeleteRecords(multiSamples);
        // Set only after both groups of rows are deleted, so an exception on the way leaves the
        // flag unset.
        transaction.commit = true;
        NotifySoundRemoved(multiSamples);
    }
    Synchronize();
    return true;
}

// Opens no transaction of its own; RemoveSampleCollectionFilesAndRecords calls it inside one, so
// that samples and multisamples go together.
void SoundLibrary::DoDeleteSamplesForBank(const TavuUuid& collection)
{
    RowSet samples;
    mDatabase.GetIdsLikePartialUUID(samples, WithKind(collection, TavuUuid::KindSample).ToPocoUuid(), 12);
    mDatabase.DeleteRecords(samples);
    NotifySoundRemoved(samples);
}

// SetSampleBankServices only stores the pointer. Collections scanned while there was no manager
// keep a RAM size of 0 until this is called.
void SoundLibrary::UpdateSampleCollectionRamSize()
{
    ForEachCollection(
        [this](const Poco::UUID& uuid, SampleCollectionInfo& info)
        {
            info.ramSizeBytes =
                mBanks != nullptr ? mBanks->GetPreloadSizeBytesForBank(BankIdOf(TavuUuid(uuid))) : 0;
        });
}

std::uint64_t SoundLibrary::GetTotalWaveMotionDataSizeBytes() const
{
    if (mWaveMotion == nullptr)
        return 0;
    std::uint64_t total = 0;
    for (int id = 0; id < kNumWaveMotionFiles; ++id)
    {
        std::error_code error;
        const auto size = fs::file_size(mWaveMotion->GetFileNameForData(id), error);
        // A file that is missing or unreadable counts as zero and does not stop the sum.
        if (!error)
            total += size;
    }
    return total;
}

// --- sound lists -----------------------------------------------------------------

void SoundLibrary::RegisterSystemSoundList(SoundListBase* list, const std::string& name)
{
    mSystemListNames.push_back(name);
    auto* alias = new ObjectAlias(mSystemListNames.back().c_str(), list);
    mSystemLists->AddChildObject(alias);
}

// The list is looked up by the object id held in the alias, and the counted reference keeps it
// alive for the caller. If an entry leads to no list, the search goes on, so a later entry of the
// same name can still match.
boost::intrusive_ptr<SoundListBase> SoundLibrary::FindSystemSoundList(const std::string& name) const
{
    for (std::size_t i = 0; i < mSystemListNames.size(); ++i)
    {
        if (mSystemListNames[i] != name)
            continue;
        Object* alias = mSystemLists->GetMutableChildObject(static_cast<int>(i));
        if (alias == nullptr)
            continue;
        const ParameterValue value = alias->GetValue();
        if (value.GetType() != ParameterValue::TypeInt64)
            continue;
        boost::intrusive_ptr<Object> object =
            ServerObject::FindObjectReferenceByID(ObjectID(value.GetInt64()));
        if (auto* list = dynamic_cast<SoundListBase*>(object.get()))
            return boost::intrusive_ptr<SoundListBase>(list);
    }
    return nullptr;
}

// Row 0 means no sound. An id whose lookup throws also gives the null UUID, so callers need no
// error handling of their own.
Poco::UUID SoundLibrary::GetUuidOfRow(long long rowId) const
{
    if (rowId == 0)
        return Poco::UUID::null();
    try
    {
        return mDatabase.GetUUID(rowId);
    }
    catch (const Poco::Exception&)
    {
        return Poco::UUID::null();
    }
}

// Compares only the item count and the UUIDs in order, not the names: A, B against B, A differs at
// the first item. An empty item, a lost row and unreadable bytes all count as the null UUID and so
// match each other.
bool SoundLibrary::CompareSoundLists(SoundListBase* list, const TavuProtocolMessage::SoundList& message) const
{
    if (list == nullptr || list->GetNumItems() != message.item_size())
        return false;
    for (int i = 0; i < message.item_size(); ++i)
    {
        const SoundListBase::Item* item = list->GetItem(i);
        const Poco::UUID mine = item != nullptr ? GetUuidOfRow(item->GetRowId()) : Poco::UUID::null();
        Poco::UUID theirs;
        if (!UuidUtil::CopyFromBytes(message.item(i).uuid(), theirs))
            theirs = Poco::UUID::null();
        if (mine != theirs)
            return false;
    }
    return true;
}

void SoundLibrary::StoreUserSoundLists()
{
    // A file that could not be read keeps its place until something new is
    // written, and then moves aside rather than being lost.
    if (mSoundListsFileUnreadable)
    {
        std::error_code error;
        fs::rename(mSoundListsFile.toString(), mSoundListsFile.toString() + ".unreadable", error);
        // Cleared after the first store; otherwise the next one would move the newly written file
        // over the one kept aside.
        mSoundListsFileUnreadable = false;
    }
    mUserLists->WriteToFile(mSoundListsFile.toString(), nullptr);
}

// A missing file is normal and leaves the lists as they are. After a failed read, anything already
// loaded is dropped, and the flag tells StoreUserSoundLists to move the file before writing.
void SoundLibrary::RecallUserSoundLists()
{
    std::error_code error;
    if (!fs::exists(mSoundListsFile.toString(), error))
        return;
    if (!mUserLists->ReadFromFile(mSoundListsFile.toString(), nullptr))
    {
        std::fprintf(stderr, "Sound lists: %s could not be read; it is kept aside.\n",
                     mSoundListsFile.toString().c_str());
        mUserLists->DeleteChildObjects(0, mUserLists->GetNumChildObjects(), Object::ChangeTypeInternal);
        mSoundListsFileUnreadable = true;
    }
}

// Reads the file into a message and leaves counting, dry run and UUID changes to the overload
// below.
bool SoundLibrary::DoImportSoundList(const Poco::Path& file, ImportContext& context)
{
    TavuProtocolMessage::SoundList message;
    if (!StorableObjectBase::ReadFromFileStatic(file.toString(), message, "SoundList", 0, nullptr))
        return false;
    return DoImportSoundList(message, context);
}

// A system list found by name is overwritten in place. Any other list, including a system list
// whose name is not registered, becomes a new user list. A dry run raises the same counters but
// returns before anything is created or changed.
bool SoundLibrary::DoImportSoundList(TavuProtocolMessage::SoundList& message, ImportContext& context)
{
    boost::intrusive_ptr<SoundListBase> target;
    if (message.is_system())
        target = FindSystemSoundList(message.name());
    if (target)
    {
        // Only a list whose items differ counts as updated, though an equal one is still recalled
        // below.
        if (!CompareSoundLists(target.get(), message))
            ++context.result.num_sound_lists_updated;
        if (context.options.dry_run)
            return true;
    }
    else
    {
        if (context.options.dry_run)
        {
            ++context.result.num_sound_lists_imported;
            return true;
        }
        auto* list =
            dynamic_cast<SoundList*>(mUserLists->CreateChildObjectAt(-1, Object::ChangeTypeInternal));
        if (list == nullptr)
            return false;
        ++context.result.num_sound_lists_imported;
        target = boost::intrusive_ptr<SoundListBase>(list);
    }
    // old_uuids and new_uuids are parallel: with old A, B and new C, D, an item holding B is found
    // at index 1 and becomes D. Only changes recorded so far are applied, so the sounds must be
    // imported before the lists that use them.
    if (context.record_uuid_changes && !context.old_uuids.empty())
    {
        for (auto& item : *message.mutable_item())
        {
            Poco::UUID uuid;
            if (!UuidUtil::CopyFromBytes(item.uuid(), uuid) || uuid.isNull())
                continue;
            auto found = std::find(context.old_uuids.begin(), context.old_uuids.end(), uuid);
            const auto k = static_cast<std::size_t>(found - context.old_uuids.begin());
            // The size test guards the pairing; an old UUID without a partner leaves the item as
            // it was.
            if (found != context.old_uuids.end() && k < context.new_uuids.size())
                UuidUtil::CopyToBytes(context.new_uuids[k], *item.mutable_uuid());
        }
    }
    // Must follow the loop above, which rewrites the items in the caller's message, so that the
    // list takes up the new UUIDs.
    target->Recall(message);
    return true;
}

} // namespace Quorvane
