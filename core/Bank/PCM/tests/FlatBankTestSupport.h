/*
 * Gives bank tests a throwaway data root, a builder for flat sample bank buffers, and helpers that
 * write files, make recognisable data and run shell commands. A test adds samples, then
 * multisamples whose zones name those samples by index, and calls Finish for the bytes. ToBuffer
 * presents these bytes to a bank, and WritePcmDataFile puts sample data at the path the test got
 * from that bank. The builder's methods all write into one FlatBufferBuilder, so strings, vectors
 * and inner tables must be complete before the table that holds them is begun.
 */
#pragma once

#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/SampleBankBase.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quorvane::Testing
{
namespace FB = TavuFlatSampleBank;

// A data root of the test's own, removed afterwards.
class TempDataRoot
{
  public:
    // The root is set by a static call and so holds for the whole process. mFolder is a member, so
    // the folder already exists when this body runs.
    TempDataRoot() { SampleBankBase::SetFallbackDataRoot(mFolder.Path()); }
    // Runs before mFolder is destroyed, so the root stops pointing at the folder before the folder
    // goes. An earlier root is not restored, which is why two of these objects cannot be nested.
    ~TempDataRoot() { SampleBankBase::SetFallbackDataRoot(std::string()); }
    const std::string& Path() const { return mFolder.Path(); }
    // Where the banks of this data root lie: its sound library's folder.
    std::string Collections() const { return mFolder.Path() + "/Internal/Collections"; }

  private:
    TemporaryFolder mFolder{"quorvane-bank"};
};

// One sample's data as a test wants it. Designated initializers set what matters to the case; the
// defaults give 1000 mono frames of 2 bytes, 2000 bytes in all.
struct SourceLayout
{
    int8_t fileIndex = 0;
    // Counted in bytes, unlike the frame count below.
    uint32_t offset = 0;
    uint32_t frames = 1000;
    uint8_t channels = 1;
    uint8_t bytes = 2;
    // first, last pairs
    std::vector<std::pair<uint32_t, uint32_t>> caches = {};
    // Where the first range lies in the bank's preloaded block; the others follow it.
    uint32_t preloadOffset = 0;
};

// Builds banks bottom-up as a writer of the format does.
class TestBankBuilder
{
  public:
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<FB::Sample>> samples;
    std::vector<flatbuffers::Offset<FB::MultiSample>> multiSamples;

    // The caches and their vector come first because FlatBuffers allows no other object to be
    // created while a table is open, and SampleDataSourceBuilder opens one.
    flatbuffers::Offset<FB::SampleDataSource> Source(const SourceLayout& layout)
    {
        std::vector<flatbuffers::Offset<FB::SampleStartCache>> caches;
        uint32_t preload = layout.preloadOffset;
        for (auto [first, last] : layout.caches)
        {
            caches.push_back(FB::CreateSampleStartCache(fbb, preload, first, last));
            // Both ends of a range belong to it, hence the + 1. The ranges {0, 999} and {10000,
            // 10999} with preloadOffset 0 get preload places 0 and 1000.
            preload += last - first + 1;
        }
        auto cacheVector = fbb.CreateVector(caches);
        FB::SampleDataSourceBuilder source(fbb);
        source.add_pcm_file_index(layout.fileIndex);
        source.add_file_offset_bytes(layout.offset);
        source.add_num_sample_frames(layout.frames);
        source.add_sample_rate(48000);
        source.add_sample_size_bytes(layout.bytes);
        source.add_num_channels(layout.channels);
        source.add_sample_start_caches(cacheVector);
        return source.Finish();
    }

    // Returns the sample's index, which zones and reference samples use to name it. Left out, the
    // end offset is passed as 0 and not as layout.frames, unlike in AddSampleWithStarts.
    int AddSourceSample(const SourceLayout& layout = SourceLayout(), uint32_t end = 0)
    {
        auto source = Source(layout);
        FB::SampleBuilder sample(fbb);
        sample.add_data_location_type(FB::SampleDataLocation::SampleDataSource);
        sample.add_data_location(source.Union());
        sample.add_end_offset_sample_frames(end);
        samples.push_back(sample.Finish());
        return static_cast<int>(samples.size()) - 1;
    }

    // A sample of its own data with additional start offsets (frames).
    int AddSampleWithStarts(const SourceLayout& layout, const std::vector<uint32_t>& additional,
                            bool alwaysReverse = false)
    {
        auto source = Source(layout);
        // Made before SampleBuilder opens its table. An empty list still becomes a vector, of
        // length 0.
        auto starts = fbb.CreateVector(additional);
        FB::SampleBuilder sample(fbb);
        sample.add_data_location_type(FB::SampleDataLocation::SampleDataSource);
        sample.add_data_location(source.Union());
        sample.add_end_offset_sample_frames(layout.frames);
        sample.add_additional_start_offset_sample_frames(starts);
        sample.add_always_reverse(alwaysReverse);
        samples.push_back(sample.Finish());
        return static_cast<int>(samples.size()) - 1;
    }

    // Adds a sample that has no data of its own but names another by index. The index is not
    // checked against the samples added so far.
    int AddReferenceSample(uint16_t index)
    {
        auto reference = FB::CreateSampleReference(fbb, index);
        samples.push_back(FB::CreateSample(fbb, FB::SampleDataLocation::SampleReference, reference.Union()));
        return static_cast<int>(samples.size()) - 1;
    }

    // The keys must fit an int8_t, as 0 to 127 do. The returned offset is only good inside this
    // builder's buffer, so it has to go to AddMultiSample of the same object.
    flatbuffers::Offset<FB::KeyZone> Zone(int bottom, int top, uint16_t sample,
                                          FB::ChannelSelect channel = FB::ChannelSelect::Original)
    {
        auto reference = FB::CreateSampleReference(fbb, sample, channel);
        FB::KeyZoneBuilder zone(fbb);
        zone.add_sample_reference(reference);
        zone.add_bottom_key(static_cast<int8_t>(bottom));
        zone.add_top_key(static_cast<int8_t>(top));
        zone.add_original_key(60);
        return zone.Finish();
    }

    void AddMultiSample(const std::vector<flatbuffers::Offset<FB::KeyZone>>& zones,
                        int8_t validStartOffsets = 0, const char* name = "Multi")
    {
        auto nameOffset = fbb.CreateString(name);
        auto zoneVector = fbb.CreateVector(zones);
        multiSamples.push_back(FB::CreateMultiSample(fbb, nameOffset, zoneVector, validStartOffsets));
    }

    // One multisample with one zone over 0..127 on sample 0.
    void AddSimpleMultiSample() { AddMultiSample({Zone(0, 127, 0)}); }

    // Call it once and last, since it closes the buffer. The bytes are copied out, so the result
    // outlives the builder.
    std::vector<uint8_t> Finish(int bankNumber = 5, const char* vendor = "Tavu")
    {
        auto vendorOffset = fbb.CreateString(vendor);
        auto bankName = fbb.CreateString("Test Bank");
        auto multiVector = fbb.CreateVector(multiSamples);
        auto sampleVector = fbb.CreateVector(samples);
        FB::FinishBankBuffer(
            fbb, FB::CreateBank(fbb, 0, bankNumber, vendorOffset, bankName, multiVector, sampleVector));
        return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
    }
};

inline SampleBankBuffer ToBuffer(const std::vector<uint8_t>& bytes)
{
    return SampleBankBuffer(bytes.data(), bytes.size());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from their neighbours, so that a misplaced read shows.
inline std::vector<uint8_t> PatternBytes(std::size_t count, unsigned seed = 1)
{
    std::vector<uint8_t> bytes(count);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 7
    // and byte 256 is 8.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// A data file as readers see it: a 64-byte head whose last word is the data
// size, then the data.
inline void WritePcmDataFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes(64, 0);
    const auto size = static_cast<uint32_t>(data.size());
    // Bytes 60 to 63 take the size in the host's byte order; the rest of the head stays zero.
    std::memcpy(bytes.data() + 60, &size, sizeof size);
    bytes.insert(bytes.end(), data.begin(), data.end());
    WriteFile(path, bytes);
}

// Runs a command and gives its standard output.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    // The status is what pclose reports, where 0 means the command ended with exit code 0. It is
    // written only if the pipe opened; otherwise the caller's starting value stays.
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    std::size_t got = 0;
    // Reads to the end before pclose, so that the command can write all its output before its pipe
    // is closed.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    const int result = ::pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}
} // namespace Quorvane::Testing
