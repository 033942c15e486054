/*
 * Holds defaults files in memory by type name and moves settings between them and storable
 * objects. The data root must be set before the folders are walked, since both paths derive from
 * it. Walks fill gaps in the map, while WriteAsDefaults saves a user file and loads it over the
 * existing entry. One mutex guards root and map; it is not held during file reads or calls into
 * objects, and methods that take it must not be called with it held.
 */
#include "Storage/DefaultsManager.h"

#include "Storage/BinaryFile.h"
#include "Storage/StorableObjectBase.h"

#include <filesystem>

namespace Quorvane
{

namespace
{
// Folder links may form a loop; no real defaults tree is this deep.
constexpr int kMaxFolderDepth = 32;
} // namespace

DefaultsManager::~DefaultsManager() = default;

void DefaultsManager::SetDataRoot(const std::string& dataRoot)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDataRoot = dataRoot;
}

std::string DefaultsManager::GetDataRoot() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDataRoot;
}

std::string DefaultsManager::GetUserFolder() const
{
    return (std::filesystem::path(GetDataRoot()) / kDefaultsFolder / kUserFolder).string();
}

std::string DefaultsManager::GetFactoryFolder() const
{
    return (std::filesystem::path(GetDataRoot()) / kDefaultsFolder / kFactoryFolder).string();
}

bool DefaultsManager::ReadDefaultsFiles()
{
    // A walk never replaces an entry, so user files win over factory files.
    ReadDefaultsFilesInFolder(GetUserFolder());
    // Both results are dropped, so a missing folder is no error. A second call does not refresh
    // types that already have an entry.
    ReadDefaultsFilesInFolder(GetFactoryFolder());
    return true;
}

bool DefaultsManager::ReadDefaultsFilesInFolder(const std::string& folder)
{
    return WalkFolder(folder, 0);
}

bool DefaultsManager::WalkFolder(const std::string& folder, int depth)
{
    // The starting folder has depth 0, so depth 32 is still read and 33 is refused.
    if (depth > kMaxFolderDepth)
        return false;
    try
    {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        {
            if (entry.is_directory())
            {
                // A failed subfolder ends only its own walk.
                WalkFolder(entry.path().string(), depth + 1);
                continue;
            }
            const std::string name = entry.path().filename().string();
            // The last dot decides: Reverb.v2.defaults gives the type Reverb.v2.
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, kExtension) != 0)
                continue;
            const std::string typeName = name.substr(0, dot);
            {
                // The lock ends with this block because LoadDefaultsFromFilePath takes the same
                // mutex.
                std::lock_guard<std::mutex> lock(mMutex);
                if (mDefaults.count(typeName) != 0)
                    continue;
            }
            // An unreadable file leaves the type without an entry, so a later file can still
            // supply it.
            LoadDefaultsFromFilePath(typeName, entry.path().string());
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool DefaultsManager::LoadDefaultsFromFilePath(const std::string& typeName, const std::string& path)
{
    BinaryFileRead file;
    if (!file.Open(path.c_str()))
        return false;
    auto content = std::make_shared<std::string>(static_cast<std::size_t>(file.GetSize()), '\0');
    if (!file.Read(content->data(), static_cast<unsigned>(content->size())))
        return false;
    // Locked after the whole file is read, so a failed read keeps the existing entry and a slow
    // one blocks nobody.
    std::lock_guard<std::mutex> lock(mMutex);
    // A reader holding the old buffer keeps it until it lets go.
    mDefaults[typeName] = std::move(content);
    return true;
}

bool DefaultsManager::GetDefaultsBufferForType(const std::string& typeName, Buffer* buffer) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mDefaults.find(typeName);
    if (found == mDefaults.end())
        return false;
    if (buffer)
        *buffer = found->second;
    return true;
}

bool DefaultsManager::HasDefaultSettings(const StorableObjectBase& object) const
{
    return GetDefaultsBufferForType(object.GetStorageTypeName(), nullptr);
}

bool DefaultsManager::WriteAsDefaults(const StorableObjectBase& object)
{
    if (!object.IsStorable())
        return false;
    const std::string typeName = object.GetStorageTypeName();
    const std::string path =
        (std::filesystem::path(GetUserFolder()) / (typeName + "." + kExtension)).string();
    if (!object.WriteToFile(path, nullptr))
        return false;
    // Replaces a factory entry too, which a walk would not do.
    LoadDefaultsFromFilePath(typeName, path);
    return true;
}

bool DefaultsManager::RecallDefaultSettings(StorableObjectBase& object) const
{
    // Shares ownership of the bytes, so they outlive a replacement by another thread while the
    // object reads them unlocked.
    Buffer buffer;
    if (!object.IsStorable() || !GetDefaultsBufferForType(object.GetStorageTypeName(), &buffer))
        return false;
    return object.ReadFromFileBuffer(*buffer, nullptr);
}

} // namespace Quorvane
