// A modulated envelope time as a voice asks for it every step, with 0 and 2
// routes, with and without a relative adjustment, beside the integer
// modulated value of a parameter with the same routes (the baseline); and
// the decimal exponential table beside std::pow, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Modulator/EGTimeParameterDescriptor.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "Util/FastPow10.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include "ModulationBenchContext.h"

using namespace Quorvane;

namespace
{

using Bench::BenchContext;

struct Fixture
{
    Fixture(const ParameterDescriptor* descriptor, int value, int routes)
    {
        context.RegisterParameter(parameter, "Attack", descriptor, ParameterValue(value), Object::Enabled);
        parameter.CreateChildObjectsAt(-1, routes, Object::ChangeTypeInternal);
        for (int i = 0; i < routes; ++i)
        {
            auto* route = static_cast<Modulation*>(parameter.GetMutableChildObject(i));
            route->GetSourceSelector().SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
            route->GetIntensityParameter().SetValue(ParameterValue(i == 0 ? 120 : -45),
                                                    Object::ChangeTypeInternal, false);
        }
        // Queried on the sub-rate thread, as voices are.
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    }
    ~Fixture()
    {
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
    }

    BenchContext context;
    IntParameter parameter;
    ChannelValuesModulationSourceData data;
};

void BM_ModulatedTime(benchmark::State& state)
{
    const EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    Fixture fixture(&descriptor, 750, static_cast<int>(state.range(0)));
    const int adjustment = state.range(1) != 0 ? 300000000 : 0;
    for (auto _ : state)
    {
        int v =
            descriptor.GetParameterValueWithModulations(fixture.parameter, &fixture.data, adjustment, true);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ModulatedTime)->Args({0, 0})->Args({0, 1})->Args({2, 0})->Args({2, 1});

// Baseline: the additive integer value of a parameter with the same routes.
void BM_BaselineIntegerValue(benchmark::State& state)
{
    const IntegerParameterDescriptor descriptor("Attack", 0, 67500, true);
    Fixture fixture(&descriptor, 750, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        int v = fixture.parameter.GetValueWithModulations(&fixture.data);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineIntegerValue)->Arg(0)->Arg(2);

void BM_FastPow10(benchmark::State& state)
{
    float x = -1.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(x);
        float y = FastPow10(x);
        benchmark::DoNotOptimize(y);
        x = x < 4.0f ? x + 0.00731f : -1.0f;
    }
}
BENCHMARK(BM_FastPow10);

// Baseline: the library power function over the same inputs.
void BM_BaselineStdPow10(benchmark::State& state)
{
    float x = -1.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(x);
        float y = std::pow(10.0f, x);
        benchmark::DoNotOptimize(y);
        x = x < 4.0f ? x + 0.00731f : -1.0f;
    }
}
BENCHMARK(BM_BaselineStdPow10);

} // namespace

BENCHMARK_MAIN();
