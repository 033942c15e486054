/*
 * Helpers for tests on wave-motion files: MakeWmss has a Python script write one, WmssLayout gives
 * the offsets and sizes of the good variant, and ReadWholeFile loads the bytes for comparison or
 * change.
 */
#pragma once

#include "ComboOrganTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace Quorvane::BankPcmTests
{
// The good file of make_wmss.py.
struct WmssLayout
{
    static constexpr int kBlocks = 2;
    static constexpr int kKeyMaps = 5;
    static constexpr int kSoundMaps = 260;
    static constexpr int kFrames = 10;
    static constexpr int kNoiseSamples = 7;
    // The sum is 48 + 10 + 40 + 10 + 22360 + 12 + 100 + 12 = 22592; with 20520 bytes of frame
    // data, the noise data starts at 43124.
    static constexpr int kFrameDataOffset =
        48 + 10 + kKeyMaps * 8 + 10 + kSoundMaps * 86 + 12 + kFrames * 10 + 12;
    static constexpr int kFrameDataBytes = kBlocks * kFrames * 1026;
    static constexpr int kNoiseDataOffset = kFrameDataOffset + kFrameDataBytes + 12;
    static constexpr int kNoiseDataBytes = kBlocks * kNoiseSamples * 2;
};

// Writes the variant of make_wmss.py to path.
inline void MakeWmss(const std::string& path, const std::string& variant)
{
    const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                "/make_wmss.py' '" + path + "' " + variant;
    // A fatal failure leaves only this helper, so a caller that must stop has to check for it.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace Quorvane::BankPcmTests
