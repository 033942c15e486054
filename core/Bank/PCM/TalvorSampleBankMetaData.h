#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace Quorvane
{
// The older product's metadata of one sample bank ("BankMetaData.img"):
// multisample names and stereo pairs, little-endian, read from the start.
class TalvorSampleBankMetaData
{
  public:
    static constexpr char kMagic[] = "PRELMMTD";
    static constexpr std::size_t kMagicBytes = 8;
    static constexpr uint16_t kMinimumVersion = 3;
    static constexpr int kNumCounts = 11;
    static constexpr int kCountMultiSamples = 0;
    static constexpr int kCountStereoMaps = 5;
    static constexpr int kCountSecondArray = 6;
    static constexpr std::size_t kMultiSampleRecordBytes = 28;
    static constexpr std::size_t kNameBytes = 24;
    // The counts come from the file: no array is taken larger than this.
    static constexpr uint32_t kMaxEntries = 1u << 20;

    struct StereoMap
    {
        uint16_t left;
        uint16_t right;
    };
    using MultiSampleRecord = std::array<char, kMultiSampleRecordBytes>;

    explicit TalvorSampleBankMetaData(const std::string& path);

    bool IsOpen() const { return mFile.is_open(); }
    bool ReadFileHeader();
    bool ReadStereoMaps();
    bool ReadMultiSamples();

    uint32_t GetCount(int index) const { return mCounts[static_cast<std::size_t>(index)]; }
    const std::vector<StereoMap>& GetStereoMaps() const { return mStereoMaps; }
    const std::vector<MultiSampleRecord>& GetMultiSamples() const { return mMultiSamples; }

  private:
    bool ReadBytes(void* buffer, std::size_t bytes);

    std::ifstream mFile;
    std::array<uint32_t, kNumCounts> mCounts = {};
    std::vector<StereoMap> mStereoMaps;
    std::vector<uint32_t> mSecondArray;
    std::vector<MultiSampleRecord> mMultiSamples;
};

// Old multisample references of the older product to the multisamples of a
// saved collection, in key order.
class TalvorMultiSampleRemappingTable
{
  public:
    struct OldSampleReference
    {
        std::array<uint8_t, 16> uuid;
        int32_t index;
        bool operator<(const OldSampleReference& other) const
        {
            return uuid != other.uuid ? uuid < other.uuid : index < other.index;
        }
    };
    struct NewSampleReference
    {
        std::array<uint8_t, 16> uuid;
        uint32_t channelSelect;
    };

    // Byte 15 = (2 B) mod 256 + space; space 0 multisamples, 1 stereo maps.
    static std::array<uint8_t, 16> MakeOldUuid(int bankValue, int space);

    void Set(const OldSampleReference& key, const NewSampleReference& value) { mEntries[key] = value; }
    bool Contains(const OldSampleReference& key) const { return mEntries.count(key) != 0; }
    const std::map<OldSampleReference, NewSampleReference>& GetEntries() const { return mEntries; }
    // One length-prefixed message; true when the file opened.
    bool Write(const std::string& path) const;

  private:
    std::map<OldSampleReference, NewSampleReference> mEntries;
};
} // namespace Quorvane
