/*
 * Gives streaming tests a temporary directory tree with an empty file as the device node, sample
 * files of repeatable random bytes, and a sample source with fixed format answers. The source
 * returns the slot it was built with as its file handle.
 */
#pragma once

#include "Engine/StreamedSampleSource.h"
#include "Engine/pvn_lib.h"
#include "TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
// A platform root with the streaming device node present.
class StreamingDeviceRoot : public TempPlatformRoot
{
  public:
    StreamingDeviceRoot()
    {
        std::filesystem::create_directories(Path() + "/dev");
        std::ofstream(Path() + "/dev/pvn_dev").close();
    }

    // A sample file of random bytes.
    std::string MakeFile(const std::string& name, size_t bytes, unsigned seed = 1) const
    {
        // The same seed and size give the same bytes, so the content can be predicted from the
        // arguments.
        std::vector<char> data(bytes);
        std::mt19937 random(seed);
        for (char& c : data)
            c = static_cast<char>(random());
        const std::string path = Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return path;
    }
};

// 16-bit stereo frames after a 44-byte header.
class FakeSampleSource : public StreamedSampleSource
{
  public:
    explicit FakeSampleSource(int slot) : mSlot(slot) {}
    int GetFileHandle() const override { return mSlot; }
    int GetFileHeaderSize() const override { return 44; }
    // Two channels of two bytes make 4 bytes a frame. The header is left out: frame 100 gives 400,
    // not 444.
    int GetFilePositionOfFrame(int frame) const override { return frame * 4; }
    int GetCompressionType() const override { return 0; }
    int GetNumChannels() const override { return 2; }
    int GetBytesPerSample() const override { return 2; }

  private:
    int mSlot;
};
} // namespace Quorvane::Testing
