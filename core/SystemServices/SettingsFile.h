#pragma once

#include <string>

namespace Quorvane
{
class FileSystemBase;
class StorableObjectBase;

// Settings files with a backup copy: the old file becomes path + ".bak", the
// new content goes to path + ".tmp" and replaces the file. Problems are
// reported on standard error and never stop the program.
class SettingsFile
{
  public:
    SettingsFile() = delete;

    // True when the new file is in place. The temporary file reaches the
    // disk before the rename, so a crash leaves the old or the new file,
    // never a truncated one. fileSystem (may be null) is synchronised last.
    static bool WriteToFileWithBackup(const StorableObjectBase& object, const std::string& path,
                                      FileSystemBase* fileSystem);
    // Reads path; when that fails, moves the backup into place and reads it.
    // True when one of the two reads succeeded.
    static bool ReadFromFileWithBackup(StorableObjectBase& object, const std::string& path);
};
} // namespace Quorvane
