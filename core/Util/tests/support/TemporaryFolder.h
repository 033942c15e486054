#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace Quorvane::Testing
{

// A folder of the test's own in the system's temporary folder, under a name
// no other test shares (tests run in parallel), removed with everything in
// it at the end of its scope.
class TemporaryFolder
{
  public:
    explicit TemporaryFolder(std::string_view prefix = "quorvane")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder " + pattern);
        mPath = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return mPath; }
    // The path of a file or folder inside.
    std::string File(std::string_view name) const { return mPath + "/" + std::string(name); }
    std::string operator/(std::string_view name) const { return File(name); }

  private:
    std::string mPath;
};

} // namespace Quorvane::Testing
