/*
 * Replaces a settings file in steps that leave a readable copy on disk: the old file is renamed to
 * the backup, the new content is written and synced under a temporary name, then renamed into
 * place. Reading goes the other way and falls back to the backup when the main file cannot be
 * read.
 */
#include "SystemServices/SettingsFile.h"

#include "Storage/StorableObjectBase.h"
#include "SystemServices/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace Quorvane
{
namespace
{
// A fresh descriptor is enough, since fsync flushes the file itself, whoever wrote it. The flags
// let the same helper open a folder.
bool SyncFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string FolderOf(const std::string& path)
{
    // A bare file name has no parent, so its folder is ".".
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}
} // namespace

bool SettingsFile::WriteToFileWithBackup(const StorableObjectBase& object, const std::string& path,
                                         FileSystemBase* fileSystem)
{
    const std::string backup = path + ".bak";
    const std::string temporary = path + ".tmp";
    bool written = false;

    std::error_code error;
    // The first write has nothing to back up; that is no error.
    if (std::filesystem::exists(path, error))
    {
        // From here until the second rename nothing lies at path; a reader then recovers through
        // the backup. If this rename fails, the new file still replaces the old one, without a
        // backup.
        std::filesystem::rename(path, backup, error);
        if (error)
            std::cerr << "Cannot make backup (" << error.message() << "): " << path << std::endl;
    }

    try
    {
        if (!object.WriteToFile(temporary, nullptr) || !SyncFile(temporary, O_RDONLY))
        {
            std::cerr << "Cannot save temporary file: " << path << std::endl;
        }
        else
        {
            std::filesystem::rename(temporary, path, error);
            if (error)
                std::cerr << "Cannot write back from temporary file (" << error.message() << "): " << path
                          << std::endl;
            else
                written = true;
            // The rename is an entry in the folder, which needs its own fsync to outlast a power
            // cut.
            SyncFile(FolderOf(path), O_RDONLY | O_DIRECTORY);
        }
    }
    catch (const std::exception& exception)
    {
        std::cerr << "Cannot save temporary file (" << exception.what() << "):" << path << std::endl;
    }

    if (fileSystem != nullptr)
        fileSystem->Synchronize();
    return written;
}

bool SettingsFile::ReadFromFileWithBackup(StorableObjectBase& object, const std::string& path)
{
    if (object.ReadFromFile(path, nullptr))
        return true;
    std::cerr << "Restoring from backup file: " << path << std::endl;
    std::error_code error;
    // This uses up the backup: until the next write there is a single copy.
    std::filesystem::rename(path + ".bak", path, error);
    if (error)
    {
        std::cerr << "Cannot restore from backup file (" << error.message() << ")" << std::endl;
        return false;
    }
    return object.ReadFromFile(path, nullptr);
}
} // namespace Quorvane
