/*
 * Keeps a view's columns and conditions, converts between row ids and positions through the
 * derived view's operations, and serves records through a paged cache. A reader's request fills
 * its page on the reader's own thread and wakes a second thread, which reads neighbouring pages
 * one at a time. Both share the slots, the two page maps and the result count under one data
 * mutex, held while the view is queried. Library notices only set a flag, and whichever thread
 * next takes that mutex to read carries out the reset.
 */
#include "Database/SoundDatabaseViewBase.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace Quorvane
{

namespace
{
constexpr int kStopTimeoutMs = 5000;
// Also bounds how long an idle read-ahead goes without checking for a stop request, so it stays
// well below kStopTimeoutMs.
constexpr int kIdleWaitMs = 1000;
constexpr int kPrefetchPauseMs = 100;
constexpr int kThreadPriority = 5;
} // namespace

SoundDatabaseViewBase::SoundDatabaseViewBase(const Columns& readColumns, const SortCondition& sort,
                                             const SearchCondition& search)
    : mReadColumns(readColumns), mSortCondition(sort), mSearchCondition(search)
{
}

SoundDatabaseViewBase::~SoundDatabaseViewBase()
{
    // Does nothing when the derived destructor has already deleted the cache. At this point the
    // derived operations that the cache thread calls no longer exist.
    DeleteCache();
}

void SoundDatabaseViewBase::DeleteCache()
{
    std::unique_ptr<Cache> gone;
    {
        // The cache's destructor waits for library notices in flight, and NotifyUpdated takes this
        // mutex, so destroying the cache under it could deadlock.
        std::lock_guard lock(mCacheMutex);
        gone = std::move(mCache);
    }
    // Stopped without the lock: a notice must not wait for its thread.
    gone.reset();
}

void SoundDatabaseViewBase::ReinitializeCache()
{
    if (mCache)
        mCache->Reinitialize();
}

void SoundDatabaseViewBase::SetSearchCondition(const SearchCondition& condition)
{
    mSearchCondition = condition;
    // The restarted read-ahead stays idle until a reader asks for a page, so it queries nothing
    // before the hook below has run.
    ReinitializeCache();
    SearchConditionChanged();
}

void SoundDatabaseViewBase::SetSortCondition(const SortCondition& condition)
{
    mSortCondition = condition;
    ReinitializeCache();
    SortConditionChanged();
}

void SoundDatabaseViewBase::SetReadColumns(const Columns& columns)
{
    // Passing GetReadColumns() back skips the copy but still empties the cache and runs the hook.
    if (&columns != &mReadColumns)
        mReadColumns = columns;
    ReinitializeCache();
    ReadColumnsChanged();
}

void SoundDatabaseViewBase::NotifyUpdated()
{
    // Runs on the thread that changed the library, which may hold the
    // database while the read-ahead waits for it.
    {
        std::lock_guard lock(mCacheMutex);
        if (mCache)
            mCache->RequestReset();
    }
    // Called after the mutex is released, since a listener may call GetCache, which can take it.
    mListeners.Notify([this](Listener* listener) { listener->SoundDatabaseViewUpdated(this); });
}

SoundDatabaseViewBase::Cache* SoundDatabaseViewBase::GetCache(int pageSize, int slotCount)
{
    // Made and deleted only by the view's users, one at a time.
    if (mCache)
    {
        // The same cache object is kept, but its pages are dropped, so records read from it
        // earlier must not be used any more.
        mCache->Initialize(pageSize, slotCount);
        return mCache.get();
    }
    auto made = std::make_unique<Cache>(GetSoundLibrary(), this, pageSize, slotCount);
    std::lock_guard lock(mCacheMutex);
    mCache = std::move(made);
    return mCache.get();
}

void SoundDatabaseViewBase::GetAllRowIDs(RowSet& rows)
{
    const int count = CountResults();
    PositionSet positions;
    if (count > 0)
        positions.AddRange({0, count});
    GetRowIDOfIndex(positions, rows);
}

void SoundDatabaseViewBase::GetIndexOfRowID(const RowSet& rows, PositionSet& positions)
{
    if (rows.IsEmpty())
        return;
    // Walks whichever is smaller, the given set or the view. Found positions are added to those
    // already in the output.
    const int count = CountResults();
    if (rows.Size() <= count)
    {
        // Boundaries come in pairs, start included and end excluded: 3, 6, 9, 10 stands for the
        // rows 3, 4, 5 and 9.
        const auto& bounds = rows.GetBoundaries();
        for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
            for (long long id = bounds[k]; id < bounds[k + 1]; ++id)
            {
                const int position = GetIndexOfRowID(id);
                if (position >= 0)
                    positions.AddValue(position);
            }
        return;
    }
    // A client's set may be far larger than the view: walk the view instead,
    // taking each row's first position as the per-row form does.
    PositionSet all;
    if (count > 0)
        all.AddRange({0, count});
    std::vector<long long> ids;
    GetRowIDOfIndex(all, ids);
    // A row may occur more than once. For view rows 7, 4, 7 and a set holding 7, only position 0
    // is added.
    RowSet seen;
    for (std::size_t p = 0; p < ids.size(); ++p)
    {
        if (!rows.Contains(ids[p]) || seen.Contains(ids[p]))
            continue;
        seen.AddValue(ids[p]);
        positions.AddValue(static_cast<int>(p));
    }
}

// --- record cache ----------------------------------------------------------------

SoundDatabaseViewBase::Cache::Cache(SoundLibraryBase* library, SoundDatabaseViewBase* view, int pageSize,
                                    int slotCount)
    : Thread("DB cache"), mView(view)
{
    // Sizes the slots before joining the library, so the first notice meets a cache that is ready.
    Initialize(pageSize, slotCount);
    mLibrary.Join(library, this);
}

SoundDatabaseViewBase::Cache::~Cache()
{
    std::lock_guard control(mControlMutex);
    // A notice in flight only asks for a reset, which takes no control lock.
    mLibrary.LeaveAndWait(this);
    SetWakeUp();
    StopThread(kStopTimeoutMs);
}

void SoundDatabaseViewBase::Cache::Initialize(int pageSize, int slotCount)
{
    std::lock_guard control(mControlMutex);
    // Ends an idle wait early. The thread is stopped before the data mutex is taken, because it
    // needs that mutex to finish its pass.
    SetWakeUp();
    StopThread(kStopTimeoutMs);
    {
        std::lock_guard data(mDataMutex);
        mPageSize = std::max(pageSize, 1);
        mSlots.resize(static_cast<std::size_t>(std::max(slotCount, 1)));
        ResetData();
        mResetRequested = false;
    }
    {
        // A wake-up meant for the stopped thread is not the new one's.
        std::lock_guard lock(mWakeUpMutex);
        mWakeUp = false;
    }
    StartThread(kThreadPriority, SchedulingPolicy::OTHER);
}

void SoundDatabaseViewBase::Cache::Reinitialize()
{
    int pageSize = 1;
    int slotCount = 1;
    {
        // Released before Initialize, which waits for a thread that may be waiting for this mutex.
        std::lock_guard data(mDataMutex);
        pageSize = mPageSize;
        slotCount = static_cast<int>(mSlots.size());
    }
    Initialize(pageSize, slotCount);
}

void SoundDatabaseViewBase::Cache::ResetData()
{
    // A count of -1 means not yet asked for. The slots keep their old records, but with both maps
    // empty no lookup reaches them.
    mResultCount = -1;
    mPageOfSlot.clear();
    mSlotOfPage.clear();
    mNextSlot = 0;
    mRequestedPage = -1;
    mDirection = 1;
}

void SoundDatabaseViewBase::Cache::RequestReset()
{
    // Set before the wake-up, so the woken thread finds it.
    mResetRequested = true;
    SetWakeUp();
}

void SoundDatabaseViewBase::Cache::ApplyRequestedReset()
{
    // Needs the data mutex. The flag is cleared before the reset, so a request arriving meanwhile
    // leads to another one.
    if (mResetRequested.exchange(false))
        ResetData();
}

int SoundDatabaseViewBase::Cache::GetNumResults()
{
    // The mutex is recursive because ReadPage calls this with it already held.
    std::lock_guard data(mDataMutex);
    ApplyRequestedReset();
    if (mResultCount < 0)
        mResultCount = mView->CountResults();
    return mResultCount;
}

const SoundDatabaseViewBase::Record* SoundDatabaseViewBase::Cache::ReadRecord(int position)
{
    const int count = GetNumResults();
    if (position < 0 || position >= count)
        return nullptr;
    std::lock_guard data(mDataMutex);
    ApplyRequestedReset();
    // With a page size of 10, position 23 is page 2, offset 3.
    const int page = position / mPageSize;
    const int offset = position % mPageSize;
    if (page != mRequestedPage)
    {
        // After a reset the requested page is -1, so the first request always counts as forward.
        mDirection = page > mRequestedPage ? 1 : -1;
        mRequestedPage = page;
        SetWakeUp();
    }
    std::vector<Record>* slot = nullptr;
    const auto found = mSlotOfPage.find(page);
    if (found != mSlotOfPage.end())
        slot = &mSlots[static_cast<std::size_t>(found->second)];
    else
        slot = ReadPage(page);
    // The last page may be short, and a reset since the count was taken may have shrunk the
    // result.
    if (slot == nullptr || static_cast<int>(slot->size()) <= offset)
        return nullptr;
    return &(*slot)[static_cast<std::size_t>(offset)];
}

std::vector<SoundDatabaseViewBase::Record>* SoundDatabaseViewBase::Cache::ReadPage(int page)
{
    // Computed in 64 bits. Once the check passes, the start is below an int count, so the int
    // product further down cannot overflow.
    if (static_cast<long long>(page) * mPageSize >= GetNumResults())
        return nullptr;
    const int slots = static_cast<int>(mSlots.size());
    int slot = mNextSlot;
    const auto held = mPageOfSlot.find(slot);
    // Slots are reused in turn, but the one holding the requested page is passed over, since the
    // reader may still hold a pointer into it.
    if (held != mPageOfSlot.end() && held->second == mRequestedPage)
        slot = (slot + 1) % slots;
    const auto old = mPageOfSlot.find(slot);
    if (old != mPageOfSlot.end())
    {
        mSlotOfPage.erase(old->second);
        mPageOfSlot.erase(old);
    }
    mPageOfSlot[slot] = page;
    mSlotOfPage[page] = slot;
    std::vector<Record>& records = mSlots[static_cast<std::size_t>(slot)];
    mView->ReadRecords(records, mPageSize, page * mPageSize);
    mNextSlot = (slot + 1) % slots;
    return &records;
}

void SoundDatabaseViewBase::Cache::SetWakeUp()
{
    {
        std::lock_guard lock(mWakeUpMutex);
        mWakeUp = true;
    }
    mWakeUpCondition.notify_all();
}

bool SoundDatabaseViewBase::Cache::WaitForWakeUp(int timeoutMs)
{
    std::unique_lock lock(mWakeUpMutex);
    // The flag outlasts the notification, so a wake-up sent before the wait begins is not lost,
    // and several merge into one.
    const bool woken =
        mWakeUpCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mWakeUp; });
    mWakeUp = false;
    return woken;
}

void SoundDatabaseViewBase::Cache::Run()
{
    // A failed count or page read ends only the read-ahead. ReadRecord still loads pages on the
    // reader's thread.
    try
    {
        int seenPage = -1;
        int direction = 1;
        int step = 0;
        bool forward = true;
        {
            std::lock_guard data(mDataMutex);
            seenPage = mRequestedPage;
            direction = mDirection;
        }
        bool idle = seenPage < 0;
        while (!IsStopRequested())
        {
            if (idle)
            {
                if (!WaitForWakeUp(kIdleWaitMs))
                    continue;
            }
            else
            {
                Sleep(kPrefetchPauseMs);
            }
            if (IsStopRequested())
                return;
            std::lock_guard data(mDataMutex);
            ApplyRequestedReset();
            const int requested = mRequestedPage;
            // A new page or direction restarts the search around the requested page. After a reset
            // there is no such page, and the thread goes idle.
            if (requested != seenPage || mDirection != direction)
            {
                direction = mDirection;
                step = 0;
                forward = true;
                idle = requested < 0;
            }
            const int slots = static_cast<int>(mSlots.size());
            while (!idle)
            {
                // Step 0 is the requested page itself. With 8 slots and page 10 asked for going
                // forward, the first sweep covers pages 10 to 13, the second 10 down to 8. The six
                // pages fit the slots.
                const int limit = forward ? slots / 2 : slots - slots / 2 - 1;
                const long long candidate = forward ? requested + static_cast<long long>(direction) * step
                                                    : requested - static_cast<long long>(direction) * step;
                if (step >= limit || candidate < 0 || candidate * mPageSize >= GetNumResults())
                {
                    step = 0;
                    // The end of the forward sweep starts the backward one, and the end of that
                    // makes the thread idle.
                    idle = !forward;
                    forward = !forward;
                    continue;
                }
                ++step;
                if (mSlotOfPage.count(static_cast<int>(candidate)) != 0)
                    continue;
                ReadPage(static_cast<int>(candidate));
                // One page per pass, so the data mutex is free during the pause and a waiting
                // reader gets its turn.
                break;
            }
            seenPage = requested;
        }
    }
    catch (const std::exception&)
    {
        // The next Initialize starts the thread again.
    }
}

// The library tells on the thread that changed it, which may hold the
// database while the read-ahead waits for it: the reset must not wait.
void SoundDatabaseViewBase::Cache::SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet&)
{
    // The rows are ignored: one added row can shift all later positions, so pages and count are
    // dropped together.
    RequestReset();
}

void SoundDatabaseViewBase::Cache::SoundLibrarySoundRemoved(SoundLibraryBase*,
                                                            const SoundLibraryBase::RowSet&)
{
    RequestReset();
}

void SoundDatabaseViewBase::Cache::SoundLibrarySoundChanged(SoundLibraryBase*,
                                                            const SoundLibraryBase::RowSet&)
{
    // A changed value can move a row in the order or in and out of the search result, so this too
    // drops everything.
    RequestReset();
}

} // namespace Quorvane
