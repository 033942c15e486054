/*
 * Checks in which order a view's page cache reads its pages, using a library without a database
 * and a view of made-up rows. Row ids equal positions in that view, and it logs the offset of each
 * page read and the number of counts under one mutex. The tests get a cache through GetCache, ask
 * it for records and then wait on the log, which may still be growing when ReadRecord returns.
 * ForgetReads empties the log between steps, so that the next page logged belongs to the step
 * under test.
 */
#include "Database/SoundDatabaseViewBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Quorvane;

namespace
{

// Enough of a library to send sound notices.
class CacheLibrary : public SoundLibraryBase
{
  public:
    CacheLibrary() : SoundLibraryBase(Poco::Path("/nonexistent/")) {}
    SoundDatabase* GetSoundDatabase() const override { return nullptr; }
    void Synchronize() override {}
};

// A view of `count` made-up rows that records which pages were read.
class RecordingView : public SoundDatabaseViewBase
{
  public:
    RecordingView(SoundLibraryBase* library, int count) : mLibrary(library), mCount(count) {}
    // Ends the cache while this class's overrides and members still exist; once the base
    // destructor runs, a read would no longer reach this ReadRecords or its mutex.
    ~RecordingView() override { DeleteCache(); }

    Object* GetAssociatedSoundList() const override { return nullptr; }
    SoundLibraryBase* GetSoundLibrary() const override { return mLibrary; }
    int CountResults() override
    {
        std::lock_guard lock(mMutex);
        ++mCounts;
        return mCount;
    }
    void ReadRecords(std::vector<Record>& records, int limit, int offset) override
    {
        records.clear();
        // The last page may be short: with 25 rows, limit 10 and offset 20 yield ids 20 to 24.
        for (int p = offset; p < offset + limit && p < mCount; ++p)
            records.emplace_back().set_id(p);
        std::lock_guard lock(mMutex);
        mOffsets.push_back(offset);
        mChanged.notify_all();
    }
    using SoundDatabaseViewBase::GetIndexOfRowID;
    int GetIndexOfRowID(long long rowId) override { return rowId < mCount ? static_cast<int>(rowId) : -1; }
    void GetRowIDOfIndex(const PositionSet&, RowSet&) override {}
    void GetRowIDOfIndex(const PositionSet&, std::vector<long long>&) override {}
    void SortConditionChanged() override
    {
        if (mCache != nullptr)
            mReadInHook = mCache->ReadRecord(0) != nullptr;
    }

    // The page reads seen once `n` were made (or the time ran out).
    std::vector<int> WaitForReads(std::size_t n, int pageSize)
    {
        std::unique_lock lock(mMutex);
        // The predicate covers reads made before the wait began and spurious wakeups. After 30
        // seconds the pages seen so far are returned, so a missing read shows as a failed
        // comparison instead of a hang.
        mChanged.wait_for(lock, std::chrono::seconds(30), [&] { return mOffsets.size() >= n; });
        std::vector<int> pages;
        for (int offset : mOffsets)
            pages.push_back(offset / pageSize);
        return pages;
    }
    int Counts()
    {
        std::lock_guard lock(mMutex);
        return mCounts;
    }
    void ForgetReads()
    {
        std::lock_guard lock(mMutex);
        mOffsets.clear();
    }

    Cache* mCache = nullptr;
    bool mReadInHook = false;

  private:
    SoundLibraryBase* mLibrary;
    int mCount;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<int> mOffsets;
    int mCounts = 0;
};

} // namespace

TEST(ViewCache, ReadsTheRequestedPageThenAheadThenBehind)
{
    CacheLibrary library;
    // Row 35 lies on page 3 (35 / 10). With ten slots the four pages after it are read, then the
    // three before it, nearest first; with four slots only page 4 follows.
    const struct
    {
        int slots;
        std::vector<int> pages;
    } cases[] = {{10, {3, 4, 5, 6, 7, 2, 1, 0}}, {4, {3, 4}}};
    for (const auto& c : cases)
    {
        RecordingView view(&library, 1000);
        SoundDatabaseViewBase::Cache* cache = view.GetCache(10, c.slots);
        const auto* record = cache->ReadRecord(35);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->id(), 35);
        EXPECT_EQ(view.WaitForReads(c.pages.size(), 10), c.pages) << c.slots;
        EXPECT_EQ(cache->ReadRecord(40)->id(), 40);
    }
}

TEST(ViewCache, EndsOfTheRowsAndResets)
{
    CacheLibrary library;
    RecordingView view(&library, 25);
    SoundDatabaseViewBase::Cache* cache = view.GetCache(10, 6);
    EXPECT_EQ(cache->GetNumResults(), 25);
    EXPECT_EQ(cache->ReadRecord(-1), nullptr);
    EXPECT_EQ(cache->ReadRecord(25), nullptr);
    EXPECT_EQ(cache->ReadRecord(24)->id(), 24);
    // Row 24 is on page 2, the last one, so nothing lies ahead and the page behind it comes next.
    EXPECT_EQ(view.WaitForReads(2, 10), (std::vector<int>{2, 1}));
    const int counts = view.Counts();

    // One added sound forgets every page: the count is asked again and the
    // page read again.
    view.ForgetReads();
    library.NotifySoundAdded(7);
    EXPECT_EQ(cache->ReadRecord(24)->id(), 24);
    EXPECT_EQ(view.Counts(), counts + 1);
    EXPECT_EQ(view.WaitForReads(1, 10).front(), 2);

    // A new sort order empties the cache before the view hears of it.
    view.mCache = cache;
    view.ForgetReads();
    view.SetSortCondition(SoundDatabaseViewBase::SortCondition());
    EXPECT_TRUE(view.mReadInHook);
    EXPECT_EQ(view.WaitForReads(1, 10).front(), 0);

    // Getting the cache again keeps the one cache, with the new sizes.
    EXPECT_EQ(view.GetCache(5, 2), cache);
    view.ForgetReads();
    EXPECT_EQ(cache->ReadRecord(24)->id(), 24);
    // With five rows to a page, row 24 has moved from page 2 to page 4 (24 / 5).
    EXPECT_EQ(view.WaitForReads(1, 5).front(), 4);

    SoundDatabaseViewBase::PositionSet positions;
    view.GetIndexOfRowID(SoundDatabaseViewBase::RowSet(), positions);
    EXPECT_TRUE(positions.IsEmpty());
}
