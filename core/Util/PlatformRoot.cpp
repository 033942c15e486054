#include "Util/PlatformRoot.h"

#include <cstdlib>
#include <mutex>

#ifndef QUORVANE_DEFAULT_PLATFORM_ROOT
#define QUORVANE_DEFAULT_PLATFORM_ROOT "/"
#endif

namespace Quorvane
{
namespace
{
std::mutex gRootMutex;
std::string gOverride;

std::string Normalised(std::string root)
{
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}
} // namespace

std::string GetPlatformRoot()
{
    {
        std::lock_guard<std::mutex> lock(gRootMutex);
        if (!gOverride.empty())
            return gOverride;
    }
    const char* env = std::getenv("QUORVANE_PLATFORM_ROOT");
    if (env != nullptr && env[0] != '\0')
        return Normalised(env);
    return Normalised(QUORVANE_DEFAULT_PLATFORM_ROOT);
}

void SetPlatformRoot(std::string_view root)
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    gOverride = root.empty() ? std::string() : Normalised(std::string(root));
}

std::string PlatformPath(std::string_view absolutePath)
{
    // A relative path is not outside the data root's world: leave it alone.
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::string(absolutePath);
    std::string root = GetPlatformRoot();
    if (root == "/")
        return std::string(absolutePath);
    root.append(absolutePath);
    return root;
}
} // namespace Quorvane
