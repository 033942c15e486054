#pragma once

#include "Database/SQLiteSession.h"
#include "Util/ListenerList.h"
#include "Util/SparseSet.h"

#include <Poco/Dynamic/Var.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace TavuProtocolMessage::SoundDatabase
{
class Record;
}

namespace Quorvane
{

// One SQLite table laid out by the column and index descriptors of a
// subclass. Identifiers in statements come only from the descriptors (a
// column is named by its number, checked for range); every value from a
// record or a caller is a bound parameter.
class SQLiteDatabase
{
  public:
    using Record = TavuProtocolMessage::SoundDatabase::Record;
    using RowSet = SparseSet<long long>;

    enum ColumnType
    {
        ColumnTypeInteger = 0,
        ColumnTypeVarchar = 1,
    };
    enum ColumnFlags
    {
        ColumnFlagKeywordSearchable = 1,
        ColumnFlagPrimaryKey = 2,
        ColumnFlagAutoIncrement = 4,
    };

    struct ColumnDescriptor
    {
        const char* name;
        int type;
        int flags;

        const char* MakeIdentifier() const { return name; }
        void AppendDefinition(std::string& sql) const;
        std::string GetDefinition() const;
        // True when the column's definition starts with text.
        bool Defines(const std::string& text) const;
    };

    struct IndexedColumn
    {
        int column;
        int flags; // bit 0: descending
    };

    struct IndexDescriptor
    {
        std::string baseName;
        std::vector<IndexedColumn> columns;
    };

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void DatabaseRecordsAdded(SQLiteDatabase* table, const RowSet& rows) = 0;
        virtual void DatabaseRecordsChanged(SQLiteDatabase* table, const RowSet& rows) = 0;
        virtual void DatabaseRecordsRemoved(SQLiteDatabase* table, const RowSet& rows) = 0;
    };

    // Rolls back unless commit was set before the scope ends.
    class ScopedTransaction
    {
      public:
        explicit ScopedTransaction(SQLiteDatabase& table);
        virtual ~ScopedTransaction();
        ScopedTransaction(const ScopedTransaction&) = delete;
        ScopedTransaction& operator=(const ScopedTransaction&) = delete;

        bool commit = false;

      private:
        std::shared_ptr<SQLiteSession> mSession;
    };

    explicit SQLiteDatabase(const std::string& tableName);
    virtual ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    virtual int GetNumColumns() const = 0;
    virtual const ColumnDescriptor* GetColumnDescriptor(int index) const = 0;
    virtual int GetNumIndices() const { return 0; }
    virtual const IndexDescriptor* GetIndexDescriptor(int /*index*/) const { return nullptr; }
    virtual void GetAdditionalReadCondition(std::string& /*condition*/) const {}

    void SetTableName(const std::string& name);
    const std::string& GetTableName() const { return mTableName; }
    const std::string& GetTableIdentifier() const { return mTableIdentifier; }
    const std::shared_ptr<SQLiteSession>& GetSession() const { return mSession; }
    int GetPrimaryKeyColumn() const { return mPrimaryKeyColumn; }
    int64_t GetMaxRowId() const { return mMaxRowId.load(); }

    void OpenTable(const Poco::Path& fileName, bool recreate, bool createIndices);

    // What a file holds before OpenTable changes anything in it.
    enum class StoredLayout
    {
        Missing,   // no such table
        Matching,  // usable as it is, perhaps after adding columns
        Differing, // another layout: OpenTable would drop it
    };
    // Reads the stored layout of the table in the file; raises when the file
    // cannot be read as a database. Nothing is written.
    StoredLayout InspectTable(const Poco::Path& fileName);
    // SQLite's own check of the whole file ("ok" when sound).
    std::string QuickCheck();
    // Lets go of the file: the session closes once nobody else holds it.
    void CloseTable() { mSession.reset(); }
    void RenameTable(const std::string& newName);
    void GetIndexNames(std::vector<std::string>& names) const;
    void CreateIndex(int index);
    void CreateDefaultIndices();
    void DeleteAllIndices();
    void CreateTable(bool createIndices);
    bool UpdateTable(bool createIndices);
    // The layout of the open table; presentColumns counts the stored columns
    // that match the descriptors.
    StoredLayout ReadStoredLayout(int& presentColumns);
    void InsertNewColumns(int first);

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }

    std::string CreateWriteCommand() const;
    void WriteRecord(const Record& record);
    int64_t WriteRecordAndUpdateID(Record& record);
    void DeleteRecord(int64_t id);
    void DeleteRecords(const RowSet& rows);
    void UpdateRecords(const RowSet& rows, const std::map<int, Poco::Dynamic::Var>& values);
    // The SET clause UpdateRecords binds its values to, e.g. "Name=?,Rating=?".
    std::string MakeAssignments(const std::map<int, Poco::Dynamic::Var>& values) const;

    int64_t GetNumRecords() const;
    void GetAllIDs(RowSet& rows) const;
    void GetAllIDs(std::vector<int64_t>& ids) const;
    int64_t GetLastInsertID() const;
    int GetNumUniqueValues(const RowSet& rows, int column) const;
    // The rows of the set that exist, found range by range, never id by id.
    void GetExistingIDs(const RowSet& rows, RowSet& existing) const;
    // "rowid BETWEEN a AND b" for ranges, "rowid IN (...)" for single ids,
    // joined by " OR "; "0" for an empty set.
    static std::string MakeRowCondition(const RowSet& rows);
    bool ReadRecords(const RowSet& rows, std::vector<Record>& records) const;

    template <typename K> bool ReadRecordWithKey(int keyColumn, const K& key, Record& record) const
    {
        const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
        if (k == nullptr)
            return false;
        return ReadFirstRecord("SELECT * FROM " + mTableIdentifier + " WHERE " + k->name + "=?", BindKey(key),
                               record);
    }

    // The value of one row; out stays as it was when no row matches.
    template <typename K, typename V>
    void GetSingleFieldWithKey(int keyColumn, const K& key, int fieldColumn, V& out) const
    {
        QuerySingleFieldWithKey(keyColumn, key, fieldColumn, out);
    }
    // As GetSingleFieldWithKey, telling whether a row matched.
    template <typename K, typename V>
    bool QuerySingleFieldWithKey(int keyColumn, const K& key, int fieldColumn, V& out) const
    {
        const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
        const ColumnDescriptor* f = GetColumnDescriptor(fieldColumn);
        if (k == nullptr || f == nullptr)
            return false;
        std::vector<typename ExtractType<V>::type> values;
        mSession->ExecuteInto(std::string("SELECT ") + f->name + " FROM " + mTableIdentifier + " WHERE " +
                                  k->name + "=?",
                              BindKey(key), values);
        if (values.empty())
            return false;
        if (values.size() > 1)
            throw Poco::Data::ExtractException("value already extracted");
        out = static_cast<V>(values.front());
        return true;
    }
    template <typename K, typename V>
    void GetSingleFieldsWithKey(int keyColumn, const K& key, int fieldColumn, std::set<V>& out) const
    {
        const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
        const ColumnDescriptor* f = GetColumnDescriptor(fieldColumn);
        if (k == nullptr || f == nullptr)
            return;
        std::vector<typename ExtractType<V>::type> values;
        mSession->ExecuteInto(std::string("SELECT ") + f->name + " FROM " + mTableIdentifier + " WHERE " +
                                  k->name + "=?",
                              BindKey(key), values);
        out.clear();
        for (const auto& v : values)
            out.insert(static_cast<V>(v));
    }
    template <typename V> void GetSingleFields(const RowSet& rows, int fieldColumn, std::vector<V>& out) const
    {
        const ColumnDescriptor* f = GetColumnDescriptor(fieldColumn);
        if (f == nullptr)
            return;
        std::vector<typename ExtractType<V>::type> values;
        mSession->ExecuteForRows(std::string("SELECT ") + f->name + " FROM " + mTableIdentifier, rows,
                                 mRangeThreshold, mBatchSize, &values);
        out.assign(values.begin(), values.end());
    }
    void GetUniqueValues(int column, std::set<std::string>& out) const;
    void GetUniqueValues(int column, std::vector<int64_t>& out) const;
    template <typename K, typename C>
    void GetUniqueValuesWithKey(int keyColumn, const K& key, int column, C& out) const
    {
        const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
        const ColumnDescriptor* c = GetColumnDescriptor(column);
        if (k == nullptr || c == nullptr)
            return;
        mSession->ExecuteInto(std::string("SELECT DISTINCT ") + c->name + " FROM " + mTableName + " WHERE " +
                                  k->name + "=?",
                              BindKey(key), out);
    }
    void GetUniqueValuesLikePattern(int column, const std::string& pattern, char escape,
                                    std::vector<std::string>& out) const;
    template <typename K> void GetIdsWithKey(RowSet& rows, int keyColumn, const K& key) const
    {
        const ColumnDescriptor* k = GetColumnDescriptor(keyColumn);
        if (k == nullptr)
            return;
        rows = RowSet();
        mSession->ExecuteInto("SELECT rowid FROM " + mTableIdentifier + " WHERE " + k->name +
                                  "=? ORDER BY rowid",
                              BindKey(key), rows);
    }
    // Case-insensitive for ASCII letters, as LIKE is; "%" and "_" in the
    // prefix match themselves.
    void GetIdsLikeKeyPrefix(RowSet& rows, int keyColumn, const std::string& prefix) const;
    void GetAllKeywordSearchableColumns(std::vector<std::string>& names) const;

    // Every "%", "_" and escape character of text preceded by the escape.
    static std::string EscapeLikePattern(const std::string& text, char escape);

  protected:
    template <typename V> struct ExtractType
    {
        using type = std::conditional_t<std::is_same_v<V, std::string>, std::string, Poco::Int64>;
    };

    template <typename K> static SQLiteSession::Bindings BindKey(const K& key)
    {
        if constexpr (std::is_convertible_v<const K&, std::string>)
            return {Poco::Data::Keywords::bind(std::string(key))};
        else
            return {Poco::Data::Keywords::bind(static_cast<Poco::Int64>(key))};
    }
    // The row id written, taken before another thread can insert.
    int64_t WriteRecordAndGetID(const Record& record);
    bool ReadFirstRecord(const std::string& sql, const SQLiteSession::Bindings& bindings,
                         Record& record) const;
    void NotifyListeners(void (Listener::*notice)(SQLiteDatabase*, const RowSet&), const RowSet& rows);

    int mRangeThreshold = 2;
    int mBatchSize = 50;
    std::shared_ptr<SQLiteSession> mSession;
    std::string mTableName;
    std::string mTableIdentifier;
    int mNumColumns = 0;
    int mPrimaryKeyColumn = -1;
    std::atomic<int64_t> mMaxRowId{0};
    ListenerList<Listener> mListeners;
};

} // namespace Quorvane
