#pragma once

// What the benchmarks share: the "HeapCalls" counter, which must read 0 on
// the sub-rate paths, and the memcpy baseline of a set of blocks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "HeapCallCounter.h"

namespace Quorvane::Bench
{
// The mean heap calls per iteration as the counter "HeapCalls".
inline void ReportHeapCalls(benchmark::State& state, long heapCalls)
{
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

// Times `measured` each iteration with its heap calls counted; `reset`
// runs after it outside the timing.
template <class Measured, class Reset>
void TimeCountingHeapCalls(benchmark::State& state, Measured measured, Reset reset)
{
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        measured();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        reset();
        state.ResumeTiming();
    }
    ReportHeapCalls(state, heapCalls);
}

// The same without a reset: nothing leaves the timing.
template <class Measured> void TimeCountingHeapCalls(benchmark::State& state, Measured measured)
{
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        measured();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    ReportHeapCalls(state, heapCalls);
}

// The baseline of a transfer: one memcpy of the blocks.
template <class Blocks> void MemcpyBlocks(benchmark::State& state)
{
    auto source = std::make_unique<Blocks>();
    std::memset(source.get(), 0x5A, sizeof(Blocks));
    auto target = std::make_unique<Blocks>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.get());
        std::memcpy(target.get(), source.get(), sizeof(Blocks));
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
}
} // namespace Quorvane::Bench
