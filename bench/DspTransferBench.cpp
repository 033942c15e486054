// The per-tick transfer of the working block into a ring block, against a
// plain copy of the whole block and against memcpy of just the blocks that
// changed.

#include "Engine/AudioRateParams.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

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

void With128ChangedVoices(Blocks& blocks)
{
    for (int v = 0; v < Quorvane::kNumVoices; ++v)
        blocks.working->AddVoice({v, v % 4, 280, 0, static_cast<uint8_t>(v % 16), -1});
    for (int p = 0; p < 8; ++p)
        blocks.working->ActivatePatchSlot(p, p % 4, 0, p, 720);
}

struct Run
{
    size_t offset;
    size_t length;
};

template <typename T> Run BlockRun(const AudioRateParams& base, const T& block)
{
    return {static_cast<size_t>(reinterpret_cast<const char*>(&block) - reinterpret_cast<const char*>(&base)),
            sizeof(T)};
}

// The whole blocks a transfer of the given block has to move: the list heads,
// every voice on a list, every active patch, the mixer's listed channels and
// the effects they reach, and the performance, main output and tail bytes.
std::vector<Run> ChangedBlocks(const MutableAudioRateParams& b)
{
    std::vector<Run> runs;
    runs.push_back({0, offsetof(AudioRateParams, padding108)});
    for (int item = b.workList.last; item != -1; item = b.workListItems[item].previous)
        for (int v = b.workListItems[item].voices.last; v != -1; v = b.voices[v].previous)
            runs.push_back(BlockRun(b, b.voices[v]));
    for (int p = b.activePatches.last; p != -1; p = b.patches[p].previous)
        runs.push_back(BlockRun(b, b.patches[p]));
    runs.push_back(BlockRun(b, b.activePatches));
    for (const auto& list : b.mixer.lists)
        for (int c = list.first; c != -1; c = b.mixer.channels[c].next)
        {
            runs.push_back(BlockRun(b, b.mixer.channels[c]));
            for (int8_t effect : b.mixer.channels[c].insertEffectSlots)
                if (effect != -1)
                    runs.push_back(BlockRun(b, b.effectSlots[effect]));
        }
    runs.push_back({offsetof(AudioRateParams, performances),
                    sizeof(AudioRateParams) - offsetof(AudioRateParams, performances)});
    return runs;
}

void MemcpyOfTheChangedBlocksWith128ChangedVoices(benchmark::State& state)
{
    Blocks blocks;
    With128ChangedVoices(blocks);
    const std::vector<Run> runs = ChangedBlocks(*blocks.working);
    size_t bytes = 0;
    for (const Run& run : runs)
        bytes += run.length;
    int slot = 0;
    for (auto _ : state)
    {
        const int32_t tick = ++blocks.working->tick;
        for (auto& voice : blocks.working->voices)
            voice.timeStamp = tick;
        auto* to = reinterpret_cast<char*>(blocks.ring[slot].get());
        const auto* from = reinterpret_cast<const char*>(blocks.working.get());
        for (const Run& run : runs)
            std::memcpy(to + run.offset, from + run.offset, run.length);
        benchmark::ClobberMemory();
        slot = (slot + 1) % 4;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void TransferWith128ChangedVoices(benchmark::State& state)
{
    Blocks blocks;
    With128ChangedVoices(blocks);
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

// The idle slice's image: three tracks' patches (two of 8 bytes, one of 244),
// their three channels on the second performance's list with three insert
// effects each, one output sub-block. As in the slice, the mixer's stamp is
// renewed every tick and a third of the effects renew theirs.
void WithAnIdlePerformance(Blocks& blocks)
{
    MutableAudioRateParams& w = *blocks.working;
    w.ActivatePatchSlot(0, 0, 1, 0, 8);
    w.ActivatePatchSlot(1, 1, 1, 1, 244);
    w.ActivatePatchSlot(2, 0, 1, 2, 8);
    const int16_t order[3] = {2, 0, 1};
    w.mixer.lists[1] = {order[0], order[2]};
    for (int i = 0; i < 3; ++i)
    {
        auto& channel = w.mixer.channels[order[i]];
        channel.next = i < 2 ? order[i + 1] : int16_t{-1};
        for (int e = 0; e < 3; ++e)
        {
            channel.insertEffectSlots[e] = static_cast<int8_t>(order[i] * 3 + e);
            w.effectSlots[order[i] * 3 + e].blockSize = 120;
        }
    }
    w.performances[1].subBlocksInUse = 1;
    w.performances[1].subBlockCount = 1;
}

void TransferOfAnIdlePerformance(benchmark::State& state)
{
    Blocks blocks;
    WithAnIdlePerformance(blocks);
    MutableAudioRateParams& w = *blocks.working;
    int slot = 0;
    for (auto _ : state)
    {
        const int32_t tick = ++w.tick;
        w.TouchMixerAudioRateParamsTimeStamp();
        for (int e = tick % 3; e < 9; e += 3)
            w.TouchEffectSlotAudioRateParamsTimeStamp(&w.effectSlots[e]);
        *blocks.ring[slot] = w;
        benchmark::ClobberMemory();
        slot = (slot + 1) % 4;
    }
}

BENCHMARK(PlainCopyOfTheWholeBlock);
BENCHMARK(TransferOfAnIdlePerformance);
BENCHMARK(TransferOfAnIdleBlock);
BENCHMARK(MemcpyOfTheChangedBlocksWith128ChangedVoices);
BENCHMARK(TransferWith128ChangedVoices);
} // namespace

BENCHMARK_MAIN();
