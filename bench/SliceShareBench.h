#pragma once

// What the benchmarks of a share of the sub-rate time slice share: each
// iteration timed by hand with its heap calls counted, reported as
// "PeriodShare" (the share of the 1333 us frame) and "HeapCalls" per
// iteration, and the empty slice they are compared with in the same run.

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/SubRateEngine.h"

#include "HeapCallCounter.h"
#include "core/Engine/tests/QuietSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

namespace Quorvane::Bench
{
constexpr double kPeriodSeconds = 64.0 / 48000.0;

class BenchEngine : public SubRateEngine
{
  public:
    using SubRateEngine::StartSubRateOnCallingThread;
};

inline void Report(benchmark::State& state, double seconds, long heapCalls)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["PeriodShare"] = benchmark::Counter(seconds / kPeriodSeconds / iterations);
    state.counters["HeapCalls"] = benchmark::Counter(static_cast<double>(heapCalls) / iterations);
}

struct TimedTotals
{
    double seconds = 0;
    long heapCalls = 0;
};

// Each iteration's work timed by hand and its heap calls counted; reset runs
// after each iteration, outside the time and the count.
template <class Work, class Reset>
TimedTotals TimeEachIteration(benchmark::State& state, Work&& work, Reset&& reset)
{
    TimedTotals totals;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Testing::StartCountingHeapCalls();
        work();
        totals.heapCalls += Testing::StopCountingHeapCalls();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        totals.seconds += elapsed.count();
        state.SetIterationTime(elapsed.count());
        reset();
    }
    return totals;
}

template <class Work, class Reset> void Timed(benchmark::State& state, Work&& work, Reset&& reset)
{
    const TimedTotals totals = TimeEachIteration(state, std::forward<Work>(work), std::forward<Reset>(reset));
    Report(state, totals.seconds, totals.heapCalls);
}
template <class Work> void Timed(benchmark::State& state, Work&& work)
{
    Timed(state, std::forward<Work>(work), [] {});
}

// The baseline: the slice with every step present and idle, no DSP window.
inline void EmptySlice(benchmark::State& state)
{
    CpuInfo::GetInstance()->Initialize(720, 430);
    SystemCost cost;
    BenchEngine engine;
    Testing::QuietSteps steps(engine);
    engine.SetSystemCost(&cost);
    engine.InitializeSubRate();
    engine.StartSubRateOnCallingThread();
    Timed(state, [&] { engine.RunSubRateTimeSlice(false); });
    engine.StopSubRate();
    engine.UninitializeSubRate();
}
} // namespace Quorvane::Bench
