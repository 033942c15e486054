#pragma once

#include "SystemServices/FileSystem.h"

namespace Quorvane
{
class Client;

// The server's storage: its external root, folder listings and flushing.
// Each call waits for its answer; failures read as false or an empty path.
class RemoteFileSystem : public FileSystemBase
{
  public:
    explicit RemoteFileSystem(Client* client) : mClient(client) {}

    Poco::Path GetExternalRootPath() const override;
    // Appends the listing to the nodes; leaves them as they were on failure.
    bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
    bool Synchronize() override;
    // The server lists files and folders together; the files are left out
    // here.
    bool GetFolderList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
    bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive,
                     bool foldersOnly) override;

  private:
    Client* mClient;
};
} // namespace Quorvane
