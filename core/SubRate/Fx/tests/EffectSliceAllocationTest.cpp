#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HeapCallCounter.h"
#include "SubRate/Fx/AutoReverse/EffectAutoReverse.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

namespace Quorvane
{
// Named: the tests compile in batches.
namespace EffectSliceAllocationTesting
{
using ModulationTest::ContextOwner;
using ModulationTest::FixedSource;
using ModulationTest::Tree;

// 36 effects in their slots, each written on its load group's ticks as the
// inserts do, for 1000 slices: no heap call on the way. The auto reverses'
// gate follows a source that crosses its threshold every few slices, so the
// status changes too.
TEST(EffectSliceAllocationTest, ThousandSlicesOfThirtySixSlotsMakeNoHeapCall)
{
    EffectAlgorithmRegistration::RegisterAll();
    EffectAlgorithmManager& registry = EffectAlgorithmManager::GetInstance();
    Tree tree;
    ContextOwner performance("Performance", nullptr, "Modulation Source Performance",
                             "Modulation Target Performance");
    tree.root.AddChildObject(&performance);
    FixedSource& source = performance.AddSource(275, "Perf LFO", 0);

    constexpr int kSlots = 36;
    std::vector<std::unique_ptr<EffectBase>> effects;
    auto records = std::make_unique<EffectSlotAudioRateParams[]>(kSlots);
    auto statuses = std::make_unique<EffectSlotAudioRateStatus[]>(kSlots);
    const int autoReverse = registry.GetRegistryIndex(EffectAutoReverse::kType);
    for (int slot = 0; slot < kSlots; ++slot)
    {
        // Every third slot an auto reverse, the others the registry's types in order.
        const int index = slot % 3 == 0 ? autoReverse : 1 + slot % (registry.GetNumEffectAlgorithms() - 1);
        effects.emplace_back(registry.CreateEffect(index, EffectSlotConfiguration{nullptr, &performance}));
        performance.AddChildObject(effects.back().get());
        if (index == autoReverse)
            effects.back()->GetMutableChildObject(5)->SetValue(ParameterValue(275),
                                                               Object::ChangeTypeInternal, false);
        records[slot].activationCounter = 1;
        statuses[slot].activationCounter = 1;
        statuses[slot].valid = 1;
        statuses[slot].algorithmIndex = static_cast<uint16_t>(index);
        effects.back()->Activate();
    }

    int writes = 0;
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 1000; ++tick)
    {
        source.value = (tick / 5) % 2 == 0 ? 0 : 16384;
        for (int slot = 0; slot < kSlots; ++slot)
        {
            if (slot % 12 != tick % 12)
                continue;
            effects[slot]->ProcessSubRate(nullptr, &records[slot], &statuses[slot], true);
            ++writes;
        }
    }
    const long heapCalls = Testing::StopCountingHeapCalls();
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(writes, 3000);
    EXPECT_EQ(records[0].enabled, 1);

    for (auto& effect : effects)
        effect->Deactivate();
    effects.clear();
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&performance), 1, false);
}

} // namespace EffectSliceAllocationTesting
} // namespace Quorvane
