#pragma once

#include "Database/RecordTypeHandler.h"
#include "Util/SparseSet.h"

#include <Poco/Data/Binding.h>
#include <Poco/Data/Extraction.h>
#include <Poco/Data/Session.h>
#include <Poco/Path.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Quorvane
{

// The one connection to a database file, shared by every table of the file.
//
// The connection is used from several threads. SQLite serialises single
// calls, but a transaction and a statement pair such as insert followed by
// last_insert_rowid() must not interleave with another thread's work, so every
// operation holds the session's lock (Lock()) and a transaction holds it from
// BeginTransaction to EndTransaction.
class SQLiteSession
{
  public:
    using Bindings = std::vector<Poco::Data::AbstractBinding::Ptr>;
    using Guard = std::unique_lock<std::recursive_mutex>;

    static std::shared_ptr<SQLiteSession> GetInstanceForFile(const Poco::Path& path);

    explicit SQLiteSession(const Poco::Path& path);
    virtual ~SQLiteSession();
    SQLiteSession(const SQLiteSession&) = delete;
    SQLiteSession& operator=(const SQLiteSession&) = delete;

    const Poco::Path& GetPath() const { return mPath; }
    // For statements that need several outputs; hold Lock() while using it.
    Poco::Data::Session* GetPocoSession() { return mSession.get(); }
    void SetupSessionParams(const std::string& journalMode);

    // Held for the length of an operation that issues more than one statement.
    Guard Lock() { return Guard(mStatementMutex); }

    bool Execute(const std::string& sql);
    bool Execute(const std::string& sql, Poco::Data::AbstractBinding::Ptr binding);
    bool Execute(const std::string& sql, Poco::Data::AbstractExtraction::Ptr extraction);
    bool Execute(const std::string& sql, const Bindings& bindings,
                 Poco::Data::AbstractExtraction::Ptr extraction);

    // Single values keep their value when no row matches; a second row raises
    // the data library's "value already extracted". Containers are emptied
    // first and take every row.
    template <typename T> bool ExecuteInto(const std::string& sql, T& out)
    {
        return ExecuteInto(sql, Bindings(), out);
    }
    template <typename T> bool ExecuteInto(const std::string& sql, const Bindings& bindings, T& out)
    {
        Prepare(out);
        return Execute(sql, bindings, Poco::Data::Keywords::into(out));
    }
    bool ExecuteInto(const std::string& sql, const Bindings& bindings, SparseSet<long long>& out);
    bool ExecuteInto(const std::string& sql, SparseSet<long long>& out)
    {
        return ExecuteInto(sql, Bindings(), out);
    }

    // Every row of a statement without bindings as whole records, read
    // straight from SQLite.
    bool ExecuteInto(const std::string& sql, std::vector<TavuProtocolMessage::SoundDatabase::Record>& out);

    bool ExecuteUsing(const std::string& sql, const TavuProtocolMessage::SoundDatabase::Record& record);

    // Runs sql with the texts bound in order, calling onRow for each result
    // row, straight on SQLite under the session's lock.
    void ForEachRow(const std::string& sql, const std::vector<std::string>& bindings,
                    const std::function<void(sqlite3_stmt*)>& onRow);

    // Runs use(statement) on a statement prepared once per session and kept
    // for the next call, under the session's lock; the statement is reset and
    // its bindings cleared afterwards. For the frequent look-ups, whose SQL
    // text is one of a few.
    template <typename F> decltype(auto) WithCachedStatement(const std::string& sql, F&& use)
    {
        Guard guard = Lock();
        struct Reset
        {
            sqlite3_stmt* statement;
            ~Reset() { ResetStatement(statement); }
        } reset{CachedStatement(sql)};
        return use(reset.statement);
    }
    // True for a row, false at the end; an error raises the data library's
    // SQLite exception.
    bool Step(sqlite3_stmt* statement);

    // Statements over row ids; sql has no WHERE clause.
    bool ExecuteForRows(std::string sql, int64_t first, int64_t end,
                        Poco::Data::AbstractExtraction::Ptr extraction);
    bool ExecuteForRows(std::string sql, const std::vector<int64_t>& ids,
                        Poco::Data::AbstractExtraction::Ptr extraction);
    // Ranges of at least `threshold` ids become one BETWEEN statement each,
    // other ids go in IN lists of at most `batchSize`.
    static std::vector<std::string> MakeStatementsForRows(const std::string& sql,
                                                          const SparseSet<long long>& rows, int threshold,
                                                          int batchSize);
    // Runs every statement of the row set; each one's rows are appended to
    // out (null: no output). False for an empty set.
    template <typename C>
    bool ExecuteForRows(const std::string& sql, const SparseSet<long long>& rows, int threshold,
                        int batchSize, C* out)
    {
        Guard guard = Lock();
        const std::vector<std::string> statements = MakeStatementsForRows(sql, rows, threshold, batchSize);
        if (statements.empty())
            return false;
        for (const std::string& statement : statements)
        {
            if (out == nullptr)
            {
                if (!Execute(statement))
                    return false;
                continue;
            }
            C part;
            if (!ExecuteInto(statement, part))
                return false;
            out->insert(out->end(), part.begin(), part.end());
        }
        return true;
    }
    bool ExecuteForRows(const std::string& sql, const SparseSet<long long>& rows, int threshold,
                        int batchSize)
    {
        return ExecuteForRows<std::vector<std::string>>(sql, rows, threshold, batchSize, nullptr);
    }

    // Not nestable: a second begin on the open transaction raises SQLite's
    // error. Other threads wait for the transaction to end.
    void BeginTransaction();
    void EndTransaction(bool commit);

    std::string RenameTable(const std::string& from, const std::string& to);
    void RemoveTable(const std::string& name);
    void OptimizeDatabaseSize();
    void GetTableNames(std::vector<std::string>& names);
    int GetNumColumnsInTable(const std::string& name);
    std::string GetQueryPlan(const std::string& sql);
    void GetResultInText(const std::string& sql, std::string& text);

  private:
    sqlite3* Handle();
    sqlite3_stmt* CachedStatement(const std::string& sql);
    static void ResetStatement(sqlite3_stmt* statement);
    // Before anything that needs no statement of the connection open.
    void FinalizeCachedStatements();

    template <typename T> static void Prepare(T&) {}
    template <typename T> static void Prepare(std::vector<T>& out) { out.clear(); }
    template <typename T> static void Prepare(std::set<T>& out) { out.clear(); }

    static std::map<std::string, std::weak_ptr<SQLiteSession>> mInstances;
    static std::recursive_mutex mInstanceMutex;
    static int mNumLiveSessions;

    Poco::Path mPath;
    std::unique_ptr<Poco::Data::Session> mSession;
    std::recursive_mutex mStatementMutex;
    std::unordered_map<std::string, sqlite3_stmt*> mCachedStatements;
    std::thread::id mTransactionOwner;
    bool mInTransaction = false;
};

} // namespace Quorvane
