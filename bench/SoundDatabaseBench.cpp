// Look-ups on a sound database of 20000 records, each paired with the same
// statement run through the sqlite3 C API on its own connection to the same
// file, prepared once and bound anew; the ratio of each pair, the figure to
// watch, is printed at the end.

#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseView.h"
#include "Util/tests/support/TemporaryFolder.h"

#include "RatioReport.h"

#include <Poco/Path.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace SDB = TavuProtocolMessage::SoundDatabase;
using Quorvane::SoundDatabase;
using Quorvane::SQLiteUtil;

constexpr int kRecords = 20000;

// Makes the same 16 bytes for the same i, so look-ups can rebuild a key without storing it. The
// first two bytes hold the low 16 bits of i, which keeps all 20000 keys distinct: 19999 is 0x4E1F
// and starts with 1F 4E. The others are scattered by an unsigned product that wraps.
std::string UuidBytes(int i)
{
    std::string bytes(16, '\0');
    for (int k = 0; k < 16; ++k)
        bytes[k] = static_cast<char>((i * 2654435761u >> (k % 4 * 8)) + k * 31);
    bytes[0] = static_cast<char>(i & 0xFF);
    bytes[1] = static_cast<char>((i >> 8) & 0xFF);
    return bytes;
}

struct Fixture
{
    Fixture()
    {
        file = folder + "/quorvane.db";
        table = std::make_unique<SoundDatabase>("SoundDatabase");
        table->OpenTable(Poco::Path(file), false, true);
        {
            // One transaction around all the inserts spares a commit for each record. The flag is
            // set only after the last one, and the scope ends before the second connection is
            // opened, so that connection finds the finished table.
            Quorvane::SQLiteDatabase::ScopedTransaction transaction(*table);
            for (int i = 0; i < kRecords; ++i)
            {
                SDB::Record record;
                // The types cycle from 1 to 8, giving 2500 records of each.
                record.set_data_type(static_cast<SDB::DataType>(1 + i % 8));
                auto* info = record.mutable_info();
                info->set_uuid(UuidBytes(i));
                // 7919 shares no factor with 20000, so each number from 0 to 19999 is used once
                // and name order differs from insertion order: record 1 is "Sound 7919" and record
                // 3 is "Sound 3757".
                info->set_name("Sound " + std::to_string((i * 7919) % kRecords));
                info->add_tag("Bright");
                info->add_genre("Jazz");
                info->set_collection_name("Bank " + std::to_string(i % 20));
                info->set_index_in_collection(i);
                // Every fourth record, 5000 in all, is in a program bank. The bank-and-program
                // value is i itself, so the multiples of 4 are the values a look-up can find.
                info->set_is_in_program_bank(i % 4 == 0);
                info->set_bank_and_program(static_cast<uint32_t>(i));
                table->WriteRecord(record);
            }
            transaction.commit = true;
        }
        // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
        if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open_v2 failed");
    }
    ~Fixture()
    {
        // sqlite3_close refuses while statements are still open. The raw statements are locals of
        // the benchmarks, so they are finalized long before this runs.
        sqlite3_close(raw);
        table.reset();
    }

    // Declared first because folder reads its path during construction. It is also destroyed last,
    // after both connections to the file are closed.
    Quorvane::Testing::TemporaryFolder scratch{"quorvane-bench"};
    std::string folder = scratch.Path();
    std::string file;
    std::unique_ptr<SoundDatabase> table;
    sqlite3* raw = nullptr;
};

// Built by the first benchmark that asks, before its timed loop, and then shared by all of them.
Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// One statement prepared once, then reset, bound and stepped through every
// cell for each query: the quickest a caller of the C API can run it, so the
// baseline never pays for parsing that the code under test may avoid. Each
// cell is read as its column's declared type, as the code under test reads
// it, with no per-row question about the row's shape or a cell's type that
// the code under test never asks.
class RawStatement
{
  public:
    RawStatement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &mStatement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        for (int c = 0; c < sqlite3_column_count(mStatement); ++c)
        {
            // An expression or rowid has no declared type: an integer here.
            const char* declared = sqlite3_column_decltype(mStatement, c);
            // Any declared type containing "INT", such as INTEGER or BIGINT, is read as an integer
            // and every other declared type as text. This is settled once here, so the row loop
            // only looks up a flag.
            mIsText.push_back(declared != nullptr && std::string(declared).find("INT") == std::string::npos);
        }
    }
    ~RawStatement() { sqlite3_finalize(mStatement); }
    // A copy would hold the same handle and finalize it a second time.
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // Runs the query to its last row and returns a sum over the cells, which gives the caller
    // something to pass to DoNotOptimize. The reset comes before the bindings because SQLite
    // refuses to bind to a statement that has been stepped and not reset.
    template <class Bind> int64_t Run(Bind bind)
    {
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
        bind(mStatement);
        int64_t cells = 0;
        const int columns = static_cast<int>(mIsText.size());
        while (sqlite3_step(mStatement) == SQLITE_ROW)
        {
            for (int c = 0; c < columns; ++c)
            {
                // The text is fetched before its size, so the size is that of the UTF-8 form. A
                // NULL cell has no text and adds 0.
                if (mIsText[static_cast<std::size_t>(c)])
                    cells += sqlite3_column_text(mStatement, c) != nullptr
                                 ? sqlite3_column_bytes(mStatement, c)
                                 : 0;
                else
                    cells += sqlite3_column_int64(mStatement, c) != 0;
            }
        }
        return cells;
    }
    int64_t Run()
    {
        return Run([](sqlite3_stmt*) {});
    }

  private:
    sqlite3_stmt* mStatement = nullptr;
    std::vector<bool> mIsText;
};

void LookupByUuid(benchmark::State& state)
{
    Fixture& f = Shared();
    int i = 0;
    for (auto _ : state)
    {
        Poco::UUID uuid;
        // Record numbers run from 0 to 19999 and start over, so each key searched for exists. The
        // temporary string lives until the end of the statement, long enough for the 16 bytes to
        // be copied.
        uuid.copyFrom(UuidBytes(i++ % kRecords).data());
        SDB::Record record;
        benchmark::DoNotOptimize(f.table->ReadRecordWithUUID(uuid, record));
    }
}

void LookupByUuidRaw(benchmark::State& state)
{
    Fixture& f = Shared();
    RawStatement statement(f.raw, "SELECT * FROM SoundDatabase WHERE UUID=?");
    int i = 0;
    for (auto _ : state)
    {
        const std::string bytes = UuidBytes(i++ % kRecords);
        // The key is made and turned into the column's text form inside the loop, so the baseline
        // also pays for preparing its argument. SQLITE_TRANSIENT has SQLite take its own copy of
        // the text.
        const std::string text = SQLiteUtil::UUIDToFieldString(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(statement.Run(
            [&](sqlite3_stmt* s)
            { sqlite3_bind_text(s, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }));
    }
}

void IdsByType(benchmark::State& state)
{
    Fixture& f = Shared();
    Quorvane::SQLiteDatabase::RowSet rows;
    for (auto _ : state)
    {
        f.table->GetIdsMatchingDataTypes({SDB::DATA_TYPE_PROGRAM}, rows);
        benchmark::DoNotOptimize(rows.Size());
    }
}

void IdsByTypeRaw(benchmark::State& state)
{
    // Type 4 belongs to the records whose number leaves 3 when divided by 8, so each run returns
    // 2500 ids.
    RawStatement statement(Shared().raw, "SELECT ID FROM SoundDatabase WHERE DataType=4 ORDER BY ID");
    for (auto _ : state)
        benchmark::DoNotOptimize(statement.Run());
}

void IdByBankAndProgram(benchmark::State& state)
{
    Fixture& f = Shared();
    int i = 0;
    for (auto _ : state)
    {
        // Steps through the multiples of 4, the records stored with the program-bank flag, and
        // starts over after 5000 look-ups.
        const int value = (i++ * 4) % kRecords;
        // The value is passed in three parts: the bits from 24 up, bits 16 to 23, and the low 16
        // bits. Below 20000 the first two are 0 and the last is the value itself.
        benchmark::DoNotOptimize(
            f.table->GetIdWithBankAndProgram(value >> 24, (value >> 16) & 0xFF, value & 0xFFFF));
    }
}

void IdByBankAndProgramRaw(benchmark::State& state)
{
    RawStatement statement(Shared().raw,
                           "SELECT rowid FROM SoundDatabase WHERE IsInProgramBank=1 AND BankAndProgram=?");
    int i = 0;
    for (auto _ : state)
    {
        const int value = (i++ * 4) % kRecords;
        benchmark::DoNotOptimize(statement.Run([&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, value); }));
    }
}

// Ends where the offset goes: PageByName appends the number as text, while PageByNameRaw appends a
// placeholder and binds it.
const char kPageSql[] = "SELECT * FROM SoundDatabase ORDER BY Name COLLATE NOCASE LIMIT 50 OFFSET ";

void PageByName(benchmark::State& state)
{
    Fixture& f = Shared();
    int page = 0;
    std::vector<SDB::Record> records;
    for (auto _ : state)
    {
        // 400 pages of 50 cover the 20000 records, with offsets from 0 to 19950. As the offset is
        // part of the text, successive pages are different statements.
        f.table->GetSession()->ExecuteInto(kPageSql + std::to_string((page++ % 400) * 50), records);
        benchmark::DoNotOptimize(records.size());
    }
}

void PageByNameRaw(benchmark::State& state)
{
    RawStatement statement(Shared().raw, std::string(kPageSql) + "?");
    int page = 0;
    for (auto _ : state)
    {
        const int offset = (page++ % 400) * 50;
        benchmark::DoNotOptimize(statement.Run([&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, offset); }));
    }
}
// A view ordered by name, its row ids computed once.
Quorvane::SoundDatabaseView& NameView()
{
    // The lambda calls Shared() while the view is still being built, so the fixture is complete
    // first and destroyed after the view that refers to its table.
    static Quorvane::SoundDatabaseView view = []
    {
        SDB::SortCondition sort;
        sort.set_key(SDB::SortCondition::KEY_NAME);
        return Quorvane::SoundDatabaseView(*Shared().table, nullptr, {}, sort, {});
    }();
    return view;
}

// Fetches the row ids of the whole view at once, so that ids[n] is the row at position n in name
// order. The benchmarks call it before their timed loops.
std::vector<long long> NameViewRows()
{
    Quorvane::SoundDatabaseView& view = NameView();
    Quorvane::SoundDatabaseViewBase::PositionSet all;
    all.AddRange({0, view.CountResults()});
    std::vector<long long> ids;
    view.GetRowIDOfIndex(all, ids);
    return ids;
}

void ViewPageByName(benchmark::State& state)
{
    Quorvane::SoundDatabaseView& view = NameView();
    // The count is dropped. The call is there to have the view's row ids ready before timing
    // begins.
    view.CountResults();
    int page = 0;
    std::vector<SDB::Record> records;
    for (auto _ : state)
    {
        view.ReadRecords(records, 50, (page++ % 400) * 50);
        benchmark::DoNotOptimize(records.size());
    }
}

// As the sound library service reads a page: into a list of its own.
void ViewPageByNameIntoNewList(benchmark::State& state)
{
    Quorvane::SoundDatabaseView& view = NameView();
    view.CountResults();
    int page = 0;
    for (auto _ : state)
    {
        // Created and destroyed in each iteration, so unlike in ViewPageByName neither the list
        // nor its records can be reused from the page before.
        std::vector<SDB::Record> records;
        view.ReadRecords(records, 50, (page++ % 400) * 50);
        benchmark::DoNotOptimize(records.size());
    }
}

// The statement the view runs for the same pages, its 50 row ids bound.
void ViewPageByNameRaw(benchmark::State& state)
{
    Quorvane::SoundDatabaseView& view = NameView();
    const std::vector<long long> ids = NameViewRows();
    // Yields a list of exactly 50 placeholders. SQL promises no order for rows picked by a list of
    // ids, so the view's order clause has to follow.
    std::string sql = view.GetRecordStatementPrefix() + "(";
    for (int i = 0; i < 50; ++i)
        sql += i > 0 ? ",?" : "?";
    RawStatement statement(Shared().raw, sql + ")" + view.GetOrderClause());
    int page = 0;
    for (auto _ : state)
    {
        // The last page starts at 19950 and ends at 19999, so the view must hold all 20000 records
        // for the index below to stay in range.
        const std::size_t first = static_cast<std::size_t>(page++ % 400) * 50;
        benchmark::DoNotOptimize(statement.Run(
            [&](sqlite3_stmt* s)
            {
                // SQLite numbers parameters from 1, hence i + 1.
                for (int i = 0; i < 50; ++i)
                    sqlite3_bind_int64(s, i + 1, ids[first + static_cast<std::size_t>(i)]);
            }));
    }
}

void ViewIndexOfRowId(benchmark::State& state)
{
    Quorvane::SoundDatabaseView& view = NameView();
    const std::vector<long long> ids = NameViewRows();
    std::size_t i = 0;
    // The stride of 7919 shares no factor with 20000, so every row id is asked for once before any
    // repeats, and neighbouring look-ups land far apart.
    for (auto _ : state)
        benchmark::DoNotOptimize(view.GetIndexOfRowID(ids[(i++ * 7919) % ids.size()]));
}

// The position found by walking the row ids, as without the map.
void ViewIndexOfRowIdScan(benchmark::State& state)
{
    const std::vector<long long> ids = NameViewRows();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const long long id = ids[(i++ * 7919) % ids.size()];
        // Over a full round of ids the walk passes about 10000 entries on average, against one
        // call to the view in ViewIndexOfRowId.
        benchmark::DoNotOptimize(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
}
} // namespace

// Benchmarks run in the order they are registered, so each baseline runs shortly before what it is
// compared with.
BENCHMARK(LookupByUuidRaw);
BENCHMARK(LookupByUuid);
BENCHMARK(IdsByTypeRaw);
BENCHMARK(IdsByType);
BENCHMARK(IdByBankAndProgramRaw);
BENCHMARK(IdByBankAndProgram);
BENCHMARK(PageByNameRaw);
BENCHMARK(PageByName);
BENCHMARK(ViewPageByNameRaw);
BENCHMARK(ViewPageByName);
BENCHMARK(ViewPageByNameIntoNewList);
BENCHMARK(ViewIndexOfRowIdScan);
BENCHMARK(ViewIndexOfRowId);

int main(int argc, char** argv)
{
    // Each entry names a benchmark first and its baseline last. The names are plain strings that
    // must match the registered function names, so renaming a benchmark means changing it here
    // too. ViewPageByNameRaw is the baseline of two entries.
    return Quorvane::Bench::RunWithRatios(argc, argv,
                                          std::vector<Quorvane::Bench::RatioReporter::Ratio>{
                                              {"LookupByUuid", "", "LookupByUuidRaw"},
                                              {"IdsByType", "", "IdsByTypeRaw"},
                                              {"IdByBankAndProgram", "", "IdByBankAndProgramRaw"},
                                              {"PageByName", "", "PageByNameRaw"},
                                              {"ViewPageByName", "", "ViewPageByNameRaw"},
                                              {"ViewPageByNameIntoNewList", "", "ViewPageByNameRaw"},
                                              {"ViewIndexOfRowId", "", "ViewIndexOfRowIdScan"},
                                          });
}
