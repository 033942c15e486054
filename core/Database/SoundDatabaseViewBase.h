#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseSearchCondition.pb.h"
#include "Database/SoundDatabaseSortCondition.pb.h"
#include "Object/SoundLibraryBase.h"
#include "Util/ListenerList.h"
#include "Util/SparseSet.h"
#include "Util/Thread.h"

namespace Quorvane
{

class Object;

// An ordered, paged list of sound-database rows (positions 0 to count - 1)
// given by a search condition, a sort condition and the columns its records
// carry; its listeners hear when the list may have changed.
class SoundDatabaseViewBase
{
  public:
    using Record = TavuProtocolMessage::SoundDatabase::Record;
    using SearchCondition = TavuProtocolMessage::SoundDatabase::SearchCondition;
    using SortCondition = TavuProtocolMessage::SoundDatabase::SortCondition;
    using RowSet = SparseSet<long long>;
    using PositionSet = SparseSet<int>;
    using Columns = std::vector<int32_t>;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void SoundDatabaseViewUpdated(SoundDatabaseViewBase* /*view*/) {}
    };

    // Serves records by position from pages read in advance: the page of the
    // position asked for on the reader's thread, its neighbours in the
    // reader's direction on the "DB cache" thread.
    class Cache : public Thread, public SoundLibraryBase::Listener
    {
      public:
        Cache(SoundLibraryBase* library, SoundDatabaseViewBase* view, int pageSize, int slotCount);
        ~Cache() override;

        // Forgets every page and restarts the read-ahead.
        void Initialize(int pageSize, int slotCount);
        // Initialize with the current page size and slot count.
        void Reinitialize();
        // Forgets every page at the next read, without waiting for the
        // read-ahead: for notices from threads that may hold the database
        // while the read-ahead waits for it.
        void RequestReset();
        int GetNumResults();
        // Valid until a later page read reuses its slot; null outside the rows.
        const Record* ReadRecord(int position);

        void SoundLibrarySoundAdded(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
        void SoundLibrarySoundRemoved(SoundLibraryBase* library,
                                      const SoundLibraryBase::RowSet& rows) override;
        void SoundLibrarySoundChanged(SoundLibraryBase* library,
                                      const SoundLibraryBase::RowSet& rows) override;

      protected:
        void Run() override;

      private:
        // With the data mutex held; the slot read into, or null.
        std::vector<Record>* ReadPage(int page);
        // With the data mutex held.
        void ResetData();
        void ApplyRequestedReset();
        void SetWakeUp();
        // False when the time ran out without a wake-up.
        bool WaitForWakeUp(int timeoutMs);

        SoundLibraryBase::Membership mLibrary;
        SoundDatabaseViewBase* mView;
        int mPageSize = 1;
        int mResultCount = -1;
        std::vector<std::vector<Record>> mSlots;
        std::map<int, int> mPageOfSlot;
        std::map<int, int> mSlotOfPage;
        int mNextSlot = 0;
        int mRequestedPage = -1;
        int mDirection = 1;
        std::recursive_mutex mDataMutex;
        std::mutex mWakeUpMutex;
        std::condition_variable mWakeUpCondition;
        bool mWakeUp = false;
        std::atomic<bool> mResetRequested{false};
        std::mutex mControlMutex;
    };

    SoundDatabaseViewBase() = default;
    SoundDatabaseViewBase(const Columns& readColumns, const SortCondition& sort,
                          const SearchCondition& search);
    virtual ~SoundDatabaseViewBase();
    SoundDatabaseViewBase(const SoundDatabaseViewBase&) = delete;
    SoundDatabaseViewBase& operator=(const SoundDatabaseViewBase&) = delete;

    virtual Object* GetAssociatedSoundList() const = 0;
    virtual int CountResults() = 0;
    // The rows at positions offset to offset + limit - 1 that exist.
    virtual void ReadRecords(std::vector<Record>& records, int limit, int offset) = 0;
    // Negative when the row is not in the view.
    virtual int GetIndexOfRowID(long long rowId) = 0;
    virtual void GetIndexOfRowID(const RowSet& rows, PositionSet& positions);
    virtual void GetRowIDOfIndex(const PositionSet& positions, RowSet& rows) = 0;
    virtual void GetRowIDOfIndex(const PositionSet& positions, std::vector<long long>& rows) = 0;
    virtual void GetAllRowIDs(RowSet& rows);
    virtual SoundLibraryBase* GetSoundLibrary() const = 0;
    virtual void ReadColumnsChanged() {}
    virtual void SortConditionChanged() {}
    virtual void SearchConditionChanged() {}

    void SetSearchCondition(const SearchCondition& condition);
    void SetSortCondition(const SortCondition& condition);
    void SetReadColumns(const Columns& columns);
    const SearchCondition& GetSearchCondition() const { return mSearchCondition; }
    const SortCondition& GetSortCondition() const { return mSortCondition; }
    const Columns& GetReadColumns() const { return mReadColumns; }

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }
    // Empties the cache, then tells every listener.
    void NotifyUpdated();

    // Made on first request and owned by the view; page size and slot count
    // at least 1.
    Cache* GetCache(int pageSize, int slotCount);

  protected:
    // An implementation calls it first in its destructor: the cache's thread
    // reads through the implementation's operations.
    void DeleteCache();

  private:
    void ReinitializeCache();

    ListenerList<Listener> mListeners;
    Columns mReadColumns;
    SortCondition mSortCondition;
    SearchCondition mSearchCondition;
    std::unique_ptr<Cache> mCache;
    // The library's notices read the cache pointer on their own thread
    // while the view's users make or delete the cache.
    std::mutex mCacheMutex;
};

} // namespace Quorvane
