// One outside ".wmss" file through the wave-motion parser: a parse either
// succeeds with every area inside the file and the PCM heap, or leaves
// nothing allocated; look-ups on what it built stay inside the sound maps.
#include "../TestPcmHeap.h"
#include "Bank/PCM/WaveMotionData.h"
#include "Storage/BinaryFile.h"
#include "Util/DynamicHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <boost/function.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace
{
using namespace Quorvane;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// One file per process, removed at exit.
const std::string& WmssPath()
{
    // The path is built once and the file is overwritten for each input.
    static const Testing::TemporaryFolder folder("quorvane-wmssfuzz");
    static const std::string file = folder / "input.wmss";
    return file;
}

void CheckLookups(const WaveMotionData& data)
{
    // Covers both lists at the ends of the key and velocity ranges and at points between. Whatever
    // key map was parsed, a sound must be -1 for none or a valid index into the sound maps.
    const WaveMotionKeyMapList& keys = data.GetKeyMapList();
    for (bool noteOn : {true, false})
        for (int note : {0, 40, 60, 66, 96, 127})
            for (int velocity : {0, 1, 64, 127})
            {
                WaveMotionKeyMapList::RectSoundInfo info{};
                keys.GetRectSoundInfo(info, (note - 69) * 65536, velocity, noteOn);
                for (int32_t sound : {info.lowerKeyLowerVelocitySound, info.lowerKeyUpperVelocitySound,
                                      info.upperKeyLowerVelocitySound, info.upperKeyUpperVelocitySound})
                    Require(sound >= -1 && sound < data.GetNumSoundMaps());
                // The key weight picks a side and does not blend, while the velocity weights may
                // take any value from 0 to 1.
                Require(info.keyWeight == 0.0f || info.keyWeight == 1.0f);
                Require(info.lowerKeyVelocityWeight >= 0.0f && info.lowerKeyVelocityWeight <= 1.0f);
                Require(info.upperKeyVelocityWeight >= 0.0f && info.upperKeyVelocityWeight <= 1.0f);
            }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PcmDynamicHeap* heap = BankPcmTests::PcmHeap();
    const std::string& path = WmssPath();
    {
        // The scope closes the stream, so the bytes are in the file before the reader opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }

    const int64_t freeBefore = heap->GetFreeBytes();
    {
        // wave is destroyed at the end of this scope, so the last heap check covers its destructor
        // too.
        WaveMotionData wave;
        BinaryFileRead reader;
        Require(reader.Open(path.c_str()));
        int progress = 0;
        // The callback adds up the bytes reported during the parse; on success the sum must be the
        // frame data plus the noise data.
        if (wave.ParseFile(
                reader, [&progress](int bytes) { progress += bytes; }, nullptr))
        {
            const int64_t areas = int64_t{wave.GetFrameDataBytes()} + wave.GetNoiseDataBytes();
            Require(areas == progress && areas <= static_cast<int64_t>(size));
            // Worked out in 64 bits so that large counts cannot wrap into a match. With 2 blocks
            // of 10 frames the area must be 20 frame records long.
            Require(wave.GetFrameDataBytes() == int64_t{wave.GetNumBlocks()} * wave.GetNumFrames() *
                                                    int64_t{sizeof(WaveMotionFrameData)});
            // An empty area needs no memory, so its pointer is checked only when it has bytes.
            Require(wave.GetFrameDataBytes() == 0 || heap->Contains(wave.GetFrameData()));
            Require(wave.GetNoiseDataBytes() == 0 || heap->Contains(wave.GetNoiseData()));
            CheckLookups(wave);
        }
        else
        {
            // Checked while wave still exists, so that its destructor cannot hide an allocation
            // left by a refused file.
            Require(wave.GetSoundMaps() == nullptr && wave.GetFrameData() == nullptr &&
                    wave.GetNoiseData() == nullptr && wave.GetKeyMapList().GetNumNodes() == 0);
            Require(heap->GetFreeBytes() == freeBefore);
        }
    }
    Require(heap->GetFreeBytes() == freeBefore);
    return 0;
}
