// The task queue's per-task cost: a batch pushed, then run by ExecuteAll as
// a slice runs it, against building and calling the same closures directly
// (the baseline), in the same run; each pair's ratio is printed at the end.
// ExecuteAll reads the cycle counter between tasks. On the board that is one
// instruction; a PC reads its stand-in, opened on the serving thread as the
// Engine thread opens it (about 12 ns a read here), so each batch also runs
// with the time-stamp counter in its place ("OneInstructionCounter"), which
// shows the queue's own cost.

#include "Util/CpuCycleCount.h"
#include "Util/TaskQueue.h"

#include "HeapCallCounter.h"
#include "RatioReport.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace
{
using namespace Quorvane;

class WorkingOwner : public TaskQueue::Owner
{
  public:
    bool IsTaskThreadWorking(const TaskQueue&) override { return true; }
    bool IsCurrentlyInTaskThread(const TaskQueue&) override { return false; }
};

#if defined(__x86_64__) || defined(__i386__)
uint32_t TimeStampCounter()
{
    return static_cast<uint32_t>(__rdtsc() >> 6);
}
constexpr CpuCycleCount::CounterSource kOneInstructionCounter = &TimeStampCounter;
#else
// Elsewhere the program's own counter is the stand-in.
constexpr CpuCycleCount::CounterSource kOneInstructionCounter = nullptr;
#endif

void PushAndExecuteAll(benchmark::State& state, CpuCycleCount::CounterSource cycleCounter)
{
    CpuCycleCount::SetCounterSourceForTests(cycleCounter);
    WorkingOwner owner;
    TaskQueue queue(&owner);
    const int batch = static_cast<int>(state.range(0));
    int counter = 0;
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < batch; ++i)
            queue.Push([&counter] { ++counter; });
        queue.ExecuteAll(INT32_MAX);
        heapCalls += Testing::StopCountingHeapCalls();
    }
    CpuCycleCount::SetCounterSourceForTests(nullptr);
    if (counter != batch * static_cast<int>(state.iterations()))
        state.SkipWithError("a task did not run");
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * batch);
    // Once the first batch made its entries, pushing and running allocate nothing.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void ExecuteAllPerTask(benchmark::State& state)
{
    const CpuCycleCount::ThreadCounter counter;
    PushAndExecuteAll(state, nullptr);
}
BENCHMARK(ExecuteAllPerTask)->Arg(1)->Arg(16)->Arg(64);

void ExecuteAllPerTaskOneInstructionCounter(benchmark::State& state)
{
    PushAndExecuteAll(state, kOneInstructionCounter);
}
BENCHMARK(ExecuteAllPerTaskOneInstructionCounter)->Arg(1)->Arg(16)->Arg(64);

void BaselineDirectCall(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    int counter = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
        {
            TaskQueue::Task task = [&counter] { ++counter; };
            // Hidden from the optimiser, so the closure is built and called
            // through its type-erased entry as a queued one is.
            benchmark::DoNotOptimize(task);
            task();
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BaselineDirectCall)->Arg(1)->Arg(16)->Arg(64);
} // namespace

int main(int argc, char** argv)
{
    return Quorvane::Bench::RunWithRatios(argc, argv,
                                          Quorvane::Bench::RatioReporter::BaselineOf(
                                              [](const std::string& name) -> std::string
                                              {
                                                  const auto slash = name.find('/');
                                                  if (name.rfind("ExecuteAllPerTask", 0) != 0 ||
                                                      slash == std::string::npos)
                                                      return {};
                                                  return "BaselineDirectCall" + name.substr(slash);
                                              }));
}
