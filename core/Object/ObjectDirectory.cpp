/*
 * Turns a path into a live object through one process-wide directory pointer, stored with release
 * and loaded with acquire so that a thread which sees the pointer also sees the directory set up
 * before it.
 */
#include "Object/ObjectDirectory.h"

#include <atomic>

namespace Quorvane
{

namespace
{
std::atomic<ObjectDirectory*> gEngineDirectory{nullptr};
}

void ObjectDirectory::SetEngineDirectory(ObjectDirectory* directory)
{
    gEngineDirectory.store(directory, std::memory_order_release);
}

ObjectDirectory* ObjectDirectory::GetEngineDirectory()
{
    return gEngineDirectory.load(std::memory_order_acquire);
}

boost::intrusive_ptr<Object> ObjectDirectory::Resolve(const std::string& path)
{
    ObjectDirectory* directory = GetEngineDirectory();
    if (directory == nullptr)
        return {};
    return directory->GetObjectFromDirectory(path);
}

boost::intrusive_ptr<Object> RootObjectDirectory::GetObjectFromDirectory(const std::string& path)
{
    if (mRoot == nullptr)
        return {};
    Object* found = mRoot->GetMutableChildObjectByPath(path.c_str());
    if (found == nullptr)
        return {};
    // The path may end at an alias, so what gets published and returned is whatever the alias
    // resolves to, possibly nothing.
    boost::intrusive_ptr<Object> resolved = found->ResolveAlias();
    if (resolved)
        resolved->EnablePublishingForObject();
    return resolved;
}

} // namespace Quorvane
