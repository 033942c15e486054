/*
 * Checks that one SoundDatabase object can be used by several threads at once. The first test
 * holds a transaction open while a second thread writes, and expects that write to wait and then
 * survive the rollback. The second lets four threads write in parallel and checks that each got
 * back the id of its own row.
 */
#include "Database/SoundDatabase.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using Quorvane::SoundDatabase;
using Quorvane::SQLiteDatabase;
using QuorvaneTest::TempFolder;
using Record = TavuProtocolMessage::SoundDatabase::Record;
namespace SDB = TavuProtocolMessage::SoundDatabase;

namespace
{
Record Named(const std::string& name)
{
    Record record;
    record.set_data_type(SDB::DATA_TYPE_PROGRAM);
    record.mutable_info()->set_name(name);
    return record;
}
} // namespace

// A statement of another thread must not land in an open transaction, or the
// rollback would take it along.
TEST(SoundDatabaseConcurrency, OtherThreadsStayOutOfAnOpenTransaction)
{
    TempFolder folder;
    SoundDatabase table("SoundDatabase");
    table.OpenTable(Poco::Path(folder.File("quorvane.db")), false, true);

    std::mutex mutex;
    std::condition_variable changed;
    bool writerStarted = false;
    bool writerDone = false;

    // Declared outside the block so that it can be joined after the transaction has ended. Joining
    // inside would deadlock, since the writer waits for that transaction.
    std::thread writer;
    {
        SQLiteDatabase::ScopedTransaction transaction(table);
        table.WriteRecord(Named("rolled back"));
        writer = std::thread(
            [&]
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Set before the write, so the main thread knows the writer is about to enter
                    // the table and does not measure a thread that has not begun.
                    writerStarted = true;
                }
                changed.notify_all();
                table.WriteRecord(Named("independent"));
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    writerDone = true;
                }
                changed.notify_all();
            });
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a writer that signalled before this wait began.
        changed.wait(lock, [&] { return writerStarted; });
        // Give the writer a chance to run into the transaction; it must wait.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return writerDone; }));
    }
    // The block ended without a commit, which rolled the first record back and let the writer go
    // on.
    writer.join();

    std::string name;
    SQLiteDatabase::RowSet rows;
    table.GetIdsWithKey(rows, SDB::COLUMN_NAME, std::string("independent"));
    EXPECT_EQ(rows.Size(), 1);
    table.GetIdsWithKey(rows, SDB::COLUMN_NAME, std::string("rolled back"));
    EXPECT_EQ(rows.Size(), 0);
}

TEST(SoundDatabaseConcurrency, ParallelWritersGetTheirOwnRowIds)
{
    TempFolder folder;
    SoundDatabase table("SoundDatabase");
    table.OpenTable(Poco::Path(folder.File("quorvane.db")), false, true);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    // Sized before the threads start, and each thread touches only its own element, so the lists
    // need no lock.
    std::vector<std::vector<std::pair<int64_t, std::string>>> written(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    Record record = Named("t" + std::to_string(t) + "-" + std::to_string(i));
                    try
                    {
                        const int64_t id = table.WriteRecordAndUpdateID(record);
                        written[t].emplace_back(id, record.info().name());
                    }
                    catch (...)
                    {
                        ++failures;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    std::set<int64_t> ids;
    for (const auto& list : written)
        for (const auto& [id, name] : list)
        {
            ids.insert(id);
            std::string stored;
            table.GetSingleFieldWithKey(SDB::COLUMN_ID, id, SDB::COLUMN_NAME, stored);
            // SQLite keeps the last inserted id per connection. If another thread inserted between
            // a write and the reading of its id, the id would lead to that thread's name.
            EXPECT_EQ(stored, name) << id;
        }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // In a fresh table 160 inserts use the ids 1 to 160, so the highest id also shows that no
    // extra row was written.
    EXPECT_EQ(table.GetMaxRowId(), kThreads * kPerThread);
}
