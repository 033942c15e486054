/*
 * Turns the column and index descriptors supplied by a subclass into the SQL that creates,
 * upgrades, reads and writes one SQLite table. OpenTable comes before record access: it obtains
 * the session for the file, compares the stored schema with the descriptors, then extends or
 * rebuilds the table. Later calls build their statements from the table name and descriptor names
 * and run them through that session. Compound steps hold the session lock, and inner helpers take
 * it again, so the lock must be re-entrant. Writes and deletes tell the listeners which row ids
 * were touched, after the statement has run.
 */
#include "Database/SQLiteDatabase.h"

#include "Database/RecordTypeHandler.h"
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabaseRecord.pb.h"

#include <Poco/Data/DataException.h>
#include <Poco/String.h>

#include <boost/bind/bind.hpp>

#include <algorithm>

namespace Quorvane
{

// The result is used both to create columns and, through Defines, to recognise stored ones.
// Changing the spelling or spacing here makes existing tables count as differing, and OpenTable
// then drops them.
void SQLiteDatabase::ColumnDescriptor::AppendDefinition(std::string& sql) const
{
    sql += name;
    sql += type == ColumnTypeVarchar ? " VARCHAR" : " INTEGER";
    // SQLite's grammar fixes this order: AUTOINCREMENT is accepted only directly after PRIMARY KEY
    // on an INTEGER column.
    if (flags & ColumnFlagPrimaryKey)
        sql += " PRIMARY KEY";
    if (flags & ColumnFlagAutoIncrement)
        sql += " AUTOINCREMENT";
}

std::string SQLiteDatabase::ColumnDescriptor::GetDefinition() const
{
    std::string sql;
    AppendDefinition(sql);
    return sql;
}

// A case-sensitive prefix test, so a stored "Id INTEGER" still fits a descriptor that yields "Id
// INTEGER PRIMARY KEY". Text longer than the definition does not match.
bool SQLiteDatabase::ColumnDescriptor::Defines(const std::string& text) const
{
    return GetDefinition().compare(0, text.size(), text) == 0;
}

// Keeps its own share of the session, so the transaction can still be ended if the table is closed
// meanwhile. The table must be open already. If BeginTransaction throws, the destructor does not
// run and nothing is ended.
SQLiteDatabase::ScopedTransaction::ScopedTransaction(SQLiteDatabase& table) : mSession(table.GetSession())
{
    mSession->BeginTransaction();
}

SQLiteDatabase::ScopedTransaction::~ScopedTransaction()
{
    try
    {
        mSession->EndTransaction(commit);
    }
    catch (const Poco::Exception&)
    {
        // A destructor must not throw; a failed commit leaves SQLite's own
        // rollback in place.
    }
}

SQLiteDatabase::SQLiteDatabase(const std::string& tableName)
{
    SetTableName(SQLiteUtil::ValidateIdentifier(tableName));
}

SQLiteDatabase::~SQLiteDatabase() = default;

// The name goes unquoted into SQL, so it must already be a valid identifier; the constructor and
// RenameTable see to that before calling.
void SQLiteDatabase::SetTableName(const std::string& name)
{
    mTableName = name;
    mTableIdentifier = name;
}

// The lock is held throughout, so no other thread using the session sees the table between the
// drop and the creation.
void SQLiteDatabase::OpenTable(const Poco::Path& fileName, bool recreate, bool createIndices)
{
    mSession = SQLiteSession::GetInstanceForFile(fileName);
    SQLiteSession::Guard guard = mSession->Lock();
    // The descriptor methods are virtual and pure in this class, so this waits until opening and
    // cannot move to the constructor. CreateWriteCommand depends on the count.
    mNumColumns = GetNumColumns();
    mPrimaryKeyColumn = -1;
    for (int i = 0; i < mNumColumns; ++i)
    {
        const ColumnDescriptor* column = GetColumnDescriptor(i);
        if (column != nullptr && (column->flags & ColumnFlagPrimaryKey))
        {
            mPrimaryKeyColumn = i;
            break;
        }
    }
    // With recreate set, the stored layout is not even looked at. Otherwise UpdateTable returns
    // false for a missing or differing table, and both cases end in a fresh, empty table; IF
    // EXISTS covers the missing one.
    if (recreate || !UpdateTable(createIndices))
    {
        mSession->Execute("DROP TABLE IF EXISTS " + mTableIdentifier);
        CreateTable(createIndices);
    }
    // SQLite creates sqlite_sequence only once some table uses AUTOINCREMENT; selecting from it
    // before then would be an error.
    Poco::Int64 sequenceTables = 0;
    mSession->ExecuteInto(
        "SELECT count(name) FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'",
        sequenceTables);
    if (sequenceTables > 0)
    {
        // Starts from the current maximum because the table has no row in sqlite_sequence until
        // its first insert.
        Poco::Int64 seq = mMaxRowId.load();
        mSession->ExecuteInto("SELECT seq FROM sqlite_sequence WHERE name=?",
                              {Poco::Data::Keywords::bind(mTableIdentifier)}, seq);
        mMaxRowId = seq;
    }
}

// With an open session, the session renames the stored table and the name it returns is adopted.
// Without one, only the name held here changes, and a later OpenTable looks for that.
void SQLiteDatabase::RenameTable(const std::string& newName)
{
    SetTableName(mSession ? mSession->RenameTable(mTableName, newName)
                          : SQLiteUtil::ValidateIdentifier(newName));
}

void SQLiteDatabase::GetIndexNames(std::vector<std::string>& names) const
{
    mSession->ExecuteInto("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?",
                          {Poco::Data::Keywords::bind(mTableName)}, names);
}

// An unknown index number is ignored. The lock spans the name search and the creation, so another
// thread on this session cannot take the name in between.
void SQLiteDatabase::CreateIndex(int index)
{
    const IndexDescriptor* descriptor = GetIndexDescriptor(index);
    if (descriptor == nullptr)
        return;
    SQLiteSession::Guard guard = mSession->Lock();
    std::string name;
    for (;;)
    {
        // The part before the underscore is how CreateDefaultIndices recognises the index later,
        // so a base name must not contain an underscore itself.
        name =
            SQLiteUtil::GenerateRandomIdentifier(SQLiteUtil::ValidateIdentifier(descriptor->baseName) + "_");
        Poco::Int64 count = 0;
        mSession->ExecuteInto("SELECT count(name) FROM sqlite_master WHERE name=?",
                              {Poco::Data::Keywords::bind(name)}, count);
        if (count == 0)
            break;
    }
    std::string sql = "CREATE INDEX " + name + " ON " + mTableName + "(";
    bool first = true;
    for (const IndexedColumn& indexed : descriptor->columns)
    {
        const ColumnDescriptor* column = GetColumnDescriptor(indexed.column);
        if (column == nullptr)
            continue;
        // Set only after a usable column was found, so skipped descriptors leave no stray comma. A
        // searchable Name followed by a descending Rating gives "Name COLLATE NOCASE, Rating
        // DESC".
        if (!first)
            sql += ", ";
        first = false;
        sql += column->name;
        // LIKE ignores ASCII case by default, and SQLite can use an index for such a search only
        // if the index has the NOCASE collation.
        if (column->flags & ColumnFlagKeywordSearchable)
            sql += " COLLATE NOCASE";
        if (indexed.flags & 1)
            sql += " DESC";
    }
    sql += ")";
    mSession->Execute(sql);
}

void SQLiteDatabase::CreateDefaultIndices()
{
    SQLiteSession::Guard guard = mSession->Lock();
    std::vector<std::string> names;
    GetIndexNames(names);
    for (int i = 0; i < GetNumIndices(); ++i)
    {
        const IndexDescriptor* descriptor = GetIndexDescriptor(i);
        if (descriptor == nullptr)
            continue;
        bool exists = false;
        // Compares the text before the first underscore: an index named "Title_x1" satisfies the
        // base name "Title". A name without an underscore is compared whole.
        for (const std::string& name : names)
            exists = exists || name.substr(0, name.find('_')) == descriptor->baseName;
        if (!exists)
            CreateIndex(i);
    }
}

void SQLiteDatabase::DeleteAllIndices()
{
    SQLiteSession::Guard guard = mSession->Lock();
    std::vector<std::string> names;
    GetIndexNames(names);
    // These names come from the file and not from descriptors, so they are validated before being
    // put into SQL.
    for (const std::string& name : names)
        mSession->Execute("DROP INDEX " + SQLiteUtil::ValidateIdentifier(name));
}

// Column order here is the order in which CreateWriteCommand's placeholders and "SELECT *" address
// the columns. Every index below the count needs a descriptor, as no null check is made.
void SQLiteDatabase::CreateTable(bool createIndices)
{
    SQLiteSession::Guard guard = mSession->Lock();
    std::string sql = "CREATE TABLE " + mTableIdentifier;
    const int count = GetNumColumns();
    if (count > 0)
    {
        sql += "(";
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                sql += ",";
            GetColumnDescriptor(i)->AppendDefinition(sql);
        }
        sql += ")";
    }
    mSession->Execute(sql);
    if (createIndices)
        for (int i = 0; i < GetNumIndices(); ++i)
            CreateIndex(i);
}

// Compares the CREATE statement that SQLite keeps in sqlite_master with the descriptors, column by
// column. presentColumns stays 0 unless the result is Matching.
SQLiteDatabase::StoredLayout SQLiteDatabase::ReadStoredLayout(int& presentColumns)
{
    SQLiteSession::Guard guard = mSession->Lock();
    presentColumns = 0;
    std::vector<std::string> statements;
    mSession->ExecuteInto("SELECT sql FROM sqlite_master WHERE type='table' AND name=?",
                          {Poco::Data::Keywords::bind(mTableName)}, statements);
    if (statements.empty())
        return StoredLayout::Missing;
    const std::string& create = statements.front();
    const std::size_t open = create.find('(');
    const std::size_t close = create.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return StoredLayout::Differing;
    const std::string body = create.substr(open + 1, close - open - 1);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        // Splitting at every comma works because the definitions written by AppendDefinition
        // contain none.
        const std::size_t comma = body.find(',', start);
        pieces.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const int described = GetNumColumns();
    int i = 0;
    // With two stored columns and three described, the loop stops at 2 and presentColumns becomes
    // 2, which tells UpdateTable to add columns from index 2 on.
    for (; i < static_cast<int>(pieces.size()) && i < described; ++i)
    {
        // Trimmed because the stored text may have a space after a comma, as it does for columns
        // added by ALTER TABLE.
        if (!GetColumnDescriptor(i)->Defines(Poco::trim(pieces[i])))
            return StoredLayout::Differing;
    }
    presentColumns = i;
    return StoredLayout::Matching;
}

// Returns false without changing anything when the table is missing or differs; OpenTable takes
// that as the signal to rebuild.
bool SQLiteDatabase::UpdateTable(bool createIndices)
{
    SQLiteSession::Guard guard = mSession->Lock();
    int present = 0;
    if (ReadStoredLayout(present) != StoredLayout::Matching)
        return false;
    if (present < GetNumColumns())
    {
        InsertNewColumns(present);
        mNumColumns = GetNumColumns();
    }
    if (createIndices)
        CreateDefaultIndices();
    return true;
}

// Leaves the session attached but does not set the column count, so OpenTable is still needed
// before writing.
SQLiteDatabase::StoredLayout SQLiteDatabase::InspectTable(const Poco::Path& fileName)
{
    mSession = SQLiteSession::GetInstanceForFile(fileName);
    int present = 0;
    return ReadStoredLayout(present);
}

// A damaged file can yield several rows, which are joined with "; " into one report.
std::string SQLiteDatabase::QuickCheck()
{
    SQLiteSession::Guard guard = mSession->Lock();
    std::vector<std::string> rows;
    mSession->ExecuteInto("PRAGMA quick_check", rows);
    std::string report;
    for (const std::string& row : rows)
        report += (report.empty() ? "" : "; ") + row;
    return report;
}

// ALTER TABLE appends at the end, so new descriptors must follow the existing ones. SQLite refuses
// to add a PRIMARY KEY column this way.
void SQLiteDatabase::InsertNewColumns(int first)
{
    SQLiteSession::Guard guard = mSession->Lock();
    for (int i = first; i < GetNumColumns(); ++i)
        mSession->Execute("ALTER TABLE " + mTableIdentifier + " ADD COLUMN " +
                          GetColumnDescriptor(i)->GetDefinition());
}

// Placeholders are positional, so three columns give "VALUES(?,?,?)" and the count must equal the
// values a record binds. On a key conflict, REPLACE deletes the old row and inserts the new one.
std::string SQLiteDatabase::CreateWriteCommand() const
{
    std::string sql = "INSERT OR REPLACE INTO " + mTableIdentifier + " VALUES(?";
    for (int i = 1; i < mNumColumns; ++i)
        sql += ",?";
    sql += ")";
    return sql;
}

void SQLiteDatabase::NotifyListeners(void (Listener::*notice)(SQLiteDatabase*, const RowSet&),
                                     const RowSet& rows)
{
    mListeners.Notify([this, notice, &rows](Listener* listener) { (listener->*notice)(this, rows); });
}

void SQLiteDatabase::WriteRecord(const Record& record)
{
    WriteRecordAndGetID(record);
}

int64_t SQLiteDatabase::WriteRecordAndGetID(const Record& record)
{
    int64_t id = 0;
    {
        // The insert and last_insert_rowid() must not interleave with
        // another thread's insert on the shared connection.
        SQLiteSession::Guard guard = mSession->Lock();
        mSession->ExecuteUsing(CreateWriteCommand(), record);
        id = GetLastInsertID();
    }
    RowSet rows;
    rows.AddValue(id);
    // An id of 0 marks a new record; any other id is reported as changed, whether or not the row
    // existed. Listeners are called after the guard above has been released.
    if (record.id() == 0)
    {
        int64_t seen = mMaxRowId.load();
        // Raises the maximum without ever lowering it. If id is 9 and another thread moves the
        // value from 7 to 8, the exchange fails, seen becomes 8 and the loop retries; had it
        // become 10, the loop would end.
        while (id > seen && !mMaxRowId.compare_exchange_weak(seen, id))
        {
        }
        NotifyListeners(&Listener::DatabaseRecordsAdded, rows);
    }
    else
    {
        NotifyListeners(&Listener::DatabaseRecordsChanged, rows);
    }
    return id;
}

int64_t SQLiteDatabase::WriteRecordAndUpdateID(Record& record)
{
    // Listeners have already been notified when this returns, so they run before the record
    // receives its new id.
    const int64_t id = WriteRecordAndGetID(record);
    if (record.id() == 0)
        record.set_id(id);
    return record.id();
}

void SQLiteDatabase::DeleteRecord(int64_t id)
{
    mSession->Execute("DELETE FROM " + mTableIdentifier + " WHERE rowid=" + std::to_string(id));
    RowSet rows;
    rows.AddValue(id);
    NotifyListeners(&Listener::DatabaseRecordsRemoved, rows);
}

// Listeners get the whole requested set, including ids that had no row. If the statement throws,
// they are not called.
void SQLiteDatabase::DeleteRecords(const RowSet& rows)
{
    mSession->ExecuteForRows("DELETE FROM " + mTableIdentifier, rows, mRangeThreshold, mBatchSize);
    NotifyListeners(&Listener::DatabaseRecordsRemoved, rows);
}

// Columns appear in ascending number order, and those without a descriptor are skipped.
// UpdateRecords must walk the map with the same skips, because its values are matched to the "?"
// marks by position.
std::string SQLiteDatabase::MakeAssignments(const std::map<int, Poco::Dynamic::Var>& values) const
{
    std::string sql;
    for (const auto& [column, value] : values)
    {
        const ColumnDescriptor* descriptor = GetColumnDescriptor(column);
        if (descriptor == nullptr)
            continue;
        if (!sql.empty())
            sql += ",";
        sql += descriptor->name;
        sql += "=?";
    }
    return sql;
}

void SQLiteDatabase::UpdateRecords(const RowSet& rows, const std::map<int, Poco::Dynamic::Var>& values)
{
    if (rows.Size() == 0 || values.empty())
        return;
    const std::string assignments = MakeAssignments(values);
    if (assignments.empty())
        return;
    // Converted once so an empty value fails before anything runs.
    std::vector<std::pair<bool, std::string>> texts;
    // Runs parallel to texts: each column adds one entry to both, and the flag in texts tells
    // which of the two is bound.
    std::vector<Poco::Int64> numbers;
    for (const auto& [column, value] : values)
    {
        const ColumnDescriptor* descriptor = GetColumnDescriptor(column);
        if (descriptor == nullptr)
            continue;
        if (value.isEmpty())
            throw Poco::Data::DataException("Can not convert empty value.");
        if (descriptor->type == ColumnTypeVarchar)
        {
            // Booleans are stored as "1" and "0" in text columns, matching the 1 and 0 used for
            // integer columns.
            texts.emplace_back(true, value.isBoolean() ? (value.extract<bool>() ? "1" : "0")
                                                       : value.convert<std::string>());
            numbers.push_back(0);
        }
        else
        {
            texts.emplace_back(false, std::string());
            numbers.push_back(value.isBoolean() ? (value.extract<bool>() ? 1 : 0)
                                                : value.convert<Poco::Int64>());
        }
    }
    // Held across all batches so that other threads on the session do not work between them. This
    // is not a transaction: if a later batch fails, earlier ones are not undone here.
    SQLiteSession::Guard guard = mSession->Lock();
    const std::string sql = "UPDATE " + mTableIdentifier + " SET " + assignments;
    for (const std::string& statement :
         SQLiteSession::MakeStatementsForRows(sql, rows, mRangeThreshold, mBatchSize))
    {
        SQLiteSession::Bindings bindings;
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            if (texts[i].first)
                bindings.push_back(Poco::Data::Keywords::bind(texts[i].second));
            else
                bindings.push_back(Poco::Data::Keywords::bind(numbers[i]));
        }
        mSession->Execute(statement, bindings, Poco::Data::AbstractExtraction::Ptr());
    }
}

int64_t SQLiteDatabase::GetNumRecords() const
{
    Poco::Int64 count = 0;
    mSession->ExecuteInto("SELECT COUNT(*) FROM " + mTableIdentifier, count);
    return count;
}

// Ordered by rowid so that the set is filled in ascending order; the vector overload below
// promises no order.
void SQLiteDatabase::GetAllIDs(RowSet& rows) const
{
    rows = RowSet();
    mSession->ExecuteInto("SELECT rowid FROM " + mTableIdentifier + " ORDER BY rowid", rows);
}

void SQLiteDatabase::GetAllIDs(std::vector<int64_t>& ids) const
{
    std::vector<Poco::Int64> values;
    mSession->ExecuteInto("SELECT rowid FROM " + mTableIdentifier, values);
    ids.assign(values.begin(), values.end());
}

// SQLite keeps this value per connection, so it belongs to a given insert only if the lock is held
// from that insert up to this call.
int64_t SQLiteDatabase::GetLastInsertID() const
{
    Poco::Int64 id = 0;
    mSession->ExecuteInto("select last_insert_rowid()", id);
    return id;
}

int SQLiteDatabase::GetNumUniqueValues(const RowSet& rows, int column) const
{
    const ColumnDescriptor* c = GetColumnDescriptor(column);
    if (c == nullptr)
        return 0;
    Poco::Int64 count = 0;
    // Runs as one statement because distinct counts cannot be added up over batches: a value
    // present in two batches would count twice. NULLs are not counted.
    mSession->ExecuteInto(std::string("SELECT COUNT(DISTINCT ") + c->name + ") FROM " + mTableName +
                              " WHERE " + MakeRowCondition(rows),
                          count);
    return static_cast<int>(count);
}

// The boundaries come in pairs of first id and one past the last. {1,4,7,8} gives "rowid BETWEEN 1
// AND 3 OR rowid IN (7)". The result has no outer parentheses, so a caller adding an AND must
// supply them.
std::string SQLiteDatabase::MakeRowCondition(const RowSet& rows)
{
    std::string ranges;
    std::string singles;
    const auto& bounds = rows.GetBoundaries();
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
    {
        if (bounds[k + 1] - bounds[k] >= 2)
        {
            if (!ranges.empty())
                ranges += " OR ";
            ranges +=
                "rowid BETWEEN " + std::to_string(bounds[k]) + " AND " + std::to_string(bounds[k + 1] - 1);
            continue;
        }
        if (!singles.empty())
            singles += ",";
        singles += std::to_string(bounds[k]);
    }
    if (!singles.empty())
        ranges += (ranges.empty() ? "rowid IN (" : " OR rowid IN (") + singles + ")";
    // "0" is false in SQL and selects nothing, whereas an empty condition after WHERE would be a
    // syntax error.
    return ranges.empty() ? "0" : ranges;
}

void SQLiteDatabase::GetExistingIDs(const RowSet& rows, RowSet& existing) const
{
    existing = RowSet();
    std::vector<Poco::Int64> ids;
    mSession->ExecuteForRows("SELECT rowid FROM " + mTableIdentifier, rows, mRangeThreshold, mBatchSize,
                             &ids);
    // The query has no ORDER BY and may run in several batches, while AddSortedValue needs
    // ascending ids.
    std::sort(ids.begin(), ids.end());
    for (Poco::Int64 id : ids)
        existing.AddSortedValue(id);
}

bool SQLiteDatabase::ReadRecords(const RowSet& rows, std::vector<Record>& records) const
{
    records.clear();
    return mSession->ExecuteForRows("SELECT * FROM " + mTableIdentifier, rows, mRangeThreshold, mBatchSize,
                                    &records);
}

// Fetches all matches and keeps the first, so the SQL must order them if it matters which one is
// returned. The record is left untouched when nothing matches.
bool SQLiteDatabase::ReadFirstRecord(const std::string& sql, const SQLiteSession::Bindings& bindings,
                                     Record& record) const
{
    std::vector<Record> records;
    mSession->ExecuteInto(sql, bindings, records);
    if (records.empty())
        return false;
    record = records.front();
    return true;
}

void SQLiteDatabase::GetUniqueValues(int column, std::set<std::string>& out) const
{
    const ColumnDescriptor* c = GetColumnDescriptor(column);
    if (c == nullptr)
        return;
    mSession->ExecuteInto(std::string("SELECT DISTINCT ") + c->name + " FROM " + mTableName, out);
}

void SQLiteDatabase::GetUniqueValues(int column, std::vector<int64_t>& out) const
{
    const ColumnDescriptor* c = GetColumnDescriptor(column);
    if (c == nullptr)
        return;
    // Read as Poco::Int64 and then copied, since that type and int64_t may be different types on
    // some platforms.
    std::vector<Poco::Int64> values;
    mSession->ExecuteInto(std::string("SELECT DISTINCT ") + c->name + " FROM " + mTableName, values);
    out.assign(values.begin(), values.end());
}

// "%" and "_" in the pattern act as wildcards. Literal text has to pass through EscapeLikePattern
// first, with the same escape character.
void SQLiteDatabase::GetUniqueValuesLikePattern(int column, const std::string& pattern, char escape,
                                                std::vector<std::string>& out) const
{
    const ColumnDescriptor* c = GetColumnDescriptor(column);
    if (c == nullptr)
        return;
    mSession->ExecuteInto(
        std::string("SELECT DISTINCT ") + c->name + " FROM " + mTableName + " WHERE " + c->name +
            " LIKE ? ESCAPE ?",
        {Poco::Data::Keywords::bind(pattern), Poco::Data::Keywords::bind(std::string(1, escape))}, out);
}

std::string SQLiteDatabase::EscapeLikePattern(const std::string& text, char escape)
{
    std::string out;
    for (char c : text)
    {
        // The escape character is escaped too, or it would alter the meaning of the character
        // after it. With a backslash as escape, "5%_a" becomes "5\%\_a".
        if (c == '%' || c == '_' || c == escape)
            out += escape;
        out += c;
    }
    return out;
}

// The prefix "a_b" is bound as "a\_b%", where only the final "%" is a wildcard. An empty prefix
// matches every row whose key is not NULL. An unknown column leaves rows as they were.
void SQLiteDatabase::GetIdsLikeKeyPrefix(RowSet& rows, int keyColumn, const std::string& prefix) const
{
    const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
    if (k == nullptr)
        return;
    rows = RowSet();
    mSession->ExecuteInto("SELECT rowid FROM " + mTableIdentifier + " WHERE " + k->name +
                              " LIKE ? ESCAPE '\\' ORDER BY rowid",
                          {Poco::Data::Keywords::bind(EscapeLikePattern(prefix, '\\') + "%")}, rows);
}

void SQLiteDatabase::GetAllKeywordSearchableColumns(std::vector<std::string>& names) const
{
    names.clear();
    for (int i = 0; i < GetNumColumns(); ++i)
    {
        const ColumnDescriptor* c = GetColumnDescriptor(i);
        if (c != nullptr && (c->flags & ColumnFlagKeywordSearchable))
            names.emplace_back(c->name);
    }
}

} // namespace Quorvane
