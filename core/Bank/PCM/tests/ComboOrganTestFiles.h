#pragma once

#include "Util/DynamicHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <stdlib.h>

namespace Quorvane::BankPcmTests
{

// A folder of the test's own, removed afterwards (tests run in parallel).
class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bankpcm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    const std::filesystem::path& Path() const { return mPath; }

  private:
    std::filesystem::path mPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The WAV files of make_combo_wavs.py, written once per test process.
inline const TempFolder& GeneratedWavs()
{
    static const std::unique_ptr<TempFolder> folder = []
    {
        auto made = std::make_unique<TempFolder>();
        const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                    "/make_combo_wavs.py' '" + made->Path().string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return made;
    }();
    return *folder;
}

inline std::string Wav(const std::string& relative)
{
    return GeneratedWavs() / relative;
}

// The PCM heap over a pool of the process's own, set up once.
inline PcmDynamicHeap* PcmHeap()
{
    static PcmDynamicHeap* heap = []
    {
        constexpr std::size_t kPoolBytes = 8 << 20;
        alignas(16) static char pool[kPoolBytes];
        PcmDynamicHeap* instance = PcmDynamicHeap::GetInstance();
        if (!instance->IsInitialized()) // the fuzz target may have set one up
            instance->Initialize(pool, kPoolBytes);
        return instance;
    }();
    return heap;
}

} // namespace Quorvane::BankPcmTests
