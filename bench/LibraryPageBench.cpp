// A page of 50 records of a view sorted by name, read through the sound
// library service over tcp://127.0.0.1 from a library of 20000 records;
// beside an empty round trip (GetValue of one parameter; the view's count,
// the library service's own, costs the same) and the page's
// statement run through the sqlite3 C API on its own connection to the same
// file, prepared once and bound anew. The figure to watch is the page less
// the empty round trip over the statement alone, printed at the end; with
// repetitions (best interleaved: --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true) each time is the least of
// them, which a loaded machine disturbs least.

#include "BenchParameter.h"

#include "API/Application.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/Message/SoundLibraryMessages.pb.h"
#include "API/Message/SoundLibraryMessages.rpcz.h"
#include "API/ObjectServer/Server.h"
#include "API/RpcChannel.h"
#include "API/ZeroMQContext.h"
#include "API/tests/support/FreeTcpPort.h"
#include "Database/SQLiteDatabase.h"
#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseView.h"
#include "Database/SoundLibrary.h"
#include "Parameter/ParameterDescriptor.h"
#include "Util/tests/support/TemporaryFolder.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace Quorvane;
namespace SDB = TavuProtocolMessage::SoundDatabase;
namespace Library = TavuProtocolMessage;

constexpr int kRecords = 20000;
constexpr int kPage = 50;
constexpr int kPages = kRecords / kPage;

using Bench::BenchParameter;

SDB::SortCondition ByName()
{
    SDB::SortCondition sort;
    sort.set_key(SDB::SortCondition::KEY_NAME);
    return sort;
}

// The library, the server and a client, made once for every benchmark.
struct Fixture
{
    Fixture()
    {
        library = std::make_unique<SoundLibrary>(Poco::Path(scratch.Path() + "/Internal/"), nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(library.get());
        SoundDatabase& table = *library->GetSoundDatabase();
        {
            SQLiteDatabase::ScopedTransaction transaction(table);
            for (int i = 0; i < kRecords; ++i)
            {
                SDB::Record record;
                record.set_data_type(static_cast<SDB::DataType>(1 + i % 8));
                auto* info = record.mutable_info();
                std::string uuid(16, '\0');
                for (int k = 0; k < 16; ++k)
                    uuid[k] = static_cast<char>((i >> (k % 4 * 8)) + k * 31);
                info->set_uuid(uuid);
                info->set_name("Sound " + std::to_string((i * 7919) % kRecords));
                info->add_tag("Bright");
                info->add_genre("Jazz");
                info->set_collection_name("Bank " + std::to_string(i % 20));
                info->set_index_in_collection(i);
                info->set_bank_and_program(static_cast<uint32_t>(i));
                table.WriteRecord(record);
            }
            transaction.commit = true;
        }
        server.AddChildObject(&value);
        endpoint = "tcp://127.0.0.1:" + std::to_string(RpcTests::FreeTcpPort());
        server.Start(endpoint, "tcp://127.0.0.1:" + std::to_string(RpcTests::FreeTcpPort()));
        rpcz::application::options options;
        options.connection_manager_threads = 1;
        options.zeromq_context = API::GetZeroMQContext();
        client = std::make_unique<rpcz::application>(options);
        libraryStub =
            std::make_unique<Library::SoundLibraryService_Stub>(client->create_rpc_channel(endpoint), true);
        objectStub =
            std::make_unique<Library::ObjectService_Stub>(client->create_rpc_channel(endpoint), true);
        Library::CreateViewRequest create;
        *create.mutable_sort_condition() = ByName();
        Library::CreateViewResponse created;
        libraryStub->CreateView(create, &created, 5000);
        viewId = created.view_id();
        if (viewId <= 1)
            throw std::runtime_error("no view");
    }
    ~Fixture()
    {
        libraryStub.reset();
        objectStub.reset();
        client.reset();
        server.Stop();
        server.RemoveChildObject(0, 1, false);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }

    Testing::TemporaryFolder scratch{"quorvane-bench"};
    std::unique_ptr<SoundLibrary> library;
    Server server{"_quorvane._tcp"};
    BenchParameter value{"Value", 7};
    std::string endpoint;
    std::unique_ptr<rpcz::application> client;
    std::unique_ptr<Library::SoundLibraryService_Stub> libraryStub;
    std::unique_ptr<Library::ObjectService_Stub> objectStub;
    int64_t viewId = 0;
};

// Gone before main returns: the messaging library's own statics go after it.
std::unique_ptr<Fixture> gFixture;

Fixture& Shared()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void ApiPageOf50Records(benchmark::State& state)
{
    Fixture& f = Shared();
    Library::ReadRecordsRequest request;
    request.set_view_id(f.viewId);
    request.set_limit(kPage);
    Library::ReadRecordsResponse response;
    int page = 0;
    for (auto _ : state)
    {
        request.set_offset(static_cast<int64_t>(page++ % kPages) * kPage);
        f.libraryStub->ReadRecords(request, &response, 5000);
        if (response.record_size() != kPage)
        {
            state.SkipWithError("a short page");
            break;
        }
    }
}
BENCHMARK(ApiPageOf50Records)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Bench::Least);

void ApiEmptyRoundTrip(benchmark::State& state)
{
    Fixture& f = Shared();
    Library::GetValueRequest request;
    request.mutable_object_path()->set_id(f.value.GetObjectID().GetValue());
    Library::GetValueResponse response;
    for (auto _ : state)
    {
        f.objectStub->GetValue(request, &response, 5000);
        benchmark::DoNotOptimize(response.value().int_value());
    }
}
BENCHMARK(ApiEmptyRoundTrip)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Bench::Least);

// The view's count, which reads nothing: the service's own round trip.
void ApiCountResults(benchmark::State& state)
{
    Fixture& f = Shared();
    Library::CountResultsRequest request;
    request.set_view_id(f.viewId);
    Library::CountResultsResponse response;
    for (auto _ : state)
    {
        f.libraryStub->CountResults(request, &response, 5000);
        if (response.count() != kRecords)
        {
            state.SkipWithError("a wrong count");
            break;
        }
    }
}
BENCHMARK(ApiCountResults)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Bench::Least);

// The statement the view runs for the same pages, on a connection of its
// own, every cell of every row read.
void SqlPageOf50Records(benchmark::State& state)
{
    Fixture& f = Shared();
    SoundDatabaseView view(*f.library->GetSoundDatabase(), nullptr, {}, ByName(), {});
    SoundDatabaseViewBase::PositionSet all;
    all.AddRange({0, view.CountResults()});
    std::vector<long long> ids;
    view.GetRowIDOfIndex(all, ids);
    std::string sql = view.GetRecordStatementPrefix() + "(";
    for (int i = 0; i < kPage; ++i)
        sql += i > 0 ? ",?" : "?";
    sql += ")" + view.GetOrderClause();
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    const std::string file = f.library->GetSoundDatabase()->GetSession()->GetPath().toString();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        state.SkipWithError("the statement did not prepare");
        sqlite3_close(db);
        return;
    }
    // Each cell read as its column's declared type, as the service reads it,
    // with no per-row question about a cell's type that it never asks.
    std::vector<bool> isText;
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
    {
        const char* declared = sqlite3_column_decltype(statement, c);
        isText.push_back(declared != nullptr && std::string(declared).find("INT") == std::string::npos);
    }
    const int columns = static_cast<int>(isText.size());
    int page = 0;
    for (auto _ : state)
    {
        const std::size_t first = static_cast<std::size_t>(page++ % kPages) * kPage;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (int i = 0; i < kPage; ++i)
            sqlite3_bind_int64(statement, i + 1, ids[first + static_cast<std::size_t>(i)]);
        int64_t cells = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            for (int c = 0; c < columns; ++c)
            {
                if (isText[static_cast<std::size_t>(c)])
                    cells +=
                        sqlite3_column_text(statement, c) != nullptr ? sqlite3_column_bytes(statement, c) : 0;
                else
                    cells += sqlite3_column_int64(statement, c) != 0;
            }
        }
        benchmark::DoNotOptimize(cells);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(SqlPageOf50Records)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Bench::Least);
} // namespace

int main(int argc, char** argv)
{
    const int result = Quorvane::Bench::RunWithRatios(
        argc, argv,
        std::vector<Quorvane::Bench::RatioReporter::Ratio>{
            {"ApiPageOf50Records/real_time", "ApiEmptyRoundTrip/real_time", "SqlPageOf50Records/real_time"}});
    gFixture.reset();
    return result;
}
