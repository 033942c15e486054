/*
 * Lays named fields over the raw bytes of each bank record, so a record can be filled by a plain
 * byte copy and then read through typed getters. ConvertFromBigEndian has to run once on a filled
 * record before any getter of a multi-byte field is used; single-byte getters give the same result
 * before and after it. The getters and the conversion share one set of byte offsets, so a
 * multi-byte field added to one must be added to the other. Field values are handed out as stored,
 * so range checks on indices and offsets fall to the caller.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The fixed-size records of a legacy ("Brisvane") sample bank. They arrive
// big-endian and unaligned; an import turns their multi-byte fields into
// native order in place. Every field is read and written with memcpy, never
// through a cast pointer.
namespace Quorvane::Brisvane
{
// The caller keeps offset + sizeof(T) within the record, as no length is passed in. T must be
// trivially copyable, and its width has to match the stored field.
template <class T> T ReadField(const uint8_t* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

template <class T> void WriteField(uint8_t* bytes, std::size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof value);
}

// The big-endian field at the offset rewritten in native order.
template <class T> void ConvertFieldFromBigEndian(uint8_t* bytes, std::size_t offset)
{
    // Shifting builds the value arithmetically, so the result is right on a host of either byte
    // order. The bytes 00 00 AC 44 give 0xAC44, which is 44100. All source bytes are read before
    // the write below replaces them, and T may be at most eight bytes wide.
    uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = value << 8 | bytes[offset + i];
    // The cast keeps the low bits, so a signed field regains its sign: FF FE read as int16_t
    // becomes -2.
    WriteField(bytes, offset, static_cast<T>(value));
}

struct Sample
{
    static constexpr std::size_t kSizeBytes = 86;
    static constexpr int kNumStartOffsets = 9;

    // Byte offsets.
    static constexpr std::size_t kSampleRate = 0;
    static constexpr std::size_t kLoopTune = 4;
    static constexpr std::size_t kFlags = 5;
    static constexpr std::size_t kNumChannels = 6;
    static constexpr std::size_t kBytesPerSample = 7;
    static constexpr std::size_t kStartOffset0 = 8;
    static constexpr std::size_t kStartOffset1 = 12;
    static constexpr std::size_t kLoopStart = 16;
    static constexpr std::size_t kEnd = 20;
    static constexpr std::size_t kReverseOneShotEnd = 24;
    static constexpr std::size_t kReverseOneShotStart = 28;
    // Start indices 2 to 8, four bytes apart.
    static constexpr std::size_t kStartOffset2 = 32;
    static constexpr std::size_t kDataOffsetBytes = 60;
    static constexpr std::size_t kPcmFileIndex = 64;
    static constexpr std::size_t kLoopFineTune = 66;
    // Channel 1's coefficients and factor follow channel 0's 8 bytes on.
    static constexpr std::size_t kCoefficient1 = 68;
    static constexpr std::size_t kCoefficient2 = 70;
    static constexpr std::size_t kNormalizationFactor = 72;
    static constexpr std::size_t kChannelStride = 8;
    static constexpr std::size_t kSharedDataIndex = 84;

    static constexpr uint8_t kFlagOneShot = 1 << 1;
    static constexpr uint8_t kFlagAlwaysReverse = 1 << 2;
    static constexpr uint8_t kFlagBoost12dB = 1 << 3;
    static constexpr uint8_t kFlagCompressed = 1 << 5;
    static constexpr uint8_t kFlagPlayFromRAM = 1 << 7;
    static constexpr uint16_t kOwnData = 0xFFFF;

    uint8_t bytes[kSizeBytes];

    // The start offsets are not contiguous: 0 and 1 sit at 8 and 12, and the rest begin at 32.
    // Index 8 gives 32 + 4 * 6 = 56, whose four bytes end just before kDataOffsetBytes at 60. A
    // negative index would wrap in the cast to size_t, so callers check the range first.
    static constexpr std::size_t StartOffsetPosition(int startIndex)
    {
        return startIndex == 0   ? kStartOffset0
               : startIndex == 1 ? kStartOffset1
                                 : kStartOffset2 + 4 * static_cast<std::size_t>(startIndex - 2);
    }

    void ConvertFromBigEndian()
    {
        // Each multi-byte field must be named exactly once over these three loops. On a
        // little-endian host a second conversion would swap the bytes back, which also means that
        // calling this method twice undoes it.
        for (std::size_t offset : {kSampleRate, kStartOffset0, kStartOffset1, kLoopStart, kEnd,
                                   kReverseOneShotEnd, kReverseOneShotStart, kDataOffsetBytes,
                                   kNormalizationFactor, kNormalizationFactor + kChannelStride})
            ConvertFieldFromBigEndian<uint32_t>(bytes, offset);
        // Starts at 2 because start offsets 0 and 1 are already in the list above.
        for (int index = 2; index < kNumStartOffsets; ++index)
            ConvertFieldFromBigEndian<uint32_t>(bytes, StartOffsetPosition(index));
        for (std::size_t offset :
             {kPcmFileIndex, kCoefficient1, kCoefficient2, kCoefficient1 + kChannelStride,
              kCoefficient2 + kChannelStride, kSharedDataIndex})
            ConvertFieldFromBigEndian<uint16_t>(bytes, offset);
    }

    // Native-order fields (after the import).
    uint32_t SampleRate() const { return ReadField<uint32_t>(bytes, kSampleRate); }
    int8_t LoopTune() const { return ReadField<int8_t>(bytes, kLoopTune); }
    uint8_t Flags() const { return bytes[kFlags]; }
    // For a mask of several bits this is true as soon as one of them is set.
    bool HasFlag(uint8_t flag) const { return (bytes[kFlags] & flag) != 0; }
    uint8_t NumChannels() const { return bytes[kNumChannels]; }
    uint8_t BytesPerSample() const { return bytes[kBytesPerSample]; }
    // 0 for an index outside 0..8.
    uint32_t StartOffset(int startIndex) const
    {
        if (startIndex < 0 || startIndex >= kNumStartOffsets)
            return 0;
        return ReadField<uint32_t>(bytes, StartOffsetPosition(startIndex));
    }
    uint32_t LoopStart() const { return ReadField<uint32_t>(bytes, kLoopStart); }
    uint32_t End() const { return ReadField<uint32_t>(bytes, kEnd); }
    uint32_t ReverseOneShotEnd() const { return ReadField<uint32_t>(bytes, kReverseOneShotEnd); }
    uint32_t ReverseOneShotStart() const { return ReadField<uint32_t>(bytes, kReverseOneShotStart); }
    uint32_t DataOffsetBytes() const { return ReadField<uint32_t>(bytes, kDataOffsetBytes); }
    uint16_t PcmFileIndex() const { return ReadField<uint16_t>(bytes, kPcmFileIndex); }
    int8_t LoopFineTune() const { return ReadField<int8_t>(bytes, kLoopFineTune); }
    // Channel 1 for 1, channel 0 for any other value.
    uint16_t Coefficient(int channel, int which) const
    {
        // Any nonzero which selects the second coefficient. Channel 1 with which 1 reads at 70 + 8
        // = 78.
        return ReadField<uint16_t>(bytes,
                                   (which == 0 ? kCoefficient1 : kCoefficient2) + ChannelOffset(channel));
    }
    uint32_t NormalizationFactor(int channel) const
    {
        return ReadField<uint32_t>(bytes, kNormalizationFactor + ChannelOffset(channel));
    }
    uint16_t SharedDataIndex() const { return ReadField<uint16_t>(bytes, kSharedDataIndex); }

  private:
    // Falling back to 0 keeps reads inside the record for any channel number, since the furthest
    // one, channel 1's factor at 72 + 8, ends right before kSharedDataIndex.
    static constexpr std::size_t ChannelOffset(int channel) { return channel == 1 ? kChannelStride : 0; }
};

struct KeyZone
{
    static constexpr std::size_t kSizeBytes = 22;

    static constexpr std::size_t kSampleIndex = 0;
    static constexpr std::size_t kChannelSelect = 2;
    static constexpr std::size_t kTopKey = 3;
    static constexpr std::size_t kOriginalKey = 4;
    static constexpr std::size_t kFlags = 5;
    static constexpr std::size_t kTune = 6;
    static constexpr std::size_t kRelativeLevel0 = 8;
    static constexpr std::size_t kRelativePan = 9;
    // Cutoff, resonance, attack, decay, drive, low boost.
    static constexpr std::size_t kRelativeParameters = 11;
    static constexpr int kNumRelativeParameters = 6;
    static constexpr std::size_t kFineTune = 20;
    static constexpr std::size_t kRelativeLevel1 = 21;

    uint8_t bytes[kSizeBytes];

    // Only these two fields span more than one byte among those the getters read. Tune is
    // converted as int16_t so that negative values survive.
    void ConvertFromBigEndian()
    {
        ConvertFieldFromBigEndian<uint16_t>(bytes, kSampleIndex);
        ConvertFieldFromBigEndian<int16_t>(bytes, kTune);
    }

    uint16_t SampleIndex() const { return ReadField<uint16_t>(bytes, kSampleIndex); }
    uint8_t ChannelSelect() const { return bytes[kChannelSelect]; }
    uint8_t TopKey() const { return bytes[kTopKey]; }
    uint8_t OriginalKey() const { return bytes[kOriginalKey]; }
    // Tests bit 0 alone; the other bits of the flags byte do not affect the result.
    bool FixedPitch() const { return (bytes[kFlags] & 1) != 0; }
    int16_t Tune() const { return ReadField<int16_t>(bytes, kTune); }
    int8_t FineTune() const { return ReadField<int8_t>(bytes, kFineTune); }
    // Serves the relative level, pan and parameter offsets, which need no conversion. The
    // parameters are read at kRelativeParameters + 0 to 5, so bytes 11 to 16.
    int8_t SignedByte(std::size_t offset) const { return ReadField<int8_t>(bytes, offset); }
};

struct MultiSample
{
    static constexpr std::size_t kSizeBytes = 28;

    static constexpr std::size_t kFirstKeyZone = 0;
    static constexpr std::size_t kNumKeyZones = 2;
    static constexpr std::size_t kValidStartOffsets = 3;
    static constexpr std::size_t kName = 4;
    static constexpr std::size_t kNameBytes = 24;

    uint8_t bytes[kSizeBytes];

    void ConvertFromBigEndian() { ConvertFieldFromBigEndian<uint16_t>(bytes, kFirstKeyZone); }

    uint16_t FirstKeyZone() const { return ReadField<uint16_t>(bytes, kFirstKeyZone); }
    uint8_t NumKeyZones() const { return bytes[kNumKeyZones]; }
    int8_t ValidStartOffsets() const { return ReadField<int8_t>(bytes, kValidStartOffsets); }
    // Points into this record, so it lives only as long as the record does. A name that fills all
    // 24 bytes has no terminator inside the record, so readers must stop after kNameBytes.
    const char* Name() const { return reinterpret_cast<const char*>(bytes + kName); }
};

// Received and not interpreted.
struct DrumSample
{
    static constexpr std::size_t kSizeBytes = 28;
    uint8_t bytes[kSizeBytes];
};

// Size and alignment together guarantee that there is no padding and that an array of records
// matches the packed layout byte for byte, starting at any address. A member added beside bytes
// would break this and stops the build here.
static_assert(sizeof(Sample) == Sample::kSizeBytes && alignof(Sample) == 1);
static_assert(sizeof(KeyZone) == KeyZone::kSizeBytes && alignof(KeyZone) == 1);
static_assert(sizeof(MultiSample) == MultiSample::kSizeBytes && alignof(MultiSample) == 1);
static_assert(sizeof(DrumSample) == DrumSample::kSizeBytes && alignof(DrumSample) == 1);
} // namespace Quorvane::Brisvane
