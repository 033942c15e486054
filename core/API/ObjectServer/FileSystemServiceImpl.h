#pragma once

#include "API/Message/FileSystemMessages.rpcz.h"

#include <Poco/Path.h>

#include <string>
#include <vector>

namespace TavuProtocolMessage
{
class GetFileListResponse_FileNode;
}

namespace Quorvane
{
class FileSystemBase;
struct FileNode;

// The external medium's root, folder listings below it, flushing the file
// systems and writing the global settings. A client's folder must lie
// below the external root; it is resolved component by component, links
// included, and anything that leads elsewhere is refused.
class FileSystemServiceImpl : public TavuProtocolMessage::FileSystemService
{
  public:
    // Without a file system, the engine's.
    explicit FileSystemServiceImpl(FileSystemBase* fileSystem = nullptr) : mFileSystem(fileSystem) {}

    void GetExternalRootPath(const TavuProtocolMessage::GetExternalRootPathRequest& request,
                             rpcz::reply<TavuProtocolMessage::GetExternalRootPathResponse> reply) override;
    void GetFileList(const TavuProtocolMessage::GetFileListRequest& request,
                     rpcz::reply<TavuProtocolMessage::GetFileListResponse> reply) override;
    void Synchronize(const TavuProtocolMessage::SynchronizeRequest& request,
                     rpcz::reply<TavuProtocolMessage::SynchronizeResponse> reply) override;
    void WriteGlobalSettings(const TavuProtocolMessage::WriteGlobalSettingsRequest& request,
                             rpcz::reply<TavuProtocolMessage::WriteGlobalSettingsResponse> reply) override;

    // The folder a client names, as a real path below the root; false when
    // it is not there or leads out of it.
    static bool ResolveClientPath(const Poco::Path& root, const std::string& text, std::string& resolved);
    // The same for a file to be written: its last steps may be missing and
    // are then taken as plain names below the deepest folder that exists.
    static bool ResolveClientFilePath(const Poco::Path& root, const std::string& text, std::string& resolved);
    static void BuildFileNodeList(const FileNode& node,
                                  TavuProtocolMessage::GetFileListResponse_FileNode& message);

  private:
    void DoGetExternalRootPath(const TavuProtocolMessage::GetExternalRootPathRequest& request,
                               TavuProtocolMessage::GetExternalRootPathResponse& response);
    void DoGetFileList(const TavuProtocolMessage::GetFileListRequest& request,
                       TavuProtocolMessage::GetFileListResponse& response);
    void DoSynchronize(const TavuProtocolMessage::SynchronizeRequest& request,
                       TavuProtocolMessage::SynchronizeResponse& response);
    void DoWriteGlobalSettings(const TavuProtocolMessage::WriteGlobalSettingsRequest& request,
                               TavuProtocolMessage::WriteGlobalSettingsResponse& response);
    FileSystemBase* GetFileSystem() const;

    FileSystemBase* mFileSystem;
};
} // namespace Quorvane
