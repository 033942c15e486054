/*
 * Parses wave motion files on the calling thread and checks what ends up in the data object and in
 * the PCM heap. A good file must yield its counts, sound maps, key maps and both sample areas.
 * Missing, damaged and cancelled loads must leave the object empty and the heap as it was. The
 * fixture points the shared pool at a temporary folder first, because the data object finds its
 * file through it.
 */
#include "Bank/PCM/WaveMotionData.h"

#include "Storage/BinaryFile.h"
#include "WaveMotionTestFiles.h"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace Quorvane::BankPcmTests
{
namespace
{
// A data root whose "WaveMotion" folder holds model 0's file; the pool
// reads its files from there.
class WaveMotionFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        heap = PcmHeap();
        WaveMotionDataPool::GetInstance()->Initialize(root.Path());
        std::filesystem::create_directories(root / "WaveMotion");
        freeBefore = heap->GetFreeBytes();
    }

    std::string ModelFile() const { return root / "WaveMotion/RhodesMarkI.wmss"; }

    // The heap comparison covers everything allocated since SetUp, so no other data object may
    // hold an area when this is called.
    void ExpectNothingAllocated(const WaveMotionData& data) const
    {
        EXPECT_EQ(data.GetSoundMaps(), nullptr);
        EXPECT_EQ(data.GetFrameList(), nullptr);
        EXPECT_EQ(data.GetFrameData(), nullptr);
        EXPECT_EQ(data.GetNoiseData(), nullptr);
        EXPECT_EQ(data.GetNumSoundMaps(), 0);
        EXPECT_EQ(data.GetNumFrames(), 0);
        EXPECT_EQ(data.GetNumNoiseSamples(), 0);
        EXPECT_EQ(data.GetKeyMapList().GetNumNodes(), 0);
        EXPECT_EQ(heap->GetFreeBytes(), freeBefore);
    }

    TempFolder root;
    PcmDynamicHeap* heap = nullptr;
    int64_t freeBefore = 0;
};

TEST_F(WaveMotionFileTest, LoadsFramesAndNoiseIntoThePcmHeap)
{
    MakeWmss(ModelFile(), "good");
    const std::string file = ReadWholeFile(ModelFile());
    WaveMotionData data;
    // The size to load is that of the whole file, whereas the progress checked below adds up just
    // the frame and noise areas.
    EXPECT_EQ(data.GetSizeToLoadBytes(), static_cast<int>(file.size()));

    int progressBytes = 0;
    bool cancel = false;
    ASSERT_EQ(data.LoadWaveMotionData([&](int bytes) { progressBytes += bytes; }, &cancel),
              PoolObject::StatusLoaded);

    using L = WmssLayout;
    EXPECT_EQ(data.GetNumBlocks(), L::kBlocks);
    EXPECT_EQ(data.GetNumSoundMaps(), L::kSoundMaps);
    EXPECT_EQ(data.GetNumFrames(), L::kFrames);
    EXPECT_EQ(data.GetNumNoiseSamples(), L::kNoiseSamples);
    ASSERT_EQ(data.GetFrameDataBytes(), L::kFrameDataBytes);
    ASSERT_EQ(data.GetNoiseDataBytes(), L::kNoiseDataBytes);
    EXPECT_EQ(progressBytes, L::kFrameDataBytes + L::kNoiseDataBytes);
    ASSERT_TRUE(heap->Contains(data.GetFrameData()));
    ASSERT_TRUE(heap->Contains(data.GetNoiseData()));
    EXPECT_EQ(std::memcmp(data.GetFrameData(), file.data() + L::kFrameDataOffset, L::kFrameDataBytes), 0);
    EXPECT_EQ(std::memcmp(data.GetNoiseData(), file.data() + L::kNoiseDataOffset, L::kNoiseDataBytes), 0);

    // Sound 4 uses frames 4 to 7 and noise samples 4 to 6. Its trim of -6 needs a signed read,
    // while the levels 32768 and 65535 would turn negative if read as signed 16-bit numbers.
    const WmssFile::SoundMap& sound = data.GetSoundMaps()[4];
    EXPECT_EQ(sound.VelocityPoint(), 100);
    EXPECT_EQ(sound.LevelTrim(), -6);
    EXPECT_EQ(sound.ReleaseAmount(), 40);
    EXPECT_EQ(sound.NumFrames(), 4);
    EXPECT_EQ(sound.FirstFrame(), 4);
    EXPECT_EQ(sound.NoiseLength(), 3);
    EXPECT_EQ(sound.FirstNoiseSample(), 4);
    EXPECT_EQ(sound.NoiseLevel(), 32768);
    EXPECT_EQ(sound.HarmonicLevel(), 65535);
    EXPECT_EQ(data.GetFrameList()[3].StartPosition(), 3000);

    // Note-on: keys 60, 72 and 96 (84's run is past the sound maps, -3 is
    // no key); release: keys 60 and 84.
    const WaveMotionKeyMapList& keys = data.GetKeyMapList();
    EXPECT_EQ(keys.GetNumKeyEntries(true), 3);
    EXPECT_EQ(keys.GetNumKeyEntries(false), 2);
    EXPECT_EQ(keys.GetNumNodes(), 8);
    WaveMotionKeyMapList::RectSoundInfo info{};
    // The pitch counts 65536 per key from key 69, so key 96 is 27 * 65536 = 1769472.
    keys.GetRectSoundInfo(info, (96 - 69) * 65536, 60, true);
    EXPECT_EQ(info.lowerKey, 96);
    // 257 is 1 * 256 + 1; an index read from one byte alone would come out as 1.
    EXPECT_EQ(info.lowerKeyLowerVelocitySound, 257) << "both bytes of the unaligned index";
    EXPECT_EQ(info.lowerKeyUpperVelocitySound, 258);
    // Velocity 60 lies halfway between the two sounds, hence equal weights.
    EXPECT_NEAR(info.lowerKeyVelocityWeight, 0.5f, 1e-6f);
    // With false the release list is searched. Key 84 exists only there, since its note-on run was
    // dropped.
    keys.GetRectSoundInfo(info, (84 - 69) * 65536, 60, false);
    EXPECT_EQ(info.lowerKey, 84);
    EXPECT_EQ(info.lowerKeyLowerVelocitySound, 5);

    data.Unload();
    ExpectNothingAllocated(data);
}

TEST_F(WaveMotionFileTest, MissingFileFails)
{
    WaveMotionData data;
    bool cancel = false;
    EXPECT_EQ(data.GetSizeToLoadBytes(), 0);
    // An empty progress function is allowed, and a missing file counts as a failure, not as not
    // loaded.
    EXPECT_EQ(data.LoadWaveMotionData({}, &cancel), PoolObject::StatusLoadFailed);
    ExpectNothingAllocated(data);
}

// Adds a parameter to the fixture: the name of the damaged variant that MakeWmss is to write.
class WaveMotionBadFileTest : public WaveMotionFileTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(WaveMotionBadFileTest, FailsWithNothingAllocated)
{
    MakeWmss(ModelFile(), GetParam());
    WaveMotionData data;
    bool cancel = false;
    EXPECT_EQ(data.LoadWaveMotionData({}, &cancel), PoolObject::StatusLoadFailed);
    // A failed load has to clean up after itself, as Unload is not called here.
    ExpectNothingAllocated(data);
}

INSTANTIATE_TEST_SUITE_P(Variants, WaveMotionBadFileTest,
                         ::testing::Values("fdat-short", "negative-blocks", "frames-past-file",
                                           "noise-past-file", "frame-data-past-file", "key-maps-past-file",
                                           "truncated", "bad-magic", "bad-tag"));

TEST_F(WaveMotionFileTest, CancellingYieldsNotLoaded)
{
    MakeWmss(ModelFile(), "good");
    {
        WaveMotionData data;
        // The flag is already set when the load begins. Cancelling gives StatusNotLoaded, which
        // keeps it apart from a failed load.
        bool cancel = true;
        EXPECT_EQ(data.LoadWaveMotionData({}, &cancel), PoolObject::StatusNotLoaded);
        ExpectNothingAllocated(data);
    }
    {
        // Cancelled between two chunks of the frame area.
        WaveMotionData data;
        bool cancel = false;
        int chunks = 0;
        EXPECT_EQ(data.LoadWaveMotionData(
                      [&](int)
                      {
                          // The callback runs during the load and changes the flag the loader was
                          // given by pointer, so the load has to look at it again after this
                          // chunk.
                          if (++chunks == 1)
                              cancel = true;
                      },
                      &cancel),
                  PoolObject::StatusNotLoaded);
        // One report in total shows that nothing more was read once the flag was set.
        EXPECT_EQ(chunks, 1);
        ExpectNothingAllocated(data);
    }
}

// Parses twice into one object without an Unload between, so the second pass has to give back the
// areas of the first.
TEST_F(WaveMotionFileTest, ReparsingReplacesTheData)
{
    MakeWmss(ModelFile(), "good");
    WaveMotionData data;
    for (int i = 0; i < 2; ++i)
    {
        // A new reader for each pass starts again at the beginning of the file.
        BinaryFileRead reader;
        ASSERT_TRUE(reader.Open(ModelFile().c_str()));
        ASSERT_TRUE(data.ParseFile(reader, {}, nullptr));
    }
    // Still 8 nodes and not 16: the key maps are replaced, not added to.
    EXPECT_EQ(data.GetKeyMapList().GetNumNodes(), 8);
    data.Unload();
    // A single Unload frees just the areas the object holds now, so areas lost in the second pass
    // would be missing here.
    EXPECT_EQ(heap->GetFreeBytes(), freeBefore) << "the first areas went back";
}

TEST_F(WaveMotionFileTest, FileNamesFollowTheModelTable)
{
    const WaveMotionDataPool* pool = WaveMotionDataPool::GetInstance();
    const char* const names[] = {"RhodesMarkI.wmss", "RhodesMarkII.wmss", "RhodesMarkV.wmss",
                                 "RhodesDyno.wmss",  "Wurlitzer200.wmss", "Wurlitzer200A.wmss"};
    // The model number is the index into the table, so the order of the names matters.
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(pool->GetFileNameForData(id), root / (std::string("WaveMotion/") + names[id]));
    // Numbers beyond either end of the table fall back to model 0's file.
    EXPECT_EQ(pool->GetFileNameForData(9), root / "WaveMotion/RhodesMarkI.wmss");
    EXPECT_EQ(pool->GetFileNameForData(-1), root / "WaveMotion/RhodesMarkI.wmss");
    EXPECT_STREQ(pool->GetName(), "WaveMotionData Pool");
}
} // namespace
} // namespace Quorvane::BankPcmTests
