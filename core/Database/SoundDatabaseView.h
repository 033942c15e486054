#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseViewBase.h"
#include "Object/Object.h"
#include "Object/SoundLibraryBase.h"

namespace Quorvane
{

// A view over the table "SoundDatabase": the conditions become SQL once per
// change, the ordered row ids of the result are kept in memory, and a page of
// records is one statement over the page's row ids. Bound to a sound list,
// the view shows the list's items in list order and follows its edits.
//
// Statements hold only structure: every text from a condition is a bound
// value, identifiers come from the column table, the order from the sort-key
// table.
class SoundDatabaseView : public SoundDatabaseViewBase,
                          public SoundLibraryBase::Listener,
                          public Object::Listener
{
  public:
    // list: a sound list whose child "Items" the view shows, or null.
    SoundDatabaseView(SoundDatabase& database, Object* list, const Columns& readColumns,
                      const SortCondition& sort, const SearchCondition& search);
    // The whole table, unsorted, every column.
    explicit SoundDatabaseView(SoundDatabase& database);
    ~SoundDatabaseView() override;

    Object* GetAssociatedSoundList() const override { return mList; }
    SoundLibraryBase* GetSoundLibrary() const override;
    int CountResults() override;
    // A negative limit or offset reads nothing.
    void ReadRecords(std::vector<Record>& records, int limit, int offset) override;
    int GetIndexOfRowID(long long rowId) override;
    using SoundDatabaseViewBase::GetIndexOfRowID;
    void GetRowIDOfIndex(const PositionSet& positions, std::vector<long long>& rows) override;
    void GetRowIDOfIndex(const PositionSet& positions, RowSet& rows) override;
    void ReadColumnsChanged() override;
    void SearchConditionChanged() override;
    void SortConditionChanged() override;

    void InvalidateRowIDs() { mDirty = true; }
    void UpdateRowIDsIfNecessary();
    // The SQLite plan of the row-id statement, for diagnostics.
    std::string GetQueryPlan() const;

    const std::string& GetRowIdStatement() const { return mRowIdStatement; }
    // The values the row-id statement binds, in order.
    const std::vector<std::string>& GetRowIdBindings() const { return mRowIdBindings; }
    const std::string& GetRecordStatementPrefix() const { return mRecordStatementPrefix; }
    const std::string& GetOrderClause() const { return mOrderClause; }
    // The read columns in 0 to 25 that the records carry, in order.
    const Columns& GetValidReadColumns() const { return mValidReadColumns; }

    void SoundLibrarySoundAdded(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
    void SoundLibrarySoundRemoved(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;
    void SoundLibrarySoundChanged(SoundLibraryBase* library, const SoundLibraryBase::RowSet& rows) override;

    void ObjectValueChanged(Object* object) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;
    void ObjectDeleted(Object* object) override;

  private:
    void UpdateTypeHandlers();
    void UpdateStatements();
    void UpdateRowIDs();
    static long long ItemRowId(const Object* item);
    // With mRowsMutex held.
    void InvalidatePositions() { mPositionsValid = false; }

    SoundDatabase& mDatabase;
    Object* mList = nullptr;
    Object* mItems = nullptr;
    // The library the view joined, which it leaves.
    SoundLibraryBase::Membership mLibrary;
    std::string mRowIdStatement;
    std::vector<std::string> mRowIdBindings;
    std::string mRecordStatementPrefix;
    std::string mOrderClause;
    Columns mValidReadColumns;
    std::vector<const SoundDatabase::ColumnTypeHandler*> mHandlers;
    // Whether a row read sets the record's info.
    bool mHandlersWriteInfo = true;

    // Serialises recomputation, which runs SQL; list reactions never take it.
    std::mutex mRecomputeMutex;
    // Guards the row ids and the position map, never held across SQL.
    mutable std::mutex mRowsMutex;
    std::vector<long long> mRowIds;
    std::unordered_map<long long, int> mPositions;
    bool mPositionsValid = false;
    // Set by notices on threads that may hold the database: no lock.
    std::atomic<bool> mDirty{true};
};

} // namespace Quorvane
