// Twelve consecutive ticks of 64 PCM-synthesizer voices playing two layers,
// beside the same voices with one layer, in the same run. "HeapCalls" per
// iteration must be 0: the voice loop allocates nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "Bank/Program.h"
#include "HeapCallCounter.h"
#include "SubRate/VoiceModels/PCM/ProgramPatchPM1.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 64;
constexpr int kTicks = 12;

struct PM1BenchVoices
{
    // The patch is configured before any voice starts. Each voice then goes through the same
    // order: acquire a state, write the layer record into it, initialise the voice from it,
    // pre-trigger, trigger.
    explicit PM1BenchVoices(bool twoLayers)
    {
        patch.GetDriver().GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        patch.GetFilter().GetRouting().SetValue(ParameterValue(PM1Filter::RoutingSerial),
                                                Object::ChangeTypeInternal, false);
        for (int i = 0; i < kVoices; ++i)
        {
            // The notes run from 30 to 93, so each voice has a different one within the MIDI
            // range.
            states[i] = VoiceInitialStatePool::mInstance.Acquire(&patch, MidiMessage::NoteOn(1, 30 + i, 100));
            PM1VoiceInitialState record;
            // With one layer the count is 1 and layer2 is kNoLayer; with two the count is 2 and
            // the layers are 0 and 1.
            record.layerCount = twoLayers ? 2 : 1;
            record.layer1 = 0;
            record.layer2 = twoLayers ? 1 : PM1VoiceInitialState::kNoLayer;
            record.Write(states[i]);
            // 16384 is 1.0 in Q14, a neutral multiplier.
            states[i]->zoneMultiplierQ14 = 16384;
            voices[i].Init(states[i], false);
            patch.DoPreTriggerInitializeSubRateParams(&voices[i]);
            patch.DoTriggerVoice(&voices[i]);
        }
        // Standalone voices share the host-only block: mark both layers as
        // sounding there, as a started sample leaves them.
        PM1VoiceAudioRateParams* block = ProgramPatchPM1::VoiceBlock(&voices[0]);
        // Written after the loop so that no later trigger can change it.
        block->layer1.sampleAddress = 0;
        block->layer2.sampleAddress = twoLayers ? 0 : PcmOscAudioRateParams::kSilent;
    }
    // Returns the acquired states to the pool while the patch they were acquired for still exists.
    ~PM1BenchVoices()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
    }

    Program program;
    // Takes the program's address, so it must stay declared after it.
    ProgramPatchPM1 patch{&program};
    std::array<VoiceInitialState*, kVoices> states{};
    std::array<Voice, kVoices> voices;
};

void RunTicks(benchmark::State& state, bool twoLayers)
{
    // Built before counting starts, which keeps the set-up's allocations out of the figure.
    auto c = std::make_unique<PM1BenchVoices>(twoLayers);
    long heapCalls = 0;
    for (auto _ : state)
    {
        // Counting spans 12 ticks of 64 voices, 768 calls per iteration, each given a single
        // voice.
        Testing::StartCountingHeapCalls();
        for (int tick = 0; tick < kTicks; ++tick)
            for (int i = 0; i < kVoices; ++i)
                c->patch.DoProcessVoiceListSubRate(&c->voices[i], 1);
        heapCalls += Testing::StopCountingHeapCalls();
        // Makes the compiler treat the voices' memory as read, so their writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // The mean per iteration: a single heap call in 1000 iterations shows as 0.001, not 0.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_PM1TwelveTicksOf64OneLayerVoices(benchmark::State& state)
{
    RunTicks(state, false);
}

void BM_PM1TwelveTicksOf64TwoLayerVoices(benchmark::State& state)
{
    RunTicks(state, true);
}
} // namespace

BENCHMARK(BM_PM1TwelveTicksOf64OneLayerVoices);
BENCHMARK(BM_PM1TwelveTicksOf64TwoLayerVoices);
BENCHMARK_MAIN();
