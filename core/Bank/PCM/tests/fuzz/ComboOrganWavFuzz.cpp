// The combo-organ WAV readers fed one outside file: the format check of
// both sample widths, directly and through a window, the card loader and
// the key-contact loader. Failures must leave the PCM heap as it was.
#include "../TestPcmHeap.h"
#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Bank/PCM/ComboOrganWaveData.h"
#include "Util/DynamicHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace
{
using namespace Quorvane;

// Accepts any content, so that even a broken file opens and can serve as the outer file of a
// window.
class WholeFile : public DataFormatReadBase
{
  protected:
    bool CheckFormat() override { return true; }
};

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// One folder per process, removed at exit.
const std::filesystem::path& Folder()
{
    struct Owned
    {
        // Members are initialised in declaration order: the folder exists when path is taken from
        // it, and both exist when the constructor makes the subfolders.
        Testing::TemporaryFolder folder{"quorvane-wavfuzz"};
        std::filesystem::path path = folder.Path();
        Owned()
        {
            std::filesystem::create_directories(path / "NoteOn");
            std::filesystem::create_directories(path / "NoteOff");
        }
    };
    static const Owned owned;
    return owned.path;
}

bool Write(const std::filesystem::path& path, const uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

template <class T> void ReadAll(ComboOrganWavFileReader<T>& reader, std::size_t fileSize)
{
    // Expects a reader that has accepted its file. The size is worked out in 64 bits: 0x80000000
    // frames of two bytes would wrap to 0 in 32 bits and pass the comparison.
    const uint32_t frames = reader.GetFrameCount();
    Require(frames != 0 && uint64_t{frames} * sizeof(T) <= fileSize);
    std::vector<T> samples(frames);
    Require(reader.Read(samples.data(), frames * sizeof(T)));
}

template <class T> void CheckDirectAndWindowed(const std::string& path, std::size_t size)
{
    ComboOrganWavFileReader<T> reader;
    if (reader.OpenFile(path.c_str()))
        ReadAll(reader, size);
    // A failed open must also drop the file the reader may still hold from the call above.
    Require(!reader.OpenFile("") && !reader.IsOpen());

    WholeFile outer;
    Require(outer.OpenFile(path.c_str()));
    // The second window starts 0 to 12 bytes in and not beyond the end; a file of 100 bytes gives
    // 9.
    const int begin = size > 0 ? static_cast<int>(size % 13) : 0;
    for (int start : {0, begin})
    {
        ComboOrganWavFileReader<T> window;
        if (window.OpenPartialDataFormat(&outer, start, 0))
            ReadAll(window, size);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PcmDynamicHeap* heap = BankPcmTests::PcmHeap();
    const std::filesystem::path& folder = Folder();
    const std::string wave = (folder / "C2.wav").string();
    // Every loader gets the same bytes. If a file cannot be written, the input is skipped.
    if (!Write(wave, data, size) || !Write(folder / "C3.wav", data, size) ||
        !Write(folder / "NoteOn" / "note-on-clean.wav", data, size) ||
        !Write(folder / "NoteOff" / "note-off-a-fast-1.wav", data, size))
        return 0;

    CheckDirectAndWindowed<short>(wave, size);
    CheckDirectAndWindowed<signed char>(wave, size);

    // Taken before the scope below, whose end destroys the card and the contacts, so that the last
    // check covers what their destructors give back.
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ComboOrganWaveDataBase::Card card;
        if (card.Load(folder.string(), ComboOrganCardC, 2, 2))
        {
            Require(card.GetWaveCount() == 2 && heap->Contains(card.GetWaveData()));
            const uint32_t length = card.GetWaveLength();
            Require(length >= 2 && length <= 734);
            // Both waves are the same file: equal blocks.
            const int16_t* first = card.GetWaveBlock(0);
            const int16_t* second = card.GetWaveBlock(1);
            // The comparison runs three samples past the wave length, so each block has to hold at
            // least length + 3 samples.
            Require(std::equal(first, first + length + 3, second));
            Require(card.GetPeakTable()[0] >= 0);
        }
        else
        {
            Require(card.GetWaveData() == nullptr && heap->GetFreeBytes() == freeBefore);
        }

        ComboOrganKeyContactData contacts;
        // Load must report success whatever the WAV bytes hold; the statistics show what was
        // usable. The two files are identical, so they count both or not at all, and a count of 1
        // is an error.
        Require(contacts.Load(folder.string()));
        const ComboOrganKeyContactData::Statistics statistics = contacts.GetStatistics();
        Require(statistics.count == 0 || statistics.count == 2);
    }
    Require(heap->GetFreeBytes() == freeBefore);
    return 0;
}
