/*
 * Brings the sound library back to a usable state after an interrupted write or a damaged
 * database. One path walks the sound and collection folders, sorts leftover files into those to
 * delete and those to finish, then acts on them. The other inspects the database file and puts
 * what is wrong into a text; when there is such a text, the file is moved aside before a database
 * is initialized in its place. The index is then refilled from the stored files. Trouble with a
 * single leftover is only logged, but a faulty database that cannot be moved aside ends the start
 * with an exception.
 */
#include "Database/SoundLibrary.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <Poco/Exception.h>

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    // compare cuts the range to the length of the text, so a text shorter than the start is simply
    // unequal.
    return text.compare(0, start.size(), start) == 0;
}

std::string WithoutTrailingSeparator(std::string text)
{
    // Poco ends a directory path with a separator, and "/a/b/" would not equal the parent path
    // "/a/b" of a file in it. The size check keeps the root "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

enum class Leftover
{
    None,
    Remove,
    // A sound written whole whose last rename a kill cut off: its row may
    // already name it.
    Complete,
};

// What a kill in the middle of a copy or a write leaves beside the file it
// was making.
Leftover LeftoverKind(const fs::path& file, bool inSoundFolder)
{
    // In a sound folder "x.tmp" is completed when "x" is absent and removed when "x" exists, while
    // ".x.tmp" is removed in both cases. Outside one, "x.tmp" is left alone, but "x.import" and
    // "x.import.tmp" are removed in either place.
    const std::string name = file.filename().string();
    if (EndsWith(name, ".import") || EndsWith(name, ".import.tmp"))
        return Leftover::Remove;
    if (!inSoundFolder || !EndsWith(name, ".tmp"))
        return Leftover::None;
    // A hidden one was still being written.
    if (StartsWith(name, "."))
        return Leftover::Remove;
    std::error_code error;
    // Cutting the four characters of ".tmp" gives the final name. If its existence cannot be
    // determined, the leftover counts as one to remove, so a rename never runs over a file that
    // could not be checked.
    const fs::path whole = file.parent_path() / name.substr(0, name.size() - 4);
    return fs::exists(whole, error) || error ? Leftover::Remove : Leftover::Complete;
}

void RemoveLeftoversIn(const fs::path& folder, bool inSoundFolder)
{
    std::error_code error;
    // Files are gathered first and changed after the loop, because renaming or deleting entries
    // during the walk may or may not show up in the iterator. An unreadable folder ends the walk,
    // and what was gathered until then is still handled.
    std::vector<std::pair<fs::path, Leftover>> leftovers;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statusError;
        // The status of the link itself is taken, so symbolic links are neither entered nor
        // cleared, and a link back to a parent cannot cause endless recursion.
        const fs::file_type type = it->symlink_status(statusError).type();
        if (type == fs::file_type::directory)
            folders.push_back(it->path());
        else if (type == fs::file_type::regular)
        {
            const Leftover kind = LeftoverKind(it->path(), inSoundFolder);
            if (kind != Leftover::None)
                leftovers.emplace_back(it->path(), kind);
        }
    }
    for (const auto& [file, kind] : leftovers)
    {
        std::error_code fileError;
        if (kind == Leftover::Complete)
        {
            const std::string text = file.string();
            fs::rename(file, text.substr(0, text.size() - 4), fileError);
            if (!fileError)
                std::fprintf(stderr, "Sound library: completed the interrupted write of %s\n",
                             text.substr(0, text.size() - 4).c_str());
        }
        else if (fs::remove(file, fileError))
            std::fprintf(stderr, "Sound library: removed %s, left by an unfinished write\n", file.c_str());
        // remove returns false without an error when the file is already gone, so that case logs
        // nothing.
        if (fileError)
            std::fprintf(stderr, "Sound library: cannot clear %s: %s\n", file.c_str(),
                         fileError.message().c_str());
    }
    for (const fs::path& child : folders)
        RemoveLeftoversIn(child, inSoundFolder);
}

// Stops at the first hit. A missing or unreadable folder counts as holding no file.
bool HasAnyRegularFile(const fs::path& folder)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::regular)
            return true;
    }
    return false;
}

// Local time to the second, 15 characters long, so two calls within one second give the same text.
std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace

bool SoundLibrary::IsLibraryOwnFile(const Poco::Path& file) const
{
    const fs::path path(file.toString());
    const std::string folder = WithoutTrailingSeparator(mDatabaseFolder.toString());
    std::error_code error;
    // The comparison of normalized text needs no access to the disk. equivalent then catches the
    // same folder reached by another path, such as a symbolic link, and gives false on an error.
    const bool inDatabaseFolder =
        path.parent_path().lexically_normal() == fs::path(folder).lexically_normal() ||
        fs::equivalent(path.parent_path(), folder, error);
    if (!inDatabaseFolder)
        return false;
    // The database with its WAL, shared memory and any copy kept aside, and
    // the sound-lists file with its companions.
    const std::string name = path.filename().string();
    // Matching by prefix also covers the names MoveDatabaseAside makes, since they begin with the
    // database's own file name.
    return StartsWith(name, mDatabaseFile.getFileName()) || StartsWith(name, mSoundListsFile.getFileName());
}

void SoundLibrary::RemoveImportLeftovers()
{
    RemoveLeftoversIn(fs::path(WithoutTrailingSeparator(mDataFolder.toString())), true);
    RemoveLeftoversIn(fs::path(WithoutTrailingSeparator(mCollectionsFolder.toString())), false);
}

std::string SoundLibrary::MoveDatabaseAside()
{
    // The table is closed before the rename, so that the library does not go on working with the
    // file under its new name.
    mDatabase.CloseTable();
    const std::string file = mDatabaseFile.toString();
    std::string aside = file + ".damaged-" + TimeStamp();
    std::error_code error;
    // A name already taken gets a number: first "-2", then "-3", and so on, so an earlier copy is
    // not overwritten.
    for (int n = 2; fs::exists(aside, error); ++n)
        aside = file + ".damaged-" + TimeStamp() + "-" + std::to_string(n);
    fs::rename(file, aside, error);
    if (error)
    {
        std::fprintf(stderr, "Sound library: cannot keep %s aside as %s: %s\n", file.c_str(), aside.c_str(),
                     error.message().c_str());
        return std::string();
    }
    // The log belongs to the file it was written for; the shared memory is
    // made anew.
    std::error_code walError;
    // SQLite looks for the log under the database's name plus "-wal", so it has to follow the
    // rename to stay paired with its file. Often there is no log, and a failure here does not undo
    // the move.
    fs::rename(file + "-wal", aside + "-wal", walError);
    fs::remove(file + "-shm", walError);
    return aside;
}

void SoundLibrary::OpenDatabaseAtStart()
{
    const std::string file = mDatabaseFile.toString();
    std::error_code error;
    // Asked before InitializeDatabase runs, because the rebuild decision below depends on whether
    // the file was there at the start.
    const bool existed = fs::exists(file, error);
    std::string damage;
    // SQLite accepts a file of zero bytes as a new database, so this is tested separately. If the
    // size cannot be read, the file goes on to the inspection below.
    if (existed && fs::file_size(file, error) == 0 && !error)
        damage = "is empty";
    else if (existed)
    {
        try
        {
            switch (mDatabase.InspectTable(mDatabaseFile))
            {
            case SQLiteDatabase::StoredLayout::Missing:
                damage = "holds no sound table";
                break;
            case SQLiteDatabase::StoredLayout::Differing:
                damage = "holds a table of another layout";
                break;
            case SQLiteDatabase::StoredLayout::Matching:
            {
                // SQLite's quick check answers "ok" for a sound database; other text describes the
                // problem and goes into the message.
                const std::string check = mDatabase.QuickCheck();
                if (check != "ok")
                    damage = "is damaged (" + check + ")";
                break;
            }
            }
        }
        catch (const Poco::Exception& exception)
        {
            damage = "cannot be read (" + exception.displayText() + ")";
        }
        catch (const std::exception& exception)
        {
            damage = std::string("cannot be read (") + exception.what() + ")";
        }
    }

    std::string aside;
    if (!damage.empty())
    {
        // Without a successful move the start ends here, before initialization can touch the old
        // file.
        aside = MoveDatabaseAside();
        if (aside.empty())
            throw Poco::IOException("the sound database " + file + " " + damage +
                                    " and cannot be moved aside");
        std::fprintf(stderr,
                     "Sound library: the database %s %s; it is kept as %s and the index is rebuilt from the "
                     "sound files in the store.\n",
                     file.c_str(), damage.c_str(), aside.c_str());
    }
    InitializeDatabase(false);

    // A missing index with sounds in the store is rebuilt too.
    const bool rebuild =
        !damage.empty() || (!existed && (HasAnyRegularFile(fs::path(mDataFolder.toString())) ||
                                         HasAnyRegularFile(fs::path(mCollectionsFolder.toString()))));
    // A first start, with no database and no stored files, ends here with the new database and no
    // import.
    if (!rebuild)
        return;
    if (damage.empty())
        std::fprintf(stderr,
                     "Sound library: the database %s is missing; the index is rebuilt from the sound files "
                     "in the store.\n",
                     file.c_str());
    ImportResult result;
    ImportOption option;
    ImportContext context(option, result);
    {
        // Both imports share one transaction. The commit flag is set last, so an exception from
        // either import leaves it unset, and the inner block ends the transaction before
        // Synchronize.
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        DoImportFilesFromFolder(mDatabaseFolder, context, false);
        DoImportFilesFromFolder(mCollectionsFolder, context, false);
        transaction.commit = true;
    }
    Synchronize();
    std::fprintf(stderr, "Sound library: the index was rebuilt with %d files; %zu files were passed over.\n",
                 result.num_files_imported, result.skipped_file.size());
}

} // namespace Quorvane
