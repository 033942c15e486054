/*
 * Tests the way from WAV files to sample data in the PCM heap. Readers accept or refuse a file by
 * its format, a card gathers a run of note-named waves in one block with guard samples, a sample
 * holds a single file, and the wave data classes load a whole set of cards. The tests with a heap
 * balance note the free bytes first and compare them again after a failed load or once an inner
 * scope has destroyed the objects, so a block that was kept shows up as a difference.
 */
#include "Bank/PCM/ComboOrganWaveData.h"

#include "ComboOrganTestFiles.h"
#include "Util/Tlsf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace Quorvane::BankPcmTests
{
namespace
{

// One file opened by one of the two readers. The frame count is compared only for files that open,
// so refused rows carry 0.
struct ReaderCase
{
    const char* file;
    bool sixteenBit;
    bool opens;
    uint32_t frames;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.file << (c.sixteenBit ? " (16-bit reader)" : " (8-bit reader)");
}

class WavReaderTest : public testing::TestWithParam<ReaderCase>
{
};

TEST_P(WavReaderTest, ChecksTheFormat)
{
    const ReaderCase& c = GetParam();
    const std::string path = Wav(std::string("reader/") + c.file);
    ComboOrganWavFileReader<short> wide;
    ComboOrganWavFileReader<signed char> narrow;
    // The two readers are unrelated types to the conditional operator, so both sides are cast to
    // the base they share.
    ComboOrganWavFileReaderBase& reader = c.sixteenBit ? static_cast<ComboOrganWavFileReaderBase&>(wide)
                                                       : static_cast<ComboOrganWavFileReaderBase&>(narrow);
    EXPECT_EQ(reader.GetBytesPerSample(), c.sixteenBit ? 2u : 1u);
    ASSERT_EQ(reader.OpenFile(path.c_str()), c.opens);
    EXPECT_EQ(reader.IsOpen(), c.opens);
    if (!c.opens)
        return;
    EXPECT_EQ(reader.GetFrameCount(), c.frames);
    // The stream stands at the payload, which holds every frame.
    std::vector<char> payload(c.frames * reader.GetBytesPerSample());
    // For mono16.wav this reads 10 x 2 = 20 bytes, for mono8.wav 3 x 1 = 3. A stream left at the
    // wrong place, or a frame count set too high, could make it run out of data.
    EXPECT_TRUE(reader.Read(payload.data(), static_cast<unsigned>(payload.size())));
}

// Files whose sample width matters are listed for both readers: mono8.wav opens with 3 frames in
// the 8-bit reader and is refused by the 16-bit one. Bytes after the audio and other chunks are
// accepted, while a length that reaches beyond the file or the RIFF area is refused, as is a
// payload too small for one frame.
const ReaderCase kReaderCases[] = {
    {"mono16.wav", true, true, 10},
    {"stereo16.wav", true, false, 0},
    {"mono8.wav", true, false, 0},
    {"mono8.wav", false, true, 3},
    {"mono16.wav", false, false, 0},
    {"stereo16.wav", false, false, 0},
    {"float-tag.wav", true, false, 0},
    {"extensible-tag.wav", true, false, 0},
    {"riff-beyond-file.wav", true, false, 0},
    {"riff-exactly-file.wav", true, true, 10},
    {"trailing-bytes.wav", true, true, 10},
    {"odd-data.wav", true, true, 3},
    {"odd-data.wav", false, false, 0},
    {"other-chunks.wav", true, true, 10},
    {"data-beyond-file.wav", true, false, 0},
    {"data-beyond-riff.wav", true, false, 0},
    {"skipped-beyond-file.wav", true, false, 0},
    {"fmt-short.wav", true, false, 0},
    {"no-data.wav", true, false, 0},
    {"empty-data.wav", true, false, 0},
    {"one-byte-data.wav", true, false, 0},
    {"not-wave.wav", true, false, 0},
    {"empty.wav", true, false, 0},
    {"four-bytes.wav", true, false, 0},
    {"truncated.wav", true, false, 0},
    {"no-such-file.wav", true, false, 0},
};

// GoogleTest allows only letters, digits and underscores in these names and wants each one unique.
// The suffix keeps the rows of one file apart: mono8.wav becomes mono8_wav_16 and mono8_wav_8.
std::string ReaderCaseName(const testing::TestParamInfo<ReaderCase>& info)
{
    std::string name = std::string(info.param.file) + (info.param.sixteenBit ? "_16" : "_8");
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, WavReaderTest, testing::ValuesIn(kReaderCases), ReaderCaseName);

// The value expected at sample s of a wave, both counted from 0. It is a ramp whose steepness and
// offset depend on the wave, so a swapped wave or a shifted sample gives a different number:
// sample 255 of wave 1 is 127 * 2 * 10 + 1 = 2541.
int CardSample(int wave, int s)
{
    return (s - 128) * (wave + 1) * 10 + wave;
}

TEST(ComboOrganCard, LoadsSixWavesIntoOnePcmBlockWithGuardSamples)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    const uint32_t allocationsBefore = heap->GetAllocationCount();
    {
        ComboOrganWaveDataBase::Card card;
        // Asks for 6 waves from number 2 on, which are C#2.wav to C#7.wav.
        ASSERT_TRUE(card.Load(Wav("card"), ComboOrganCardCSharp, 2, 6));
        EXPECT_EQ(card.GetWaveCount(), 6);
        EXPECT_EQ(card.GetWaveLength(), 256u);
        // 6 waves x (256 + 3 guard samples) x 2 bytes = 3108.
        EXPECT_EQ(card.GetWaveDataBytes(), 3108u);

        // One block of the PCM heap, big enough for 6 x 259 samples.
        const int16_t* data = card.GetWaveData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(heap->Contains(data));
        EXPECT_EQ(heap->GetAllocationCount(), allocationsBefore + 1);
        // The allocator may round a request up, so the drop in free bytes is worked out from the
        // real block size plus the allocator's own overhead per block, not from 3108.
        const std::size_t block = tlsf_block_size(const_cast<int16_t*>(data));
        EXPECT_GE(block, 3108u);
        EXPECT_EQ(freeBefore - heap->GetFreeBytes(), static_cast<int64_t>(block + tlsf_alloc_overhead()));

        for (int i = 0; i < 6; ++i)
        {
            // Each wave takes 259 samples: a copy of its last sample, the 256 samples themselves,
            // then copies of its first two. Reading one sample before or two after the wave
            // therefore gives what a loop would give.
            const int16_t* stored = data + i * 259;
            EXPECT_EQ(card.GetWaveBlock(i), stored);
            EXPECT_EQ(stored[0], CardSample(i, 255)) << i;
            for (int s = 0; s < 256; ++s)
                ASSERT_EQ(stored[1 + s], CardSample(i, s)) << i << " " << s;
            EXPECT_EQ(stored[257], CardSample(i, 0));
            EXPECT_EQ(stored[258], CardSample(i, 1));
            // The peak is the largest magnitude of either sign. In wave 0 the first sample, -1280,
            // beats the last one, 1270.
            int peak = 0;
            for (int s = 0; s < 256; ++s)
                peak = std::max(peak, std::abs(CardSample(i, s)));
            EXPECT_EQ(card.GetPeakTable()[i], peak) << i;
        }
        // Wave 1 opens with the last sample of the second file, C#3.wav.
        EXPECT_EQ(data[259], CardSample(1, 255));
    }
    // The card is destroyed by now, so its block must be back in the heap.
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    EXPECT_EQ(heap->Check(), 0);
}

// The magnitude of -32768 is 32768, one more than a 16-bit sample can hold, so the table gets
// 32767 instead of a value that wraps to negative.
TEST(ComboOrganCard, PeakOfTheMostNegativeSampleIsLimited)
{
    ComboOrganWaveDataBase::Card card;
    // The result is dropped: the call is made for its effect, ahead of the load that takes memory
    // from this heap.
    PcmHeap();
    ASSERT_TRUE(card.Load(Wav("peak"), ComboOrganCardC, 2, 2));
    EXPECT_EQ(card.GetWaveLength(), 4u);
    EXPECT_EQ(card.GetPeakTable()[0], 32767);
    EXPECT_EQ(card.GetPeakTable()[1], 1234);
    // The limit applies to the table alone. The guard at index 0, a copy of the wave's last
    // sample, still holds -32768.
    EXPECT_EQ(card.GetWaveBlock(0)[0], -32768);
}

TEST(ComboOrganCard, AcceptsWaveLengthsFromTwoToSevenHundredThirtyFour)
{
    PcmHeap();
    ComboOrganWaveDataBase::Card card;
    ASSERT_TRUE(card.Load(Wav("shortest"), ComboOrganCardD, 2, 1));
    EXPECT_EQ(card.GetWaveLength(), 2u);
    const int16_t* block = card.GetWaveBlock(0);
    // The wave is 1, 2. Its last sample goes in front and its first two follow, which makes 2 + 3
    // = 5 samples even when the wave is no longer than its guard.
    EXPECT_EQ(std::vector<int16_t>(block, block + 5), (std::vector<int16_t>{2, 1, 2, 1, 2}));
    // The same card is loaded again, so the longest wave takes the place of the shortest.
    ASSERT_TRUE(card.Load(Wav("longest"), ComboOrganCardD, 2, 1));
    EXPECT_EQ(card.GetWaveLength(), 734u);
    EXPECT_EQ(card.GetWaveDataBytes(), 737u * 2);
}

// Every bad request is made twice, to a card that never loaded anything and to one that holds
// waves. The first must stay empty and the second must keep its block, its samples and its peaks.
TEST(ComboOrganCard, FailedLoadsTakeNothingAndKeepTheCardAsItWas)
{
    PcmDynamicHeap* heap = PcmHeap();
    struct Case
    {
        const char* folder;
        ComboOrganToneGeneratorCardIndex card;
        int count;
    };
    // The last rows have wrong arguments rather than bad files: no waves at all, an index one past
    // the last card, and an index below the first.
    const Case cases[] = {
        {"too-short", ComboOrganCardD, 1}, // 1 frame
        {"too-long", ComboOrganCardD, 1},  // 735 frames
        {"mismatch", ComboOrganCardD, 2},  // 256 then 255 frames
        {"gap", ComboOrganCardD, 3},       // D3.wav missing
        {"eight-bit", ComboOrganCardD, 1}, // refused by the 16-bit reader
        {"card", ComboOrganCardCSharp, 7}, // C#8.wav missing
        {"card", ComboOrganCardD, 1},      // no D waves there
        {"no-such-folder", ComboOrganCardC, 1},
        {"card", ComboOrganCardCSharp, 0},
        {"card", ComboOrganCardCount, 1},
        {"card", static_cast<ComboOrganToneGeneratorCardIndex>(-1), 1},
    };

    ComboOrganWaveDataBase::Card empty;
    ComboOrganWaveDataBase::Card loaded;
    ASSERT_TRUE(loaded.Load(Wav("peak"), ComboOrganCardC, 2, 2));
    const int16_t* data = loaded.GetWaveData();
    // A copy of the samples, since an unchanged pointer would not reveal that a failed load had
    // written into the block. Halving the byte count gives samples: 2 waves x (4 + 3) = 14.
    const std::vector<int16_t> contents(data, data + loaded.GetWaveDataBytes() / 2);

    for (const Case& c : cases)
    {
        // Taken while the loaded card holds its block, so both failures must leave this number
        // exactly as it is.
        const int64_t freeBefore = heap->GetFreeBytes();
        EXPECT_FALSE(empty.Load(Wav(c.folder), c.card, 2, c.count)) << c.folder;
        EXPECT_EQ(empty.GetWaveData(), nullptr);
        EXPECT_EQ(empty.GetPeakTable(), nullptr);
        EXPECT_EQ(empty.GetWaveCount(), 0);
        EXPECT_EQ(empty.GetWaveLength(), 0u);

        EXPECT_FALSE(loaded.Load(Wav(c.folder), c.card, 2, c.count)) << c.folder;
        EXPECT_EQ(loaded.GetWaveData(), data);
        EXPECT_EQ(loaded.GetWaveCount(), 2);
        EXPECT_EQ(loaded.GetWaveLength(), 4u);
        EXPECT_EQ(std::vector<int16_t>(data, data + contents.size()), contents);
        EXPECT_EQ(loaded.GetPeakTable()[0], 32767);
        EXPECT_EQ(heap->GetFreeBytes(), freeBefore) << c.folder;
    }
}

TEST(ComboOrganCard, ReloadReplacesThePreviousBlock)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ComboOrganWaveDataBase::Card card;
        ASSERT_TRUE(card.Load(Wav("card"), ComboOrganCardCSharp, 2, 6));
        const int64_t freeLoaded = heap->GetFreeBytes();
        // Starts one file later, at C#3.wav, and takes 5 waves, so the new wave 0 is the old wave
        // 1.
        ASSERT_TRUE(card.Load(Wav("card"), ComboOrganCardCSharp, 3, 5));
        EXPECT_EQ(card.GetWaveCount(), 5);
        EXPECT_EQ(card.GetWaveBlock(0)[0], CardSample(1, 255));
        // Five waves need 5 x 259 x 2 = 2590 bytes instead of 3108. The free space can grow only
        // if the old block was given back.
        EXPECT_GT(heap->GetFreeBytes(), freeLoaded);
    }
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganCard, NoteNamePrefixes)
{
    const char* expected[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int i = 0; i < ComboOrganCardCount; ++i)
        EXPECT_STREQ(GetComboOrganCardNotePrefix(static_cast<ComboOrganToneGeneratorCardIndex>(i)),
                     expected[i]);
    // The count is one past the last card and has no prefix.
    EXPECT_EQ(GetComboOrganCardNotePrefix(ComboOrganCardCount), nullptr);
}

TEST(ComboOrganSample, DataComesFromThePcmHeapWithItsGuardSamples)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ComboOrganSample<short> sample;
        sample.SetGuardCount(3);
        ASSERT_TRUE(sample.AllocateData(100));
        EXPECT_TRUE(heap->Contains(sample.GetData()));
        // The guard samples are added to the frames asked for, 100 + 3, but the frame count below
        // leaves them out.
        EXPECT_GE(tlsf_block_size(sample.GetData()), 103u * 2);
        EXPECT_EQ(sample.GetFrameCount(), 100u);
        // More than the pool holds: refused, and nothing is kept.
        EXPECT_FALSE(sample.AllocateData(0x7FFFFFFF));
        EXPECT_EQ(sample.GetData(), nullptr);
        EXPECT_EQ(sample.GetFrameCount(), 0u);
        // The first block of 100 frames is gone as well. A refused allocation empties the sample,
        // unlike a refused file load, which keeps the old data.
        EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
        // The sample can be used again after a refusal, and its destructor returns this block
        // before the last check.
        ASSERT_TRUE(sample.AllocateData(10));
    }
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

} // namespace
} // namespace Quorvane::BankPcmTests

namespace Quorvane::BankPcmTests
{
namespace
{
using ZR1WaveData = ComboOrganWaveData<ComboOrganToneGeneratorTraits<36, 7, 1>>;
using JexWaveData = ComboOrganWaveData<ComboOrganToneGeneratorTraits<36, 7, 12>>;

// The cards' PCM blocks in card order, written to a file beside the expected one.
template <class Data> std::string DumpCards(const Data& data, const std::string& path)
{
    // Truncating drops what an earlier dump left behind, so the comparison sees only this data.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        const ComboOrganWaveDataBase::Card& card = data.GetCard(i);
        out.write(reinterpret_cast<const char*>(card.GetWaveData()),
                  static_cast<std::streamsize>(card.GetWaveDataBytes()));
    }
    // Handing the path back lets the dump stand directly as an argument of the comparison.
    return path;
}

// cmp exits with 0 only for identical files. A file that is missing or differs in length gives
// another status and so counts as different.
bool SameFiles(const std::string& a, const std::string& b)
{
    const std::string command = "cmp '" + a + "' '" + b + "'";
    return std::system(command.c_str()) == 0;
}

TEST(ComboOrganWaveData, TheTwoShapesLoadTheirCardsAsThePythonModelPredicts)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ZR1WaveData zr1;
        ASSERT_TRUE(zr1.Load(Wav("tonegen/zr1")));
        EXPECT_EQ(zr1.GetCard(ComboOrganCardC).GetWaveCount(), 7);
        // With 1 as the last trait argument only card C has a seventh wave; with 12, as below,
        // every card has one.
        for (int i = 1; i < ComboOrganCardCount; ++i)
            EXPECT_EQ(zr1.GetCard(i).GetWaveCount(), 6) << i;
        EXPECT_EQ(zr1.GetCard(ComboOrganCardB).GetWaveLength(), 19u);
        EXPECT_TRUE(SameFiles(DumpCards(zr1, Wav("tonegen/zr1.loaded")), Wav("tonegen/zr1.expected")));

        JexWaveData jex;
        ASSERT_TRUE(jex.Load(Wav("tonegen/jex")));
        for (int i = 0; i < ComboOrganCardCount; ++i)
            EXPECT_EQ(jex.GetCard(i).GetWaveCount(), 7) << i;
        EXPECT_TRUE(SameFiles(DumpCards(jex, Wav("tonegen/jex.loaded")), Wav("tonegen/jex.expected")));
    }
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganWaveData, AMissingWaveFailsTheLoadAndLeavesNothingAllocated)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ZR1WaveData zr1;
        EXPECT_FALSE(zr1.Load(Wav("tonegen/zr1-no-c8")));
        EXPECT_EQ(zr1.GetCard(ComboOrganCardC).GetWaveData(), nullptr);
        // Compared while the object still exists, so the failed load itself must have released
        // what it took, not the destructor.
        EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    }
    {
        // The ZR-1 folder has no C#8.wav to D8.wav: the other shape fails at card C#.
        JexWaveData jex;
        // The load stops at card C#, and neither that card nor the one after it holds waves. Card
        // C comes earlier and has its files, so the free bytes are compared only after the object
        // is destroyed.
        EXPECT_FALSE(jex.Load(Wav("tonegen/zr1")));
        EXPECT_EQ(jex.GetCard(ComboOrganCardCSharp).GetWaveData(), nullptr);
        EXPECT_EQ(jex.GetCard(ComboOrganCardD).GetWaveData(), nullptr);
    }
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganSample, LoadsTheVibratoWaveWithItsGuardSample)
{
    PcmDynamicHeap* heap = PcmHeap();
    const int64_t freeBefore = heap->GetFreeBytes();
    {
        ComboOrganSample<short> sample(1);
        EXPECT_EQ(sample.GetGuardCount(), 1u);
        EXPECT_EQ(sample.GetName(), "");
        ASSERT_TRUE(sample.Load(Wav("sample/vibrato.wav")));
        EXPECT_EQ(sample.GetName(), "vibrato.wav");
        ASSERT_EQ(sample.GetFrameCount(), 5u);
        EXPECT_TRUE(heap->Contains(sample.GetData()));
        // Five frames and one guard sample: the sixth value repeats the first, 100.
        EXPECT_EQ(std::vector<short>(sample.GetData(), sample.GetData() + 6),
                  (std::vector<short>{100, -200, 300, -400, 500, 100}));

        ComboOrganSample<signed char> contact(0);
        ASSERT_TRUE(contact.Load(Wav("sample/contact8.wav")));
        // WAV files store 8-bit samples unsigned around 128, while the values expected here are
        // signed around 0.
        EXPECT_EQ(std::vector<signed char>(contact.GetData(), contact.GetData() + 3),
                  (std::vector<signed char>{0, 1, -1}));
    }
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
}

TEST(ComboOrganSample, FramesBeyondSixteenBitsAndDamagedFilesKeepTheSampleAsItWas)
{
    PcmDynamicHeap* heap = PcmHeap();
    ComboOrganSample<short> sample(1);
    ASSERT_TRUE(sample.Load(Wav("sample/max-frames.wav")));
    // 65535 is the largest count that fits 16 bits and is still accepted.
    EXPECT_EQ(sample.GetFrameCount(), 65535u);
    ASSERT_TRUE(sample.Load(Wav("sample/vibrato.wav")));
    // Taken after the second load, because each successful load replaces the block.
    const short* data = sample.GetData();
    const int64_t freeLoaded = heap->GetFreeBytes();
    // The refusals range from too many frames through damaged lengths and wrong formats to a file
    // that does not exist. After each one the data, frame count, name and free bytes must be those
    // of vibrato.wav.
    for (const char* file :
         {"sample/too-many-frames.wav", "reader/data-beyond-file.wav", "reader/truncated.wav",
          "reader/stereo16.wav", "reader/mono8.wav", "reader/fmt-short.wav", "reader/riff-beyond-file.wav",
          "reader/empty-data.wav", "reader/float-tag.wav", "no-such-file.wav"})
    {
        EXPECT_FALSE(sample.Load(Wav(file))) << file;
        EXPECT_EQ(sample.GetData(), data) << file;
        EXPECT_EQ(sample.GetFrameCount(), 5u) << file;
        EXPECT_EQ(sample.GetName(), "vibrato.wav") << file;
        EXPECT_EQ(heap->GetFreeBytes(), freeLoaded) << file;
    }
}

} // namespace
} // namespace Quorvane::BankPcmTests
