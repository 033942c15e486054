#pragma once

#include <string>
#include <string_view>

namespace Quorvane
{
// Every path outside the data root ("/proc/cmdline", "/sys/...", "/etc/...",
// "/dev/...") goes through here, so that a PC run or a test reads and writes a
// sandbox folder instead of the host's own files. On the board the root is "/".
//
// The root is, in this order: the one set by SetPlatformRoot, the environment
// variable QUORVANE_PLATFORM_ROOT, the build's default ("/" on the board,
// "platform-root" in the working folder on a PC; a relative default is taken
// from the working folder at its first use).
std::string PlatformPath(std::string_view absolutePath);

// The root in force now, without a trailing "/" unless it is "/" itself.
std::string GetPlatformRoot();

// Overrides the root for this process (tests); an empty root drops the
// override, so the environment and the default apply again.
void SetPlatformRoot(std::string_view root);
} // namespace Quorvane
