// MIDI work that runs thousands of times a second, each beside a baseline
// measured in the same run.
#include "MIDI/AlsaRawMidiDevice.h"
#include "MIDI/MidiClockSync.h"
#include "MIDI/MidiDataConcatenator.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiSyncManager.h"
#include "platform/RawMidi/PipeRawMidiBackend.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace Quorvane;

namespace
{
// 1 MB of notes, controllers, running status, clocks inside messages and
// short system-exclusive messages.
std::vector<uint8_t> MixedStream()
{
    std::mt19937 random(7);
    std::vector<uint8_t> stream;
    stream.reserve(1 << 20);
    while (stream.size() < (1u << 20) - 16)
    {
        switch (random() % 6)
        {
        case 0:
            stream.insert(stream.end(), {0x90, 0x3C, 0x64});
            break;
        case 1:
            stream.insert(stream.end(), {0x3E, 0x50});
            break; // running status
        case 2:
            stream.insert(stream.end(), {0xB0, 0x07, 0xF8, 0x40});
            break;
        case 3:
            stream.insert(stream.end(), {0xE0, 0x00, 0x40});
            break;
        case 4:
            stream.insert(stream.end(), {0xF0, 0x43, 0x12, 0x00, 0x01, 0xF7});
            break;
        default:
            stream.push_back(0xFE);
            break;
        }
    }
    return stream;
}

struct Counter : MidiInputDevice::Listener
{
    void HandleMidiMessage(MidiInputDevice*, const MidiMessage& message) override
    {
        bytes += message.GetRawDataSize();
    }
    long bytes = 0;
};

class BenchInput : public MidiInputDevice
{
  public:
    BenchInput() : MidiInputDevice(nullptr, "Bench") {}
    ~BenchInput() override { StopTimer(); }
};

// Baseline: touching every byte once, as any parser must.
void BM_ScanBytes(benchmark::State& state)
{
    const std::vector<uint8_t> stream = MixedStream();
    for (auto _ : state)
    {
        long statusBytes = 0;
        for (uint8_t b : stream)
            statusBytes += b >> 7;
        benchmark::DoNotOptimize(statusBytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_ScanBytes)->Unit(benchmark::kMillisecond);

// The parser with the input's whole publish path (two listeners, clock ring,
// active-sensing watch), fed in the port's 256-byte reads.
void BM_ParseAndDispatch1MB(benchmark::State& state)
{
    const std::vector<uint8_t> stream = MixedStream();
    BenchInput input;
    Counter first;
    Counter second;
    input.AddListener(&first);
    input.AddListener(&second);
    for (auto _ : state)
    {
        MidiDataConcatenator parser;
        for (std::size_t at = 0; at < stream.size(); at += 256)
        {
            const int n = static_cast<int>(std::min<std::size_t>(256, stream.size() - at));
            parser.PushMidiData(stream.data() + at, n, input);
        }
        MidiClockSyncSubRateData data;
        input.GetClockSync().ProcessSubRate(data);
    }
    benchmark::DoNotOptimize(first.bytes + second.bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    input.RemoveListener(&first);
    input.RemoveListener(&second);
}
BENCHMARK(BM_ParseAndDispatch1MB)->Unit(benchmark::kMillisecond);

// Baseline: one non-blocking read of an empty pipe.
void BM_EmptyPipeRead(benchmark::State& state)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK) != 0)
    {
        state.SkipWithError("no pipe");
        return;
    }
    unsigned char buffer[256];
    for (auto _ : state)
        benchmark::DoNotOptimize(::read(fds[0], buffer, sizeof(buffer)));
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_EmptyPipeRead);

// The polling job's pass when nothing is waiting (every 500 microseconds).
void BM_InputIdlePass(benchmark::State& state)
{
    auto backend = std::make_shared<PipeRawMidiBackend>();
    PipeRawMidiBackend::Side side;
    side.name = "Bench";
    side.subdevices = {""};
    backend->SetCards({{1, true, {{0, side, side}}}});
    // The pass as the job runs it, on a port opened here, so that no pool
    // thread polls it meanwhile.
    std::unique_ptr<RawMidiPort> port = backend->Open("hw:1,0", true);
    MidiDataConcatenator parser;
    BenchInput input;
    for (auto _ : state)
    {
        unsigned char buffer[AlsaRawMidiInputDevice::kReadChunkBytes];
        const ssize_t count = port->Read(buffer, sizeof(buffer));
        if (count > 0)
            parser.PushMidiData(buffer, static_cast<int>(count), input);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_InputIdlePass);

// Baseline for the per-tick work: a follower with nothing arriving.
void BM_FollowerIdleTick(benchmark::State& state)
{
    MidiClockSync follower;
    follower.Initialize(18.0, 500.0);
    for (auto _ : state)
    {
        MidiClockSyncSubRateData data;
        follower.ProcessSubRate(data);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_FollowerIdleTick);

// A follower fed a 120 BPM clock: one clock every 15.625 ticks, with the line
// fit and the jitter measure on each.
void BM_FollowerTickWithClock(benchmark::State& state)
{
    MidiClockSync follower;
    follower.Initialize(18.0, 500.0);
    uint64_t nowUs = 1000000;
    double nextClock = 1000000.0;
    for (auto _ : state)
    {
        nowUs += 1333;
        if (nowUs >= nextClock)
        {
            follower.HandleEventAt(0xF8, static_cast<uint64_t>(nextClock));
            nextClock += 20833.333;
        }
        MidiClockSyncSubRateData data;
        follower.ProcessSubRate(data);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_FollowerTickWithClock);

class BenchServices : public MidiEngineServices
{
  public:
    ThreadPool* GetHighPriorityPool() override { return nullptr; }
    MidiDeviceGroup* GetInternalMidiGroup() override { return &internalGroup; }
    MidiDeviceGroup* GetExternalMidiGroup() override { return &externalGroup; }
    int32_t GetCurrentAudioTick() override { return tick; }
    MidiDeviceGroup internalGroup{"Internal MIDI"};
    MidiDeviceGroup externalGroup{"External MIDI"};
    int32_t tick = 0;
};

// The manager's tick with the internal clock and two port inputs in
// "External MIDI" (no outputs, so sending costs only the group's lock).
void BM_SyncManagerTick(benchmark::State& state)
{
    BenchServices services;
    MidiEngineServices::SetInstance(&services);
    BenchInput first;
    BenchInput second;
    services.externalGroup.RegisterInputDevice(&first);
    services.externalGroup.RegisterInputDevice(&second);
    MidiSyncManager* manager = MidiSyncManager::GetInstance();
    manager->SetClockSource(MidiSyncManager::Internal);
    manager->EnableActivePerfClock(0, 120.0f);
    for (auto _ : state)
    {
        manager->ProcessSubRate();
        ++services.tick;
    }
    benchmark::DoNotOptimize(manager->GetPerfMidiSyncData(0).position);
    manager->DisableActivePerfClock();
    services.externalGroup.Clear();
    MidiEngineServices::SetInstance(nullptr);
}
BENCHMARK(BM_SyncManagerTick);
} // namespace

BENCHMARK_MAIN();
