#pragma once

#include "Util/PlatformRoot.h"

#include <string>

namespace Quorvane::Platform
{
// Every board path of the stand-ins goes through the platform root, so a
// test or a PC run points them all at a sandbox.
inline std::string StandInPath(const std::string& absolutePath)
{
    return Quorvane::PlatformPath(absolutePath);
}
} // namespace Quorvane::Platform
