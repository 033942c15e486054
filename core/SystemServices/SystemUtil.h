#pragma once

#include <string>
#include <vector>

namespace Quorvane
{
class SystemUtil
{
  public:
    SystemUtil() = delete;

    // Runs an absolute program path (taken under the platform root) with
    // the arguments as they stand, no shell and no PATH search, and waits.
    // Returns its exit code (0..255), 72 when it could not be executed,
    // 128 + the signal when a signal ended it, −1 when no child started or
    // the wait failed (a relative path starts nothing).
    static int LaunchAndWaitForResult(const char* program, const std::vector<std::string>& arguments,
                                      int unused = 0);
};
} // namespace Quorvane
