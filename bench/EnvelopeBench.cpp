// One processing step of 128 voices of an ADSR and of a general envelope
// with routes on a level and a time, beside a loop doing only the curve
// interpolation over the same records, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"

using namespace Quorvane;

namespace
{
constexpr int kVoices = 128;

class EnvelopeBenchSource : public ModulationSource
{
  public:
    EnvelopeBenchSource() : ModulationSource("Bench") {}
    int GetValueQ14(ModulationSourceData const*) const override { return value; }
    bool HasValidValue(ModulationSourceData const*) const override { return true; }
    int value = 6000;
};

class EnvelopeBenchContext : public ServerObject, public ModulationContext
{
  public:
    EnvelopeBenchContext()
        : ServerObject("Bench"),
          ModulationContext(nullptr, {"Modulation Source Patch", "Modulation Target Patch"})
    {
    }
    ~EnvelopeBenchContext() override
    {
        UninitializeModulationContext();
        RemoveChildObject(0, GetNumChildObjects(), false);
    }
    Object* GetContextOwnerObject() const override { return const_cast<EnvelopeBenchContext*>(this); }
    ModulationContext* GetModulationContext() const override
    {
        return const_cast<EnvelopeBenchContext*>(this);
    }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        return id == 275 ? &source : nullptr;
    }
    mutable EnvelopeBenchSource source;
};

void AddBenchRoute(IntParameter& parameter, int intensity)
{
    const int index = parameter.GetNumChildObjects();
    parameter.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    auto* route = static_cast<Modulation*>(parameter.GetMutableChildObject(index));
    route->GetSourceSelector().SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
    route->GetIntensityParameter().SetValue(ParameterValue(intensity), Object::ChangeTypeInternal, false);
}

template <class Envelope> struct EnvelopeFixture
{
    explicit EnvelopeFixture(bool routes) : records(kVoices), data(kVoices)
    {
        eg = std::make_unique<Envelope>(&context, 1, true);
        context.AddChildObject(eg.get());
        // Long stages, so every step interpolates.
        eg->GetStage(EGBase::AttackGroup)
            .time.SetValue(ParameterValue(100000), Object::ChangeTypeInternal, false);
        if (routes)
        {
            AddBenchRoute(eg->GetStage(EGBase::AttackGroup).level, 30);
            AddBenchRoute(eg->GetStage(EGBase::AttackGroup).time, 40);
        }
        for (int v = 0; v < kVoices; ++v)
            eg->ProcessNoteOn(&data[v], records[v]);
    }
    ~EnvelopeFixture() { context.RemoveChildObject(context.GetIndexOfChildObject(eg.get()), 1, false); }
    EnvelopeBenchContext context;
    std::unique_ptr<Envelope> eg;
    std::vector<ModulatorBaseSubRateParams> records;
    std::vector<ChannelValuesModulationSourceData> data;
};

template <class Envelope> void EnvelopeStep(benchmark::State& state, bool routes)
{
    EnvelopeFixture<Envelope> f(routes);
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
            f.eg->ProcessSubRate(&f.data[v], f.records[v]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices);
}

void AdsrStep(benchmark::State& state)
{
    EnvelopeStep<AdsrEG>(state, false);
}
BENCHMARK(AdsrStep);

void GeneralEGStepWithRoutes(benchmark::State& state)
{
    EnvelopeStep<GeneralEG>(state, true);
}
BENCHMARK(GeneralEGStepWithRoutes);

void CurveInterpolationBaseline(benchmark::State& state)
{
    EnvelopeFixture<AdsrEG> f(false);
    for (auto _ : state)
    {
        for (int v = 0; v < kVoices; ++v)
        {
            EGSubRateParams& s = EGBase::StateOf(f.records[v]);
            s.phase = (s.phase + s.phaseIncrement) & ((1u << 31) - 1);
            s.outputValue = static_cast<int16_t>(
                s.startValue + ((s.delta * static_cast<int64_t>(EGBase::InterpolateEGCurveValue(s))) >> 16));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVoices);
}
BENCHMARK(CurveInterpolationBaseline);
} // namespace

BENCHMARK_MAIN();
