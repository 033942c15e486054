#include "SystemServices/FileSystem.h"

#include "Object/SoundLibraryBase.h"
#include "Util/Log.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{
void CreateUnlessPresent(const Poco::Path& path)
{
    try
    {
        Poco::File(path).createDirectories();
    }
    catch (const Poco::Exception&)
    {
        // An unusable folder shows up as failing listings and reads later.
    }
}

bool IsSymbolicLink(const Poco::Path& path)
{
    try
    {
        return Poco::File(path).isLink();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}
} // namespace

FileSystem::FileSystem(const Poco::Path& root)
{
    Poco::Path base(root);
    base.makeDirectory();
    // The sound library keeps its store in the internal folder.
    mInternalRoot = SoundLibraryBase::GetLibraryRootForDataRoot(base.toString());
    mExternalRoot = Poco::Path(base, "External");
    mExternalRoot.makeDirectory();

    // A link to a USB mount point counts as present, even while the stick is out.
    if (!IsSymbolicLink(Poco::Path(base, "External")))
    {
        bool exists = false;
        try
        {
            exists = Poco::File(mExternalRoot).exists();
        }
        catch (const Poco::Exception&)
        {
        }
        if (!exists)
            CreateUnlessPresent(mExternalRoot);
    }
    CreateUnlessPresent(GetDefaultsPath("Factory"));
    CreateUnlessPresent(GetDefaultsPath("User"));
}

FileSystem::~FileSystem()
{
    Synchronize();
}

Poco::Path FileSystem::GetDefaultsPath(const char* folder) const
{
    Poco::Path path(mInternalRoot);
    path.pushDirectory("Defaults");
    path.pushDirectory(folder);
    return path;
}

Poco::Path FileSystem::GetDefaultsFilePathForType(const char* folder, const char* typeName) const
{
    Poco::Path path(GetDefaultsPath(folder));
    path.setFileName(typeName);
    path.setExtension("defaults");
    return path;
}

bool FileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive)
{
    return GetFileList(path, nodes, recursive, false);
}

bool FileSystem::GetFolderList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive)
{
    return GetFileList(path, nodes, recursive, true);
}

namespace
{
// One listing: the folders on the way down (a folder met again through
// another name ends the walk) and the nodes made so far.
struct ListingWalk
{
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    std::size_t nodes = 0;
};

bool ListFolder(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive, bool foldersOnly,
                ListingWalk& walk)
{
    struct stat folderStat
    {
    };
    if (::stat(path.toString().c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        return false;
    const std::pair<dev_t, ino_t> identity{folderStat.st_dev, folderStat.st_ino};
    if (std::find(walk.ancestors.begin(), walk.ancestors.end(), identity) != walk.ancestors.end() ||
        walk.ancestors.size() >= FileSystem::kMaxListingDepth)
        return false;
    walk.ancestors.push_back(identity);
    for (Poco::DirectoryIterator it(path), end; it != end; ++it)
    {
        // Links are not followed: an entry is what it is itself.
        struct stat entry
        {
        };
        if (::lstat(it->path().c_str(), &entry) != 0)
            continue;
        const bool isDirectory = S_ISDIR(entry.st_mode);
        if (!isDirectory && !S_ISREG(entry.st_mode))
            continue;
        if (!isDirectory && foldersOnly)
            continue;
        if (++walk.nodes > FileSystem::kMaxListingNodes)
            return false;
        nodes.push_back(FileNode{it->path(), isDirectory, {}});
        if (isDirectory && recursive)
        {
            Poco::Path child(it->path());
            child.makeDirectory();
            if (!ListFolder(child, nodes.back().children, true, false, walk))
                return false;
        }
    }
    walk.ancestors.pop_back();
    return true;
}
} // namespace

bool FileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive,
                             bool foldersOnly)
{
    try
    {
        ListingWalk walk;
        return ListFolder(path, nodes, recursive, foldersOnly, walk);
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

namespace
{
// Writes out the file system that holds the folder. An absent folder is a
// failure only where it must exist: the external one is a stick that may be out.
bool SyncFileSystemOf(const Poco::Path& folder, bool mustExist)
{
    const std::string path = folder.toString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        if (!mustExist && (errno == ENOENT || errno == ENOTDIR))
            return true;
        Logger::WriteFormattedToSystemLogger("File system sync failed: cannot open %s: %s", path.c_str(),
                                             std::strerror(errno));
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    if (!synced)
        Logger::WriteFormattedToSystemLogger("File system sync of %s failed: %s", path.c_str(),
                                             std::strerror(errno));
    ::close(fd);
    return synced;
}
} // namespace

bool FileSystem::Synchronize()
{
    // The system call, not a "sync" program: nothing to look up, and a
    // failure comes back with its reason.
    const bool internal = SyncFileSystemOf(mInternalRoot, true);
    const bool external = SyncFileSystemOf(mExternalRoot, false);
    return internal && external;
}
} // namespace Quorvane
