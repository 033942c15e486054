// The JexBelvontaine organ's drawbars at a processing step whose busbar
// loads changed (the ladder runs for both manuals) beside one whose input is
// unchanged (ten comparisons and a table read per manual), and one tick in
// which 61 keys trigger (each key record, its busbar counts and the drawbars
// once more), in the same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include "HeapCallCounter.h"
#include "SubRate/Components/ComboOrganKey/JexBelvontaineKey.h"
#include "SubRate/Components/JexBelvontaineDrawbars/JexBelvontaineDrawbars.h"
#include "SubRate/VoiceModels/Voice.h"

#include <cstdint>

using namespace Quorvane;

namespace
{
void SetJexBenchInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Intermediate positions everywhere, so that every busbar needs the ladder.
void DrawIntermediate(JexBelvontaineDrawbars& drawbars)
{
    // Only the first drawbar set of each manual is given positions; the others keep what they were
    // constructed with.
    JexBelvontaineLowerDrawbarSet& lower = *drawbars.GetLower().GetDrawbarSets().GetChild(0);
    JexBelvontaineUpperDrawbarSet& upper = *drawbars.GetUpper().GetDrawbarSets().GetChild(0);
    // Lower drawbars 0 to 3 get the positions 2, 3, 4 and 5.
    for (int i = 0; i < 4; ++i)
        SetJexBenchInt(*lower.GetDrawbarParam(i), 2 + i);
    // Upper drawbars 0 to 4 get the positions 1 to 5.
    for (int i = 0; i < 5; ++i)
        SetJexBenchInt(*upper.GetDrawbarParam(i), 1 + i);
}

void ReportHeapCalls(benchmark::State& state, long heapCalls)
{
    // kAvgIterations divides the total by the iterations, so a single allocation in a long run
    // shows as a small fraction instead of 0.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls), benchmark::Counter::kAvgIterations);
}

void BM_JexDrawbarsChangedInput(benchmark::State& state)
{
    JexBelvontaineDrawbars drawbars("Drawbars");
    DrawIntermediate(drawbars);
    JexBelvontaineBusbarToneCounter counter{};
    // The parameters hold the counter's address, so loads written to the counter later reach
    // ProcessSubRate without another call. The counter has to outlive them.
    JexBelvontaineDrawbarsSubRateParams sub{&counter};
    JexBelvontaineDrawbarsAudioRateParams block{};
    drawbars.Initialize(nullptr, &sub, &block);
    long heapCalls = 0;
    int32_t load = 0;
    for (auto _ : state)
    {
        // Runs 1, 2 up to 31, then 0 and round again. Two successive steps never have the same
        // load, so every count differs from the step before.
        load = (load + 1) & 31;
        for (auto& manual : counter.manuals)
            for (int32_t& count : manual.counts)
                count = load;
        // Only the processing call is bracketed, which keeps allocations by the benchmark library
        // out of the count. The counting calls themselves are timed, here and in the unchanged
        // case alike.
        Testing::StartCountingHeapCalls();
        drawbars.ProcessSubRate(nullptr, &sub, &block);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(block);
    }
    ReportHeapCalls(state, heapCalls);
}

void BM_JexDrawbarsUnchangedInput(benchmark::State& state)
{
    JexBelvontaineDrawbars drawbars("Drawbars");
    DrawIntermediate(drawbars);
    JexBelvontaineBusbarToneCounter counter{};
    for (auto& manual : counter.manuals)
        for (int32_t& count : manual.counts)
            count = 7;
    JexBelvontaineDrawbarsSubRateParams sub{&counter};
    JexBelvontaineDrawbarsAudioRateParams block{};
    drawbars.Initialize(nullptr, &sub, &block);
    // This untimed step takes in the load of 7, so that already the first timed step finds its
    // input equal to the previous one.
    drawbars.ProcessSubRate(nullptr, &sub, &block);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        drawbars.ProcessSubRate(nullptr, &sub, &block);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(block);
    }
    ReportHeapCalls(state, heapCalls);
}

void BM_JexSixtyOneTriggersInOneTick(benchmark::State& state)
{
    constexpr int kKeys = 61;
    JexBelvontaineKey key("Key");
    JexBelvontaineDrawbars drawbars("Drawbars");
    DrawIntermediate(drawbars);
    JexBelvontaineKeyPatchSubRateParams patch{};
    // Points into the patch that TriggerVoice is given below, so the drawbars read the busbar
    // counts of that same patch after each key.
    JexBelvontaineDrawbarsSubRateParams sub{&patch.busbarToneCounter};
    JexBelvontaineDrawbarsAudioRateParams block{};
    drawbars.Initialize(nullptr, &sub, &block);
    // Static storage keeps 61 voices and their records off the stack. They survive from one call
    // of this function to the next, and the note numbers are simply written again.
    static Voice voices[kKeys];
    static JexBelvontaineKeyVoiceSubRateParams states[kKeys];
    static JexBelvontaineKeyAudioRateParams records[kKeys];
    // Notes 36 to 96. With the split at 60, the 24 notes 36 to 59 lie below it and 61 to 96 above.
    for (int i = 0; i < kKeys; ++i)
        voices[i].GetMutableVoiceSubRateParams()->noteNumber = 36 + i;
    // Split at 60: both manuals and all their busbars take keys.
    const JexBelvontaineManualSubRateOutputs outputs{1, true, 60, {0, 0}};
    long heapCalls = 0;
    for (auto _ : state)
    {
        // The patch is initialised anew for every tick, inside the timing but outside the heap
        // count.
        key.InitializePatch(&patch);
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < kKeys; ++i)
        {
            key.TriggerVoice(&voices[i], &states[i], &records[i], &patch, outputs);
            // The drawbars run after each key and not once at the end, so one iteration holds 61
            // triggers and 61 drawbar steps; divide the time by 61 for the cost of one key.
            drawbars.ProcessSubRate(nullptr, &sub, &block);
        }
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(block);
    }
    ReportHeapCalls(state, heapCalls);
}
} // namespace

BENCHMARK(BM_JexDrawbarsChangedInput);
BENCHMARK(BM_JexDrawbarsUnchangedInput);
BENCHMARK(BM_JexSixtyOneTriggersInOneTick);
BENCHMARK_MAIN();
