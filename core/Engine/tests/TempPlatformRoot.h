#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace Quorvane::Testing
{
// A platform root of the test's own, removed afterwards.
class TempPlatformRoot
{
  public:
    TempPlatformRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-dsp-XXXXXX").string();
        mPath = ::mkdtemp(pattern.data());
        ::setenv("QUORVANE_PLATFORM_ROOT", mPath.c_str(), 1);
    }
    ~TempPlatformRoot()
    {
        ::unsetenv("QUORVANE_PLATFORM_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }

  private:
    std::string mPath;
};
} // namespace Quorvane::Testing
