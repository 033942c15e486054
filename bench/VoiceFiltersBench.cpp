// Trigger and tick of 128 voices through a filter slot of each model, beside
// the bypass model in the same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "Bank/Program.h"
#include "HeapCallCounter.h"
#include "SubRate/Components/Filter/DynamicFilter.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

using namespace Quorvane;

namespace
{
// Runs 128 voices through slot 0 of a filter matrix, once for each filter type, and times either
// the trigger or the tick. The benchmark's argument is the type: RunFilters builds a FilterVoices
// for it, triggers every voice once outside the timing, and then repeats the chosen step over all
// voices. The voices share the slot, while each has its own sub-rate and audio-rate parameters.
constexpr int kVoices = 128;

// Relies on member order: the patch needs the model and program, and the matrix is built on the
// patch's components, so it is also destroyed before the patch.
struct FilterVoices
{
    explicit FilterVoices(int type)
        : patch(static_cast<Testing::TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          matrix("Filter Matrix", &patch->GetVoiceComponents())
    {
        DynamicFilter& slot = matrix.GetFilter(0);
        slot.Initialize();
        matrix.GetFilter(1).Initialize();
        slot.SetType(static_cast<DynamicFilterType>(type));
        // Fetched after SetType, so the resonance goes to the model being measured. A type without
        // a filter object or without resonance runs as it is.
        if (FilterBase* filter = slot.GetObject(); filter != nullptr && filter->HasResonance())
            filter->GetResonance().SetValue(ParameterValue(6000), Object::ChangeTypeInternal, false);
        for (int i = 0; i < kVoices; ++i)
        {
            // Each voice plays its own note, 0 to 127, so the voices do not all present the same
            // key to the filter.
            states[i] = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, i, 100));
            voices[i].Init(states[i], false);
        }
    }
    // Returns the states to the shared pool, so that the next type's fixture can acquire its own
    // 128.
    ~FilterVoices()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
    }

    Program program;
    Testing::TestVoiceComponentsModel model;
    std::unique_ptr<Testing::TestVoiceComponentsPatch> patch;
    FilterMatrix matrix;
    std::array<VoiceInitialState*, kVoices> states{};
    std::array<Voice, kVoices> voices;
    std::array<DynamicFilterSubRateParams, kVoices> sub{};
    std::array<DynamicFilterAudioRateParams, kVoices> audio{};
};

template <class Step> void RunFilters(benchmark::State& state, Step step)
{
    auto f = std::make_unique<FilterVoices>(static_cast<int>(state.range(0)));
    const DynamicFilter& slot = f->matrix.GetFilter(0);
    // The tick works on parameters that a trigger has filled, so all voices are triggered before
    // the first iteration.
    for (int i = 0; i < kVoices; ++i)
        slot.TriggerVoice(&f->voices[i], &f->sub[i], &f->audio[i]);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < kVoices; ++i)
            step(slot, *f, i);
        // Summed over the iterations and divided by their number below, so a single call in each
        // pass of 128 voices shows as 1.
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
    // Set after the loop, so the text made for the label is neither timed nor counted.
    state.SetLabel(DynamicFilter::GetTypeDescriptor().ConvertValueToText(
        ParameterValue(static_cast<int>(state.range(0)))));
}

// Triggers the same voices again in every iteration, over the parameters the last trigger left.
void BM_TriggerOf128Voices(benchmark::State& state)
{
    RunFilters(state, [](const DynamicFilter& slot, FilterVoices& f, int i)
               { slot.TriggerVoice(&f.voices[i], &f.sub[i], &f.audio[i]); });
}

// Ticks follow one another without a new trigger, so each voice carries its parameters from one
// iteration to the next.
void BM_TickOf128Voices(benchmark::State& state)
{
    RunFilters(state, [](const DynamicFilter& slot, FilterVoices& f, int i)
               { slot.ProcessSubRate(&f.voices[i], &f.sub[i], &f.audio[i]); });
}
} // namespace

// Type 0, the bypass model, is the baseline of each.
BENCHMARK(BM_TriggerOf128Voices)->DenseRange(0, kNumDynamicFilterTypes - 1);
// DenseRange includes both ends, hence the minus one: five types would run as 0 to 4.
BENCHMARK(BM_TickOf128Voices)->DenseRange(0, kNumDynamicFilterTypes - 1);
BENCHMARK_MAIN();
