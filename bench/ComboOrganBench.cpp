// One processing step of the combo-organ tone generator (12 cards, each one
// phase-increment and two frequency-scale conversions) beside the 36 bare
// conversions as the baseline, and one key event's contact pick, in the same
// run. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include "HeapCallCounter.h"
#include "SubRate/Components/ComboOrganKey/ComboOrganKey.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "Util/DynamicHeap.h"
#include "Util/PitchUtil.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Quorvane;

namespace
{
void SetComboBenchInt(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

void BM_ThirtySixBarePitchConversions(benchmark::State& state)
{
    // Pitches are Q16, so 65536 is one whole step and this is -33.0.
    int32_t pitch = -33 * 65536;
    for (auto _ : state)
    {
        // Unsigned, so the running sum may wrap without harm; it is there to make every
        // conversion's result used.
        uint32_t sum = 0;
        for (int i = 0; i < ComboOrganCardCount; ++i)
        {
            // The three calls stand for one card: the cards lie one whole step apart, from -33.0
            // up to -22.0 for the twelfth, and the small offsets in i give each conversion its own
            // input.
            sum += PitchUtil::ConvertPitchQ16ToPhaseInc(pitch + i * 65536);
            sum += PitchUtil::ConvertPitchQ16ToFreqScaleQ24(pitch + 13107 + i);
            sum += PitchUtil::ConvertPitchQ16ToFreqScaleQ24(-pitch - 4000 - i);
        }
        benchmark::DoNotOptimize(sum);
        // Flips the pitch between two values 256/65536 of a step apart, so the conversions cannot
        // be moved out of the loop as constant.
        pitch ^= 0x100;
    }
}

void BM_ComboOrganToneGeneratorStep(benchmark::State& state)
{
    JexBelvontaineToneGenerator generator("Tone Generator");
    SetComboBenchInt(generator.GetTune(), 25);
    SetComboBenchInt(generator.GetCardTuneScale(), 80);
    // Spreads the cards' tunes from -200 for the first to 207 for the twelfth, so that no two
    // cards share one.
    for (int i = 0; i < ComboOrganCardCount; ++i)
        SetComboBenchInt(generator.GetCardTune(i), 37 * i - 200);
    int32_t depth = 13107;
    // Holds the address of depth, not its value, so the flip at the end of each iteration reaches
    // the next step without rebuilding this struct. The flip moves depth between 13107 and 12851.
    const JexBelvontaineToneGeneratorSubRateParams sub{&depth};
    JexBelvontaineToneGeneratorAudioRateParams block{};
    long heapCalls = 0;
    for (auto _ : state)
    {
        // Only the step itself is counted. Starting and stopping the counter is inside the timed
        // loop, though, and adds a little to each iteration.
        Testing::StartCountingHeapCalls();
        generator.ProcessSubRate(nullptr, &sub, &block);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        depth ^= 0x100;
    }
    // An average over the iterations: one heap call in every fourth step would show as 0.25.
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

// Writes a mono 8-bit PCM file at 48 kHz. The integers go out in the host's byte order, which
// matches RIFF on a little-endian host. The callers pass even frame counts, so the data chunk
// needs no pad byte.
void WriteContactWav(const std::filesystem::path& path, int frames)
{
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the format chunk and
    // 8 for the data header make 36. With 64 frames it is 100.
    put32(36 + static_cast<uint32_t>(frames));
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(1);
    put32(48000);
    // Bytes per second equal the sample rate because a frame is a single byte.
    put32(48000);
    put16(1);
    put16(8);
    out.write("data", 4);
    put32(static_cast<uint32_t>(frames));
    // 8-bit WAV samples are unsigned around 0x80, so this is a small ramp from 0x80 to 0x8F that
    // repeats every 16 frames.
    for (int i = 0; i < frames; ++i)
        out.put(static_cast<char>(0x80 + (i & 15)));
}

void BM_ComboOrganKeyContactPick(benchmark::State& state)
{
    alignas(16) static char pool[1 << 20];
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    // The benchmark library may run this function several times while it settles the iteration
    // count, so the heap is set up once only, over a static pool that outlives each run.
    if (!heap->IsInitialized())
        heap->Initialize(pool, sizeof pool);
    ComboOrganKeyContactData data;
    {
        // The folder lives only for this block; the loop below works from what Load put into data.
        const Testing::TemporaryFolder folder("combo-bench");
        const std::filesystem::path on = folder / "NoteOn";
        std::filesystem::create_directories(on);
        WriteContactWav(on / "note-on-clean.wav", 64);
        // With the clean file this makes 17 contacts: eight numbers, each with a slow file of 96
        // frames and a fast one of 48.
        for (int i = 0; i < 8; ++i)
        {
            WriteContactWav(on / ("note-on-" + std::to_string(i) + "-slow-1.wav"), 96);
            WriteContactWav(on / ("note-on-" + std::to_string(i) + "-fast-1.wav"), 48);
        }
        data.Load(folder.Path());
    }

    ComboOrganKey key("Key");
    SetComboBenchInt(key.GetKeyOnContactSpread(), 700);
    SetComboBenchInt(key.GetKeyOnContactNoiseLevel(), 60);
    constexpr ComboOrganKey::KeyContactSpreadToSpeedTransform transform{240, 1440};
    const ComboOrganKeyContactData::Collection& collection =
        data.GetCollection(ComboOrganKeyContactData::KeyOn);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        // The timed work has two stages: the parameters give the contact values, and these then
        // select an envelope from the collection.
        const ComboOrganKey::KeyContactParamValues values =
            key.GetKeyContactParamValues(nullptr, ComboOrganKey::KeyOn, transform);
        const ComboOrganKey::ContactEnvelope* envelope = key.SelectKeyContactSample(collection, values);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(envelope);
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}
} // namespace

BENCHMARK(BM_ThirtySixBarePitchConversions);
BENCHMARK(BM_ComboOrganToneGeneratorStep);
BENCHMARK(BM_ComboOrganKeyContactPick);
BENCHMARK_MAIN();
