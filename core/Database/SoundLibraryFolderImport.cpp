#include "Database/SoundLibrary.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "Object/ProgressItem.h"
#include "Object/SoundList.h"
#include "Object/SoundLists.h"
#include "Object/TavuUuid.h"
#include "SystemServices/FileSystem.h"

namespace Quorvane
{

namespace
{

namespace fs = std::filesystem;
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

constexpr const char* kSoundListExtension = ".soundlist";

fs::file_type WalkEntryType(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

bool IsWalkableFolder(const fs::path& path)
{
    return WalkEntryType(path) == fs::file_type::directory;
}

// False when the folder was met before (a bind mount can make a loop even
// where links are not followed).
bool EnterFolder(const fs::path& folder, std::set<FolderIdentity>& visited)
{
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return visited.insert({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})
        .second;
}

bool EndsWithSoundListExtension(const std::string& path)
{
    const std::string extension(kSoundListExtension);
    if (path.size() < extension.size())
        return false;
    return std::equal(
        extension.begin(), extension.end(), path.end() - static_cast<std::ptrdiff_t>(extension.size()),
        [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

// The folder's path text without a trailing separator ("/" stays "/").
std::string FolderText(const Poco::Path& folder)
{
    std::string text = folder.toString();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string LastComponent(const std::string& text)
{
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

template <typename F>
void WalkRegularFiles(const fs::path& folder, std::set<FolderIdentity>& visited, F visit)
{
    if (!EnterFolder(folder, visited))
        return;
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const fs::file_type type = WalkEntryType(it->path());
        if (type == fs::file_type::regular)
            visit(it->path());
        else if (type == fs::file_type::directory)
            folders.push_back(it->path());
    }
    for (const fs::path& child : folders)
        WalkRegularFiles(child, visited, visit);
}

// Removes the folder's empty subfolders and then the folder itself when
// empty; files and links stay.
void RemoveEmptyFolders(const fs::path& folder)
{
    std::error_code error;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (IsWalkableFolder(it->path()))
            folders.push_back(it->path());
    for (const fs::path& child : folders)
        RemoveEmptyFolders(child);
    if (fs::is_empty(folder, error) && !error)
        fs::remove(folder, error);
}

} // namespace

int SoundLibrary::CountFilesInFolder(const Poco::Path& folder)
{
    std::set<FolderIdentity> visited;
    int count = 0;
    WalkRegularFiles(fs::path(FolderText(folder)), visited, [&](const fs::path&) { ++count; });
    return count;
}

int SoundLibrary::GetFolderSizeKiB(const Poco::Path& folder)
{
    std::set<FolderIdentity> visited;
    std::uint32_t total = 0;
    WalkRegularFiles(fs::path(FolderText(folder)), visited,
                     [&](const fs::path& file)
                     {
                         std::error_code error;
                         const std::uint64_t size = fs::file_size(file, error);
                         if (!error)
                             total += static_cast<std::uint32_t>((size + 1023) / 1024);
                     });
    return static_cast<int>(total);
}

bool SoundLibrary::ImportFilesFromFolder(const ImportOption& option, ImportResult& result)
{
    return ImportFolderTree(option, result, nullptr);
}

bool SoundLibrary::ImportFolderTree(const ImportOption& option, ImportResult& result,
                                    std::vector<std::string>* importedFiles)
{
    if (!option.allow_internal_folder && IsPathUnderFileSystem(option.path))
        return false;
    ImportContext context(option, result);
    context.record_uuid_changes = option.make_unique;
    context.root_path = FolderText(option.path);
    context.target_sound_list = CreateTargetSoundList(option);
    if (context.root_path == "/")
        context.root_path.clear();
    bool ok = false;
    {
        SQLiteDatabase::ScopedTransaction transaction(mDatabase);
        mImportedSampleLibraries.clear();
        ok = DoImportFilesFromFolder(option.path, context, true);
        {
            GlobalProgressItem committing("Committing changes to the database", 1);
            committing.SetCurrentProgressValue(1);
        }
        for (const ImportedSampleLibrary& library : mImportedSampleLibraries)
            SetCollectionPreload(library.bank, library.preload);
        // What the walk did stays done, also past files that failed.
        transaction.commit = !option.dry_run;
    }
    if (!option.dry_run)
    {
        if (mHost != nullptr)
            mHost->WriteGlobalSettings();
        SynchronizeFileSystemWithProgress();
        NotifyChangesInImport(context);
    }
    if (importedFiles != nullptr)
        importedFiles->insert(importedFiles->end(), context.imported_files.begin(),
                              context.imported_files.end());
    return ok;
}

bool SoundLibrary::ImportInternalFolderToDatabase(const Poco::Path& folder, ImportResult& result)
{
    if (!IsPathUnderFileSystem(folder))
        return false;
    ImportOption option;
    option.path = folder;
    ImportContext context(option, result);
    SQLiteDatabase::ScopedTransaction transaction(mDatabase);
    const bool ok = DoImportFilesFromFolder(folder, context, false);
    NotifyChangesInImport(context);
    transaction.commit = true;
    return ok;
}

void SoundLibrary::RebuildDatabase(ImportResult& result)
{
    SoundListBase::BackupAllInstances();
    InitializeDatabase(true);
    ImportOption option;
    ImportContext context(option, result);
    SQLiteDatabase::ScopedTransaction transaction(mDatabase);
    DoImportFilesFromFolder(mDatabaseFolder, context, false);
    DoImportFilesFromFolder(mCollectionsFolder, context, false);
    SoundListBase::RestoreAllInstances();
    Synchronize();
    NotifyChangesInImport(context);
    transaction.commit = true;
}

bool SoundLibrary::HasInternalAutoImportDirectory() const
{
    try
    {
        return IsWalkableFolder(fs::path(FolderText(GetInternalAutoImportPath())));
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SoundLibrary::AutoImport(bool includeExternal)
{
    std::vector<Poco::Path> folders;
    const bool internal = HasInternalAutoImportDirectory();
    if (internal)
        folders.push_back(GetInternalAutoImportPath());
    if (includeExternal && mFileSystem != nullptr)
    {
        std::error_code error;
        const fs::path external(FolderText(mFileSystem->GetExternalRootPath()));
        for (fs::directory_iterator it(external, error), end; !error && it != end; it.increment(error))
        {
            if (!IsWalkableFolder(it->path()))
                continue;
            const fs::path candidate = it->path() / "AutoImport";
            if (IsWalkableFolder(candidate))
                folders.emplace_back(candidate.string());
        }
    }

    std::uint32_t totalKiB = 0;
    for (const Poco::Path& folder : folders)
        totalKiB += static_cast<std::uint32_t>(GetFolderSizeKiB(folder));
    auto progress = std::make_unique<GlobalProgressItem>("Auto Import", static_cast<int>(totalKiB));
    mCurrentImportProgress = progress.get();

    ImportOption option;
    option.preload_imported_collections = true;
    option.allow_internal_folder = true;
    ImportResult result;
    bool any = false;
    std::vector<std::string> importedInternal;
    for (const Poco::Path& folder : folders)
    {
        option.path = folder;
        const bool isInternal = internal && &folder == &folders.front();
        any = ImportFolderTree(option, result, isInternal ? &importedInternal : nullptr) || any;
    }

    if (internal)
    {
        // Files that failed stay for the next start.
        std::error_code error;
        for (const std::string& file : importedInternal)
            fs::remove(file, error);
        RemoveEmptyFolders(fs::path(FolderText(GetInternalAutoImportPath())));
    }
    Synchronize();
    mCurrentImportProgress = nullptr;
    progress.reset();
    return any;
}

bool SoundLibrary::DoImportFilesFromFolder(const Poco::Path& folder, ImportContext& context,
                                           bool copyToLibrary)
{
    const std::string folderText = FolderText(folder);
    const std::string progressName = "Importing Files In \"" + LastComponent(folder.toString()) + "\"";
    GlobalProgressItem progress(progressName.c_str(), CountFilesInFolder(folder));
    try
    {
        if (!EnterFolder(fs::path(folderText), context.visited_folders))
            return false;
        std::vector<fs::path> folders;
        std::vector<fs::path> files;
        std::error_code error;
        fs::directory_iterator it(folderText, error);
        if (error)
            return false;
        for (fs::directory_iterator end; it != end; it.increment(error))
        {
            if (error)
                return false;
            if (it->path().filename().string().rfind('.', 0) == 0)
                continue;
            const fs::file_type type = WalkEntryType(it->path());
            if (type == fs::file_type::directory)
                folders.push_back(it->path());
            else if (type == fs::file_type::regular)
                files.push_back(it->path());
        }
        if (error)
            return false;

        const auto importOne = [&](const fs::path& file)
        {
            const Poco::Path path(file.string());
            if (DoImportFile(path, context, copyToLibrary))
            {
                ++context.result.num_files_imported;
                context.imported_files.push_back(file.string());
            }
            else
                context.result.skipped_file.push_back(RelativeImportPath(path, context));
            progress.IncrementCurrentProgressValue(1);
        };

        std::vector<std::pair<fs::path, fs::path>> lists;
        for (const fs::path& file : files)
        {
            if (!EndsWithSoundListExtension(file.string()))
            {
                importOne(file);
                continue;
            }
            const std::string text = file.string();
            const fs::path companion(text.substr(0, text.size() - std::string(kSoundListExtension).size()));
            lists.emplace_back(file, companion);
            folders.erase(std::remove(folders.begin(), folders.end(), companion), folders.end());
        }
        for (const auto& [list, companion] : lists)
        {
            DoImportFilesFromFolder(Poco::Path(companion.string()), context, copyToLibrary);
            importOne(list);
            // A list finds only the replacements of its own folder.
            context.old_uuids.clear();
            context.new_uuids.clear();
        }
        for (const fs::path& child : folders)
            DoImportFilesFromFolder(Poco::Path(child.string()), context, copyToLibrary);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace Quorvane
