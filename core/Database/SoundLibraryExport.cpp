/*
 * Writes sounds out of the library, either as separate files in folders or as one bundle file.
 * ExportLibrary and ExportSoundList get their folder from ExportFolder and pass record after
 * record to ExportFile, which copies the sound's stored file under a numbered name. ExportAll
 * combines these two with a shared result and synchronizes once at the end. ExportSoundListBundle
 * instead gathers a list and its programs and performances in one message and writes that.
 * ReadSoundFile hands out the bytes of a single sound's file.
 */
#include "Database/SoundLibrary.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include <unistd.h>

#include <Poco/NumberFormatter.h>

#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Database/SoundList.pb.h"
#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "Storage/FileUtil.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;
namespace SDB = TavuProtocolMessage::SoundDatabase;

// The fields a copy carries when only its identity is wanted.
TavuProtocolMessage::ObjectInfo CopyMinimalObjectInfo(const TavuProtocolMessage::ObjectInfo& info)
{
    TavuProtocolMessage::ObjectInfo minimal;
    minimal.set_uuid(info.uuid());
    minimal.set_name(info.name());
    minimal.set_collection_name(info.collection_name());
    minimal.set_index_in_collection(info.index_in_collection());
    return minimal;
}

// Bytes that do not convert give the null uuid instead of an error; what its path leads to is left
// to the check or read that follows.
Poco::UUID UuidOfRecord(const SoundLibraryBase::Record& record)
{
    Poco::UUID uuid;
    if (!UuidUtil::CopyFromBytes(record.info().uuid(), uuid))
        uuid = Poco::UUID::null();
    return uuid;
}

// Does not follow links: a link is refused even if it points to a regular file, and so is a
// missing path.
bool IsRegularExportSource(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// Progress items count in int, so a larger total is cut to the largest int.
int ClampedCount(long long count)
{
    return static_cast<int>(std::min<long long>(count, std::numeric_limits<int>::max()));
}

fs::path PathIn(const Poco::Path& folder, const std::string& name)
{
    // makeDirectory makes the last part count as a folder even without a trailing separator. It
    // works on a copy, so the caller's path is unchanged.
    return fs::path(Poco::Path(folder).makeDirectory().toString()) / name;
}

// A hidden name beside the target, unique in this process.
fs::path TemporaryBeside(const fs::path& target)
{
    // The process id separates processes and the counter separates calls within one. For target
    // "a.x" in process 4711 the first name is ".a.x.4711.0.tmp". Being in the target's folder, it
    // can be renamed into place.
    static std::atomic<unsigned> count{0};
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                                   std::to_string(count.fetch_add(1)) + ".tmp");
}

Poco::Path SubFolder(const Poco::Path& folder, const std::string& name)
{
    Poco::Path path(folder);
    path.makeDirectory();
    path.pushDirectory(name);
    return path;
}

} // namespace

std::string SoundLibrary::MakeExportFileName(int number, const std::string& name, int dataType)
{
    // The number is padded to at least three digits: 7 and "Piano" give "007_Piano" plus the
    // type's extension, while 1234 keeps its four digits. Only the name goes through
    // CreateLegalFileName.
    std::string text;
    Poco::NumberFormatter::append0(text, number, 3);
    return text + "_" + FileUtil::CreateLegalFileName(name) + GetFileExtension(dataType);
}

// Returns the folder to export to, created if needed, or an empty path on failure, which callers
// must test for.
Poco::Path SoundLibrary::ExportFolder(const ExportOption& option) const
{
    Poco::Path folder;
    // makeFile turns the last folder into a file name, so depth counts the folders above it. An
    // empty path or one with a single part, such as "/Export/", has depth 0 and gets the default
    // folder; "/media/Export/" has depth 1 and is used as given.
    if (Poco::Path(option.path).makeFile().depth() == 0)
    {
        if (mFileSystem == nullptr)
            return Poco::Path();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char name[32];
        // tm_year counts from 1900 and tm_mon from 0. Year first and zero padding make the folders
        // sort by time.
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        folder = SubFolder(SubFolder(mFileSystem->GetExternalRootPath(), "Export"), name);
    }
    else
        folder = Poco::Path(option.path).makeDirectory();
    std::error_code error;
    fs::create_directories(folder.toString(), error);
    // A folder that already exists is not an error here.
    return error ? Poco::Path() : folder;
}

bool SoundLibrary::ExportFile(const ExportOption& option, const Poco::Path& folder, const Record& record,
                              int number)
{
    try
    {
        const fs::path source(GetFilePathForUuid(UuidOfRecord(record)).toString());
        if (!IsRegularExportSource(source))
            return false;
        // A negative number asks for the record's own index in its collection, as ExportLibrary
        // does; ExportSoundList passes the position in the list.
        const int fileNumber = number < 0 ? static_cast<int>(record.info().index_in_collection()) : number;
        std::error_code error;
        // The error is not tested here: without the folder the copy below fails, and it sets the
        // variable anew.
        fs::create_directories(Poco::Path(folder).makeDirectory().toString(), error);
        const fs::path target =
            PathIn(folder, MakeExportFileName(fileNumber, record.info().name(), record.data_type()));
        // Made whole beside the target and only then put in its place, so a
        // failed copy (a full or pulled medium) leaves an older file as it was.
        const fs::path temporary = TemporaryBeside(target);
        // The info is replaced in the temporary and only after a good copy. Without the minimal
        // option the file keeps the info it was stored with.
        const bool made =
            fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error) && !error &&
            (!option.minimal_object_info || StorableObjectBase::WriteObjectInfoToFile(
                                                temporary.string(), CopyMinimalObjectInfo(record.info())));
        if (made)
            fs::rename(temporary, target, error);
        if (!made || error)
        {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Writes each list as a ".soundlist" file and its sounds into a folder of the same name beside it:
// "Live" gives "Live.soundlist" and "Live/". Returns false when none of the ids leads to a list.
bool SoundLibrary::ExportSoundList(const std::vector<long long>& listIds, const ExportOption& option,
                                   ExportResult& result, bool synchronize)
{
    std::vector<boost::intrusive_ptr<SoundListBase>> lists;
    long long items = 0;
    // Ids without a list are skipped. The pointers keep the lists alive until the export is done.
    for (long long id : listIds)
        if (boost::intrusive_ptr<SoundListBase> list = SoundListBase::QueryInstance(ObjectID(id)))
        {
            items += list->GetNumItems();
            lists.push_back(list);
        }
    if (lists.empty())
        return false;
    GlobalProgressItem progress("Export from Sound List(s)", ClampedCount(items));
    const Poco::Path folder = ExportFolder(option);
    if (folder.toString().empty())
        return false;
    for (const auto& list : lists)
    {
        const std::string name =
            FileUtil::CreateLegalFileName(list->GetNameParameter().GetValue().GetString());
        list->WriteToFile(PathIn(folder, name + ".soundlist").string(), nullptr);
        const Poco::Path listFolder = SubFolder(folder, name);
        // Counts from 1 because i becomes the file number. Empty places still use up a number, so
        // a list with place 2 empty gives files 001 and 003.
        for (int i = 1; i <= list->GetNumItems(); ++i)
        {
            progress.IncrementCurrentProgressValue(1);
            const SoundListBase::Item* item = list->GetItem(i - 1);
            if (item == nullptr || item->GetRowId() == 0)
                continue;
            Record record;
            if (!mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, item->GetRowId(), record))
                continue;
            if (ExportFile(option, listFolder, record, i))
                ++result.num_files_exported;
        }
    }
    if (mHost != nullptr)
        mHost->WriteGlobalSettings();
    if (synchronize)
        SynchronizeFileSystemWithProgress();
    // The count is added to and not reset, so that several calls can share one result. Files
    // counted by an earlier call also make this true.
    return result.num_files_exported > 0;
}

bool SoundLibrary::ExportLibrary(const RowSet& rows, const ExportOption& option, ExportResult& result,
                                 bool synchronize)
{
    GlobalProgressItem progress("Export from Library", ClampedCount(rows.Size()));
    const Poco::Path folder = ExportFolder(option);
    if (folder.toString().empty())
        return false;
    const auto& bounds = rows.GetBoundaries();
    // Reads the records one range at a time, so just one range's records are held in memory.
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
    {
        RowSet range;
        // The end is kept at least one past the start, so the range handed on is not empty.
        range.AddRange({bounds[k], std::max(bounds[k + 1], bounds[k] + 1)});
        std::vector<Record> records;
        mDatabase.ReadRecords(range, records);
        for (const Record& record : records)
        {
            progress.IncrementCurrentProgressValue(1);
            Poco::Path target = folder;
            // Sounds of a collection go into a subfolder named after it, the others directly into
            // the export folder.
            if (!record.info().collection_name().empty())
                target = SubFolder(folder, FileUtil::CreateLegalFileName(record.info().collection_name()));
            if (ExportFile(option, target, record, -1))
                ++result.num_files_exported;
        }
    }
    if (synchronize)
        SynchronizeFileSystemWithProgress();
    return result.num_files_exported > 0;
}

// Exports the library, then the system lists, then the user lists, into separate subfolders. After
// a failed step the later exports are skipped, but the progress and the final synchronization
// still run.
bool SoundLibrary::ExportAll(const ExportOption& option, ExportResult& result)
{
    GlobalProgressItem progress("Export All", 4);
    RowSet rows;
    mDatabase.GetIdsMatchingDataTypes({SDB::DATA_TYPE_MULTISAMPLE_SET, SDB::DATA_TYPE_PROGRAM,
                                       SDB::DATA_TYPE_PERFORMANCE, SDB::DATA_TYPE_PIANO_TYPE},
                                      rows);
    // Copies the option and appends the names to its path, so the other settings carry over and
    // the caller's option stays unchanged.
    const auto under = [&](std::initializer_list<const char*> names)
    {
        ExportOption copy(option);
        Poco::Path path(option.path);
        path.makeDirectory();
        for (const char* name : names)
            path.pushDirectory(name);
        copy.path = path;
        return copy;
    };
    bool ok = ExportLibrary(rows, under({"Library"}), result, false);
    progress.IncrementCurrentProgressValue(1);

    std::vector<long long> systemIds;
    for (int i = 0; i < mSystemLists->GetNumChildObjects(); ++i)
    {
        const Object* alias = mSystemLists->GetMutableChildObject(i);
        const ParameterValue value = alias != nullptr ? alias->GetValue() : ParameterValue();
        // A system entry is an alias whose value holds the id of the list. An entry without a
        // 64-bit value is passed on as 0.
        systemIds.push_back(value.GetType() == ParameterValue::TypeInt64 ? value.GetInt64() : 0);
    }
    if (ok)
        ok = ExportSoundList(systemIds, under({"Sound List", "System"}), result, false);
    progress.IncrementCurrentProgressValue(1);

    std::vector<long long> userIds;
    for (int i = 0; i < mUserLists->GetNumChildObjects(); ++i)
        if (const Object* list = mUserLists->GetMutableChildObject(i))
            userIds.push_back(list->GetObjectID().GetValue());
    // No user list is nothing to write once sounds went out; only an export
    // of nothing at all fails for want of lists.
    if (ok && !(userIds.empty() && result.num_files_exported > 0))
        ok = ExportSoundList(userIds, under({"Sound List", "User"}), result, false);
    progress.IncrementCurrentProgressValue(1);

    SynchronizeFileSystemWithProgress();
    progress.IncrementCurrentProgressValue(1);
    return ok;
}

// Packs a list with its programs and performances into one message and writes it to the file in
// option.path. Unlike the folder exports it sets the count to 0 at the start. Returns false if the
// list is not found, nothing could be packed, the size limit is exceeded or the write fails.
bool SoundLibrary::ExportSoundListBundle(long long listId, const ExportOption& option, ExportResult& result,
                                         bool synchronize, bool createMissingFolders)
{
    boost::intrusive_ptr<SoundListBase> list = SoundListBase::QueryInstance(ObjectID(listId));
    if (!list)
        return false;
    GlobalProgressItem progress("Export Sound List Bundle", list->GetNumItems());
    result.num_files_exported = 0;

    TavuProtocolMessage::SoundListBundle bundle;
    bundle.set_product_type(mHost != nullptr ? mHost->GetProductName() : std::string());
    list->Store(*bundle.mutable_sound_list());
    for (int i = 0; i < list->GetNumItems(); ++i)
    {
        progress.IncrementCurrentProgressValue(1);
        const SoundListBase::Item* item = list->GetItem(i);
        // Row id 0 marks an empty place. The list itself is already stored above, so what is
        // skipped here is just the sound's data.
        if (item == nullptr || item->GetRowId() == 0)
            continue;
        Record record;
        if (!mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, item->GetRowId(), record))
            continue;
        const std::string path = GetFilePathForUuid(UuidOfRecord(record)).toString();
        TavuProtocolMessage::SoundListBundle_Item entry;
        bool read = false;
        if (record.data_type() == SDB::DATA_TYPE_PROGRAM)
            read =
                StorableObjectBase::ReadFromFileStatic(path, *entry.mutable_program(), "Program", 2, nullptr);
        else if (record.data_type() == SDB::DATA_TYPE_PERFORMANCE)
            read = StorableObjectBase::ReadFromFileStatic(path, *entry.mutable_performance(), "Performance",
                                                          2, nullptr);
        // Other data types, and files that could not be read, are left out without failing the
        // bundle.
        if (!read)
            continue;
        *entry.mutable_info() =
            option.minimal_object_info ? CopyMinimalObjectInfo(record.info()) : record.info();
        *bundle.add_item() = std::move(entry);
        ++result.num_files_exported;
    }

    // Cleaned before it is measured: the clean-up changes the items' size.
    if (mHost != nullptr)
        mHost->CleanUpSoundListBundle(list.get(), bundle);
    // A bundle of nothing is a failure: refused before the medium is
    // touched, so a file already there stays as it was.
    if (result.num_files_exported == 0)
        return false;
    if (option.check_size)
    {
        // The header, the payload's length prefix and the payload: the file's size.
        const std::size_t size = bundle.ByteSizeLong() + 4 +
                                 static_cast<std::size_t>(StorableObjectBase::GetSimpleHeaderSizeBytesStatic(
                                     "SoundListBundle", 0, false));
        // Set before the limit is tested, so a caller learns the size of a refused bundle too. The
        // test uses the full value, not the one cut to int.
        result.size_bytes = static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
        if (size > option.max_size_bytes)
        {
            // Nothing is written in this case, so the count goes back to 0.
            result.num_files_exported = 0;
            return false;
        }
    }
    if (!StorableObjectBase::WriteToFileStatic(option.path.toString(), bundle, "SoundListBundle", 0, nullptr,
                                               createMissingFolders))
        return false;
    if (synchronize)
        SynchronizeFileSystemWithProgress();
    return result.num_files_exported > 0;
}

// Reads the whole file of a row into bytes. The content counts only when the result is true: after
// a short read, bytes already has its new size.
bool SoundLibrary::ReadSoundFile(long long rowId, std::string& bytes)
{
    try
    {
        const Poco::UUID uuid = GetUuidOfRow(rowId);
        if (uuid.isNull())
            return false;
        const fs::path path(GetFilePathForUuid(uuid).toString());
        if (!IsRegularExportSource(path))
            return false;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        // Keeps the size within streamsize, the type read takes; a larger value would change in
        // the cast.
        if (error || size > static_cast<std::uintmax_t>(std::numeric_limits<std::streamsize>::max()))
            return false;
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // Compares the bytes really read with the measured size, so a file that shrank in between
        // is reported as a failure.
        return static_cast<std::uintmax_t>(in.gcount()) == size;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace Quorvane
