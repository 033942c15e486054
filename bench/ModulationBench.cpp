// The modulated value of a parameter as a voice asks for it every tick, with
// 0, 1 and 4 routes, beside a baseline of the same fixed-point sum over
// plain arrays, run in the same process.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include "ModulationBenchContext.h"

using namespace Quorvane;

namespace
{

using Bench::BenchContext;

// One parameter with the given number of routes, each reading the context's fixed source. Members
// are destroyed bottom up, so the parameter goes before the context it is registered with and the
// descriptor whose address it was given.
struct Fixture
{
    explicit Fixture(int routes)
    {
        context.RegisterParameter(parameter, "Level", &descriptor, ParameterValue(40), Object::Enabled);
        parameter.CreateChildObjectsAt(-1, routes, Object::ChangeTypeInternal);
        for (int i = 0; i < routes; ++i)
        {
            auto* route = static_cast<Modulation*>(parameter.GetMutableChildObject(i));
            // 275 is BenchContext::kSourceId; for any other id the context's lookup returns null.
            route->GetSourceSelector().SetValue(ParameterValue(275), Object::ChangeTypeInternal, false);
            route->GetIntensityParameter().SetValue(ParameterValue(10 + i), Object::ChangeTypeInternal,
                                                    false);
        }
    }
    ~Fixture()
    {
        // Deletes the routes while the context and its source still exist.
        parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
    }

    IntegerParameterDescriptor descriptor{"Level", 0, 127, true};
    BenchContext context;
    IntParameter parameter;
    ChannelValuesModulationSourceData data;
};

void BM_ModulatedValue(benchmark::State& state)
{
    Fixture fixture(static_cast<int>(state.range(0)));
    // Queried on the sub-rate thread, as voices are.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    for (auto _ : state)
    {
        int v = fixture.parameter.GetValueWithModulations(&fixture.data);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    // Runs before the fixture's destructor, so the routes are deleted with this thread no longer
    // registered as the sub-rate thread.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
}
BENCHMARK(BM_ModulatedValue)->Arg(0)->Arg(1)->Arg(4);

// The same arithmetic on plain arrays: the cost of the object structure.
void BM_BaselinePlainSum(benchmark::State& state)
{
    // Must not exceed 4, since the loop below indexes the two arrays of four without a check.
    int const n = static_cast<int>(state.range(0));
    std::array<int, 4> intensity{84546603, 93001263, 101455924, 109910584};
    std::array<int, 4> source{12000, 12000, 12000, 12000};
    int const value = 338250860;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(intensity);
        benchmark::DoNotOptimize(source);
        int64_t sum = 0;
        for (int i = 0; i < n; ++i)
        {
            int64_t const p = static_cast<int64_t>(intensity[i]) * source[i];
            // Drops the 14 fraction bits of the source: 84546603 * 12000 >> 14 is 61923781. The
            // added 16383 rounds a negative product toward zero, where a bare shift would round
            // down.
            sum += (p + (p < 0 ? (1 << 14) - 1 : 0)) >> 14;
        }
        int64_t v = sum == 0 ? value : std::clamp<int64_t>(value + sum, 0, 1 << 30);
        // Scales the 30-bit fraction to 0..127 in Q14; the next line rounds to an integer. With
        // one route v is 400174641, q14 is 775485 and r is 47; with none r is 40.
        int64_t q14 = (v * 127 + (1 << 15)) >> 16;
        int r = static_cast<int>((q14 + (1 << 13)) >> 14);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BaselinePlainSum)->Arg(0)->Arg(1)->Arg(4);

} // namespace

BENCHMARK_MAIN();
