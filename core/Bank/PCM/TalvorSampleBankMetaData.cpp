/*
 * Reads a bank's metadata through one open stream and writes a table that maps old multisample
 * references to new ones. ReadFileHeader has to run first: it checks the file's signature and
 * fills the counts from which ReadStereoMaps and ReadMultiSamples size their arrays. Each reader
 * starts at the byte where the one before it stopped, so the order of calls must follow the layout
 * of the file. The remapping table is independent of the reader and goes out as one protobuf
 * message.
 */
#include "Bank/PCM/TalvorSampleBankMetaData.h"

#include "Bank/PCM/TalvorSupport/TalvorMultiSampleRemapping.pb.h"
#include "Storage/CodedStream.h"

#include <cstdio>
#include <cstring>

namespace Quorvane
{
namespace
{
// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order: bytes 34 12 with width 2 give 0x1234.
uint32_t ReadLittleEndian(const uint8_t* bytes, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}
} // namespace

TalvorSampleBankMetaData::TalvorSampleBankMetaData(const std::string& path) : mFile(path, std::ios::binary) {}

// A short read fails and also leaves the stream in its failed state, so later reads fail too
// instead of resuming at a wrong position.
bool TalvorSampleBankMetaData::ReadBytes(void* buffer, std::size_t bytes)
{
    if (!mFile.is_open())
        return false;
    mFile.read(static_cast<char*>(buffer), static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(mFile.gcount()) == bytes;
}

bool TalvorSampleBankMetaData::ReadFileHeader()
{
    char magic[kMagicBytes];
    if (!ReadBytes(magic, sizeof magic) || std::memcmp(magic, kMagic, kMagicBytes) != 0)
    {
        std::printf("Bad metadata file\n");
        std::fflush(stdout);
        return false;
    }
    uint8_t version[2];
    if (!ReadBytes(version, sizeof version) || ReadLittleEndian(version, 2) < kMinimumVersion)
    {
        std::printf("Bad metadata file\n");
        std::fflush(stdout);
        return false;
    }
    uint8_t counts[4 * kNumCounts];
    if (!ReadBytes(counts, sizeof counts))
    {
        std::printf("Read array sizes failed\n");
        std::fflush(stdout);
        return false;
    }
    // Count i lies at byte 4 * i of the block, so the stereo map count (5) comes from bytes 20 to
    // 23. The counts stay unchanged unless the whole block was read.
    for (int i = 0; i < kNumCounts; ++i)
        mCounts[static_cast<std::size_t>(i)] = ReadLittleEndian(counts + 4 * i, 4);
    return true;
}

bool TalvorSampleBankMetaData::ReadStereoMaps()
{
    const uint32_t maps = GetCount(kCountStereoMaps);
    const uint32_t second = GetCount(kCountSecondArray);
    // Both limits are tested before either array is sized, so a damaged count cannot ask for a
    // huge allocation.
    if (maps > kMaxEntries || second > kMaxEntries)
        return false;
    mStereoMaps.assign(maps, StereoMap{0, 0});
    mSecondArray.assign(second, 0);
    // A read that fails part way leaves the arrays at full size with zeros in the unread entries.
    for (StereoMap& map : mStereoMaps)
    {
        uint8_t bytes[4];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        map.left = static_cast<uint16_t>(ReadLittleEndian(bytes, 2));
        map.right = static_cast<uint16_t>(ReadLittleEndian(bytes + 2, 2));
    }
    for (uint32_t& entry : mSecondArray)
    {
        uint8_t bytes[4];
        if (!ReadBytes(bytes, sizeof bytes))
            return false;
        entry = ReadLittleEndian(bytes, 4);
    }
    return true;
}

bool TalvorSampleBankMetaData::ReadMultiSamples()
{
    const uint32_t records = GetCount(kCountMultiSamples);
    if (records > kMaxEntries)
        return false;
    mMultiSamples.assign(records, MultiSampleRecord{});
    for (MultiSampleRecord& record : mMultiSamples)
    {
        if (!ReadBytes(record.data(), record.size()))
            return false;
    }
    return true;
}

std::array<uint8_t, 16> TalvorMultiSampleRemappingTable::MakeOldUuid(int bankValue, int space)
{
    std::array<uint8_t, 16> uuid = {};
    std::memcpy(uuid.data(), "TAVU", 4);
    // Bytes 4 to 11 and byte 14 stay zero. Bank 130 in space 1 gives 260 mod 256 + 1 = 5 in byte
    // 15; doubling the bank value leaves the lowest bit free for the space.
    uuid[12] = 'M';
    uuid[13] = 'S';
    uuid[15] = static_cast<uint8_t>((2 * bankValue) % 256 + space);
    return uuid;
}

bool TalvorMultiSampleRemappingTable::Write(const std::string& path) const
{
    TavuProtocolMessage::TalvorMultiSampleRemapping message;
    for (const auto& [key, value] : mEntries)
    {
        auto* remap = message.add_remap();
        remap->mutable_old_multisample()->set_uuid(reinterpret_cast<const char*>(key.uuid.data()),
                                                   key.uuid.size());
        remap->mutable_old_multisample()->set_index(key.index);
        remap->mutable_new_multisample()->set_uuid(reinterpret_cast<const char*>(value.uuid.data()),
                                                   value.uuid.size());
        remap->mutable_new_multisample()->set_channel_select(
            static_cast<TavuProtocolMessage::SampleReference::ChannelSelect>(value.channelSelect));
    }
    CodedStreamOutput output;
    if (!output.DoOpen(path, 0, true, true))
        return false;
    output.WriteSizedMessage(message);
    // A failed close is only reported; the result still tells just whether the file could be
    // opened.
    if (!output.Close())
        std::fprintf(stderr, "The multisample remap table %s was not written whole\n", path.c_str());
    return true;
}
} // namespace Quorvane
