// Twelve consecutive ticks of 64 sounding acoustic-piano voices (each voice
// processed once, on its tick in 12), beside a memcpy of the same 64 voice
// areas in the same run. "HeapCalls" per iteration must be 0: the voice
// loop allocates nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Bank/Program.h"
#include "Engine/AudioRateParams.h"
#include "HeapCallCounter.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VLD1/VLD1VoiceParams.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"

using namespace Quorvane;

namespace
{
constexpr int kPianoVoices = 64;
constexpr int kPianoTicks = 12;

struct PianoBenchVoices
{
    PianoBenchVoices()
    {
        patch.GetPitchNoteTable().GetEntry(60).SetValue(ParameterValue(5000), Object::ChangeTypeInternal,
                                                        false);
        for (int i = 0; i < kPianoVoices; ++i)
        {
            states[i] = VoiceInitialStatePool::mInstance.Acquire(&patch, MidiMessage::NoteOn(1, 30 + i, 100));
            VldVoiceInitialState record;
            record.resonanceZone = 0;
            record.layerCount = 2;
            record.Write(states[i]);
            states[i]->zoneMultiplierQ14 = 16384;
            voices[i].Init(states[i], false);
            patch.DoPreTriggerInitializeSubRateParams(&voices[i]);
            patch.DoTriggerVoice(&voices[i]);
        }
        // Standalone voices share the host-only block: mark the piano and the
        // resonance oscillators as sounding there, as a started sample leaves
        // them.
        VLD1VoiceAudioRateParams* block = ProgramPatchVLD1::VoiceBlock(&voices[0]);
        block->pianoOsc.sampleAddress = 0;
        block->resonanceOsc.sampleAddress = 0;
        block->pianoPlaying = 1;
        block->resonancePlaying = 1;
    }
    ~PianoBenchVoices()
    {
        for (Voice& voice : voices)
            patch.DoFreeVoice(&voice);
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
    }

    Program program;
    ProgramPatchVLD1 patch{&program};
    std::array<VoiceInitialState*, kPianoVoices> states{};
    std::array<Voice, kPianoVoices> voices;
};

void BM_PianoTwelveTicksOf64Voices(benchmark::State& state)
{
    auto c = std::make_unique<PianoBenchVoices>();
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int tick = 0; tick < kPianoTicks; ++tick)
            for (int i = tick; i < kPianoVoices; i += kPianoTicks)
                c->patch.DoProcessVoiceListSubRate(&c->voices[i], 1);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

// The baseline: the 64 voices' areas copied into their blocks of an image.
void BM_PianoMemcpyOf64VoiceAreas(benchmark::State& state)
{
    std::vector<VLD1VoiceAudioRateParams> areas(kPianoVoices);
    std::vector<VoiceAudioRateParams> image(kPianoVoices);
    for (auto _ : state)
    {
        for (int i = 0; i < kPianoVoices; ++i)
            std::memcpy(image[i].modelArea, &areas[i], sizeof(VLD1VoiceAudioRateParams));
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_PianoMemcpyOf64VoiceAreas);
BENCHMARK(BM_PianoTwelveTicksOf64Voices);
BENCHMARK_MAIN();
