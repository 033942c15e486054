/*
 * Answers requests about the external medium and keeps the paths a client names below its root.
 * Each rpc method runs its Do method on the calling thread; the Do method fetches the file system,
 * resolves a path if there is one, and reports failure as RESULT_FILE_IO_ERROR. Both public
 * resolvers share Resolve and differ only in whether the last steps may be missing.
 */
#include "API/ObjectServer/FileSystemServiceImpl.h"

#include "API/Message/FileSystemMessages.pb.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "Engine/Engine.h"
#include "SystemServices/FileSystem.h"

#include <Poco/StringTokenizer.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace Quorvane
{
using namespace TavuProtocolMessage;

namespace
{
// Given a null buffer, realpath allocates its result with malloc, hence free as the deleter. An
// empty string stands for every failure, a missing step or a dangling link included.
std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Compares text only, so both arguments must be real paths already. The added slash keeps
// /media/usb2 from counting as below /media/usb.
bool IsAtOrBelow(const std::string& path, const std::string& root)
{
    if (path == root)
        return true;
    // The root "/" ends in its slash already; a second one would match nothing.
    const std::string prefix = root == "/" ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Walks the text step by step and writes `resolved` only on success. With root /media/usb and an
// existing folder a, "a/new.bin" gives /media/usb/a/new.bin if mayBeMissing is set and is refused
// otherwise.
bool Resolve(const Poco::Path& root, const std::string& text, std::string& resolved, bool mayBeMissing)
{
    const std::string realRoot = RealPath(root.toString());
    if (realRoot.empty())
        return false;
    // An absolute path is taken as it stands and must lead below the root;
    // a relative one starts at the root.
    std::string current = !text.empty() && text[0] == '/' ? std::string("/") : realRoot;
    // Empty parts vanish, so "a//b/" is a, b, and an empty text resolves to the root itself.
    Poco::StringTokenizer parts(text, "/", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    bool missing = false;
    for (const std::string& part : parts)
    {
        if (part == ".")
            continue;
        // Refused even where it would stay inside: in a missing tail it would be kept as plain
        // text.
        if (part == "..")
            return false;
        const std::string step = (current == "/" ? current : current + "/") + part;
        if (missing)
        {
            current = step;
            continue;
        }
        const std::string real = RealPath(step);
        // A missing step may start the tail of a new file below the root,
        // but never through a dangling link.
        struct stat status;
        // realpath fails alike for a missing name and a dangling link; lstat looks at the link
        // itself and so tells them apart.
        if (real.empty() && mayBeMissing && IsAtOrBelow(current, realRoot) &&
            ::lstat(step.c_str(), &status) != 0)
        {
            missing = true;
            current = step;
            continue;
        }
        current = real;
        // Each step, a link's target included, must exist; once below the
        // root it may not leave it again.
        if (current.empty())
            return false;
        // An absolute path first crosses the folders above the root: for /media/usb, /media passes
        // because the root lies below it, while /etc fails.
        if (IsAtOrBelow(current, realRoot) || IsAtOrBelow(realRoot, current))
            continue;
        return false;
    }
    // Catches an absolute path that stops above the root, such as /media.
    if (!IsAtOrBelow(current, realRoot))
        return false;
    resolved = current;
    return true;
}
} // namespace

bool FileSystemServiceImpl::ResolveClientPath(const Poco::Path& root, const std::string& text,
                                              std::string& resolved)
{
    return Resolve(root, text, resolved, false);
}

bool FileSystemServiceImpl::ResolveClientFilePath(const Poco::Path& root, const std::string& text,
                                                  std::string& resolved)
{
    return Resolve(root, text, resolved, true);
}

FileSystemBase* FileSystemServiceImpl::GetFileSystem() const
{
    if (mFileSystem != nullptr)
        return mFileSystem;
    // A request never creates the engine; without one the result is null, which callers must
    // handle.
    Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetFileSystem() : nullptr;
}

void FileSystemServiceImpl::GetExternalRootPath(const GetExternalRootPathRequest& request,
                                                rpcz::reply<GetExternalRootPathResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &FileSystemServiceImpl::DoGetExternalRootPath, request, reply);
}

void FileSystemServiceImpl::GetFileList(const GetFileListRequest& request,
                                        rpcz::reply<GetFileListResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &FileSystemServiceImpl::DoGetFileList, request, reply);
}

void FileSystemServiceImpl::Synchronize(const SynchronizeRequest& request,
                                        rpcz::reply<SynchronizeResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &FileSystemServiceImpl::DoSynchronize, request, reply);
}

void FileSystemServiceImpl::WriteGlobalSettings(const WriteGlobalSettingsRequest& request,
                                                rpcz::reply<WriteGlobalSettingsResponse> reply)
{
    ServiceUtil::ExecuteInCurrentThread(this, &FileSystemServiceImpl::DoWriteGlobalSettings, request, reply);
}

void FileSystemServiceImpl::DoGetExternalRootPath(const GetExternalRootPathRequest&,
                                                  GetExternalRootPathResponse& response)
{
    FileSystemBase* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        response.set_result(RESULT_FILE_IO_ERROR);
        return;
    }
    response.set_root_path(fileSystem->GetExternalRootPath().toString(Poco::Path::PATH_UNIX));
    response.set_result(RESULT_OK);
}

void FileSystemServiceImpl::DoGetFileList(const GetFileListRequest& request, GetFileListResponse& response)
{
    FileSystemBase* fileSystem = GetFileSystem();
    std::string folder;
    std::vector<FileNode> nodes;
    // The order matters: the root is asked only of a file system that exists, and only a resolved
    // folder is listed.
    if (fileSystem == nullptr ||
        !ResolveClientPath(fileSystem->GetExternalRootPath(), request.folder_path(), folder) ||
        !fileSystem->GetFileList(Poco::Path(folder, Poco::Path::PATH_UNIX).makeDirectory(), nodes,
                                 request.recurse_directories()))
    {
        response.set_result(RESULT_FILE_IO_ERROR);
        return;
    }
    for (const FileNode& node : nodes)
        BuildFileNodeList(node, *response.add_file_node());
    response.set_result(RESULT_OK);
}

void FileSystemServiceImpl::BuildFileNodeList(const FileNode& node, GetFileListResponse_FileNode& message)
{
    message.set_name(node.path);
    message.set_is_folder(node.isDirectory);
    for (const FileNode& child : node.children)
        BuildFileNodeList(child, *message.add_child_node());
}

void FileSystemServiceImpl::DoSynchronize(const SynchronizeRequest&, SynchronizeResponse& response)
{
    FileSystemBase* fileSystem = GetFileSystem();
    response.set_result(fileSystem != nullptr && fileSystem->Synchronize() ? RESULT_OK
                                                                           : RESULT_FILE_IO_ERROR);
}

void FileSystemServiceImpl::DoWriteGlobalSettings(const WriteGlobalSettingsRequest&,
                                                  WriteGlobalSettingsResponse& response)
{
    // The settings are written by the engine, so a file system given to the constructor plays no
    // part here.
    Engine* engine = Singleton<Engine, true>::GetInstanceWithoutCreating();
    response.set_result(engine != nullptr && engine->WriteGlobalSettings() ? RESULT_OK
                                                                           : RESULT_FILE_IO_ERROR);
}
} // namespace Quorvane
