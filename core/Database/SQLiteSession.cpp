/*
 * Runs SQL on a shared connection to a database file. General statements go through Poco with
 * bindings and extractions, while record reads, row callbacks and cached look-ups use raw sqlite3
 * statements on the same handle, so both kinds take part in the same transaction. A recursive
 * mutex guards the connection, and BeginTransaction leaves it locked until EndTransaction. A
 * second, static mutex guards the map of sessions by path and the live count that decides when the
 * Poco connector is registered. Renaming, dropping and vacuuming finalize the cached statements
 * first, because open statements can block such work.
 */
#include "Database/SQLiteSession.h"

#include "Database/RecordTypeHandler.h"
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/SQLite/SQLiteException.h>
#include <Poco/Data/SQLite/SessionImpl.h>
#include <Poco/Data/SQLite/Utility.h>
#include <Poco/Data/Statement.h>
#include <Poco/String.h>

#include <sqlite3.h>

#include <algorithm>
#include <iostream>

namespace Quorvane
{

// Weak pointers, so the map does not keep a connection open; it closes when the last outside owner
// lets go.
std::map<std::string, std::weak_ptr<SQLiteSession>> SQLiteSession::mInstances;
// Recursive because GetInstanceForFile holds it while the constructor locks it again.
std::recursive_mutex SQLiteSession::mInstanceMutex;
int SQLiteSession::mNumLiveSessions = 0;

namespace
{
// Applies while the connection is being opened; SetupSessionParams then replaces it with the busy
// timeout.
constexpr std::size_t kLoginTimeoutSeconds = 60;
constexpr std::size_t kBusyTimeoutSeconds = 10;
// Look-ups use a handful of statements; anything beyond is dropped at once.
constexpr std::size_t kMaxCachedStatements = 64;

// Ties finalizing to scope, so a statement is also released when a step or a row callback throws.
struct FinalizeStatement
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The statement compiled, or the session's error thrown (the statement
// finalized then).
OwnedStatement PrepareOrThrow(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // The tail pointer is null, so only the first statement in sql is compiled and any text after
    // it is ignored.
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
    OwnedStatement owned(statement);
    // Empty or comment-only SQL compiles without error but yields a null statement. It is reported
    // as misuse, so callers can step the result without testing it.
    if (rc != SQLITE_OK || statement == nullptr)
        Poco::Data::SQLite::Utility::throwException(db, rc == SQLITE_OK ? SQLITE_MISUSE : rc, sql);
    return owned;
}
} // namespace

std::shared_ptr<SQLiteSession> SQLiteSession::GetInstanceForFile(const Poco::Path& path)
{
    // Held across both look-up and construction; otherwise two threads could each open a
    // connection to the same file.
    std::lock_guard<std::recursive_mutex> lock(mInstanceMutex);
    Poco::Path absolute(path);
    absolute.makeAbsolute();
    // A relative path and its absolute form give the same key and therefore the same session.
    const std::string key = absolute.toString();
    auto it = mInstances.find(key);
    if (it != mInstances.end())
    {
        // The entry can outlive its session briefly, between the last owner's release and the
        // destructor's erase. lock() then gives null and a new session takes over the key.
        if (std::shared_ptr<SQLiteSession> live = it->second.lock())
            return live;
    }
    auto session = std::make_shared<SQLiteSession>(absolute);
    mInstances[key] = session;
    return session;
}

SQLiteSession::SQLiteSession(const Poco::Path& path) : mPath(path)
{
    // Must match the key built in GetInstanceForFile, since the destructor looks up its entry by
    // this path.
    mPath.makeAbsolute();
    std::lock_guard<std::recursive_mutex> lock(mInstanceMutex);
    if (mNumLiveSessions == 0)
        Poco::Data::SQLite::Connector::registerConnector();
    // The destructor does not run for a constructor that throws, so the handler below has to undo
    // the registration itself. The count rises only after success, which is why it still reads
    // zero there for a first session.
    try
    {
        mSession = std::make_unique<Poco::Data::Session>("SQLite", mPath.toString(), kLoginTimeoutSeconds);
        SetupSessionParams("WAL");
    }
    catch (...)
    {
        mSession.reset();
        if (mNumLiveSessions == 0)
            Poco::Data::SQLite::Connector::unregisterConnector();
        throw;
    }
    ++mNumLiveSessions;
}

SQLiteSession::~SQLiteSession()
{
    std::lock_guard<std::recursive_mutex> lock(mInstanceMutex);
    // Only an expired entry is ours: a new session may already hold the key.
    auto it = mInstances.find(mPath.toString());
    if (it != mInstances.end() && it->second.expired())
        mInstances.erase(it);
    // The statements belong to the connection and have to go before it is closed.
    FinalizeCachedStatements();
    if (mSession)
    {
        try
        {
            // Work left uncommitted when the last owner goes away is discarded. Errors here are
            // swallowed because a destructor must not throw.
            if (mInTransaction)
                mSession->rollback();
            mSession->close();
        }
        catch (const Poco::Exception&)
        {
        }
        // Destroyed before the connector may be unregistered below.
        mSession.reset();
    }
    if (--mNumLiveSessions == 0)
        Poco::Data::SQLite::Connector::unregisterConnector();
}

void SQLiteSession::SetupSessionParams(const std::string& journalMode)
{
    Guard guard = Lock();
    // The connector applies the connection timeout as SQLite's busy timeout.
    mSession->setConnectionTimeout(kBusyTimeoutSeconds);
    // An empty mode sets the timeout only.
    if (journalMode.empty())
        return;
    // A refused journal mode is not fatal: it is logged and the session goes on in the mode it
    // has.
    try
    {
        std::string mode;
        ExecuteInto("PRAGMA journal_mode=" + SQLiteUtil::ValidateIdentifier(journalMode), mode);
        // SQLite answers with the mode in force; a file system without
        // shared memory keeps the old one without raising.
        if (Poco::icompare(mode, journalMode) != 0)
            throw Poco::Data::SQLite::SQLiteException("journal mode stays " + mode);
    }
    catch (const Poco::Data::SQLite::SQLiteException& e)
    {
        std::cout << "Failed to set WAL journal mode: " << e.displayText() << std::endl;
        std::cout << "\tThe filesystem may not be compatible." << std::endl;
    }
}

bool SQLiteSession::Execute(const std::string& sql)
{
    return Execute(sql, Bindings(), Poco::Data::AbstractExtraction::Ptr());
}

bool SQLiteSession::Execute(const std::string& sql, Poco::Data::AbstractBinding::Ptr binding)
{
    // A null binding counts as none.
    Bindings bindings;
    if (binding)
        bindings.push_back(binding);
    return Execute(sql, bindings, Poco::Data::AbstractExtraction::Ptr());
}

bool SQLiteSession::Execute(const std::string& sql, Poco::Data::AbstractExtraction::Ptr extraction)
{
    return Execute(sql, Bindings(), extraction);
}

// The other Execute overloads end here. Bindings fill the placeholders in order, and a null
// extraction means no output. Failures arrive as exceptions, so a returned result is true.
bool SQLiteSession::Execute(const std::string& sql, const Bindings& bindings,
                            Poco::Data::AbstractExtraction::Ptr extraction)
{
    Guard guard = Lock();
    Poco::Data::Statement statement(*mSession);
    statement << sql;
    for (const auto& binding : bindings)
        statement.addBind(binding);
    if (extraction)
        statement.addExtract(extraction);
    statement.execute();
    return true;
}

bool SQLiteSession::ExecuteInto(const std::string& sql, const Bindings& bindings, SparseSet<long long>& out)
{
    // Collected in a type the extraction layer can fill, then handed on in the order the query
    // returned the ids.
    std::vector<Poco::Int64> ids;
    ExecuteInto(sql, bindings, ids);
    for (Poco::Int64 id : ids)
        out.AddSortedValue(static_cast<long long>(id));
    return true;
}

sqlite3* SQLiteSession::Handle()
{
    return Poco::Data::SQLite::Utility::dbHandle(*mSession);
}

// The cache keeps ownership of the returned statement, and the key is the exact SQL text. SQL with
// values written into it would add an entry per value, so values belong in bindings.
sqlite3_stmt* SQLiteSession::CachedStatement(const std::string& sql)
{
    auto it = mCachedStatements.find(sql);
    if (it != mCachedStatements.end())
        return it->second;
    // The whole cache is emptied at the limit, which invalidates pointers returned earlier. A
    // statement must not be used across a look-up of another one.
    if (mCachedStatements.size() >= kMaxCachedStatements)
        FinalizeCachedStatements();
    sqlite3_stmt* statement = PrepareOrThrow(Handle(), sql).release();
    mCachedStatements.emplace(sql, statement);
    return statement;
}

void SQLiteSession::ResetStatement(sqlite3_stmt* statement)
{
    // Resetting ends the statement's read, so it does not hold a lock between uses, but it keeps
    // the bound values; those need the separate clear. The return code only repeats the last
    // step's error, which Step has already raised.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void SQLiteSession::FinalizeCachedStatements()
{
    // Takes the lock itself because the destructor calls it without holding it; callers that do
    // hold it just lock once more.
    Guard guard = Lock();
    for (auto& [sql, statement] : mCachedStatements)
        sqlite3_finalize(statement);
    mCachedStatements.clear();
}

bool SQLiteSession::Step(sqlite3_stmt* statement)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(statement);
    // Throws for error codes, so a failure is not mistaken for the end of the rows.
    Poco::Data::SQLite::Utility::throwException(db, rc);
    return false;
}

bool SQLiteSession::ExecuteInto(const std::string& sql,
                                std::vector<TavuProtocolMessage::SoundDatabase::Record>& out)
{
    // Records already in out are overwritten rather than rebuilt: a cleared
    // message keeps its strings and lists for the next row.
    std::size_t count = 0;
    // Cuts out to the rows read on every way out, including an exception. If out held 50 records
    // and the query gives 20, the last 30 are removed; if preparing fails, out ends up empty.
    struct Trim
    {
        std::vector<TavuProtocolMessage::SoundDatabase::Record>& out;
        std::size_t& count;
        ~Trim() { out.resize(count); }
    } trim{out, count};
    Guard guard = Lock();
    sqlite3* db = Handle();
    const OwnedStatement owned = PrepareOrThrow(db, sql);
    sqlite3_stmt* statement = owned.get();
    while (Step(statement))
    {
        // Grows only when the old records are used up: with 2 records in out and 3 rows, the first
        // two are reused and one is added.
        if (count == out.size())
            out.emplace_back();
        SoundDatabase::ReadRow(statement, out[count++]);
    }
    return true;
}

void SQLiteSession::ForEachRow(const std::string& sql, const std::vector<std::string>& bindings,
                               const std::function<void(sqlite3_stmt*)>& onRow)
{
    Guard guard = Lock();
    sqlite3* db = Handle();
    const OwnedStatement owned = PrepareOrThrow(db, sql);
    sqlite3_stmt* statement = owned.get();
    for (std::size_t i = 0; i < bindings.size(); ++i)
    {
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the
        // binding does not depend on the vector's storage.
        const int bound = sqlite3_bind_text(statement, static_cast<int>(i + 1), bindings[i].data(),
                                            static_cast<int>(bindings[i].size()), SQLITE_TRANSIENT);
        if (bound != SQLITE_OK)
            Poco::Data::SQLite::Utility::throwException(db, bound, sql);
    }
    // The callback runs with the lock held and may call the session again from the same thread.
    // Column pointers it reads are valid only until the next step.
    while (Step(statement))
        onRow(statement);
}

bool SQLiteSession::ExecuteUsing(const std::string& sql,
                                 const TavuProtocolMessage::SoundDatabase::Record& record)
{
    return Execute(sql, Poco::Data::Keywords::useRef(record));
}

bool SQLiteSession::ExecuteForRows(std::string sql, int64_t first, int64_t end,
                                   Poco::Data::AbstractExtraction::Ptr extraction)
{
    // end is exclusive while BETWEEN includes both bounds: 10 and 20 give BETWEEN 10 AND 19. Equal
    // values give an inverted range that matches no row.
    sql += " WHERE rowid BETWEEN " + std::to_string(first) + " AND " + std::to_string(end - 1);
    return Execute(sql, extraction);
}

bool SQLiteSession::ExecuteForRows(std::string sql, const std::vector<int64_t>& ids,
                                   Poco::Data::AbstractExtraction::Ptr extraction)
{
    // With no ids this becomes IN (), which SQLite accepts and which matches nothing.
    sql += " WHERE rowid IN (";
    SQLiteUtil::AppendLiteralList(ids, sql);
    sql += ")";
    return Execute(sql, extraction);
}

// Boundaries come as a flat list of start and exclusive end pairs. With 1,4,10,110, threshold 50
// and batch size 2, the result is IN (1,2), then BETWEEN 10 AND 109, then IN (3). Short ranges
// share lists across a long one, so the statements do not follow id order.
std::vector<std::string> SQLiteSession::MakeStatementsForRows(const std::string& sql,
                                                              const SparseSet<long long>& rows, int threshold,
                                                              int batchSize)
{
    std::vector<std::string> statements;
    std::vector<int64_t> pending;
    auto flush = [&]()
    {
        std::string statement = sql + " WHERE rowid IN (";
        SQLiteUtil::AppendLiteralList(pending, statement);
        statement += ")";
        statements.push_back(std::move(statement));
        pending.clear();
    };
    const auto& bounds = rows.GetBoundaries();
    for (std::size_t k = 0; k + 1 < bounds.size(); k += 2)
    {
        const int64_t first = bounds[k];
        const int64_t end = bounds[k + 1];
        if (end - first >= threshold)
        {
            statements.push_back(sql + " WHERE rowid BETWEEN " + std::to_string(first) + " AND " +
                                 std::to_string(end - 1));
            continue;
        }
        for (int64_t id = first; id < end; ++id)
        {
            pending.push_back(id);
            // A batch size of zero or less gives lists of one id.
            if (static_cast<int>(pending.size()) >= std::max(batchSize, 1))
                flush();
        }
    }
    if (!pending.empty())
        flush();
    return statements;
}

void SQLiteSession::BeginTransaction()
{
    // Locked without a Guard because the hold must outlast this function; EndTransaction releases
    // it.
    mStatementMutex.lock();
    try
    {
        mSession->begin();
    }
    catch (...)
    {
        // Gives back only the level taken above. After a failed nested begin, the outer
        // transaction still holds its own.
        mStatementMutex.unlock();
        throw;
    }
    mInTransaction = true;
    mTransactionOwner = std::this_thread::get_id();
}

void SQLiteSession::EndTransaction(bool commit)
{
    Guard guard = Lock();
    // Without a transaction of this thread the call does nothing, so a repeated end does not
    // unlock the mutex once too often.
    if (!mInTransaction || mTransactionOwner != std::this_thread::get_id())
        return;
    // Cleared before the commit or rollback, so the session does not count as in a transaction if
    // that throws.
    mInTransaction = false;
    mTransactionOwner = std::thread::id();
    // Release the hold taken by BeginTransaction whatever commit does.
    struct Release
    {
        std::recursive_mutex& mutex;
        // Drops BeginTransaction's level; the mutex becomes free to other threads when guard,
        // declared earlier, is destroyed after this.
        ~Release() { mutex.unlock(); }
    } release{mStatementMutex};
    if (!commit)
    {
        mSession->rollback();
        return;
    }
    try
    {
        mSession->commit();
    }
    catch (const Poco::Exception&)
    {
        // A failed COMMIT can leave the transaction open; end it so the
        // connection does not carry it into the next caller's work.
        try
        {
            mSession->rollback();
        }
        catch (const Poco::Exception&)
        {
        }
        // The inner handler has finished, so this rethrows the commit's error even when the
        // rollback failed too.
        throw;
    }
}

std::string SQLiteSession::RenameTable(const std::string& from, const std::string& to)
{
    Guard guard = Lock();
    const std::string newName = SQLiteUtil::ValidateIdentifier(to);
    std::string source = SQLiteUtil::ValidateIdentifier(from);
    // SQLite ignores case in table names, so renaming "Sounds" to "sounds" directly would collide
    // with the table itself. It goes through a random temporary name; the nested call does not
    // recurse again because that name differs.
    if (Poco::icompare(source, newName) == 0)
        source = RenameTable(source, SQLiteUtil::GenerateRandomIdentifier("Temp_"));
    FinalizeCachedStatements();
    Execute("ALTER TABLE " + source + " RENAME TO " + newName);
    return newName;
}

void SQLiteSession::RemoveTable(const std::string& name)
{
    Guard guard = Lock();
    // VACUUM fails while another statement on the connection is in progress, and also inside a
    // transaction, so call this with none open.
    FinalizeCachedStatements();
    Execute("DROP TABLE IF EXISTS " + SQLiteUtil::ValidateIdentifier(name));
    // Dropping only marks pages as free; this rewrites the file without them.
    Execute("VACUUM");
}

void SQLiteSession::OptimizeDatabaseSize()
{
    Guard guard = Lock();
    FinalizeCachedStatements();
    Execute("VACUUM");
}

void SQLiteSession::GetTableNames(std::vector<std::string>& names)
{
    ExecuteInto("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", names);
    // SQLite's own bookkeeping table for AUTOINCREMENT, which the query lists among the ordinary
    // ones.
    names.erase(std::remove(names.begin(), names.end(), std::string("sqlite_sequence")), names.end());
}

int SQLiteSession::GetNumColumnsInTable(const std::string& name)
{
    Guard guard = Lock();
    Poco::Data::Statement statement(*mSession);
    // Only the shape of the result matters, so one row is enough.
    statement << "SELECT * FROM " + SQLiteUtil::ValidateIdentifier(name) + " LIMIT 1";
    statement.execute();
    Poco::Data::RecordSet records(statement);
    return static_cast<int>(records.columnCount());
}

std::string SQLiteSession::GetQueryPlan(const std::string& sql)
{
    std::string text;
    GetResultInText("EXPLAIN QUERY PLAN " + sql, text);
    return text;
}

void SQLiteSession::GetResultInText(const std::string& sql, std::string& text)
{
    Guard guard = Lock();
    Poco::Data::Statement statement(*mSession);
    statement << sql;
    statement.execute();
    Poco::Data::RecordSet records(statement);
    // Appends to text without clearing it. Two rows of two columns become "1|x", newline, "2|y",
    // newline.
    for (std::size_t row = 0; row < records.rowCount(); ++row)
    {
        for (std::size_t column = 0; column < records.columnCount(); ++column)
        {
            if (column > 0)
                text += '|';
            text += records.value(column, row).convert<std::string>();
        }
        text += '\n';
    }
}

} // namespace Quorvane
