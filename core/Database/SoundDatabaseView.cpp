/*
 * Keeps an ordered array of row ids and reads pages of records through it. The ids come either
 * from a SELECT built out of the search and sort conditions or, if the view was given a list
 * object with "Items", from the values of those items. A changed condition rebuilds the statement
 * texts and marks the ids stale, and the next access computes them again. Callbacks from the sound
 * library do the same, while callbacks from the list patch the array in place. mRecomputeMutex
 * lets one thread at a time refresh the ids, and mRowsMutex guards the array and the position map
 * made from it.
 */
#include "Database/SoundDatabaseView.h"

#include <Poco/Data/SQLite/Utility.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "Database/SQLiteUtil.h"
#include "Parameter/ParameterValue.h"

namespace Quorvane
{

namespace
{

namespace SDB = TavuProtocolMessage::SoundDatabase;

// Larger pages list their row ids in the statement's text instead.
constexpr std::size_t kMaxBoundPage = 256;

// Searches the string's full length, so a NUL in the middle is found where a C string function
// would stop at it. WhereText uses this to refuse a search.
bool HoldsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// The sort columns of a key, before the row id.
std::vector<std::string> SortColumns(int key)
{
    // The names go into the SQL text unquoted by this function, so they must be column names and
    // never user input. An unlisted key gives an empty list, which leaves the ID as the one sort
    // column.
    switch (key)
    {
    case SDB::SortCondition::KEY_DATA_TYPE:
        return {"DataType"};
    case SDB::SortCondition::KEY_NAME:
        return {"Name"};
    case SDB::SortCondition::KEY_INSTRUMENT:
        return {"InstrumentMainCategory", "InstrumentSubCategory"};
    case SDB::SortCondition::KEY_AUTHOR:
        return {"Author"};
    case SDB::SortCondition::KEY_SONG_TITLE:
        return {"SongTitle"};
    case SDB::SortCondition::KEY_SONG_ARTIST:
        return {"SongArtist"};
    case SDB::SortCondition::KEY_CREATED_TIME:
        return {"CreatedDateTime"};
    case SDB::SortCondition::KEY_LAST_MODIFIED_TIME:
        return {"LastModifiedDateTime"};
    case SDB::SortCondition::KEY_LAST_ACCESSED_TIME:
        return {"LastAccessedDateTime"};
    case SDB::SortCondition::KEY_TOTAL_PLAY_TIME:
        return {"TotalPlayTime"};
    case SDB::SortCondition::KEY_RATING:
        return {"Rating"};
    case SDB::SortCondition::KEY_COLLECTION:
        return {"Collection", "IndexInCollection"};
    case SDB::SortCondition::KEY_COLOR:
        return {"Color"};
    case SDB::SortCondition::KEY_BANK_AND_PROGRAM:
        return {"IsInProgramBank", "BankAndProgram"};
    default:
        return {};
    }
}

// Builds a where text whose values are all bound.
class WhereText
{
  public:
    // Conditions are joined by AND, which binds tighter than OR in SQL. A condition with OR inside
    // must therefore bring its own parentheses.
    void Add(const std::string& condition)
    {
        if (!mText.empty())
            mText += " AND ";
        mText += condition;
    }
    // Values are collected in call order and matched to the placeholders by position, so the
    // returned texts must enter the statement in the order of the calls.
    std::string LikeContains(const char* column, const std::string& text)
    {
        mRefused = mRefused || HoldsNul(text);
        return SQLiteUtil::MakeLikeExpressionContains(column, text, mBindings);
    }
    // `pattern` marks its literal '%', '_' and backslashes with a backslash.
    std::string LikeEscaped(const char* column, const std::string& pattern)
    {
        Bind(pattern);
        return std::string(column) + " LIKE ? ESCAPE '\\'";
    }
    // Stores the value alone; the caller writes the matching "?" itself. One refused value marks
    // the whole search as refused, and nothing resets that mark.
    void Bind(const std::string& value)
    {
        mRefused = mRefused || HoldsNul(value);
        mBindings.push_back(value);
    }
    const std::string& GetText() const { return mText; }
    std::vector<std::string>& GetBindings() { return mBindings; }
    bool IsRefused() const { return mRefused; }

  private:
    std::string mText;
    std::vector<std::string> mBindings;
    bool mRefused = false;
};

} // namespace

// With a list, the view listens on three levels: the list itself, its "Items" for added, removed
// or moved children, and each item for a new value. The type handlers are set up before the
// statements because UpdateStatements reads the column list that UpdateTypeHandlers fills.
SoundDatabaseView::SoundDatabaseView(SoundDatabase& database, Object* list, const Columns& readColumns,
                                     const SortCondition& sort, const SearchCondition& search)
    : SoundDatabaseViewBase(readColumns, sort, search), mDatabase(database), mList(list)
{
    if (mList != nullptr)
    {
        mItems = mList->GetMutableChildObject("Items");
        if (mItems != nullptr)
        {
            mItems->AddListener(this);
            for (int i = 0; i < mItems->GetNumChildObjects(); ++i)
                if (Object* item = mItems->GetMutableChildObject(i))
                    item->AddListener(this);
        }
        mList->AddListener(this);
    }
    mLibrary.Join(GetSoundLibrary(), this);
    UpdateTypeHandlers();
    UpdateStatements();
}

// Views the whole table with fixed statements: no conditions, no list and no library
// notifications. The record statement selects every column, which suits the full handler set;
// ReadRecords adds the list of ids in parentheses.
SoundDatabaseView::SoundDatabaseView(SoundDatabase& database) : mDatabase(database)
{
    mRowIdStatement = "SELECT rowid FROM " + mDatabase.GetTableIdentifier();
    mRecordStatementPrefix = "SELECT * FROM " + mDatabase.GetTableIdentifier() + " WHERE rowid IN ";
    UpdateTypeHandlers();
}

SoundDatabaseView::~SoundDatabaseView()
{
    // The library and the list notify on their own threads (a service may
    // delete the view on an RPC worker meanwhile): no call may still be
    // running in the view once its members go.
    mLibrary.LeaveAndWait(this);
    if (mItems != nullptr)
    {
        mItems->RemoveListener(this);
        for (int i = 0; i < mItems->GetNumChildObjects(); ++i)
            if (Object* item = mItems->GetMutableChildObject(i))
                item->RemoveListener(this);
    }
    if (mList != nullptr)
        mList->RemoveListener(this);
    // The wait comes after the listeners are removed, so that no new notification can begin behind
    // it, and before the cache goes, which a running callback could still be using.
    Object::WaitForNotificationsTo(this);
    DeleteCache();
}

SoundLibraryBase* SoundDatabaseView::GetSoundLibrary() const
{
    return SoundLibraryBase::GetEngineSoundLibrary();
}

// Fills mHandlers so that the handler at index i reads column i of the record statement. Read
// columns 1, 99 and 3 become handlers 1 and 3 at positions 0 and 1. An empty result stands for all
// columns, here and in UpdateStatements, and the two must agree. The pointers are borrowed from
// the static handler table, which owns the handlers.
void SoundDatabaseView::UpdateTypeHandlers()
{
    // A column number without a column has no handler and no place in the
    // select list, so the handlers after it keep their positions.
    mValidReadColumns.clear();
    for (int32_t column : GetReadColumns())
        if (column >= 0 && column < SoundDatabase::NumColumns)
            mValidReadColumns.push_back(column);
    mHandlers.clear();
    const auto& all = SoundDatabase::ColumnTypeHandlers();
    if (mValidReadColumns.empty())
        for (const auto& handler : all)
            mHandlers.push_back(handler.get());
    else
        for (int32_t column : mValidReadColumns)
            mHandlers.push_back(all[static_cast<std::size_t>(column)].get());
    // Only the id and the data type live outside the info.
    mHandlersWriteInfo = std::any_of(mHandlers.begin(), mHandlers.end(),
                                     [&all](const SoundDatabase::ColumnTypeHandler* handler) {
                                         return handler != all[SDB::COLUMN_ID].get() &&
                                                handler != all[SDB::COLUMN_DATA_TYPE].get();
                                     });
}

// Builds three texts from the current conditions: the row id statement, the order clause and the
// start of the record statement. Numbers are written straight into the text, while strings from
// the search are bound. Conditions that are not set add nothing, so an empty search selects every
// row.
void SoundDatabaseView::UpdateStatements()
{
    const SearchCondition& search = GetSearchCondition();
    WhereText where;
    if (search.data_type_size() > 0)
    {
        // Types 2 and 5 give "DataType IN (2,5)". Integers can go into the text because they
        // cannot carry SQL of their own.
        std::string text = "DataType IN (";
        for (int i = 0; i < search.data_type_size(); ++i)
            text += (i > 0 ? "," : "") + std::to_string(static_cast<int>(search.data_type(i)));
        where.Add(text + ")");
    }
    // List cells end every element with ";": the tests match an element.
    if (!search.genre().empty())
        where.Add(where.LikeContains("Genre", search.genre() + ";"));
    // Main and sub category are tested independently, so either may be given alone. An instrument
    // with both empty does not narrow the search.
    if (search.has_instrument())
    {
        if (!search.instrument().main_category().empty())
            where.Add(
                where.LikeContains("InstrumentMainCategory", search.instrument().main_category() + ";"));
        if (!search.instrument().sub_category().empty())
            where.Add(where.LikeContains("InstrumentSubCategory", search.instrument().sub_category() + ";"));
    }
    if (search.tag_group_size() > 0)
    {
        // A row needs at least one tag out of every group. Groups {A, B} and {C} give "((A OR B)
        // AND (C))", with a LIKE test in place of each letter.
        std::string text = "(";
        for (int g = 0; g < search.tag_group_size(); ++g)
        {
            const auto& group = search.tag_group(g);
            if (g > 0)
                text += " AND ";
            // No tag of an empty group can match.
            if (group.tag_size() == 0)
            {
                text += "(0)";
                continue;
            }
            text += "(";
            for (int t = 0; t < group.tag_size(); ++t)
                text += (t > 0 ? " OR " : "") + where.LikeContains("Tag", group.tag(t) + ";");
            text += ")";
        }
        where.Add(text + ")");
    }
    if (!search.keyword().empty())
    {
        // The user's text matches as written: its '%' and '_' are no wildcards.
        const std::string keyword = SQLiteDatabase::EscapeLikePattern(search.keyword(), '\\');
        // The wildcards are added after the escaping, so they stay the only active ones. The
        // keyword "50%" becomes "50\%%" for a search at the start: a literal percent sign, then
        // anything.
        std::string pattern;
        switch (search.keyword_search_option())
        {
        case SDB::SearchCondition::KEYWORD_SEARCH_OPTION_STARTS_WITH:
            pattern = keyword + "%";
            break;
        case SDB::SearchCondition::KEYWORD_SEARCH_OPTION_ENDS_WITH:
            pattern = "%" + keyword;
            break;
        default:
            pattern = "%" + keyword + "%";
            break;
        }
        const SQLiteDatabase::ColumnDescriptor* column =
            mDatabase.GetColumnDescriptor(search.column_to_search());
        // A column number that does not exist or is not marked as searchable widens the search to
        // all searchable columns. The same pattern is then bound once per column, since each LIKE
        // has its own placeholder.
        if (column != nullptr && (column->flags & SQLiteDatabase::ColumnFlagKeywordSearchable) != 0)
            where.Add(where.LikeEscaped(column->name, pattern));
        else
        {
            std::vector<std::string> names;
            mDatabase.GetAllKeywordSearchableColumns(names);
            std::string text = "(";
            for (std::size_t i = 0; i < names.size(); ++i)
                text += (i > 0 ? " OR " : "") + where.LikeEscaped(names[i].c_str(), pattern);
            where.Add(text + ")");
        }
    }
    if (search.color_size() > 0)
    {
        std::string text = "Color IN (";
        for (int i = 0; i < search.color_size(); ++i)
            text += (i > 0 ? "," : "") + std::to_string(search.color(i));
        where.Add(text + ")");
    }
    if (search.collection_name_size() > 0)
    {
        // Collection names are compared as a whole, unlike the list cells above. Binding and
        // placeholder are added in the same pass, which keeps their positions aligned.
        std::string text = "Collection IN (";
        for (int i = 0; i < search.collection_name_size(); ++i)
        {
            where.Bind(search.collection_name(i));
            text += i > 0 ? ",?" : "?";
        }
        where.Add(text + ")");
    }

    const SortCondition& sort = GetSortCondition();
    const bool ascending = sort.order() != SDB::SortCondition::ORDER_DESCENDING;
    // Sorting by name in descending order gives Name and ID, both descending. The ID comes last to
    // settle ties, so that rows with equal values have one fixed order and pages do not overlap or
    // skip rows.
    std::vector<std::string> columns = SortColumns(sort.key());
    std::vector<bool> directions(columns.size(), ascending);
    // This holds for both sort orders; only BankAndProgram and the ID follow the chosen direction.
    if (sort.key() == SDB::SortCondition::KEY_BANK_AND_PROGRAM)
        directions[0] = false; // sounds in the program bank first
    columns.emplace_back("ID");
    directions.push_back(ascending);
    mOrderClause.clear();
    SQLiteUtil::AppendOrder(mOrderClause, columns, directions);

    const std::string& table = mDatabase.GetTableIdentifier();
    mRowIdStatement = "SELECT rowid FROM " + table;
    // The bindings stay empty unless a where text is used, because "WHERE 0" and a statement
    // without conditions have no placeholders to fill.
    mRowIdBindings.clear();
    if (where.IsRefused())
        mRowIdStatement += " WHERE 0"; // a text holding NUL matches nothing
    else if (!where.GetText().empty())
    {
        mRowIdStatement += " WHERE " + where.GetText();
        mRowIdBindings = std::move(where.GetBindings());
    }
    mRowIdStatement += mOrderClause;

    // The names are listed in the order of mValidReadColumns, the same order as mHandlers, so a
    // handler's index is its column in the result.
    mRecordStatementPrefix = "SELECT ";
    if (mValidReadColumns.empty())
        mRecordStatementPrefix += "*";
    for (std::size_t i = 0; i < mValidReadColumns.size(); ++i)
        mRecordStatementPrefix +=
            (i > 0 ? "," : "") + std::string(mDatabase.GetColumnDescriptor(mValidReadColumns[i])->name);
    mRecordStatementPrefix += " FROM " + table + " WHERE rowid IN";
}

// A missing item or one whose value is not a 64-bit integer counts as row 0. It still takes a
// slot, which keeps the id array parallel to the list's children.
long long SoundDatabaseView::ItemRowId(const Object* item)
{
    if (item == nullptr)
        return 0;
    const ParameterValue value = item->GetValue();
    return value.GetType() == ParameterValue::TypeInt64 ? value.GetInt64() : 0;
}

void SoundDatabaseView::UpdateRowIDs()
{
    // The ids are gathered in a local vector and swapped in at the end, so other threads are not
    // held up on mRowsMutex while the query runs.
    std::vector<long long> ids;
    if (mItems != nullptr)
    {
        // The list's order; the conditions do not apply. The flag stays set,
        // so every access reads the list again.
        ids.reserve(static_cast<std::size_t>(mItems->GetNumChildObjects()));
        for (int i = 0; i < mItems->GetNumChildObjects(); ++i)
            ids.push_back(ItemRowId(mItems->GetMutableChildObject(i)));
    }
    else
    {
        // The flag is cleared before the query. A change flagged while the query runs then
        // survives and causes another refresh, whereas clearing it afterwards would lose that
        // change.
        mDirty = false;
        try
        {
            mDatabase.GetSession()->ForEachRow(mRowIdStatement, mRowIdBindings,
                                               [&ids](sqlite3_stmt* statement)
                                               { ids.push_back(sqlite3_column_int64(statement, 0)); });
        }
        catch (...)
        {
            // The previous ids stay in place after a failed query, and the flag makes the next
            // access try again.
            mDirty = true;
            throw;
        }
    }
    std::lock_guard rows(mRowsMutex);
    mRowIds.swap(ids);
    InvalidatePositions();
}

// A second thread waits here and then finds the flag already cleared, so the query is not run
// twice. Locks are taken in the order mRecomputeMutex, then mRowsMutex.
void SoundDatabaseView::UpdateRowIDsIfNecessary()
{
    std::lock_guard recompute(mRecomputeMutex);
    if (mDirty || mItems != nullptr)
        UpdateRowIDs();
}

int SoundDatabaseView::CountResults()
{
    UpdateRowIDsIfNecessary();
    std::lock_guard rows(mRowsMutex);
    return static_cast<int>(mRowIds.size());
}

// Copies the page's ids under the lock and reads the records after releasing it. A row deleted in
// between simply yields no record in the database case, so the result may be shorter than the
// page.
void SoundDatabaseView::ReadRecords(std::vector<Record>& records, int limit, int offset)
{
    UpdateRowIDsIfNecessary();
    std::vector<long long> page;
    {
        std::lock_guard rows(mRowsMutex);
        if (limit > 0 && offset >= 0 && static_cast<std::size_t>(offset) < mRowIds.size())
        {
            // With 10 ids, limit 4 and offset 8, the end is min(10, 12) = 10 and the page holds
            // positions 8 and 9. The check above keeps the offset inside the array; a limit of 0
            // or less gives an empty page.
            const std::size_t end = std::min(mRowIds.size(), static_cast<std::size_t>(offset) + limit);
            page.assign(mRowIds.begin() + offset, mRowIds.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    std::size_t count = 0;
    // Records already in the list are overwritten, keeping their storage.
    struct Trim
    {
        std::vector<Record>& records;
        std::size_t& count;
        // Runs on every way out, exceptions included, and cuts off old records beyond those
        // filled. For an empty page the count is 0, so the caller's vector ends up empty.
        ~Trim() { records.resize(count); }
    } trim{records, count};
    if (page.empty())
        return;
    if (mItems != nullptr)
    {
        // List items are read one at a time, since a single IN query would return a repeated id
        // once and in the sort order instead of the list's order.
        for (long long id : page)
        {
            if (count == records.size())
                records.emplace_back();
            Record& record = records[count++];
            // A row that is gone leaves an empty record, so record i of the page still belongs to
            // item i.
            if (!mDatabase.ReadRecordWithKey(SDB::COLUMN_ID, id, record))
                record.Clear();
        }
        return;
    }
    auto readRow = [&](sqlite3_stmt* statement)
    {
        if (count == records.size())
            records.emplace_back();
        Record& record = records[count++];
        // A record without info must stay without one.
        if (mHandlersWriteInfo)
            SoundDatabase::ClearKeepingInfo(record);
        else
            record.Clear();
        int position = 0;
        for (const auto* handler : mHandlers)
            handler->ReadColumn(statement, position++, record);
    };
    std::string sql = mRecordStatementPrefix + "(";
    const std::shared_ptr<SQLiteSession> session = mDatabase.GetSession();
    if (static_cast<std::size_t>(limit) > kMaxBoundPage)
    {
        SQLiteUtil::AppendLiteralList(reinterpret_cast<const int64_t*>(page.data()),
                                      reinterpret_cast<const int64_t*>(page.data() + page.size()), sql);
        // The order clause is needed again because IN does not return rows in the order of its
        // list.
        sql += ")" + mOrderClause;
        session->ForEachRow(sql, {}, readRow);
        return;
    }
    // One statement per page size, prepared once per connection: the row ids
    // are bound, and the slots a short page leaves stay NULL, which no row
    // id matches.
    for (int i = 0; i < limit; ++i)
        sql += i == 0 ? "?" : ",?";
    sql += ")" + mOrderClause;
    // With limit 50 and 12 ids in the page, the text has 50 placeholders, of which 1 to 12 are
    // bound. The text depends on the limit and not on the page's length, so a short last page
    // reuses the same prepared statement.
    session->WithCachedStatement(
        sql,
        [&](sqlite3_stmt* statement)
        {
            for (std::size_t i = 0; i < page.size(); ++i)
            {
                // SQLite numbers its parameters from 1, hence the i + 1.
                const int bound = sqlite3_bind_int64(statement, static_cast<int>(i + 1), page[i]);
                if (bound != SQLITE_OK)
                    Poco::Data::SQLite::Utility::throwException(sqlite3_db_handle(statement), bound, sql);
            }
            while (session->Step(statement))
                readRow(statement);
        });
}

int SoundDatabaseView::GetIndexOfRowID(long long rowId)
{
    UpdateRowIDsIfNecessary();
    std::lock_guard rows(mRowsMutex);
    // The map from row id to position is built on the first lookup after the ids changed, and
    // later lookups reuse it. Code that changes mRowIds must call InvalidatePositions under the
    // same lock.
    if (!mPositionsValid)
    {
        mPositions.clear();
        mPositions.reserve(mRowIds.size());
        // emplace does not replace an existing key, so a repeated id keeps its first position: for
        // ids 7, 9, 7 the answer for 7 is 0.
        for (std::size_t i = 0; i < mRowIds.size(); ++i)
            mPositions.emplace(mRowIds[i], static_cast<int>(i));
        mPositionsValid = true;
    }
    const auto found = mPositions.find(rowId);
    return found == mPositions.end() ? -1 : found->second;
}

void SoundDatabaseView::GetRowIDOfIndex(const PositionSet& positions, std::vector<long long>& rows)
{
    UpdateRowIDsIfNecessary();
    std::lock_guard lock(mRowsMutex);
    const long long size = static_cast<long long>(mRowIds.size());
    // The boundaries come in pairs of a first position and one past the last. With 10 ids, the
    // boundaries 2, 5, 8, 20 select positions 2, 3, 4, 8 and 9. The ids are appended to what the
    // vector already holds.
    const auto& bounds = positions.GetBoundaries();
    // Positions past the end are clipped, never walked.
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
        for (long long p = std::max<long long>(bounds[k], 0); p < std::min<long long>(bounds[k + 1], size);
             ++p)
            rows.push_back(mRowIds[static_cast<std::size_t>(p)]);
}

void SoundDatabaseView::GetRowIDOfIndex(const PositionSet& positions, RowSet& rows)
{
    // Going through a vector means the row set is filled after mRowsMutex has been released.
    std::vector<long long> ids;
    GetRowIDOfIndex(positions, ids);
    for (long long id : ids)
        rows.AddValue(id);
}

// The row ids stay valid here, because the read columns affect neither which rows match nor their
// order.
void SoundDatabaseView::ReadColumnsChanged()
{
    UpdateTypeHandlers();
    UpdateStatements();
    NotifyUpdated();
}

// The order matters: the new statement must exist before the ids are marked stale, and both must
// be done before observers are told, as they may read from the view at once.
void SoundDatabaseView::SearchConditionChanged()
{
    UpdateStatements();
    InvalidateRowIDs();
    NotifyUpdated();
}

// The ids are stored in sorted order, so a new sort needs the query run again even though the same
// rows match.
void SoundDatabaseView::SortConditionChanged()
{
    UpdateStatements();
    InvalidateRowIDs();
    NotifyUpdated();
}

std::string SoundDatabaseView::GetQueryPlan() const
{
    // The plan does not depend on the values; the statement is explained
    // with its placeholders filled by NULL.
    std::string sql = mRowIdStatement;
    // Values are bound and never part of the text, so a question mark typed by the user is not
    // touched. The inserted "NULL" holds no question mark, so searching on from the same place
    // moves forward.
    for (std::size_t at = sql.find('?'); at != std::string::npos; at = sql.find('?', at))
        sql.replace(at, 1, "NULL");
    return mDatabase.GetSession()->GetQueryPlan(sql);
}

void SoundDatabaseView::SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet&)
{
    InvalidateRowIDs();
    // A list does not grow by sounds added to the library.
    if (mList == nullptr)
        NotifyUpdated();
}

void SoundDatabaseView::SoundLibrarySoundRemoved(SoundLibraryBase*, const SoundLibraryBase::RowSet&)
{
    // A list is told as well, because one of its items may refer to a removed row.
    InvalidateRowIDs();
    NotifyUpdated();
}

void SoundDatabaseView::SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet&)
{
    // A changed sound may start or stop matching the search, or move in the sort order, so the ids
    // are computed again rather than patched.
    InvalidateRowIDs();
    NotifyUpdated();
}

void SoundDatabaseView::ObjectValueChanged(Object* object)
{
    if (mItems != nullptr)
    {
        // An object that is not a direct child of "Items", such as the list itself, gets a
        // negative position and changes no id. The size check covers an array that has not been
        // filled yet.
        const int position = mItems->GetIndexOfChildObject(object);
        std::lock_guard rows(mRowsMutex);
        if (position >= 0 && static_cast<std::size_t>(position) < mRowIds.size())
        {
            mRowIds[static_cast<std::size_t>(position)] = ItemRowId(object);
            InvalidatePositions();
        }
    }
    NotifyUpdated();
}

void SoundDatabaseView::ChildAdded(Object* object, int index, int count)
{
    if (object != mItems || mItems == nullptr)
        return;
    {
        std::lock_guard rows(mRowsMutex);
        for (int i = 0; i < count; ++i)
        {
            Object* item = mItems->GetMutableChildObject(index + i);
            if (item != nullptr)
                item->AddListener(this);
            // The comparison allows an index equal to the size, which appends. Adding 8 and 9 at
            // index 1 to ids 5, 6 inserts at 1 and then at 2, giving 5, 8, 9, 6.
            if (index + i >= 0 && static_cast<std::size_t>(index + i) <= mRowIds.size())
                mRowIds.insert(mRowIds.begin() + index + i, ItemRowId(item));
        }
        InvalidatePositions();
    }
    NotifyUpdated();
}

void SoundDatabaseView::ChildRemoved(Object* object, int index, int count)
{
    if (object != mItems || mItems == nullptr)
        return;
    {
        std::lock_guard rows(mRowsMutex);
        // The range is erased only if it lies wholly inside the array, which may be shorter than
        // the list before the first read.
        if (index >= 0 && count >= 0 && static_cast<std::size_t>(index) + count <= mRowIds.size())
            mRowIds.erase(mRowIds.begin() + index, mRowIds.begin() + index + count);
        InvalidatePositions();
    }
    NotifyUpdated();
}

void SoundDatabaseView::ChildChanged(Object* object, int index, Object* /*oldChild*/)
{
    if (object != mItems || mItems == nullptr)
        return;
    // The replacement needs its own listener, or later changes of its value would not reach
    // ObjectValueChanged.
    Object* item = mItems->GetMutableChildObject(index);
    if (item != nullptr)
        item->AddListener(this);
    {
        std::lock_guard rows(mRowsMutex);
        if (index >= 0 && static_cast<std::size_t>(index) < mRowIds.size())
            mRowIds[static_cast<std::size_t>(index)] = ItemRowId(item);
        InvalidatePositions();
    }
    NotifyUpdated();
}

void SoundDatabaseView::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    if (object != mItems || mItems == nullptr)
        return;
    {
        std::lock_guard rows(mRowsMutex);
        if (newPositions.size() == mRowIds.size())
        {
            // newPositions[i] is the place that element i moves to. Ids 5, 6, 7 with new positions
            // 2, 0, 1 become 6, 7, 5. The result is built aside and swapped in only if every
            // position is in range, so a bad one leaves the old order whole.
            std::vector<long long> moved(mRowIds.size(), 0);
            bool valid = true;
            for (std::size_t i = 0; i < newPositions.size() && valid; ++i)
            {
                valid = newPositions[i] >= 0 && static_cast<std::size_t>(newPositions[i]) < moved.size();
                if (valid)
                    moved[static_cast<std::size_t>(newPositions[i])] = mRowIds[i];
            }
            if (valid)
                mRowIds.swap(moved);
            InvalidatePositions();
        }
    }
    NotifyUpdated();
}

// Dropping the pointers keeps the destructor and later calls from touching a deleted object. Once
// "Items" is gone the view answers from the database query, so the ids taken from the list are
// marked stale.
void SoundDatabaseView::ObjectDeleted(Object* object)
{
    if (object == mList)
        mList = nullptr;
    if (object == mItems)
    {
        mItems = nullptr;
        InvalidateRowIDs();
    }
}

} // namespace Quorvane
