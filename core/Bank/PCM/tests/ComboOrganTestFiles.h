/*
 * Gives the PCM tests their files on disk: raw bytes written to a chosen path, or WAV files that a
 * Python script generates. The first request for a WAV path runs the script, and later requests
 * reuse that folder until the process ends.
 */
#pragma once

#include "TestPcmHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace Quorvane::BankPcmTests
{

using TempFolder = Testing::TemporaryFolder;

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
        // Single quotes keep a path with spaces whole when the shell splits the command.
        const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                    "/make_combo_wavs.py' '" + made->Path() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return made;
    }();
    return *folder;
}

inline std::string Wav(const std::string& relative)
{
    return GeneratedWavs() / relative;
}
} // namespace Quorvane::BankPcmTests
