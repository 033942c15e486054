// 128 voices of one modulation processor per tick: five processes of one
// type (every type in turn, the smooth process with its base-2 exponential)
// against the same processor without processes, which only reads its source
// (the baseline), in the same run. Nothing is allocated in the loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "Util/UniqueLockIfNotSubrate.h"

using namespace Quorvane;

namespace
{
constexpr int kProcessorBenchVoices = 128;

// A source whose state is one counter shared by all voices: each read moves it on, whoever makes
// it, so the value a voice sees depends on how many reads came before.
class ProcessorBenchSource : public ModulationSource
{
  public:
    ProcessorBenchSource() : ModulationSource("Bench") {}
    int GetValueQ14(ModulationSourceData const*) const override
    {
        // A moving input, so the smooth process rises and falls.
        value = value > 16000 ? -16000 : value + 37;
        // Stays within -16000..16037, inside one unit of Q14 (16384). From 0 the 433rd read
        // returns 16021 and the 434th drops to -16000.
        return value;
    }
    bool HasValidValue(ModulationSourceData const*) const override { return true; }
    mutable int value = 0;
};

class ProcessorBenchContext : public ServerObject, public ModulationContext
{
  public:
    ProcessorBenchContext()
        : ServerObject("Bench"),
          ModulationContext(nullptr, {"Modulation Source Patch", "Modulation Target Patch"})
    {
    }
    // Has to happen in this body: once it ends, the source and this class's overrides are gone.
    ~ProcessorBenchContext() override { UninitializeModulationContext(); }
    Object* GetContextOwnerObject() const override { return const_cast<ProcessorBenchContext*>(this); }
    ModulationContext* GetModulationContext() const override
    {
        return const_cast<ProcessorBenchContext*>(this);
    }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        // Both ids lead to the same counter, so a process that reads 276 as its second input also
        // advances the main input 275.
        return id == 275 || id == 276 ? &source : nullptr;
    }
    mutable ProcessorBenchSource source;
};

void SetBenchInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Settings that make each type do its full work.
void ConfigureProcess(ModulationProcessBase* process)
{
    // A null process or a type not listed here fails every cast and keeps its defaults.
    if (auto* gate = dynamic_cast<ModulationProcessGate*>(process))
    {
        SetBenchInt(gate->GetControlSource(), 276);
        SetBenchInt(gate->GetAbove().mode, ModulationProcessGate::ProcessInputValue);
    }
    else if (auto* scale = dynamic_cast<ModulationProcessScale*>(process))
        SetBenchInt(scale->GetSource(), 276);
    else if (auto* sum = dynamic_cast<ModulationProcessSum*>(process))
        SetBenchInt(sum->GetSource(), 276);
    else if (auto* shape = dynamic_cast<ModulationProcessShape*>(process))
        SetBenchInt(shape->GetShape(), 6000);
    else if (auto* smooth = dynamic_cast<ModulationProcessSmooth*>(process))
    {
        SetBenchInt(smooth->GetAttack(), 40);
        SetBenchInt(smooth->GetDecay(), 300);
    }
    else if (auto* quantize = dynamic_cast<ModulationProcessQuantize*>(process))
        SetBenchInt(quantize->GetSteps(), 12);
}

// Builds one processor with count processes of the given type, then times one tick of all voices
// per iteration. With a count of 0 the type has no effect.
void RunProcessors(benchmark::State& state, int type, int count)
{
    ProcessorBenchContext context;
    auto processor = std::make_unique<ModulationProcessor>(&context, 1);
    // The context gets a plain pointer while the unique_ptr keeps ownership, so the processor must
    // be removed again before this function returns.
    context.AddChildObject(processor.get());
    SetBenchInt(processor->GetSource(), 275);
    processor->GetProcesses().CreateChildObjectsAt(-1, count, Object::ChangeTypeInternal);
    for (int i = 0; i < count; ++i)
    {
        // The type is set first, because the process fetched on the next line and configured by
        // its class depends on it.
        SetBenchInt(processor->GetProcessSlot(i)->GetTypeParameter(), type);
        ConfigureProcess(processor->GetProcessSlot(i)->GetProcess());
    }
    ChannelValuesModulationSourceData data;
    // One record per voice, allocated before the timed loop. Each is initialized and given its
    // note-on before its first ProcessSubRate.
    std::vector<ModulatorBaseSubRateParams> records(kProcessorBenchVoices);
    for (auto& record : records)
    {
        processor->InitializeSubRateParams(record);
        processor->ProcessNoteOn(&data, record);
    }
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    for (auto _ : state)
    {
        for (auto& record : records)
            processor->ProcessSubRate(&data, record);
        benchmark::ClobberMemory();
    }
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
    // Counts voice ticks: 1000 iterations report 128000 items.
    state.SetItemsProcessed(state.iterations() * kProcessorBenchVoices);
    // Locals die in reverse order, the processor before the context, which would otherwise still
    // list a destroyed child.
    context.RemoveChildObject(context.GetIndexOfChildObject(processor.get()), 1, false);
}

void BM_FiveProcesses(benchmark::State& state)
{
    RunProcessors(state, static_cast<int>(state.range(0)), 5);
}
// DenseRange includes both ends and steps by one, so a type whose value lies between them is
// measured without a change here.
BENCHMARK(BM_FiveProcesses)->DenseRange(ModulationProcessTypeOff, ModulationProcessTypeQuantize);

// Baseline: the source read alone.
void BM_BaselineNoProcess(benchmark::State& state)
{
    RunProcessors(state, ModulationProcessTypeOff, 0);
}
BENCHMARK(BM_BaselineNoProcess);
} // namespace

BENCHMARK_MAIN();
