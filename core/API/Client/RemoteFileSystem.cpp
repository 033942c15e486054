/*
 * Answers file system queries by blocking calls to the server's file system service and turns the
 * replies into local FileNode trees. Folder listings are ordinary listings with the files removed
 * afterwards on this side. Paths cross the connection in Unix form in both directions, whatever
 * the client's platform uses.
 */
#include "API/Client/RemoteFileSystem.h"

#include "API/Client/Client.h"
#include "API/Message/FileSystemMessages.pb.h"
#include "API/Message/FileSystemMessages.rpcz.h"
#include "API/Rpc.h"

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// Copies one message node and, by recursion, everything below it; the depth follows the reply.
void BuildFileNodeList(FileNode& node, const GetFileListResponse::FileNode& message)
{
    node.path = message.name();
    node.isDirectory = message.is_folder();
    for (const GetFileListResponse::FileNode& child : message.child_node())
    {
        // The child is appended first and filled in place, which saves copying a finished subtree
        // into the vector.
        node.children.emplace_back();
        BuildFileNodeList(node.children.back(), child);
    }
}

// Entries before the index from are left alone, as they belong to the caller and not to this
// listing.
void KeepFoldersOnly(std::vector<FileNode>& nodes, std::size_t from)
{
    for (std::size_t i = from; i < nodes.size();)
    {
        if (!nodes[i].isDirectory)
        {
            // The next node has moved into position i, so i must not advance here or that node
            // would be skipped.
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        KeepFoldersOnly(nodes[i].children, 0);
        ++i;
    }
}
} // namespace

Poco::Path RemoteFileSystem::GetExternalRootPath() const
{
    FileSystemService_Stub* stub = mClient->GetFileSystemService();
    if (stub == nullptr)
        return Poco::Path();
    try
    {
        GetExternalRootPathResponse response;
        stub->GetExternalRootPath(GetExternalRootPathRequest(), &response, mClient->GetDeadline());
        if (response.result() == RESULT_OK)
            return Poco::Path(response.root_path(), Poco::Path::PATH_UNIX);
    }
    catch (const rpcz::rpc_error&)
    {
    }
    catch (const Poco::Exception&)
    {
        // A root the server spelled in a way no path can hold.
    }
    return Poco::Path();
}

bool RemoteFileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive)
{
    FileSystemService_Stub* stub = mClient->GetFileSystemService();
    if (stub == nullptr)
        return false;
    GetFileListRequest request;
    request.set_folder_path(path.toString(Poco::Path::PATH_UNIX));
    request.set_recurse_directories(recursive);
    try
    {
        GetFileListResponse response;
        stub->GetFileList(request, &response, mClient->GetDeadline());
        if (response.result() != RESULT_OK)
            return false;
        // Reached only after the server agreed, so a refusal or an RPC error has not touched the
        // caller's nodes.
        for (const GetFileListResponse::FileNode& message : response.file_node())
        {
            nodes.emplace_back();
            BuildFileNodeList(nodes.back(), message);
        }
        return true;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

bool RemoteFileSystem::Synchronize()
{
    FileSystemService_Stub* stub = mClient->GetFileSystemService();
    if (stub == nullptr)
        return false;
    try
    {
        SynchronizeResponse response;
        stub->Synchronize(SynchronizeRequest(), &response, mClient->GetDeadline());
        return response.result() == RESULT_OK;
    }
    catch (const rpcz::rpc_error&)
    {
        return false;
    }
}

bool RemoteFileSystem::GetFolderList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive)
{
    return GetFileList(path, nodes, recursive, true);
}

bool RemoteFileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive,
                                   bool foldersOnly)
{
    // With 2 nodes already present and 3 appended, filtering starts at index 2.
    const std::size_t before = nodes.size();
    if (!GetFileList(path, nodes, recursive))
        return false;
    if (foldersOnly)
        KeepFoldersOnly(nodes, before);
    return true;
}
} // namespace Quorvane
