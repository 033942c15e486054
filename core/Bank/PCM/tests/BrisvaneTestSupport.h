/*
 * Builds legacy sample, key-zone and multisample records byte by byte for tests, and writes PCM
 * data files that a bank can find. A test fills a field struct and passes it to the matching
 * function, which places each value at its offset in a zeroed record. Values wider than a byte go
 * through PutBigEndian, so the bytes come out the same on any host.
 */
#pragma once

#include "Bank/PCM/BrisvaneRecords.h"
#include "Bank/PCM/MonolithicPcmFile.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "FlatBankTestSupport.h"
#include "Storage/CodedStream.h"

#include <cstring>
#include <string>
#include <vector>

// Legacy records as the upload service receives them: big-endian, at the
// byte offsets of the record layout.
namespace Quorvane::Testing
{
// Writes the most significant byte first: 0x1234 with width 2 uses shifts of 8 and 0 and stores
// 0x12, 0x34. Bits above the width are dropped, and the caller must leave width bytes of room
// after the offset.
inline void PutBigEndian(uint8_t* bytes, std::size_t offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// Left at its defaults, it describes one channel of 2-byte samples at 48000, ending at 1000 and
// with all start indices 0.
struct SampleRecordFields
{
    uint32_t sampleRate = 48000;
    int8_t loopTune = 0;
    uint8_t flags = 0;
    uint8_t channels = 1;
    uint8_t bytesPerSample = 2;
    // Start indices 0 to 8.
    uint32_t starts[9] = {};
    uint32_t loopStart = 0;
    uint32_t end = 1000;
    uint32_t reverseOneShotEnd = 0;
    uint32_t reverseOneShotStart = 0;
    uint32_t dataOffset = 0;
    uint16_t pcmFileIndex = 0;
    int8_t loopFineTune = 0;
    // [channel][coefficient 1, 2]
    uint16_t coefficients[2][2] = {};
    uint32_t normalization[2] = {};
    uint16_t sharedDataIndex = 0xFFFF;
};

inline Brisvane::Sample SampleRecord(const SampleRecordFields& f)
{
    // Zeroed first, so bytes that no field covers, such as 67, have a fixed value.
    Brisvane::Sample record = {};
    uint8_t* b = record.bytes;
    PutBigEndian(b, 0, f.sampleRate, 4);
    b[4] = static_cast<uint8_t>(f.loopTune);
    b[5] = f.flags;
    b[6] = f.channels;
    b[7] = f.bytesPerSample;
    PutBigEndian(b, 8, f.starts[0], 4);
    PutBigEndian(b, 12, f.starts[1], 4);
    PutBigEndian(b, 16, f.loopStart, 4);
    PutBigEndian(b, 20, f.end, 4);
    PutBigEndian(b, 24, f.reverseOneShotEnd, 4);
    PutBigEndian(b, 28, f.reverseOneShotStart, 4);
    // The first two starts sit at 8 and 12, ahead of the loop and end fields; the other seven
    // follow here from 32 to 56.
    for (int k = 2; k < 9; ++k)
        PutBigEndian(b, 32 + 4 * (k - 2), f.starts[k], 4);
    PutBigEndian(b, 60, f.dataOffset, 4);
    PutBigEndian(b, 64, f.pcmFileIndex, 2);
    b[66] = static_cast<uint8_t>(f.loopFineTune);
    // Each channel takes 8 bytes, two coefficients and then its normalization: channel 0 from 68,
    // channel 1 from 76.
    PutBigEndian(b, 68, f.coefficients[0][0], 2);
    PutBigEndian(b, 70, f.coefficients[0][1], 2);
    PutBigEndian(b, 72, f.normalization[0], 4);
    PutBigEndian(b, 76, f.coefficients[1][0], 2);
    PutBigEndian(b, 78, f.coefficients[1][1], 2);
    PutBigEndian(b, 80, f.normalization[1], 4);
    PutBigEndian(b, 84, f.sharedDataIndex, 2);
    return record;
}

struct KeyZoneRecordFields
{
    uint16_t sampleIndex = 0;
    uint8_t channelSelect = 0;
    uint8_t topKey = 127;
    uint8_t originalKey = 60;
    uint8_t flags = 0;
    int16_t tune = 0;
    int8_t level0 = 0;
    uint8_t pan = 64;
    // Cutoff, resonance, attack, decay, drive, low boost.
    int8_t parameters[6] = {};
    int8_t fineTune = 0;
    int8_t level1 = 0;
};

inline Brisvane::KeyZone KeyZoneRecord(const KeyZoneRecordFields& f)
{
    Brisvane::KeyZone record = {};
    uint8_t* b = record.bytes;
    PutBigEndian(b, 0, f.sampleIndex, 2);
    b[2] = f.channelSelect;
    b[3] = f.topKey;
    b[4] = f.originalKey;
    b[5] = f.flags;
    // Negative values are stored in two's complement, so a tune of -2 becomes 0xFF, 0xFE.
    PutBigEndian(b, 6, static_cast<uint16_t>(f.tune), 2);
    b[8] = static_cast<uint8_t>(f.level0);
    b[9] = f.pan;
    // The six parameters fill bytes 11 to 16; byte 10 and bytes 17 to 19 stay zero.
    for (int i = 0; i < 6; ++i)
        b[11 + i] = static_cast<uint8_t>(f.parameters[i]);
    b[20] = static_cast<uint8_t>(f.fineTune);
    b[21] = static_cast<uint8_t>(f.level1);
    return record;
}

// The name as its 24 bytes: shorter names are padded with the pad byte.
inline Brisvane::MultiSample MultiSampleRecord(uint16_t firstZone, uint8_t zones, int8_t validStartOffsets,
                                               const std::string& name, char pad = ' ')
{
    Brisvane::MultiSample record = {};
    uint8_t* b = record.bytes;
    PutBigEndian(b, 0, firstZone, 2);
    b[2] = zones;
    b[3] = static_cast<uint8_t>(validStartOffsets);
    // The whole field is padded before the name is copied over it. A 5-letter name leaves 19 pad
    // bytes, and one of 24 or more fills the field with no terminator.
    std::memset(b + 4, pad, 24);
    std::memcpy(b + 4, name.data(), std::min<std::size_t>(name.size(), 24));
    return record;
}

// A data file of the bank written as the upload service writes it.
inline void WriteBankPcmImage(const SampleBankBase& bank, uint32_t fileIndex,
                              const std::vector<uint8_t>& data)
{
    const std::string collection = "Legacy";
    std::filesystem::create_directories(bank.GetFolder());
    MonolithicPcmFile file(bank.GetFolder(), collection, bank.GetBankNumber(), fileIndex,
                           static_cast<uint32_t>(data.size()));
    // A failed ASSERT only leaves this function, so the calling test runs on unless it checks for
    // fatal failures itself.
    ASSERT_TRUE(file.WriteHeader(true));
    ASSERT_TRUE(file.GetOutputStream()->WriteRaw(data.data(), static_cast<int>(data.size())));
    file.WriteObjectInfo();
    // The bank has to derive the same path as the writer, or it would not find the file just
    // written.
    ASSERT_EQ(file.GetFilePath(), bank.GetPcmFilePath(fileIndex));
}
} // namespace Quorvane::Testing
