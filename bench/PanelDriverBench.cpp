// The panel driver's polling pass and key velocity, each beside a baseline
// measured in the same run.
#include "Engine/SystemPreferences.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Quorvane;

namespace
{
constexpr int kEvents = 32;
constexpr int kCommands = 16;

std::vector<uint8_t> PendingEvents()
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kEvents; ++i)
    {
        const auto record = Testing::EventRecord(i % 2 == 0 ? 3 : 6, 0, 0, static_cast<uint8_t>(i), 1);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void BM_PollingPass(benchmark::State& state)
{
    Testing::PanelDevicePeer peer;
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    if (!driver.Open() || !peer.Accept())
    {
        state.SkipWithError("no panel device");
        return;
    }
    const std::vector<uint8_t> events = PendingEvents();
    for (auto _ : state)
    {
        state.PauseTiming();
        peer.Send(events);
        for (int i = 0; i < kCommands; ++i)
            driver.SetLedState(i, TavuProtocolMessage::LED_STATE_ON, 100,
                               TavuProtocolMessage::LED_BLINK_RATE_NONE);
        state.ResumeTiming();
        driver.RunJob();
        state.PauseTiming();
        peer.Receive();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PollingPass);

// The same bytes through one read and one write of a local socket.
void BM_PlainReadWrite(benchmark::State& state)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
    {
        state.SkipWithError("no socket pair");
        return;
    }
    const std::vector<uint8_t> events = PendingEvents();
    uint8_t commands[kCommands * 8] = {};
    uint8_t buffer[256];
    for (auto _ : state)
    {
        state.PauseTiming();
        (void)!write(pair[1], events.data(), events.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(recv(pair[0], buffer, sizeof(buffer), MSG_DONTWAIT));
        benchmark::DoNotOptimize(send(pair[0], commands, sizeof(commands), MSG_DONTWAIT));
        state.PauseTiming();
        (void)!recv(pair[1], buffer, sizeof(buffer), MSG_DONTWAIT);
        state.ResumeTiming();
    }
    close(pair[0]);
    close(pair[1]);
}
BENCHMARK(BM_PlainReadWrite);

void BM_VelocityChain(benchmark::State& state)
{
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    int interval = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            driver.ConvertIntervalToVelocity(60 + (interval & 7), interval & 0xFF, true));
        ++interval;
    }
}
BENCHMARK(BM_VelocityChain);

void BM_OneTableLookUp(benchmark::State& state)
{
    int interval = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PreMidiVelocity::CurveTables[3][interval & 0xFF]);
        ++interval;
    }
}
BENCHMARK(BM_OneTableLookUp);
} // namespace

BENCHMARK_MAIN();
