#pragma once

#include <cstdlib>
#include <string>

namespace Quorvane::Platform
{
// Every board path of the stand-ins goes through here, so a test or a PC run
// points them all at a sandbox with QUORVANE_PLATFORM_ROOT ("/" when unset).
inline std::string StandInPath(const std::string& absolutePath)
{
    const char* root = std::getenv("QUORVANE_PLATFORM_ROOT");
    std::string prefix = (root != nullptr && root[0] != '\0') ? root : "/";
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    if (prefix == "/")
        return absolutePath;
    return prefix + absolutePath;
}
} // namespace Quorvane::Platform
