/*
 * Changes sounds that are already in the library: deletes, retags, edits metadata, duplicates them
 * and repoints their multisample references. A sound lives both as a database row and as a file
 * whose path comes from the row's uuid, so edits of tags and metadata write both sides, and
 * deleting or duplicating handles both as well. Row sets are narrowed to existing ids before the
 * loops that visit rows one by one. DuplicateSound takes its names from MakeFreeNumberedName and
 * its files from CopyFileWithProgress. RemapAllMultiSampleReferences first builds a table of old
 * to new uuids and then applies it to four types of file.
 */
#include "Database/SoundLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <system_error>

#include <Poco/NumberParser.h>
#include <Poco/UUIDGenerator.h>

#include "Bank/PCM/MultiSampleSet.pb.h"
#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Database/SoundLibraryUtil.h"
#include "Object/ProgressItem.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Components/VldPianoType/VldPianoType.pb.h"

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;
namespace SDB = TavuProtocolMessage::SoundDatabase;

// A copy of this size or less runs without a progress item of its own; the import progress, if one
// is set, still advances.
constexpr std::uintmax_t kCopyProgressThresholdBytes = 100000;
// Size of one read and write, and so also the step of the progress. A file of 300000 bytes goes in
// blocks of 131072, 131072 and 37856.
constexpr std::size_t kCopyBlockBytes = 131072;

// Gives the null uuid when the record's bytes do not convert, so callers get a defined value in
// either case.
Poco::UUID UuidOf(const SoundLibraryBase::Record& record)
{
    Poco::UUID uuid;
    if (!UuidUtil::CopyFromBytes(record.info().uuid(), uuid))
        uuid = Poco::UUID::null();
    return uuid;
}

// Calls visit(id) for every row of the set, in increasing order.
template <typename F> void ForEachRow(const SoundLibraryBase::RowSet& rows, F visit)
{
    // The boundaries come in pairs of first id and one past the last: {1, 4, 7, 8} visits 1, 2, 3
    // and 7. An empty set has no pair and visits nothing.
    const auto& bounds = rows.GetBoundaries();
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
        for (long long id = bounds[k]; id < bounds[k + 1]; ++id)
            visit(id);
}

// A tag as the table would store it: a ";" would split the list cell. A tag
// holding NUL is refused (empty result).
bool CleanTag(const std::string& tag, std::string& clean)
{
    // Cleared first, so a refused tag leaves nothing of the previous one behind. "a;b" comes out
    // as "ab".
    clean.clear();
    if (tag.find('\0') != std::string::npos)
        return false;
    for (char c : tag)
        if (c != ';')
            clean += c;
    return true;
}

// Keeps the order of the tags but leaves out refused ones, so the result can be shorter than the
// input and its positions need not match.
std::vector<std::string> CleanTags(const std::vector<std::string>& tags)
{
    std::vector<std::string> out;
    std::string clean;
    for (const std::string& tag : tags)
        if (CleanTag(tag, clean))
            out.push_back(clean);
    return out;
}

// Rewrites the tag list of every existing row, in the table and in the
// sound's file, in one transaction; then runs before the commit.
template <typename Edit, typename Then>
void EditTagsOfRows(SoundLibrary& library, const SoundLibraryBase::RowSet& rows, Edit edit, Then then)
{
    SoundDatabase& database = *library.GetSoundDatabase();
    SQLiteDatabase::ScopedTransaction transaction(database);
    SoundLibraryBase::RowSet existing;
    // Narrowed to rows that exist, because the loop below steps through ids one at a time and a
    // wide range could hold few real rows.
    database.GetExistingIDs(rows, existing);
    ForEachRow(existing,
               [&](long long id)
               {
                   SoundLibraryBase::Record record;
                   if (!database.ReadRecordWithKey(SDB::COLUMN_ID, id, record))
                       return;
                   // The edit works in place on the record's own list, so the table and the file
                   // are then written from the same tags.
                   edit(*record.mutable_info()->mutable_tag());
                   database.WriteRecord(record);
                   StorableObjectBase::WriteObjectInfoToFile(
                       library.GetFilePathForUuid(UuidOf(record)).toString(), record.info());
               });
    transaction.commit = true;
    then();
}

// Loads the file of each sound of one type as Message, replaces the references found in the table,
// and returns how many references changed. The count is of references, not files: two files with
// three changes each give 6. Message must be the protobuf type stored for the given data type.
template <class Message>
int RemapFilesOfType(SoundLibrary& library, SDB::DataType type, const char* progressName,
                     const SoundLibraryBase::RemapTable& table, std::string& log)
{
    std::set<Poco::UUID> uuids;
    library.GetSoundDatabase()->GetUuidsMatchingDataType(type, uuids);
    GlobalProgressItem progress(progressName, static_cast<int>(uuids.size()));
    int total = 0;
    for (const Poco::UUID& uuid : uuids)
    {
        const std::string path = library.GetFilePathForUuid(uuid).toString();
        Message message;
        TavuProtocolMessage::ObjectInfo info;
        // A file that cannot be read adds nothing to the total, but the loop goes on and the
        // progress still advances.
        if (SoundLibraryUtil::ReadFileForRemapping(path, message, info, log))
        {
            const int changed = SoundLibraryUtil::RemapMultiSampleReferences(message, table, log);
            // A file without a changed reference is not rewritten.
            if (changed > 0)
                SoundLibraryUtil::RewriteRemappedFile(path, message, info, changed, log);
            total += changed;
        }
        progress.IncrementCurrentProgressValue(1);
    }
    return total;
}

} // namespace

// Removes the rows first and the files afterwards. The uuids are collected before the records go,
// because the file paths are derived from them and the rows can no longer supply them.
void SoundLibrary::DeleteSound(const RowSet& rows)
{
    std::vector<Poco::UUID> uuids;
    {
        // The inner scope ends the transaction before listeners are told and files are removed.
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        mDatabase.GetUUIDs(rows, uuids);
        mDatabase.DeleteRecords(rows);
        transaction.commit = true;
    }
    NotifySoundRemoved(rows);
    for (const Poco::UUID& uuid : uuids)
    {
        // The error is dropped on purpose of the loop: a file that is already gone or cannot be
        // removed does not keep the remaining ones from being tried.
        std::error_code error;
        fs::remove(GetFilePathForUuid(uuid).toString(), error);
    }
    Synchronize();
}

void SoundLibrary::AddTag(const RowSet& rows, const std::vector<std::string>& tags)
{
    // Compared and stored in cleaned form, so a tag that differs from a stored one only by a ";"
    // is seen as present.
    const std::vector<std::string> clean = CleanTags(tags);
    EditTagsOfRows(
        *this, rows,
        [&](auto& list)
        {
            // The search runs on the growing list, so a tag given twice in one call is added once.
            for (const std::string& tag : clean)
                if (std::find(list.begin(), list.end(), tag) == list.end())
                    *list.Add() = tag;
        },
        [&]
        {
            Synchronize();
            NotifySoundChanged(rows);
        });
}

void SoundLibrary::RemoveTag(const RowSet& rows, const std::vector<std::string>& tags)
{
    // Cleaned the same way as in AddTag; otherwise asking to remove "a;b" would miss the stored
    // "ab".
    const std::vector<std::string> clean = CleanTags(tags);
    EditTagsOfRows(
        *this, rows,
        [&](auto& list)
        {
            // remove_if moves the kept tags to the front in their old order, and the erase then
            // cuts off the rest. Duplicates of a removed tag go too.
            auto kept = std::remove_if(list.begin(), list.end(),
                                       [&](const std::string& tag)
                                       { return std::find(clean.begin(), clean.end(), tag) != clean.end(); });
            list.erase(kept, list.end());
        },
        [&]
        {
            Synchronize();
            NotifySoundChanged(rows);
        });
}

// Copies the chosen columns of example into the given rows: first in the table in one transaction,
// then file by file. The file's own info is the base for the second part, so each file is read,
// patched and written back.
void SoundLibrary::UpdateMetadata(const RowSet& rows, std::set<int> columns, const Record& example)
{
    {
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        mDatabase.UpdateRecords(rows, columns, example);
        transaction.commit = true;
    }
    NotifySoundChanged(rows);
    RowSet existing;
    mDatabase.GetExistingIDs(rows, existing);
    const auto& handlers = SoundDatabase::ColumnTypeHandlers();
    ForEachRow(existing,
               [&](long long id)
               {
                   Record record;
                   if (!mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, id, record))
                       return;
                   const Poco::Path path = GetFilePathForUuid(UuidOf(record));
                   // Fields the table does not hold survive from the file.
                   TavuProtocolMessage::ObjectInfo fromFile;
                   if (StorableObjectBase::ReadObjectInfoFromFile(path.toString(), &fromFile, nullptr))
                       *record.mutable_info() = fromFile;
                   // Applied again because the info read from the file has just replaced the
                   // updated one and still holds the old values. Numbers outside the table are
                   // skipped, since the handlers are indexed directly.
                   for (int column : columns)
                       if (column >= 0 && column < SoundDatabase::NumColumns)
                           handlers[column]->CopyValue(example, record);
                   StorableObjectBase::WriteObjectInfoToFile(path.toString(), record.info());
                   // A new name needs a second write through ChangeNameInStoredFile, on top of the
                   // object info written above.
                   if (columns.count(SDB::COLUMN_NAME) != 0)
                       ChangeNameParameterInFile(record.data_type(), path, record.info().name());
                   // Comes after both file writes, so the pool is refreshed when the file is
                   // complete.
                   RefreshObjectInPool(record.data_type(), id);
               });
    Synchronize();
}

// Fills record from the lowest id in the set and cuts columns down to those whose value the rows
// share. With names A, A, B and one common collection, the name column is dropped and the
// collection column stays. An empty set, or a first row that cannot be read, gives no columns.
void SoundLibrary::GetExampleRecord(const RowSet& rows, std::set<int>& columns, Record& record)
{
    if (rows.IsEmpty())
    {
        columns.clear();
        return;
    }
    if (!mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, rows.GetBoundaries().front(), record))
    {
        columns.clear();
        return;
    }
    // Numbers outside the table have no column to count.
    for (auto it = columns.begin(); it != columns.end();)
        it = (*it < 0 || *it >= SoundDatabase::NumColumns) ? columns.erase(it) : std::next(it);
    // A single row agrees with itself, so the remaining columns stay without a query.
    if (rows.Size() <= 1)
        return;
    // erase returns the next iterator, which keeps the walk valid while columns are taken out.
    for (auto it = columns.begin(); it != columns.end();)
        it = mDatabase.GetNumUniqueValues(rows, *it) > 1 ? columns.erase(it) : std::next(it);
}

// Splits the name into a base and a trailing "_number", then looks for the first free number above
// it. "Piano" starts at "Piano_2" and "Piano_3" at "Piano_4". "Piano7" has no underscore before
// its digits, so it is a base as a whole and starts at "Piano7_2".
std::string SoundLibrary::MakeFreeNumberedName(const std::string& name) const
{
    std::string base = name;
    long long number = 0;
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    const auto parseDigits = [&](std::size_t from)
    {
        // Saturates at the largest value instead of overflowing, however many digits the name has.
        // The limit leaves room for one more digit of up to 9.
        long long value = 0;
        for (std::size_t i = from; i < name.size(); ++i)
            value = value > (std::numeric_limits<long long>::max() - 9) / 10
                        ? std::numeric_limits<long long>::max()
                        : value * 10 + (name[i] - '0');
        return value;
    };
    // A name made of digits alone stays whole as the base and also gives the number: "12" starts
    // at "12_13". An empty name takes this path too, with number 0, and starts at "_2".
    if (digits == 0)
        number = parseDigits(0);
    else if (name[digits - 1] == '_')
    {
        base = name.substr(0, digits - 1);
        number = parseDigits(digits);
    }

    // Builds a LIKE pattern with "$" as its escape character. A "$" in the base is doubled, and
    // the separating underscore is escaped because a bare one would match any character. "Piano"
    // gives "Piano$_%".
    std::string pattern;
    for (char c : base)
    {
        pattern += c;
        if (c == '$')
            pattern += '$';
    }
    pattern += "$_%";
    std::vector<std::string> names;
    mDatabase.GetUniqueValuesLikePattern(SDB::COLUMN_NAME, pattern, '$', names);
    std::set<long long> used;
    long long maximum = 0;
    for (const std::string& existing : names)
    {
        // Nothing follows the underscore, so there is no number to read.
        if (existing.size() <= base.size() + 1)
            continue;
        Poco::Int64 value = 0;
        // Suffixes that are not positive numbers do not occupy a number: "Piano_old" is passed
        // over.
        if (!Poco::NumberParser::tryParse64(existing.substr(base.size() + 1), value, ',') || value <= 0)
            continue;
        used.insert(value);
        maximum = std::max<long long>(maximum, value);
    }
    // Without a number the count starts at 2, the unnumbered name being the first. The largest
    // value is kept as it is, since adding 1 would overflow.
    long long candidate =
        number == 0 ? 2 : (number == std::numeric_limits<long long>::max() ? number : number + 1);
    // Takes the first gap rather than going past the maximum: with 2, 3 and 5 used, "Piano"
    // becomes "Piano_4". Above the maximum nothing is used, so the search can stop there.
    while (candidate <= maximum && used.count(candidate) != 0 &&
           candidate < std::numeric_limits<long long>::max())
        ++candidate;
    return base + "_" + std::to_string(candidate);
}

namespace
{
// A failed copy says which file and why; the destination stays as it was.
bool Report(const std::filesystem::path& destination, int number)
{
    // Returns false so that callers can report and fail in one statement. Number 0 means no system
    // error was recorded, and strerror would then describe a success.
    std::fprintf(stderr, "Cannot write %s: %s\n", destination.c_str(),
                 number != 0 ? std::strerror(number) : "input/output error");
    return false;
}
} // namespace

// Writes the source to a temporary file beside the destination and renames it into place once it
// is complete. Returns false on failure, also when both paths are the same file. Exceptions are
// turned into false as well, so callers need to check just the result.
bool SoundLibrary::CopyFileWithProgress(const Poco::Path& destination, const Poco::Path& source)
{
    try
    {
        const fs::path to(destination.toString());
        const fs::path from(source.toString());
        std::error_code error;
        // Another spelling of the same file would be truncated by its own copy.
        if (fs::equivalent(from, to, error) && !error)
            return false;
        fs::create_directories(to.parent_path(), error);
        std::ifstream in(from, std::ios::binary);
        if (!in)
            return Report(to, errno);
        // Kept in the destination's folder, so the final rename stays within one directory.
        // Opening with trunc discards what an earlier copy may have left under this name.
        const fs::path temporary = fs::path(to.string() + ".tmp");
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return Report(to, errno);
        const std::uintmax_t size = fs::file_size(from, error);
        if (error)
            return false;
        std::unique_ptr<GlobalProgressItem> progress;
        if (size > kCopyProgressThresholdBytes)
            progress = std::make_unique<GlobalProgressItem>(
                "Copying file",
                static_cast<int>(std::min<std::uintmax_t>(size, std::numeric_limits<int>::max())));
        std::vector<char> block(kCopyBlockBytes);
        // Counts down from the size measured beforehand. If the source shrinks meanwhile, the read
        // falls short and the copy fails; bytes appended later are not copied.
        for (std::uintmax_t remaining = size; remaining > 0;)
        {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uintmax_t>(remaining, kCopyBlockBytes));
            if (!in.read(block.data(), static_cast<std::streamsize>(n)) ||
                !out.write(block.data(), static_cast<std::streamsize>(n)))
            {
                // Saved first, because close and remove may overwrite errno.
                const int number = errno;
                out.close();
                fs::remove(temporary, error);
                return Report(to, number);
            }
            remaining -= n;
            if (progress)
                progress->IncrementCurrentProgressValue(static_cast<int>(n));
            // This progress counts in units of 1024 bytes, rounded up per block: 131072 bytes
            // count 128, and a last block of 37856 bytes counts 37.
            if (mCurrentImportProgress != nullptr)
                mCurrentImportProgress->IncrementCurrentProgressValue(static_cast<int>((n + 1023) / 1024));
        }
        // Closing flushes the stream's buffer, so a full disk may show up only here. It has to be
        // checked before the rename.
        out.close();
        if (!out)
        {
            const int number = errno;
            fs::remove(temporary, error);
            return Report(to, number);
        }
        // Write and execute bits follow the source, while the read bits stay as the new file got
        // them. A temporary with mode 0644 is first reduced to 0444; a source with 0755 then adds
        // 0311, which gives 0755. A failure here does not fail the copy.
        const fs::perms keep = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                               fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;
        const fs::perms sourcePerms = fs::status(from, error).permissions();
        if (!error)
        {
            fs::permissions(temporary, keep, fs::perm_options::remove, error);
            fs::permissions(temporary, sourcePerms & keep, fs::perm_options::add, error);
        }
        fs::rename(temporary, to, error);
        if (error)
        {
            // Taken out before the clean-up, which stores its own outcome in the same error
            // object.
            const int number = error.value();
            fs::remove(temporary, error);
            return Report(to, number);
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Gives each source a new uuid, a copy of its file and a new row. Results are appended: result_ids
// gets one entry per source in the same order, 0 where no copy was made, and failed_ids gets the
// sources that failed. Sources 5, 0, 9 with 9 failing append new id, 0, 0 and the failed id 9.
void SoundLibrary::DuplicateSound(const std::vector<long long>& sources, const DuplicateOption& option,
                                  DuplicateResult& result)
{
    result.result_ids.reserve(result.result_ids.size() + sources.size());
    RowSet added;
    SQLiteDatabase::ScopedTransaction transaction(mDatabase);
    for (long long source : sources)
    {
        // An empty place keeps its position in the results but does not count as a failure.
        if (source == 0)
        {
            result.result_ids.push_back(0);
            continue;
        }
        long long newRow = 0;
        Record record;
        if (mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, source, record))
        {
            const fs::path sourcePath(GetFilePathForUuid(UuidOf(record)).toString());
            std::error_code error;
            // The status is taken without following links, so a link, a folder or a missing file
            // counts as failed.
            if (fs::symlink_status(sourcePath, error).type() == fs::file_type::regular)
            {
                if (option.rename)
                    record.mutable_info()->set_name(MakeFreeNumberedName(record.info().name()));
                const Poco::UUID uuid = Poco::UUIDGenerator::defaultGenerator().createOne();
                // The new uuid must be in the record before its info is written to the copy; the
                // path of the copy is derived from the same uuid.
                UuidUtil::CopyToBytes(uuid, *record.mutable_info()->mutable_uuid());
                const Poco::Path copy = GetFilePathForUuid(uuid);
                if (CopyFileWithProgress(copy, Poco::Path(sourcePath.string())))
                {
                    // The copied bytes still carry the source's info. If the new info cannot be
                    // written, the copy is removed, as it would keep the source's uuid.
                    if (!StorableObjectBase::WriteObjectInfoToFile(copy.toString(), record.info()))
                        fs::remove(copy.toString(), error);
                    else
                    {
                        // The id read from the source is cleared, so that the write does not
                        // address the source's row.
                        record.set_id(0);
                        newRow = mDatabase.WriteRecordAndUpdateID(record);
                    }
                }
            }
        }
        result.result_ids.push_back(newRow);
        if (newRow == 0)
            result.failed_ids.push_back(source);
        else
            added.AddValue(newRow);
    }
    transaction.commit = true;
    NotifySoundAdded(added);
}

// Runs the update on each existing row and collects a record for those where the pools report
// success. Without pools it returns false; otherwise it returns true, even when no record was
// collected.
bool SoundLibrary::UpdateProgramInPerformance(const RowSet& rows,
                                              const UpdateProgramInPerformanceOption& option,
                                              UpdateProgramInPerformanceResult& result)
{
    if (mPools == nullptr)
        return false;
    // Only rows that exist: a client range may be huge.
    RowSet existing;
    mDatabase.GetExistingIDs(rows, existing);
    GlobalProgressItem progress(
        "Update program in performance",
        static_cast<int>(std::min<int64_t>(existing.Size(), std::numeric_limits<int>::max())));
    {
        // The selection comes back also when an edit throws.
        struct Reselect
        {
            // Holds the row that was selected before the edits. The inner block ends after the
            // synchronization, so the selection returns then, and before the change is announced.
            SoundLibraryPools& pools;
            long long row;
            ~Reselect() { pools.SelectCurrentPerformance(row); }
        } reselect{*mPools, mPools->DeselectCurrentPerformance()};
        ForEachRow(existing,
                   [&](long long id)
                   {
                       progress.IncrementCurrentProgressValue(1);
                       UpdateProgramInPerformanceRecord record;
                       record.performance_row_id = id;
                       if (mPools->UpdateProgramInPerformance(id, option.make_backup, record))
                           result.records.push_back(std::move(record));
                   });
        SynchronizeFileSystemWithProgress();
    }
    NotifySoundChanged(rows);
    return true;
}

// Programs and performances are passed on to the pools; other types, or a library without pools,
// make this a no-op.
void SoundLibrary::RefreshObjectInPool(int dataType, long long row)
{
    if (mPools != nullptr && (dataType == SDB::DATA_TYPE_PROGRAM || dataType == SDB::DATA_TYPE_PERFORMANCE))
        mPools->RefreshObjectInPool(dataType, row);
}

void SoundLibrary::RefreshObjectInPool(const std::string& typeName, long long row)
{
    // The comparison is exact, so other names, also in another case, do nothing.
    if (typeName == "Program")
        RefreshObjectInPool(SDB::DATA_TYPE_PROGRAM, row);
    else if (typeName == "Performance")
        RefreshObjectInPool(SDB::DATA_TYPE_PERFORMANCE, row);
}

void SoundLibrary::ChangeNameParameterInFile(int dataType, const Poco::Path& path, const std::string& name)
{
    SoundLibraryUtil::ChangeNameInStoredFile(dataType, path.toString(), name);
}

// Looks up each source name in the target banks and adds old uuid to new uuid to the table.
// Sources without a match get no entry and their references stay. The table and the log are added
// to, not cleared.
void SoundLibrary::GetMultiSampleRemapTable(const CollectionNames& sources,
                                            const std::set<std::string>& targetBanks, RemapTable& table,
                                            std::string& log)
{
    GlobalProgressItem progress("Getting multisample remap table", static_cast<int>(sources.size()));
    for (const auto& [uuid, name] : sources)
    {
        progress.IncrementCurrentProgressValue(1);
        bool unique = false;
        const Poco::UUID target = mDatabase.FindMultiSampleMatchingNameInBanks(name, targetBanks, unique);
        if (target.isNull())
        {
            log += "No match found for '" + name + "'\n";
            continue;
        }
        // An ambiguous match is used all the same; the log line is what tells it from a unique
        // one.
        log += "Matched '" + uuid.toString() + "' ('" + name + "') at " + target.toString() +
               (unique ? " uniquely\n" : " WITH DUPLICATE\n");
        table[uuid] = target;
    }
}

// Runs in five steps: the table, then performances, programs, multisample sets and piano types.
// The table must be finished first because each pass reads it. Returns the changed references of
// the four passes together.
int SoundLibrary::RemapAllMultiSampleReferences(const CollectionNames& sources,
                                                const std::set<std::string>& targetBanks, std::string& log)
{
    GlobalProgressItem progress("Remapping multisample references", 5);
    RemapTable table;
    GetMultiSampleRemapTable(sources, targetBanks, table, log);
    progress.IncrementCurrentProgressValue(1);
    int total = RemapFilesOfType<TavuProtocolMessage::Performance>(*this, SDB::DATA_TYPE_PERFORMANCE,
                                                                   "Remapping Performances", table, log);
    progress.IncrementCurrentProgressValue(1);
    total += RemapFilesOfType<TavuProtocolMessage::Program>(*this, SDB::DATA_TYPE_PROGRAM,
                                                            "Remapping Programs", table, log);
    progress.IncrementCurrentProgressValue(1);
    total += RemapFilesOfType<TavuProtocolMessage::MultiSampleSet>(*this, SDB::DATA_TYPE_MULTISAMPLE_SET,
                                                                   "Remapping Multisample Sets", table, log);
    progress.IncrementCurrentProgressValue(1);
    total += RemapFilesOfType<TavuProtocolMessage::VldPianoType>(*this, SDB::DATA_TYPE_PIANO_TYPE,
                                                                 "Remapping Piano Types", table, log);
    progress.IncrementCurrentProgressValue(1);
    // Done once after the last pass instead of after each type.
    SynchronizeFileSystemWithProgress();
    return total;
}

} // namespace Quorvane
