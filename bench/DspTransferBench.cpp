// The per-tick transfer of the working block into a ring block, against a
// plain copy of the whole block.

#include "Engine/AudioRateParams.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
using Quorvane::AudioRateParams;
using Quorvane::MutableAudioRateParams;

struct Blocks
{
    Blocks()
    {
        working = std::make_unique<MutableAudioRateParams>();
        for (auto& block : ring)
            block = std::make_unique<MutableAudioRateParams>();
        working->Initialize();
        for (auto& block : ring)
            block->Initialize();
    }
    std::unique_ptr<MutableAudioRateParams> working;
    std::unique_ptr<MutableAudioRateParams> ring[4];
};

void PlainCopyOfTheWholeBlock(benchmark::State& state)
{
    Blocks blocks;
    int slot = 0;
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(blocks.ring[slot].get()), blocks.working.get(),
                    sizeof(AudioRateParams));
        benchmark::ClobberMemory();
        slot = (slot + 1) % 4;
    }
    state.SetBytesProcessed(state.iterations() * sizeof(AudioRateParams));
}

void TransferOfAnIdleBlock(benchmark::State& state)
{
    Blocks blocks;
    int slot = 0;
    for (auto _ : state)
    {
        ++blocks.working->tick;
        *blocks.ring[slot] = *blocks.working;
        benchmark::ClobberMemory();
        slot = (slot + 1) % 4;
    }
}

void TransferWith128ChangedVoices(benchmark::State& state)
{
    Blocks blocks;
    for (int v = 0; v < Quorvane::kNumVoices; ++v)
        blocks.working->AddVoice({v, v % 4, 280, 0, static_cast<uint8_t>(v % 16), -1});
    for (int p = 0; p < 8; ++p)
        blocks.working->ActivatePatchSlot(p, p % 4, 0, p, 720);
    int slot = 0;
    for (auto _ : state)
    {
        const int32_t tick = ++blocks.working->tick;
        for (auto& voice : blocks.working->voices)
            voice.timeStamp = tick;
        *blocks.ring[slot] = *blocks.working;
        benchmark::ClobberMemory();
        slot = (slot + 1) % 4;
    }
}

BENCHMARK(PlainCopyOfTheWholeBlock);
BENCHMARK(TransferOfAnIdleBlock);
BENCHMARK(TransferWith128ChangedVoices);
} // namespace

BENCHMARK_MAIN();
