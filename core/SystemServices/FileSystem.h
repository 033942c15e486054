#pragma once

#include <Poco/Path.h>

#include <string>
#include <vector>

namespace Quorvane
{
struct FileNode
{
    std::string path;
    bool isDirectory = false;
    std::vector<FileNode> children;
};

class FileSystemBase
{
  public:
    virtual ~FileSystemBase() = default;
    virtual Poco::Path GetExternalRootPath() const = 0;
    virtual bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) = 0;
    virtual bool Synchronize() = 0;
    virtual bool GetFolderList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) = 0;
    virtual bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive,
                             bool foldersOnly) = 0;
};

// The instrument's storage below the data root: "Internal" (with the
// defaults folders) and "External", where USB storage appears.
class FileSystem : public FileSystemBase
{
  public:
    // A listing follows no links and fails past these, so a loop or a huge
    // tree on a stick cannot hold its thread or memory without end.
    static constexpr std::size_t kMaxListingDepth = 64;
    static constexpr std::size_t kMaxListingNodes = 100000;

    explicit FileSystem(const Poco::Path& root);
    ~FileSystem() override;

    Poco::Path GetInternalRootPath() const { return mInternalRoot; }
    Poco::Path GetExternalRootPath() const override { return mExternalRoot; }
    Poco::Path GetDefaultsPath(const char* folder) const;
    Poco::Path GetDefaultsFilePathForType(const char* folder, const char* typeName) const;

    bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
    bool GetFolderList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
    // Below the first level a recursive listing holds files too.
    bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive,
                     bool foldersOnly) override;
    // Writes out the file systems of the internal and (when present) the
    // external root; false, with the reason logged, when that fails.
    bool Synchronize() override;

  private:
    Poco::Path mInternalRoot;
    Poco::Path mExternalRoot;
};
} // namespace Quorvane
