// One processing step of a patch's voice slots over its voices (32 unused
// number generators x 128 voices) and of a common list of 32 used number
// generators, each beside a loop that only clears the same records' outputs,
// in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "SubRate/Components/Modulator/DynamicModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 128;

// Owns a list of 32 modulators with the ids firstId to firstId + 31, and acts as the modulation
// context for the selectors that refer to them. The same template serves the voice list and the
// common list.
template <class List> class BenchOwner : public ServerObject, public DynamicModulatorOwner<List>
{
  public:
    explicit BenchOwner(int firstId)
        : ServerObject("Bench"), DynamicModulatorOwner<List>(
                                     nullptr, {"Modulation Source Patch", "Modulation Target Patch"}, firstId,
                                     firstId + 31, "Patch")
    {
        AddChildObject(&this->GetMutableModulators());
        auto& list = this->GetMutableModulators();
        list.CreateChildObjectsAt(-1, 32, Object::ChangeTypeInternal);
        for (int i = 0; i < 32; ++i)
            list.GetModulator(i)->GetTypeParameter().SetValue(ParameterValue(7), Object::ChangeTypeInternal,
                                                              false);
    }
    ~BenchOwner() override
    {
        // The selectors go first, as they were built with this object as their context. Then the
        // modulators are deleted, the context is shut down, and the list added in the constructor
        // is detached.
        selectors.clear();
        this->GetMutableModulators().DeleteAllModulators();
        this->UninitializeModulationContext();
        RemoveChildObject(0, GetNumChildObjects(), false);
    }
    Object* GetContextOwnerObject() const override { return const_cast<BenchOwner*>(this); }
    ModulationContext* GetModulationContext() const override { return const_cast<BenchOwner*>(this); }
    // Points one selector at each slot, which is what makes the slots used. The firstId has to be
    // the one given to the constructor: 339 covers 339 to 370. VoiceFixture doesn't call this, so
    // its slots stay unused.
    void UseAll(int firstId)
    {
        for (int i = 0; i < 32; ++i)
        {
            selectors.push_back(std::make_unique<ModulationSourceSelector>("Use", this, -1));
            selectors.back()->SetValue(ParameterValue(firstId + i), Object::ChangeTypeInternal, false);
        }
    }
    std::vector<std::unique_ptr<ModulationSourceSelector>> selectors;
};

// A voice with its own set of modulator records. They are mutable because the const getter hands
// out a writable pointer.
class BenchVoice : public ChannelValuesModulationSourceData
{
  public:
    VoiceModulatorSubRateParams* GetVoiceModulatorSubRateParams() const override { return &records; }
    mutable VoiceModulatorSubRateParams records{};
};

// Node of the singly linked voice chain that the list step and its baseline walk; a null next ends
// it.
struct BenchLink
{
    BenchLink* next = nullptr;
    const ModulationSourceData* owner = nullptr;
};

struct VoiceFixture
{
    // Both vectors get their full size before any address is taken. Resizing them later would
    // leave owner and next dangling.
    VoiceFixture() : voices(kVoices), links(kVoices)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            links[v].owner = &voices[v];
            links[v].next = v + 1 < kVoices ? &links[v + 1] : nullptr;
        }
    }
    BenchOwner<VoiceModulatorList> owner{371};
    std::vector<BenchVoice> voices;
    std::vector<BenchLink> links;
};

void VoiceSlotsStep(benchmark::State& state)
{
    VoiceFixture f;
    VoiceModulatorList& list = f.owner.GetMutableModulators();
    for (auto _ : state)
    {
        list.ProcessVoiceListSubRate(&f.links[0], kVoices);
        benchmark::ClobberMemory();
    }
    // One item is one slot of one voice, 32 * 128 = 4096 per iteration.
    state.SetItemsProcessed(state.iterations() * 32 * kVoices);
}
BENCHMARK(VoiceSlotsStep);

void VoiceSlotsClearBaseline(benchmark::State& state)
{
    VoiceFixture f;
    for (auto _ : state)
    {
        // Slot by slot, and within a slot voice by voice, following the same links as the measured
        // step.
        for (int k = 0; k < 32; ++k)
            for (const BenchLink* link = &f.links[0]; link != nullptr; link = link->next)
                ClearModulatorOutputs(link->owner->GetVoiceModulatorSubRateParams()->records[k]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 32 * kVoices);
}
BENCHMARK(VoiceSlotsClearBaseline);

// Sets up the cost accounting, marks all slots used and activates the list, in that order. The
// baseline uses it too, so both loops work on slots in the same state.
struct CommonFixture
{
    CommonFixture()
    {
        CpuInfo::GetInstance()->Initialize(600.0, 430.0);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        // The current cost is a global pointer to a member of this fixture, so the destructor has
        // to clear it before the member goes away.
        SystemCost::SetCurrent(&cost);
        owner.UseAll(339);
        owner.GetMutableModulators().Activate(&data);
    }
    ~CommonFixture()
    {
        // Deactivated while the cost is still current and the data passed to Activate still
        // exists.
        owner.GetMutableModulators().Deactivate();
        SystemCost::SetCurrent(nullptr);
    }
    SystemCost cost;
    BenchOwner<CommonModulatorList> owner{339};
    ChannelValuesModulationSourceData data;
};

void CommonListStep(benchmark::State& state)
{
    CommonFixture f;
    CommonModulatorList& list = f.owner.GetMutableModulators();
    for (auto _ : state)
    {
        list.ProcessSubRate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(CommonListStep);

void CommonListClearBaseline(benchmark::State& state)
{
    CommonFixture f;
    CommonModulatorList& list = f.owner.GetMutableModulators();
    for (auto _ : state)
    {
        // Common slots belong to no voice, so the record is asked for with null source data.
        list.ForEachSlot([](DynamicCommonModulator& slot)
                         { ClearModulatorOutputs(slot.GetSubRateParamsForModulator(nullptr)); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(CommonListClearBaseline);
} // namespace

BENCHMARK_MAIN();
