// The arpeggiator's note engine over 10000 sub-rate ticks at 300 BPM, driven
// as its slot drives it (called only when its next event is due): a 16-step
// pattern with 8 held keys, beside the stopped engine in the same run.
// "HeapCalls" counts allocations and frees per iteration, which must be 0.

#include "Bank/Arpeggiator/Arpeggiator.h"

#include "HeapCallCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// 300 BPM: 5 quarter notes a second at 480 counts each, over 750 ticks.
constexpr double kCountsPerTick = 5.0 * 480.0 / 750.0;
constexpr int kTicks = 10000;

class CountingOwner : public ArpeggiatorOwner
{
  public:
    void OnArpeggiatorNoteOn(int, int) override { ++notes; }
    void OnArpeggiatorNoteOff(int, int) override {}
    long notes = 0;
};

// The slot's clock: counts accumulate and the engine is called once more
// than its answer have passed.
long RunTicks(Arpeggiator& arp)
{
    double accumulator = 0.0;
    double threshold = 0.0;
    long calls = 0;
    for (int tick = 0; tick < kTicks; ++tick)
    {
        accumulator += kCountsPerTick;
        if (accumulator > threshold)
        {
            double whole = 0.0;
            accumulator = std::modf(accumulator, &whole);
            threshold = arp.Process(static_cast<int>(whole));
            ++calls;
        }
    }
    return calls;
}

void Engine(benchmark::State& state, bool running)
{
    CountingOwner owner;
    Arpeggiator arp(480);
    arp.SetOwner(&owner);
    arp.ChangePatternNum(5);
    ArpPattern& pattern = arp.GetEditPattern();
    pattern.WriteLength(16);
    for (int s = 0; s < 16; ++s)
    {
        pattern.WriteStepGate(s, 80);
        pattern.WriteStepTone(s, s % 8, true);
        pattern.WriteStepTone(s, (s * 3 + 1) % 8, true);
        pattern.WriteStepFlam(s, s % 4 == 0 ? 30 : 0);
    }
    if (running)
        arp.Start();
    for (int note = 60; note < 68; ++note)
        arp.HandleNoteOn(note, 100);
    long heapCalls = 0;
    long calls = 0;
    for (auto _ : state)
    {
        Quorvane::Testing::StartCountingHeapCalls();
        calls += RunTicks(arp);
        heapCalls += Quorvane::Testing::StopCountingHeapCalls();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["HeapCalls"] = benchmark::Counter(static_cast<double>(heapCalls) / iterations);
    state.counters["EngineCalls"] = benchmark::Counter(static_cast<double>(calls) / iterations);
    state.counters["NotesPerRun"] = benchmark::Counter(static_cast<double>(owner.notes) / iterations);
}

void StoppedEngine(benchmark::State& state)
{
    Engine(state, false);
}
BENCHMARK(StoppedEngine)->Unit(benchmark::kMicrosecond);

void SixteenStepPatternEightKeys(benchmark::State& state)
{
    Engine(state, true);
}
BENCHMARK(SixteenStepPatternEightKeys)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
