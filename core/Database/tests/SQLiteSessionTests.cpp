/*
 * Checks SQLiteSession against real database files, each in a temporary folder of its own. The
 * tests get a session through GetInstanceForFile, run SQL through it and compare the extracted
 * values, in places also with what a separate sqlite3 process reads from the same file. They cover
 * how sessions are shared and released, the connection settings, the splitting of row sets into
 * statements, extraction, transactions and the schema helpers. Output variables often start with a
 * value the query cannot produce, so a call that leaves them untouched is noticed.
 */
#include "Database/SQLiteSession.h"
#include "DatabaseTestSupport.h"

#include <Poco/Data/DataException.h>
#include <Poco/Data/SQLite/SQLiteException.h>
#include <gtest/gtest.h>

#include <unistd.h>

using Quorvane::SparseSet;
using Quorvane::SQLiteSession;
using QuorvaneTest::Rows;
using QuorvaneTest::RunSqliteShell;
using QuorvaneTest::TempFolder;

namespace
{
// Changes the working directory for the scope; each test runs in its own process.
class WorkingDirectory
{
  public:
    explicit WorkingDirectory(const std::string& path)
    {
        // If getcwd fails, the destructor goes to the root directory instead, so the process still
        // leaves the temporary folder.
        char buffer[4096];
        mPrevious = getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~WorkingDirectory() { (void)chdir(mPrevious.c_str()); }

  private:
    std::string mPrevious;
};
} // namespace

TEST(SQLiteSession, SharedPerAbsolutePathAndRecreatedAfterRelease)
{
    TempFolder folder;
    // SQLite creates a missing database file but no missing directory, so the folder has to exist
    // before the first session is opened.
    Poco::File(folder.File("Database")).createDirectories();
    // Declared after folder and therefore destroyed before it: the process has left the directory
    // by the time the folder object goes away.
    WorkingDirectory cwd(folder.Path());

    std::weak_ptr<SQLiteSession> first;
    {
        auto a = SQLiteSession::GetInstanceForFile(Poco::Path("Database/quorvane.db"));
        auto b = SQLiteSession::GetInstanceForFile(Poco::Path("./Database/quorvane.db"));
        EXPECT_EQ(a, b);
        EXPECT_TRUE(a->GetPath().isAbsolute());
        auto other = SQLiteSession::GetInstanceForFile(Poco::Path("Database/other.db"));
        EXPECT_NE(a, other);
        // A weak pointer does not keep the session alive. Once a and b leave the block it must be
        // expired, which shows that the lookup by path holds no owning reference.
        first = a;
    }
    EXPECT_TRUE(first.expired());
    // A new session registers the connector again and works.
    auto again = SQLiteSession::GetInstanceForFile(Poco::Path("Database/quorvane.db"));
    again->Execute("CREATE TABLE T(x INTEGER)");
    Poco::Int64 count = -1;
    again->ExecuteInto("SELECT COUNT(*) FROM T", count);
    EXPECT_EQ(count, 0);
}

TEST(SQLiteSession, OpensInWriteAheadModeWithBusyTimeout)
{
    TempFolder folder;
    const std::string file = folder.File("quorvane.db");
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(file));
    session->Execute("CREATE TABLE T(x INTEGER)");
    std::string mode;
    // The journal mode is stored in the database file, while the busy timeout belongs to one
    // connection. That is why the shell can confirm the first below, but the timeout has to be
    // asked through the session itself.
    session->ExecuteInto("PRAGMA journal_mode", mode);
    EXPECT_EQ(mode, "wal");
    Poco::Int64 timeout = 0;
    session->ExecuteInto("PRAGMA busy_timeout", timeout);
    EXPECT_EQ(timeout, 10000);
    // The log file is there because the table was just written and the session is still open;
    // SQLite normally removes it when the last connection closes.
    EXPECT_TRUE(Poco::File(file + "-wal").exists());
    EXPECT_EQ(RunSqliteShell(file, "PRAGMA journal_mode;"), "wal\n");
}

TEST(SQLiteSession, UnusableJournalModeIsReportedAndIgnored)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    testing::internal::CaptureStdout();
    session->SetupSessionParams("NOSUCHMODE");
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches at the start only, so the message must be the first thing
    // printed. The last check then shows that the session stays usable after the refused mode.
    EXPECT_EQ(out.rfind("Failed to set WAL journal mode: ", 0), 0u) << out;
    EXPECT_NE(out.find("\n\tThe filesystem may not be compatible.\n"), std::string::npos) << out;
    EXPECT_TRUE(session->Execute("CREATE TABLE T(x INTEGER)"));
}

TEST(SQLiteSession, RowSetsBecomeRangesAndBatches)
{
    const std::string sql = "SELECT * FROM SoundDatabase";
    EXPECT_TRUE(SQLiteSession::MakeStatementsForRows(sql, Rows({}), 2, 50).empty());

    const auto mixed = SQLiteSession::MakeStatementsForRows(sql, Rows({1, 2, 3, 7, 9}), 2, 50);
    ASSERT_EQ(mixed.size(), 2u);
    // The run 1 to 3 becomes a range, while 7 and 9 have no neighbours and share one list.
    EXPECT_EQ(mixed[0], sql + " WHERE rowid BETWEEN 1 AND 3");
    EXPECT_EQ(mixed[1], sql + " WHERE rowid IN (7,9)");

    SparseSet<long long> isolated;
    // The even numbers 0 to 238 have no neighbours, so the limit of 50 splits them into lists of
    // 50, 50 and 20. The base statement contains no comma, so each count is one less than the
    // number of ids, and the third list starts at element 100, which is 200.
    for (long long i = 0; i < 120; ++i)
        isolated.AddValue(i * 2);
    const auto batches = SQLiteSession::MakeStatementsForRows(sql, isolated, 2, 50);
    ASSERT_EQ(batches.size(), 3u);
    const std::size_t commas[] = {49, 49, 19};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::count(batches[i].begin(), batches[i].end(), ','), static_cast<long>(commas[i])) << i;
    EXPECT_NE(batches[2].find("IN (200,"), std::string::npos);
}

TEST(SQLiteSession, RowSetStatementsCollectEveryRow)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    session->Execute("CREATE TABLE T(id INTEGER PRIMARY KEY, v VARCHAR)");
    for (int i = 1; i <= 200; ++i)
        session->Execute("INSERT INTO T VALUES(" + std::to_string(i) + ",'v" + std::to_string(i) + "')");
    // Row 500 does not exist in the table; it must simply add nothing to the result and not make
    // the call fail.
    SparseSet<long long> rows = Rows({1, 2, 3, 7, 9, 500});
    for (long long i = 100; i < 160; i += 2)
        rows.AddValue(i);
    std::vector<Poco::Int64> ids;
    ASSERT_TRUE(session->ExecuteForRows("SELECT id FROM T", rows, 2, 50, &ids));
    // Sorting keeps the check independent of the order in which the statements deliver their rows.
    std::sort(ids.begin(), ids.end());
    std::vector<Poco::Int64> expected = {1, 2, 3, 7, 9};
    for (long long i = 100; i < 160; i += 2)
        expected.push_back(i);
    EXPECT_EQ(ids, expected);
    EXPECT_FALSE(session->ExecuteForRows("SELECT id FROM T", Rows({}), 2, 50, &ids));
}

TEST(SQLiteSession, ExtractionOfSingleValuesAndContainers)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    session->Execute("CREATE TABLE T(id INTEGER, v VARCHAR)");
    std::string value = "unchanged";
    // A query without rows leaves a single value as it was, whereas several rows are an error, as
    // the throw below shows. Containers behave differently: their old content is replaced.
    session->ExecuteInto("SELECT v FROM T", value);
    EXPECT_EQ(value, "unchanged");

    session->Execute("INSERT INTO T VALUES(3,'a')");
    session->Execute("INSERT INTO T VALUES(1,'b')");
    session->Execute("INSERT INTO T VALUES(NULL,'c')");
    EXPECT_THROW(session->ExecuteInto("SELECT v FROM T", value), Poco::Data::ExtractException);

    std::vector<std::string> texts{"stale"};
    session->ExecuteInto("SELECT v FROM T ORDER BY v", texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));
    std::set<std::string> textSet{"stale"};
    session->ExecuteInto("SELECT v FROM T", textSet);
    EXPECT_EQ(textSet, (std::set<std::string>{"a", "b", "c"}));

    SparseSet<long long> ids;
    session->ExecuteInto("SELECT id FROM T ORDER BY id", ids);
    EXPECT_EQ(ids.Size(), 3); // NULL reads as 0
    EXPECT_TRUE(ids.Contains(0) && ids.Contains(1) && ids.Contains(3));
}

TEST(SQLiteSession, TransactionsCommitRollBackAndDoNotNest)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    session->Execute("CREATE TABLE T(x INTEGER)");
    session->BeginTransaction();
    session->Execute("INSERT INTO T VALUES(1)");
    // The refused second begin must leave the first transaction open, since the rollback that
    // follows still has to remove row 1.
    EXPECT_ANY_THROW(session->BeginTransaction());
    session->EndTransaction(false);
    session->BeginTransaction();
    session->Execute("INSERT INTO T VALUES(2)");
    session->EndTransaction(true);
    // The shell is another process and sees committed data only, so the lone 2 proves both the
    // rollback and the commit.
    EXPECT_EQ(RunSqliteShell(folder.File("x.db"), "SELECT x FROM T;"), "2\n");
    // Ending without a transaction does nothing.
    EXPECT_NO_THROW(session->EndTransaction(true));
}

TEST(SQLiteSession, SchemaUtilities)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    session->Execute("CREATE TABLE Sounds(id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR, x INTEGER)");
    session->Execute("INSERT INTO Sounds(name) VALUES('a')");
    std::vector<std::string> names;
    session->GetTableNames(names);
    // AUTOINCREMENT makes SQLite create its own sqlite_sequence table, which must not show up
    // among the names.
    EXPECT_EQ(names, std::vector<std::string>{"Sounds"});

    // SQLite compares table names without regard to case, so a plain rename to the same name in
    // other letters collides with the table itself. The helper has to get past that.
    EXPECT_EQ(session->RenameTable("Sounds", "sounds"), "sounds");
    session->GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"sounds"});
    // Spaces and quotes are dropped from the wanted name, so callers must go on with the returned
    // name and not with the one they passed.
    EXPECT_EQ(session->RenameTable("sounds", "My \"Sounds\""), "MySounds");
    EXPECT_EQ(session->GetNumColumnsInTable("MySounds"), 3);

    std::string text;
    session->GetResultInText("SELECT id, name FROM MySounds", text);
    EXPECT_EQ(text, "1|a\n");
    EXPECT_NE(session->GetQueryPlan("SELECT * FROM MySounds WHERE id=1").find("MySounds"), std::string::npos);
    text.clear();
    session->Execute("INSERT INTO MySounds(name) VALUES(NULL)");
    // A NULL cell makes the text conversion throw instead of printing an empty field.
    EXPECT_ANY_THROW(session->GetResultInText("SELECT name FROM MySounds ORDER BY id", text));

    session->RemoveTable("MySounds");
    session->GetTableNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(SQLiteSession, FailedCommitEndsTheTransaction)
{
    TempFolder folder;
    auto session = SQLiteSession::GetInstanceForFile(Poco::Path(folder.File("x.db")));
    session->Execute("PRAGMA foreign_keys=ON");
    session->Execute("CREATE TABLE P(id INTEGER PRIMARY KEY)");
    session->Execute("CREATE TABLE C(p INTEGER REFERENCES P(id) DEFERRABLE INITIALLY DEFERRED)");
    session->BeginTransaction();
    session->Execute("INSERT INTO C VALUES(42)");
    // The deferred check fails only at COMMIT, which SQLite leaves open.
    EXPECT_ANY_THROW(session->EndTransaction(true));
    Poco::Int64 rows = -1;
    // The count of 0 shows that the failed end also rolled the insert back; otherwise the row
    // would still be visible here and the next begin would be refused.
    session->ExecuteInto("SELECT COUNT(*) FROM C", rows);
    EXPECT_EQ(rows, 0);
    EXPECT_NO_THROW(session->BeginTransaction());
    session->EndTransaction(true);
}
