// A fuzz input written to a file of its own, for readers that take a path:
// a fresh folder under $TMPDIR (or /tmp), removed with everything in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace Quorvane
{

class FuzzInputFile
{
  public:
    FuzzInputFile(const std::uint8_t* data, std::size_t size, const std::string& name = "input")
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvane-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        mFolder = pattern;
        mPath = mFolder + "/" + name;
        std::ofstream out(mPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        mWritten = static_cast<bool>(out.flush());
    }
    ~FuzzInputFile()
    {
        std::error_code error;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, error);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // False when the file could not be written; the input is skipped then.
    bool IsWritten() const { return mWritten; }
    const std::string& Path() const { return mPath; }
    const std::string& Folder() const { return mFolder; }

  private:
    std::string mFolder;
    std::string mPath;
    bool mWritten = false;
};

} // namespace Quorvane
