// One sub-rate time slice with nothing to do (the baseline) and one with 100
// queued tasks and 64 queued MIDI messages; "PeriodShare" is the slice's
// share of the 1333 us frame. The transfer into the ring is measured apart
// (DspTransferBench), so no DSP window is mapped here.

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/SubRateEngine.h"

#include "core/Engine/tests/QuietSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace Quorvane;

constexpr double kPeriodSeconds = 64.0 / 48000.0;

class BenchEngine : public SubRateEngine
{
  public:
    using SubRateEngine::StartSubRateOnCallingThread;
};

struct Setup
{
    Setup() : steps(engine)
    {
        CpuInfo::GetInstance()->Initialize(720, 430);
        engine.SetSystemCost(&cost);
        engine.InitializeSubRate();
        engine.StartSubRateOnCallingThread();
    }
    ~Setup()
    {
        engine.StopSubRate();
        engine.UninitializeSubRate();
    }
    SystemCost cost;
    BenchEngine engine;
    Testing::QuietSteps steps;
};

void Report(benchmark::State& state, double seconds)
{
    state.counters["PeriodShare"] =
        benchmark::Counter(seconds / kPeriodSeconds / static_cast<double>(state.iterations()));
}

void EmptySlice(benchmark::State& state)
{
    Setup setup;
    double seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        setup.engine.RunSubRateTimeSlice(false);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds += elapsed.count();
        state.SetIterationTime(elapsed.count());
    }
    Report(state, seconds);
}
BENCHMARK(EmptySlice)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SliceWith100TasksAnd64MidiMessages(benchmark::State& state)
{
    Setup setup;
    int runs = 0;
    double seconds = 0;
    const uint8_t noteOn[] = {0x90, 60, 100};
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
            setup.engine.GetSubRateTaskQueue().Push([&runs] { ++runs; });
        for (int i = 0; i < 64; ++i)
            setup.engine.HandleMidiMessage(nullptr, noteOn, sizeof noteOn);
        const auto start = std::chrono::steady_clock::now();
        setup.engine.RunSubRateTimeSlice(false);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds += elapsed.count();
        state.SetIterationTime(elapsed.count());
    }
    if (setup.engine.GetEventProcessor().GetNumberOfQueuedMidiMessages() != 0)
        state.SkipWithError("the budget left messages queued");
    Report(state, seconds);
}
BENCHMARK(SliceWith100TasksAnd64MidiMessages)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
