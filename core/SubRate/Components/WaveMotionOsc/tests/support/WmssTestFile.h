#pragma once

// A small ".wmss" file as the wave-motion data reader takes it: three keys,
// six sounds, one block; for the oscillator's and the electric piano's tests.

#include "Bank/PCM/tests/FlatBankTestSupport.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Quorvane::Testing::WmssTestFile
{
// Sound maps of the test file.
enum : int
{
    SoftSound = 0,     // key 60 at velocity 64: 4 frames at 0, 10, 20, 30
    HardSound = 1,     // key 60 at velocity 127: the same frames
    OneFrameSound = 2, // key 72 at velocity 127
    ReleaseSoft = 3,   // key 60 release list at velocity 63
    ReleaseHard = 4,   // key 60 release list at velocity 127
    ShortFrames = 5,   // key 84 at 127: frames at 0, 1 and 30001
    kSoundCount
};
constexpr int kNoiseSamples = 1000;

inline std::vector<uint8_t> SoundMap(int velocity, int32_t frames, int32_t firstFrame, int32_t noiseFirst,
                                     int8_t gain, int8_t release)
{
    std::vector<uint8_t> record(86, 0);
    auto put = [&](std::size_t at, auto value) { std::memcpy(record.data() + at, &value, sizeof value); };
    put(33, static_cast<int8_t>(velocity));
    put(35, gain);
    put(36, release);
    put(37, frames);
    put(41, firstFrame);
    put(61, int32_t{99}); // 100 samples
    put(65, noiseFirst);
    put(70, uint16_t{32768});
    put(72, uint16_t{65535});
    return record;
}

// A ".wmss" file as the data's reader takes it: one block.
inline std::string WriteWmss(const std::string& path)
{
    std::vector<uint8_t> out(48, 0);
    std::memcpy(out.data(), "WMMS", 4);
    out[45] = 1;
    auto append = [&](const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    auto chunk = [&](const char* tag, int64_t count, bool longCount)
    {
        append(tag, 4);
        append("\0\0\0\0", 4);
        if (longCount)
        {
            const auto c = static_cast<int32_t>(count);
            append(&c, 4);
        }
        else
        {
            const auto c = static_cast<uint16_t>(count);
            append(&c, 2);
        }
    };
    struct KeyMapEntry
    {
        int8_t key, noteOn, release;
        uint16_t firstNoteOn, firstRelease;
    };
    const std::vector<KeyMapEntry> keys{
        {60, 2, 2, SoftSound, ReleaseSoft}, {72, 1, 0, OneFrameSound, 0}, {84, 1, 0, ShortFrames, 0}};
    chunk("KMAP", static_cast<int64_t>(keys.size()), false);
    for (const KeyMapEntry& k : keys)
    {
        uint8_t record[8] = {static_cast<uint8_t>(k.key), static_cast<uint8_t>(k.noteOn),
                             static_cast<uint8_t>(k.release)};
        std::memcpy(record + 3, &k.firstNoteOn, 2);
        std::memcpy(record + 5, &k.firstRelease, 2);
        append(record, 8);
    }
    chunk("SMAP", kSoundCount, false);
    for (const auto& record :
         {SoundMap(64, 4, 0, 0, 0, 40), SoundMap(127, 4, 0, 100, -20, 60), SoundMap(127, 1, 4, 200, 0, 0),
          SoundMap(63, 0, 0, 300, 0, 0), SoundMap(127, 0, 0, 400, 0, 0), SoundMap(127, 3, 5, 500, 0, 0)})
        append(record.data(), record.size());
    const std::vector<int32_t> positions{0, 10, 20, 30, 0, 0, 1, 30001};
    chunk("FLST", static_cast<int64_t>(positions.size()), true);
    for (int32_t p : positions)
    {
        append(&p, 4);
        append("\0\0\0\0\0\0", 6);
    }
    chunk("FDAT", static_cast<int64_t>(positions.size()), true);
    const std::vector<uint8_t> frames = PatternBytes(positions.size() * 1026, 3);
    append(frames.data(), frames.size());
    chunk("SDAT", kNoiseSamples, true);
    const std::vector<uint8_t> noise = PatternBytes(kNoiseSamples * 2, 5);
    append(noise.data(), noise.size());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

} // namespace Quorvane::Testing::WmssTestFile
