// The PCM oscillator's tick for 128 voices with a steady pitch and with a
// new pitch every tick, and the wave-motion oscillator's tick for 128 held
// voices, beside writing each voice's empty slices as the baseline, in the
// same run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "Bank/Program.h"
#include "HeapCallCounter.h"
#include "SubRate/Components/PcmOsc/PcmOsc.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/WaveMotionOsc/WaveMotionOsc.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 128;

// Holds everything the ticks touch. Member order matters: program and model are declared before
// patch because the patch is created from both, and patch is destroyed before them. The parameter
// structs point at entries of the pitch array, so an instance must stay where it was built; Run
// keeps it on the heap.
struct SampleVoices
{
    SampleVoices()
        : patch(static_cast<Testing::TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)))
    {
        pcm.GetFrequencyOffset().SetValue(ParameterValue(25), Object::ChangeTypeInternal, false);
        for (uint32_t i = 0; i < frames.size(); ++i)
        {
            // The positions rise in steps of 4000, from 0 in the first frame to 252000 in the
            // last, and are copied in as four raw bytes.
            const int32_t position = static_cast<int32_t>(i * 4000);
            std::memcpy(frames[i].bytes, &position, sizeof position);
        }
        for (int i = 0; i < kVoices; ++i)
        {
            // Voice i takes note i, so the 128 voices cover the notes 0 to 127 once. The states
            // come from a shared pool and the destructor gives them back.
            states[i] = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, i, 100));
            voices[i].Init(states[i], false);
            // One note is 65536 units and note 69 is zero: voice 0 gets -4521984 and voice 127
            // gets 58 * 65536 = 3801088.
            pitch[i].pitch = (i - 69) * 65536;
            // A sounding oscillator as Initialize leaves it.
            pcmSub[i].pitch = &pitch[i];
            pcmSub[i].tuneOffset = 9 * 65536;
            // Equal to the current pitch, so the steady benchmark sees no change of pitch even on
            // its first tick.
            pcmSub[i].lastPitch = pitch[i].pitch;
            pcmAudio[i].sampleAddress = 0;
            wmSub[i].pitchSource = &pitch[i].pitch;
            wmAudio[i].noteOn = 1;
            wmSub[i].harmonic.playerA.SetFrameList(frames.data(), static_cast<uint32_t>(frames.size()), 1);
            wmSub[i].harmonic.playerB.SetFrameList(frames.data(), static_cast<uint32_t>(frames.size()), 1);
        }
    }
    ~SampleVoices()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
    }

    Program program;
    Testing::TestVoiceComponentsModel model;
    std::unique_ptr<Testing::TestVoiceComponentsPatch> patch;
    PcmOsc pcm{"Osc"};
    WaveMotionOsc waveMotion{1, "Oscillator"};
    std::array<WmssFile::FrameList, 64> frames{};
    std::array<VoiceInitialState*, kVoices> states{};
    std::array<Voice, kVoices> voices;
    std::array<VoicePitchModSubRateParams, kVoices> pitch{};
    std::array<PcmOscSubRateParams, kVoices> pcmSub{};
    std::array<PcmOscAudioRateParams, kVoices> pcmAudio{};
    std::array<WaveMotionOscSubRateParams, kVoices> wmSub{};
    std::array<WaveMotionOscAudioRateParams, kVoices> wmAudio{};
};

void BM_EmptySlicesOf128Voices(benchmark::State& state)
{
    std::array<PcmOscAudioRateParams, kVoices> pcm{};
    std::array<WaveMotionOscAudioRateParams, kVoices> waveMotion{};
    for (auto _ : state)
    {
        for (int i = 0; i < kVoices; ++i)
        {
            // Passing the addresses to DoNotOptimize lets them escape, and ClobberMemory then
            // counts as a read of all memory, so the compiler can't drop these writes as dead.
            std::memset(&pcm[i], 0, sizeof(pcm[i]));
            std::memset(&waveMotion[i], 0, sizeof(waveMotion[i]));
            benchmark::DoNotOptimize(&pcm[i]);
            benchmark::DoNotOptimize(&waveMotion[i]);
        }
        benchmark::ClobberMemory();
    }
}

// Builds the voices before timing starts, then calls step once for each voice in every iteration.
// All voices of one iteration see the same tick number, which rises only after the last voice.
template <class Step> void Run(benchmark::State& state, Step step)
{
    auto c = std::make_unique<SampleVoices>();
    long heapCalls = 0;
    int tick = 0;
    for (auto _ : state)
    {
        // The count covers just the 128 steps; building the voices and the benchmark's own
        // bookkeeping stay out of it.
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < kVoices; ++i)
            step(*c, i, tick);
        heapCalls += Testing::StopCountingHeapCalls();
        ++tick;
        benchmark::ClobberMemory();
    }
    // An average over the iterations, so a single heap call in a long run still shows as a small
    // value above zero.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

void BM_PcmOscTickSteadyPitchOf128Voices(benchmark::State& state)
{
    Run(state,
        [](SampleVoices& c, int i, int) {
            benchmark::DoNotOptimize(
                c.pcm.ProcessSubRate(&c.voices[i], &c.pcmSub[i], &c.pcmAudio[i], nullptr));
        });
}

void BM_PcmOscTickNewPitchOf128Voices(benchmark::State& state)
{
    Run(state,
        [](SampleVoices& c, int i, int tick)
        {
            // The added amount climbs by 64 a tick from 0 to 1023 * 64 = 65472, just short of one
            // note, then drops back to 0. Each tick therefore differs from the one before, also at
            // the wrap, while the voice stays within a note of its start.
            c.pitch[i].pitch = (i - 69) * 65536 + (tick & 1023) * 64;
            benchmark::DoNotOptimize(
                c.pcm.ProcessSubRate(&c.voices[i], &c.pcmSub[i], &c.pcmAudio[i], nullptr));
        });
}

void BM_WaveMotionOscTickOf128Voices(benchmark::State& state)
{
    Run(state,
        [](SampleVoices& c, int i, int)
        {
            // The tick writes its outcome into the audio-rate struct, so the address of that
            // struct is what keeps the work from being optimised away.
            c.waveMotion.ProcessSubRate(&c.voices[i], &c.wmSub[i], &c.wmAudio[i]);
            benchmark::DoNotOptimize(&c.wmAudio[i]);
        });
}
} // namespace

BENCHMARK(BM_EmptySlicesOf128Voices);
BENCHMARK(BM_PcmOscTickSteadyPitchOf128Voices);
BENCHMARK(BM_PcmOscTickNewPitchOf128Voices);
BENCHMARK(BM_WaveMotionOscTickOf128Voices);
BENCHMARK_MAIN();
