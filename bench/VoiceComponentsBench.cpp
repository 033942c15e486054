// The voice amp's GetTotalLevelQ30 and the pitch component's
// CalculateModulatedPitch for 128 voices, beside writing each voice's empty
// slice as the baseline, in the same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "Bank/Program.h"
#include "HeapCallCounter.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

using namespace Quorvane;

namespace
{
// Times two per-tick calculations over 128 voices that were triggered once beforehand. Run builds
// a VoiceComponents, in which one amp and one pitch component serve all the voices while each
// voice has its own parameter entries, and then passes every voice to the step under test. Heap
// counting is switched on and off inside the timed loop, so its small cost is part of those
// figures but not of the baseline's.
constexpr int kVoices = 128;

// Member order matters: the patch is created from the model and program above it, and the amp and
// pitch components are built on the patch. Destruction runs the other way, so the components go
// before the patch they point into.
struct VoiceComponents
{
    VoiceComponents()
        : patch(static_cast<Testing::TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          amp(&patch->GetVoiceComponents(), "Amp", 80.0f, true),
          pitch(&patch->GetVoiceComponents(), 69 * 65536, true, "Pitch")
    {
        // Both values are in place before the loop below, so the voices are triggered with them.
        amp.GetVelocityIntensity().SetValue(ParameterValue(50), Object::ChangeTypeInternal, false);
        pitch.GetTune().SetValue(ParameterValue(30), Object::ChangeTypeInternal, false);
        for (int i = 0; i < kVoices; ++i)
        {
            // The index doubles as the note number, which ends at 127, so kVoices cannot grow past
            // 128 without another choice of notes.
            states[i] = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, i, 100));
            // 16384 is 1.0 in Q14, so the zone leaves the level unscaled.
            states[i]->zoneMultiplierQ14 = 16384;
            voices[i].Init(states[i], false);
            // All voices read one constant envelope value. The pointer leads into this object, so
            // a VoiceComponents must not be copied or moved once built.
            sub[i].envelopeOutput = &envelope;
            amp.TriggerVoice(&voices[i], &sub[i], &audio[i]);
            pitch.TriggerVoice(&voices[i], &pitchParams[i]);
        }
    }
    // The states come from a pool shared by the process and must go back to it, as the library may
    // call a benchmark several times and each call acquires 128 more. The body runs before any
    // member is destroyed, so the patch still exists here.
    ~VoiceComponents()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
    }

    Program program;
    Testing::TestVoiceComponentsModel model;
    std::unique_ptr<Testing::TestVoiceComponentsPatch> patch;
    VoiceAmp amp;
    VoicePitchMod pitch;
    ModulationValue<short> envelope{12000, 0};
    std::array<VoiceInitialState*, kVoices> states{};
    std::array<Voice, kVoices> voices;
    std::array<VoiceAmpSubRateParams, kVoices> sub{};
    std::array<VoiceAmpAudioRateParams, kVoices> audio{};
    std::array<VoicePitchModSubRateParams, kVoices> pitchParams{};
};

// Zeroes each voice's amp and pitch blocks without any component, as the floor to compare the two
// calculations with.
void BM_EmptySliceOf128Voices(benchmark::State& state)
{
    std::array<VoiceAmpAudioRateParams, kVoices> audio{};
    std::array<VoicePitchModSubRateParams, kVoices> pitch{};
    for (auto _ : state)
    {
        for (int i = 0; i < kVoices; ++i)
        {
            std::memset(&audio[i], 0, sizeof(audio[i]));
            std::memset(&pitch[i], 0, sizeof(pitch[i]));
            benchmark::DoNotOptimize(&audio[i]);
        }
        benchmark::ClobberMemory();
    }
}

// One iteration is a pass over all 128 voices, so divide the reported time by 128 for the cost of
// one voice. The step is a template parameter, which lets the compiler inline it.
template <class Step> void Run(benchmark::State& state, Step step)
{
    // Built once, outside the loop, so neither set-up nor triggering is timed or counted.
    auto c = std::make_unique<VoiceComponents>();
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < kVoices; ++i)
            step(*c, i);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::ClobberMemory();
    }
    // Averages over the run: one heap call per voice would show as 128.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_GetTotalLevelQ30Of128Voices(benchmark::State& state)
{
    Run(state,
        [](VoiceComponents& c, int i)
        {
            const ModulationValue<int> level = c.amp.GetTotalLevelQ30(&c.voices[i], &c.sub[i], true, 0);
            benchmark::DoNotOptimize(level);
        });
}

void BM_CalculateModulatedPitchOf128Voices(benchmark::State& state)
{
    Run(state,
        [](VoiceComponents& c, int i)
        {
            // The result is not written back, so each iteration starts from the voice's note pitch
            // and the modulation does not pile up.
            const ModulationValue<int> pitch =
                c.pitch.CalculateModulatedPitch(&c.voices[i], {c.pitchParams[i].notePitch, 0});
            benchmark::DoNotOptimize(pitch);
        });
}
} // namespace

BENCHMARK(BM_EmptySliceOf128Voices);
BENCHMARK(BM_GetTotalLevelQ30Of128Voices);
BENCHMARK(BM_CalculateModulatedPitchOf128Voices);
BENCHMARK_MAIN();
