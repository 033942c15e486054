/*
 * Checks how start caches, byte ranges of a sample's PCM data, are registered, loaded, used and
 * reclaimed. The usual path builds a one-sample bank, reaches a cache through the sample's data
 * source, asks for a load and polls the status until the background loader is done. The PCM heap
 * and the loader are shared by the suite, so tests for leftover blocks compare the free bytes
 * before and after. The last test takes another path: a bank preloads its caches from one file
 * into a single block that the caches do not own.
 */
#include "Bank/PCM/SampleStartCache.h"
#include "Bank/BackgroundLoader.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "ComboOrganTestFiles.h"
#include "Database/SoundLibrary.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/DynamicObjectPool.h"
#include "FlatBankTestSupport.h"
#include "Object/ProgressItem.h"
#include "Object/SoundLibraryBase.h"
#include "Util/DynamicHeap.h"
#include "Util/Thread.h"
#include "Util/tests/support/HeapCallCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace Quorvane
{
namespace
{
using namespace Testing;
using namespace BankPcmTests;

// Mono 16-bit frames at offset 0 of data file 0.
constexpr uint32_t kCacheTestFrames = 20000;

// Polls about once a millisecond, so a status held only briefly can be missed; wait for one the
// load comes to rest in, such as loaded or out of memory. After ten seconds it returns false, so a
// stuck load fails the test instead of hanging it.
bool WaitForCacheStatus(const SampleStartCache& cache, PoolObject::Status status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache.GetStatus() != status)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Thread::Sleep(1);
    }
    return true;
}

class CountingLoadListener : public PoolObject::LoadStatusListener
{
  public:
    void HandleAllLoadsComplete() override { ++completions; }
    void HandleLoadFailure(PoolObject*, PoolObject::Status status) override { lastFailure = status; }
    int completions = 0;
    PoolObject::Status lastFailure = PoolObject::StatusNotLoaded;
};

class StartCaches : public ::testing::Test
{
  protected:
    // Runs once, before the suite's first test. One heap and one loader serve all the tests here,
    // so a block left behind by one stays missing for the next.
    static void SetUpTestSuite()
    {
        PcmHeap();
        BackgroundLoader::GetInstance()->Initialize();
    }

    // One mono 16-bit sample of kCacheTestFrames frames; its data file is
    // written unless told otherwise.
    std::unique_ptr<SampleBankFlat> MakeBank(std::vector<std::pair<uint32_t, uint32_t>> caches = {},
                                             bool writeData = true, int bankNumber = 5)
    {
        // The caches are inclusive byte ranges, not frames: {1000, 5999} is 5000 bytes, frames 500
        // to 2999 of the mono 16-bit data. Banks with the same number share a data file path, so a
        // file written for one serves the next.
        TestBankBuilder builder;
        builder.AddSourceSample({.frames = kCacheTestFrames, .caches = std::move(caches)}, kCacheTestFrames);
        builder.AddSimpleMultiSample();
        auto bank = std::make_unique<SampleBankFlat>(ToBuffer(builder.Finish(bankNumber)));
        if (writeData)
            WritePcmDataFile(bank->GetPcmFilePath(0), data);
        return bank;
    }
    static SampleDataSourceBase* SourceOf(const SampleBankFlat& bank)
    {
        return bank.GetSample(0)->GetMutableSampleDataSource();
    }
    bool HoldsFileBytes(const SampleStartCache& cache) const
    {
        return cache.GetData() != nullptr &&
               std::memcmp(cache.GetData(), data.data() + cache.GetFirstByte(), cache.GetSizeBytes()) == 0;
    }

    TempDataRoot root;
    const std::vector<uint8_t> data = PatternBytes(kCacheTestFrames * 2);
};

TEST_F(StartCaches, RegisteredRangesArePagedWidenedAndClampedToTheData)
{
    auto bank = MakeBank();
    SampleDataSourceBase* source = SourceOf(*bank);
    // Two bytes a frame: frames 0 to 9999 are bytes 0 to 19999. With exact false the end is moved
    // out to 24511, while the start is already at 0.
    source->DoAddStartOffsetForCache(0, 9999, false, false);
    ASSERT_EQ(source->GetNumStartCaches(), 1);
    EXPECT_EQ(source->GetStartCache(0)->GetFirstByte(), 0u);
    EXPECT_EQ(source->GetStartCache(0)->GetLastByte(), 24511u);

    // Overlapping: the first cache grows, no second one.
    source->DoAddStartOffsetForCache(12200, 12300, false, true);
    // Taken exactly, frames 12200 to 12300 are bytes 24400 to 24601. They begin before the old end
    // of 24511, so the two merge into 0 to 24601.
    ASSERT_EQ(source->GetNumStartCaches(), 1);
    EXPECT_EQ(source->GetStartCache(0)->GetFirstByte(), 0u);
    EXPECT_EQ(source->GetStartCache(0)->GetLastByte(), 24601u);

    struct Case
    {
        int64_t start, end;
        bool reverse, exact;
        uint32_t first, last; // last 0: nothing registered
    } cases[] = {
        {15000, 15009, false, true, 30000, 30019}, // exactly as given
        {15005, 15005, false, true, 30010, 30011}, // overlaps, inside
        {19990, 30000, false, true, 39980, 39999}, // clamped to the data
        {18000, 17000, false, false, 0, 0},        // inverted: skipped
        {25000, 26000, false, false, 0, 0},        // past the data
        {16000, 16010, true, false, 0, 0},         // reversed: never cached
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        // A fresh bank for each case: on a shared source an overlapping range would widen an
        // earlier cache, and the count could not tell a merged range from a skipped one.
        auto fresh = MakeBank();
        SampleDataSourceBase* s = SourceOf(*fresh);
        s->DoAddStartOffsetForCache(c.start, c.end, c.reverse, c.exact);
        if (c.last == 0)
        {
            EXPECT_EQ(s->GetNumStartCaches(), 0);
            continue;
        }
        ASSERT_EQ(s->GetNumStartCaches(), 1);
        EXPECT_EQ(s->GetStartCache(0)->GetFirstByte(), c.first);
        EXPECT_EQ(s->GetStartCache(0)->GetLastByte(), c.last);
    }

    // The page end stops at the last byte of a short source.
    TestBankBuilder shortBuilder;
    shortBuilder.AddSourceSample({.frames = 5000});
    shortBuilder.AddSimpleMultiSample();
    SampleBankFlat shortBank(ToBuffer(shortBuilder.Finish()));
    SourceOf(shortBank)->DoAddStartOffsetForCache(0, 9999, false, false);
    ASSERT_EQ(SourceOf(shortBank)->GetNumStartCaches(), 1);
    EXPECT_EQ(SourceOf(shortBank)->GetStartCache(0)->GetLastByte(), 9999u);

    // The last byte is inclusive, so 7 to 7 holds one byte. The id is the object's own address,
    // unique only while the cache lives.
    const SampleStartCache single(source, 7, 7, false);
    EXPECT_EQ(single.GetSizeToLoadBytes(), 1);
    EXPECT_EQ(single.GetPoolObjectId(), static_cast<int64_t>(reinterpret_cast<intptr_t>(&single)));
    EXPECT_STREQ(single.GetPoolName(), "SampleStartCache");
}

TEST_F(StartCaches, TheBackgroundLoaderReadsTheRangeIntoThePcmHeap)
{
    auto bank = MakeBank({{1000, 5999}});
    SampleDataSourceBase* source = SourceOf(*bank);
    SampleStartCache* cache = source->GetStartCache(0);
    CountingLoadListener listener;
    ASSERT_TRUE(source->UsePcmForStartOffset(500, false, PoolLoader::LoadPriority2, &listener));
    ASSERT_TRUE(WaitForCacheStatus(*cache, PoolObject::StatusLoaded));
    EXPECT_TRUE(HoldsFileBytes(*cache));
    EXPECT_TRUE(PcmHeap()->Contains(cache->GetData()));
    EXPECT_EQ(listener.completions, 1);
    EXPECT_TRUE(source->IsDataLoadedForStartOffset(500, false));
    // Being loaded is not enough: reverse playback is refused, and frame 3000 starts at byte 6000,
    // one past the cache's last.
    EXPECT_FALSE(source->IsDataLoadedForStartOffset(500, true));
    EXPECT_FALSE(source->IsDataLoadedForStartOffset(3000, false));

    // The frame's bytes and the whole frames from there to the cache's end.
    int frames = 0;
    // From frame 500, at byte 1000, (6000 - 1000) / 2 = 2500 frames are left. Frame 2999 starts at
    // byte 5998, which is 4998 into the block, and is the last whole one.
    const uint8_t* bytes = source->GetSampleDataForStartOffset(500, false, frames);
    EXPECT_EQ(bytes, cache->GetData());
    EXPECT_EQ(frames, 2500);
    EXPECT_EQ(source->GetSampleDataForStartOffset(2999, false, frames), cache->GetData() + 4998);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(source->GetSampleDataForStartOffset(2999, true, frames), nullptr);

    // What goes into DSP words: the pool's DSP base plus the offset in the pool.
    const auto offset =
        static_cast<uint64_t>(reinterpret_cast<const char*>(bytes) - PcmHeap()->GetPoolBegin());
    EXPECT_EQ(SampleDataSourceBase::GetDspAddressOfPcmData(bytes),
              static_cast<uint32_t>(DspSharedMemHostInterface::kPcmPoolBase + offset));
    int local = 0;
    EXPECT_EQ(SampleDataSourceBase::GetDspAddressOfPcmData(&local), 0u);

    // Widening a loaded cache reads it again in place.
    cache->Combine(0, 7999);
    EXPECT_EQ(cache->GetStatus(), PoolObject::StatusLoaded);
    EXPECT_EQ(cache->GetFirstByte(), 0u);
    EXPECT_TRUE(HoldsFileBytes(*cache));

    source->ReleasePcmForStartOffset(500, false, false);
    EXPECT_EQ(cache->GetReferenceCount(), 0);
}

TEST_F(StartCaches, FailedAndCancelledLoadsLeaveNothingAllocated)
{
    auto bank = MakeBank({{0, 999}});
    SampleDataSourceBase* source = SourceOf(*bank);
    const int64_t freeBefore = PcmHeap()->GetFreeBytes();

    // More than the whole PCM heap.
    SampleStartCache huge(source, 0, 16u << 20, false);
    // The data file has only 40000 bytes as well, so out of memory rather than load failed shows
    // that the block is claimed before the range is read.
    EXPECT_EQ(huge.DoBackgroundLoad(nullptr), PoolObject::StatusOutOfMemory);
    CountingLoadListener listener;
    huge.UsePcm(PoolLoader::LoadPriority2, &listener);
    ASSERT_TRUE(WaitForCacheStatus(huge, PoolObject::StatusOutOfMemory));
    EXPECT_EQ(listener.lastFailure, PoolObject::StatusOutOfMemory);
    huge.ReleasePcm(false);

    bool cancel = true;
    SampleStartCache* cache = source->GetStartCache(0);
    EXPECT_EQ(cache->DoBackgroundLoad(&cancel), PoolObject::StatusNotLoaded);
    EXPECT_EQ(cache->GetData(), nullptr);

    // A cancelled request: the load is dropped or stopped, and reclaiming
    // gives back whatever a finished one took.
    cache->RequestLoadPcm(PoolLoader::LoadPriority1);
    // After this the cache may be not loaded or already loaded, depending on how far the loader
    // got; only a load still running is ruled out. DeleteFromPool then brings both cases to not
    // loaded.
    BackgroundLoader::GetInstance()->CancelLoadRequest(cache, true);
    EXPECT_NE(cache->GetStatus(), PoolObject::StatusLoading);
    cache->DeleteFromPool();
    EXPECT_EQ(cache->GetStatus(), PoolObject::StatusNotLoaded);

    // Number 6 gives this bank a data file path of its own; bank 5's file was written at the top
    // of the test and would be found.
    auto missing = MakeBank({{0, 999}}, false, 6);
    EXPECT_EQ(SourceOf(*missing)->GetStartCache(0)->DoBackgroundLoad(nullptr), PoolObject::StatusLoadFailed);
    // A range past the end of a short file.
    WritePcmDataFile(missing->GetPcmFilePath(0), PatternBytes(500));
    // The range needs 1000 bytes and the file has 500: a short read fails the whole load rather
    // than leaving a partly filled cache.
    EXPECT_EQ(SourceOf(*missing)->GetStartCache(0)->DoBackgroundLoad(nullptr), PoolObject::StatusLoadFailed);

    EXPECT_EQ(PcmHeap()->GetFreeBytes(), freeBefore);
}

// A bank may go while the loader reads one of its caches: the load is
// stopped before the cache's source stops being one.
TEST_F(StartCaches, ABankDeletedWhileItsCachesLoadStopsTheLoadsFirst)
{
    const int64_t freeBefore = PcmHeap()->GetFreeBytes();
    for (int round = 0; round < 300; ++round)
    {
        // Only round 0 writes the file; later banks have the same number and read the same one.
        // The second range, 30000 bytes, gives the loader a longer read to be caught in.
        auto bank = MakeBank({{0, 999}, {10000, 39999}}, round == 0);
        SampleDataSourceBase* source = SourceOf(*bank);
        source->GetStartCache(0)->RequestLoadPcm(PoolLoader::LoadPriority1);
        source->GetStartCache(1)->RequestLoadPcm(PoolLoader::LoadPriority1);
        // Odd rounds give the loader a chance to run first, so the bank is more likely to go in
        // the middle of a load; even rounds more often catch the requests still waiting.
        if (round % 2 == 1)
            std::this_thread::yield();
        bank.reset();
    }
    EXPECT_EQ(PcmHeap()->GetFreeBytes(), freeBefore);
}

TEST_F(StartCaches, UseCountsMoveTheCacheOnAndOffTheSuggestionList)
{
    auto bank = MakeBank({{0, 1999}});
    SampleStartCache* cache = SourceOf(*bank)->GetStartCache(0);
    DynamicObjectPoolManager* pools = DynamicObjectPoolManager::GetInstance();

    cache->Suggest();
    EXPECT_EQ(pools->GetNewestSuggestion(), cache);
    ASSERT_TRUE(WaitForCacheStatus(*cache, PoolObject::StatusLoaded)); // the low-priority load

    cache->UsePcm(PoolLoader::LoadPriority2, nullptr);
    cache->UsePcm(PoolLoader::LoadPriority2, nullptr);
    EXPECT_EQ(cache->GetReferenceCount(), 2);
    // A cache in use is off the list. One release of two leaves the count at 1 and the cache still
    // off; the second brings it to 0 and offers it again as the newest.
    EXPECT_NE(pools->GetNewestSuggestion(), cache);
    cache->ReleasePcm(false);
    EXPECT_NE(pools->GetNewestSuggestion(), cache);
    cache->ReleasePcm(true);
    EXPECT_EQ(pools->GetNewestSuggestion(), cache);
    pools->RemoveSuggestion(cache);
    cache->ReleasePcm(false); // at 0: stays 0, offered again
    EXPECT_EQ(cache->GetReferenceCount(), 0);
    EXPECT_EQ(pools->GetNewestSuggestion(), cache);

    // Reclaiming frees the bytes; the cache stays, not loaded.
    pools->RemoveSuggestion(cache);
    cache->DeleteFromPool();
    EXPECT_EQ(cache->GetStatus(), PoolObject::StatusNotLoaded);
    EXPECT_EQ(cache->GetData(), nullptr);
    int frames = 0;
    EXPECT_EQ(SourceOf(*bank)->GetSampleDataForStartOffset(cache, 0, frames), nullptr);
    EXPECT_EQ(frames, 0);
}

TEST_F(StartCaches, TheNoteOnPathOfLoadedCachesTouchesNoHeap)
{
    auto bank = MakeBank({{0, 1999}});
    const SampleBase* sample = bank->GetSample(0);
    SampleStartCache* cache = SourceOf(*bank)->GetStartCache(0);
    // This use starts the load and is held until the last release below, so in the loop the count
    // moves between 1 and 2 and never falls to 0.
    ASSERT_TRUE(sample->UsePcmForStart(kStartIndexNormal, kStartIndexNormal, false, nullptr));
    ASSERT_TRUE(WaitForCacheStatus(*cache, PoolObject::StatusLoaded));

    StartCountingHeapCalls();
    // Results are gathered here and checked after counting stops, since an expectation inside the
    // loop could itself allocate. Each call stands left of && so that it runs even after an
    // earlier one returned false.
    bool all = true;
    for (int i = 0; i < 100; ++i)
    {
        all = sample->UsePcmForStart(kStartIndexNormal, kStartIndexNormal, false, nullptr) && all;
        all = sample->IsDataLoadedForStart(kStartIndexNormal) && all;
        sample->ReleasePcmForStart(kStartIndexNormal, kStartIndexNormal, false, false);
    }
    EXPECT_EQ(StopCountingHeapCalls(), 0);
    EXPECT_TRUE(all);
    // Reverse playback is never served from a start cache.
    EXPECT_FALSE(sample->UsePcmForStart(kStartIndexNormal, kStartIndexNormal, true, nullptr));
    EXPECT_FALSE(sample->IsDataLoadedForReverseOneShot());
    EXPECT_FALSE(sample->IsDataLoadedForReverseLoop());
    sample->ReleasePcmForStart(kStartIndexNormal, kStartIndexNormal, false, false);
    EXPECT_EQ(cache->GetReferenceCount(), 0);
}

TEST_F(StartCaches, APreloadedBankReadsItsStartCacheFileIntoOneBlock)
{
    TestBankBuilder builder;
    // The ranges are 1000, 1000 and 100 bytes long. In the block they start at 0, 1000 and 2000,
    // the last being the preloadOffset given to the second sample.
    builder.AddSourceSample({.frames = kCacheTestFrames, .caches = {{0, 999}, {4000, 4999}}});
    builder.AddSourceSample({.frames = kCacheTestFrames, .caches = {{100, 199}}, .preloadOffset = 2000});
    builder.AddReferenceSample(0);
    builder.AddSimpleMultiSample();
    const std::vector<uint8_t> bytes = builder.Finish();

    const std::string libraryRoot = root.Path() + "/Internal/";
    std::filesystem::create_directories(libraryRoot + "Collections/Sample/00-0005");
    SoundLibrary library(Poco::Path(libraryRoot), nullptr);
    // The engine is handed a pointer to this local library, so the test sets it back to null at
    // its end.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    library.SetCollectionPreload(TavuUuid(0, TavuUuid::KindSample, 5, TavuUuid::CollectionIndex), true);

    // The block holds the three ranges back to back (2100 bytes).
    const std::vector<uint8_t> block = PatternBytes(2100, 9);
    {
        SampleBankFlat probe(ToBuffer(bytes));
        WritePcmDataFile(probe.GetPcmFilePath(SampleBankBase::kStartCacheFileIndex), block);
        WritePcmDataFile(probe.GetPcmFilePath(0), data);
    }
    SampleBankFlat bank(ToBuffer(bytes));
    ASSERT_TRUE(bank.AreStartCachesPreloadable());
    EXPECT_TRUE(bank.ValidateBank());
    EXPECT_EQ(bank.GetPreloadSampleCacheSizeBytes(), 2100u);

    const uint32_t allocationsBefore = PcmHeap()->GetAllocationCount();
    ProgressItem progress("Loading", 2100);
    ASSERT_TRUE(bank.PreloadSampleCache(&progress));
    EXPECT_EQ(PcmHeap()->GetAllocationCount(), allocationsBefore + 1);
    EXPECT_EQ(progress.GetCurrentProgressValue(), 2100);
    EXPECT_TRUE(bank.IsSampleCachePreloaded());

    SampleDataSourceBase* first = bank.GetSample(0)->GetMutableSampleDataSource();
    ASSERT_EQ(first->GetNumStartCaches(), 2);
    ASSERT_EQ(bank.GetSample(1)->GetMutableSampleDataSource()->GetNumStartCaches(), 1);
    SampleStartCache* second = first->GetStartCache(1);
    // The bytes belong to the shared block and the preload holds a use of its own, so
    // DeleteFromPool must change nothing: this cache covers only bytes 1000 to 1999 of the block.
    EXPECT_FALSE(second->OwnsData());
    EXPECT_TRUE(second->IsLoaded());
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_EQ(std::memcmp(second->GetData(), block.data() + 1000, 1000), 0);
    const uint8_t* before = second->GetData();
    second->DeleteFromPool();
    EXPECT_EQ(second->GetData(), before);
    EXPECT_TRUE(second->IsLoaded());
    EXPECT_EQ(std::memcmp(bank.GetSample(1)->GetMutableSampleDataSource()->GetStartCache(0)->GetData(),
                          block.data() + 2000, 100),
              0);

    // Ranges past the block are refused before anything is read.
    WritePcmDataFile(bank.GetPcmFilePath(SampleBankBase::kStartCacheFileIndex), PatternBytes(2099));
    // The file is now one byte short of the 2100 the ranges need, so the last range, 2000 to 2099,
    // ends past it.
    SampleBankFlat tooShort(ToBuffer(bytes));
    EXPECT_FALSE(tooShort.ValidateBank());
    EXPECT_FALSE(tooShort.PreloadSampleCache(nullptr));
    EXPECT_FALSE(tooShort.IsSampleCachePreloaded());
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}
} // namespace
} // namespace Quorvane
