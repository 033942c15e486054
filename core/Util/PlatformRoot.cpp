#include "Util/PlatformRoot.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#ifndef QUORVANE_DEFAULT_PLATFORM_ROOT
#define QUORVANE_DEFAULT_PLATFORM_ROOT "/"
#endif

namespace Quorvane
{
namespace
{
std::mutex gRootMutex;
std::string gOverride;
// The build's default; a relative one is anchored to the working folder at
// its first use, so a later change of folder does not move it.
std::string gDefault;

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
    std::lock_guard<std::mutex> lock(gRootMutex);
    if (gDefault.empty())
    {
        std::string root = QUORVANE_DEFAULT_PLATFORM_ROOT;
        if (root.empty())
            root = "/";
        if (root.front() != '/')
        {
            char folder[PATH_MAX];
            if (::getcwd(folder, sizeof folder) == nullptr)
                return Normalised(root);
            root = std::string(folder) + "/" + root;
        }
        gDefault = Normalised(root);
    }
    return gDefault;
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
