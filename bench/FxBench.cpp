// One tick of the effect slots' record writes over 36 active, enabled
// effects, beside a memcpy of the 36 records as the baseline, in the same
// run. The slots hold the registry's types in order, the auto reverse among
// them; each write gets a matching status record. "HeapCalls" per
// iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Bank/EffectInputSignalSelector.h"
#include "HeapCallCounter.h"
#include "SubRate/Fx/EffectAlgorithm.h"

using namespace Quorvane;

namespace
{
constexpr int kSlots = 36;

struct Slots
{
    Slots()
    {
        EffectAlgorithmRegistration::RegisterAll();
        EffectInputSignalSelector::Install();
        EffectAlgorithmManager& registry = EffectAlgorithmManager::GetInstance();
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const int index = 1 + slot;
            effects.emplace_back(registry.CreateEffect(index, EffectSlotConfiguration{}));
            records[slot].activationCounter = 1;
            statuses[slot].activationCounter = 1;
            statuses[slot].valid = 1;
            statuses[slot].algorithmIndex = static_cast<uint16_t>(index);
            effects.back()->Activate();
        }
    }
    ~Slots()
    {
        for (auto& effect : effects)
            effect->Deactivate();
    }

    std::vector<std::unique_ptr<EffectBase>> effects;
    EffectSlotAudioRateParams records[kSlots] = {};
    EffectSlotAudioRateStatus statuses[kSlots] = {};
};

void BM_MemcpyOf36Records(benchmark::State& state)
{
    auto source = std::make_unique<EffectSlotAudioRateParams[]>(kSlots);
    std::memset(source.get(), 0x5A, sizeof(EffectSlotAudioRateParams) * kSlots);
    auto target = std::make_unique<EffectSlotAudioRateParams[]>(kSlots);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.get());
        std::memcpy(target.get(), source.get(), sizeof(EffectSlotAudioRateParams) * kSlots);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
}

void BM_ProcessSubRateOf36Slots(benchmark::State& state)
{
    Slots slots;
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        for (int slot = 0; slot < kSlots; ++slot)
            slots.effects[slot]->ProcessSubRate(nullptr, &slots.records[slot], &slots.statuses[slot], true);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(slots.records);
        benchmark::ClobberMemory();
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_MemcpyOf36Records);
BENCHMARK(BM_ProcessSubRateOf36Slots);
BENCHMARK_MAIN();
