// A client's proxy of a value object of a started object server (inproc):
// the current value's text from the proxy's cache beside the conversion of
// a local descriptor; a registered path's look-up beside a plain std::map
// find; 1000 SetValue calls repeating a pending value, with the SetValue
// requests the server received counted.
#include "API/Client/Client.h"
#include "API/Client/RemoteObject.h"
#include "API/ObjectServer/Server.h"
#include "API/Server.h"
#include "Object/ServerObject.h"
#include "Object/tests/TestObjects.h"
#include "Parameter/ParameterDescriptor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
using namespace Quorvane;

// Atomic so that requests observed on another thread can be counted. Relaxed order is enough, as
// no other data depends on the count.
std::atomic<int> sSetValueRequests{0};

void CountSetValue(const std::string& service, const std::string& method)
{
    if (service == "ObjectService" && method == "SetValue")
        sSetValueRequests.fetch_add(1, std::memory_order_relaxed);
}

struct Setup
{
    // Brings up server and client and leaves a proxy with a cached value text. The value is put
    // under the section before the server starts, so its path exists when the client asks for it.
    // A failure ends the process, since no benchmark could run.
    Setup()
    {
        Server::sServerInstance.store(server);
        server->AddChildObject(section);
        section->AddChildObject(value);
        if (!server->Start("inproc://remote-object-bench", "inproc://remote-object-bench-publish") ||
            !client->Connect("bench", "inproc://remote-object-bench", "inproc://remote-object-bench-publish"))
        {
            std::fprintf(stderr, "RemoteObjectBench: no server\n");
            std::exit(1);
        }
        // Up to 50 checkpoints are tried, stopping at the first that succeeds, so a connection
        // that needs time to settle is not taken for a failure.
        bool heard = false;
        for (int attempt = 0; attempt < 50 && !heard; ++attempt)
            heard = client->MakeCheckpoint(200);
        proxy = client->GetObjectInternal("|Section|Value");
        if (!heard || proxy == nullptr)
        {
            std::fprintf(stderr, "RemoteObjectBench: no proxy\n");
            std::exit(1);
        }
        // A value change brings its text, which the proxy keeps.
        proxy->SetValue(ParameterValue(42), Object::ChangeTypeUser, true);
        // The checkpoint comes after the change, so that the client has caught up before anything
        // is measured.
        client->MakeCheckpoint(5000);
    }

    // Releases in the order of use: the proxy before the client it came from, then the client
    // before the server it is connected to.
    void End()
    {
        proxy.reset();
        delete client;
        delete server;
    }

    // These initialisers run in declaration order before the constructor's body. The descriptor
    // must stay above the value, which takes it as an argument.
    IntegerParameterDescriptor* descriptor = new IntegerParameterDescriptor("Bench", 0, 1000, false);
    Server* server = new Server("_quorvane._tcp");
    ServerObject* section = new ServerObject("Section");
    Testing::ValueObject* value = new Testing::ValueObject("Value", descriptor);
    Client* client = new Client();
    boost::intrusive_ptr<Object> proxy;
};

// Null while the benchmarks are being registered. main fills it before running them.
Setup* sSetup = nullptr;

void BM_ProxyCurrentValueTextFromCache(benchmark::State& state)
{
    Object& proxy = *sSetup->proxy;
    const ParameterValue current = proxy.GetValue();
    for (auto _ : state)
        benchmark::DoNotOptimize(proxy.ConvertValueToText(current));
}
BENCHMARK(BM_ProxyCurrentValueTextFromCache);

void BM_LocalDescriptorValueText(benchmark::State& state)
{
    // The same number that Setup gave the proxy, so both benchmarks convert equal values as long
    // as the one that sets 7 runs last.
    const ParameterValue current(42);
    for (auto _ : state)
        benchmark::DoNotOptimize(sSetup->descriptor->ConvertValueToText(current));
}
BENCHMARK(BM_LocalDescriptorValueText);

void BM_RegisteredPathLookUp(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sSetup->client->GetObjectInternal("|Section|Value"));
}
BENCHMARK(BM_RegisteredPathLookUp);

void BM_PlainMapFind(benchmark::State& state)
{
    std::map<std::string, Object*> paths;
    // With the 16 others the map has 17 entries. They share the prefix "|Section|", so each
    // comparison passes 9 equal characters before it can decide.
    for (int i = 0; i < 16; ++i)
        paths["|Section|Other " + std::to_string(i)] = nullptr;
    paths["|Section|Value"] = sSetup->proxy.get();
    // The key is a literal, so a std::string is built from it in each iteration and is part of the
    // time.
    for (auto _ : state)
        benchmark::DoNotOptimize(paths.find("|Section|Value"));
}
BENCHMARK(BM_PlainMapFind);

void BM_ThousandSetValuesOfAPendingValue(benchmark::State& state)
{
    Object& proxy = *sSetup->proxy;
    // Pending from here on: the notification is not awaited.
    sSetup->client->SetPollingSuspended(true);
    proxy.SetValue(ParameterValue(7), Object::ChangeTypeUser, true);
    // Read after the first SetValue, so the counter below is about the repeats. It is the total
    // over all iterations, not a figure per iteration.
    const int before = sSetValueRequests.load();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            proxy.SetValue(ParameterValue(7), Object::ChangeTypeUser, false);
    state.counters["requestsSent"] = sSetValueRequests.load() - before;
    // Polling resumes and a checkpoint follows, so the suspended state does not carry over into
    // the next call of this function.
    sSetup->client->SetPollingSuspended(false);
    sSetup->client->MakeCheckpoint(5000);
}
BENCHMARK(BM_ThousandSetValuesOfAPendingValue);
} // namespace

int main(int argc, char** argv)
{
    // Installed before the server exists and removed after End has deleted it. Setup's own
    // SetValue may be counted too, which is why the benchmark reports a difference.
    rpcz::set_request_observer(&CountSetValue);
    benchmark::Initialize(&argc, argv);
    sSetup = new Setup;
    benchmark::RunSpecifiedBenchmarks();
    sSetup->End();
    rpcz::set_request_observer(nullptr);
    benchmark::Shutdown();
    return 0;
}
