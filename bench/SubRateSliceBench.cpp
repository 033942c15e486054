// One sub-rate time slice with nothing to do (the baseline), one with 64
// queued value tasks and 64 queued MIDI messages, and one with 64 queued
// object hand-offs (a type change prepared off the slice, swapped in by it);
// "PeriodShare" is the slice's share of the 1333 us frame and "HeapCalls"
// the allocations and frees per slice, which must be 0. The transfer into the ring is measured
// apart (DspTransferBench), so no DSP window is mapped here.

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/SubRateEngine.h"
#include "Object/DynamicTypedObject.h"
#include "Object/ObjectID.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "Util/BackgroundDeletion.h"

#include "HeapCallCounter.h"
#include "SliceShareBench.h"
#include "core/Engine/tests/QuietSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
using namespace Quorvane;

using Bench::BenchEngine;
using Bench::Report;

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

// One slice, timed and counted.
double TimedSlice(Setup& setup, long& heapCalls)
{
    const auto start = std::chrono::steady_clock::now();
    Testing::StartCountingHeapCalls();
    setup.engine.RunSubRateTimeSlice(false);
    heapCalls += Testing::StopCountingHeapCalls();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

using Bench::EmptySlice;
BENCHMARK(EmptySlice)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SliceWith64ValueTasksAnd64MidiMessages(benchmark::State& state)
{
    Setup setup;
    int runs = 0;
    double seconds = 0;
    long heapCalls = 0;
    const uint8_t noteOn[] = {0x90, 60, 100};
    const uint8_t sysEx[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7};
    const ObjectID id(0x1234);
    for (auto _ : state)
    {
        // What an asynchronous value change queues: the object, its
        // identifier, the new value and the change type.
        for (int i = 0; i < 64; ++i)
            setup.engine.GetSubRateTaskQueue().Push([&runs, id, value = ParameterValue(i), type = 1]
                                                    { runs += id != ObjectID::Null && type == 1; });
        for (int i = 0; i < 64; ++i)
            setup.engine.HandleMidiMessage(nullptr, i % 8 == 0 ? sysEx : noteOn, i % 8 == 0 ? 8 : 3);
        const double elapsed = TimedSlice(setup, heapCalls);
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    if (setup.engine.GetEventProcessor().GetNumberOfQueuedMidiMessages() != 0)
        state.SkipWithError("the budget left messages queued");
    Report(state, seconds, heapCalls);
}
BENCHMARK(SliceWith64ValueTasksAnd64MidiMessages)->UseManualTime()->Unit(benchmark::kMicrosecond);

const IntegerParameterDescriptor sHandOffTypes("Type", 0, 1, false);

// A typed holder whose type changes are prepared off the slice, as a
// sounding insert's are.
class HandOffHolder : public DynamicTypedObject<ServerObject, int>
{
  public:
    HandOffHolder() : DynamicTypedObject("Holder") { InitializeType(&sHandOffTypes, ParameterValue(0)); }
    ServerObject* CreateObjectOfType(int type) override { return new ServerObject(type == 0 ? "A" : "B"); }
    ObjectFreer GetPreparedObjectFreer() const override
    {
        return [](ServerObject* object) { delete object; };
    }
    // The asking thread's part.
    PreparedTypeChange* Prepare()
    {
        const int next = 1 - GetType();
        return new PreparedTypeChange(next, CreateObjectOfType(next), GetPreparedObjectFreer());
    }
    // The slice's part.
    void Apply(PreparedTypeChange& change)
    {
        ParameterValue value(change.mType);
        ApplyPreparedTypeChange(GetTypeParameter(), value, ChangeTypeInternal, change);
    }
};

void SliceWith64QueuedObjectHandOffs(benchmark::State& state)
{
    Setup setup;
    std::vector<std::unique_ptr<HandOffHolder>> holders;
    for (int i = 0; i < 64; ++i)
        holders.push_back(std::make_unique<HandOffHolder>());
    double seconds = 0;
    long heapCalls = 0;
    int expected = 1;
    long carried = 0;
    for (auto _ : state)
    {
        for (const auto& holder : holders)
            setup.engine.GetSubRateTaskQueue().Push([holder = holder.get(), change = holder->Prepare()]
                                                    { holder->Apply(*change); });
        const double elapsed = TimedSlice(setup, heapCalls);
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        // What the task budget left for later slices is counted and run
        // there, untimed.
        long spare = 0;
        for (int slice = 0; slice < 16; ++slice)
        {
            int left = 0;
            for (const auto& holder : holders)
                left += holder->GetType() != expected;
            if (left == 0)
                break;
            carried += slice == 0 ? left : 0;
            TimedSlice(setup, spare);
        }
        for (const auto& holder : holders)
            if (holder->GetType() != expected)
                state.SkipWithError("a hand-off was never taken");
        expected = 1 - expected;
        // The background thread's part, untimed.
        BackgroundDeletion::DeleteScheduled();
    }
    Report(state, seconds, heapCalls);
    // Hand-offs per slice the task budget carried to the next one.
    state.counters["Carried"] =
        benchmark::Counter(static_cast<double>(carried) / static_cast<double>(state.iterations()));
}
BENCHMARK(SliceWith64QueuedObjectHandOffs)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
