#pragma once

// What the benchmarks share: the "HeapCalls" counter, which must read 0 on
// the sub-rate paths, and the memcpy baseline of a set of blocks.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "HeapCallCounter.h"

namespace Quorvane::Bench
{
// The mean heap calls per iteration as the counter "HeapCalls".
inline void ReportHeapCalls(benchmark::State& state, long heapCalls)
{
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

// Times `measured` each iteration with its heap calls counted; `reset`,
// when given, runs after it outside the timing.
template <class Measured, class Reset = std::nullptr_t>
void TimeCountingHeapCalls(benchmark::State& state, Measured measured, Reset reset = nullptr)
{
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        measured();
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
        if constexpr (!std::is_same_v<Reset, std::nullptr_t>)
        {
            state.PauseTiming();
            reset();
            state.ResumeTiming();
        }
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
