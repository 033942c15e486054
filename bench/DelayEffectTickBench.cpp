// One EffectBase::ProcessSubRate tick of each delay effect with a modulation
// route and, where it has one, a tempo-synchronised length, beside the
// bypass's tick in the same run.
#include "SubRate/Fx/AutoPanDelay/EffectAutoPanDelay.h"
#include "SubRate/Fx/DynamicDelay/EffectDynamicDelay.h"
#include "SubRate/Fx/LCRDelay/EffectLCRDelay.h"
#include "SubRate/Fx/Looper/EffectLooper.h"
#include "SubRate/Fx/ModulationDelay/EffectModulationDelay.h"
#include "SubRate/Fx/MultibandModDelay/EffectMultibandModDelay.h"
#include "SubRate/Fx/MultitapChorusDelay/EffectMultitapChorusDelay.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;
using EffectTest::EffectHost;

namespace
{
// The shared body of the benchmarks below. A null routed name adds no modulation route, and a
// negative tempoSync leaves that setting untouched, for effects measured without it; zero would
// still be set.
void Tick(benchmark::State& state, EffectAlgorithmType type, const char* routed, int tempoSync)
{
    EffectHost host(type);
    if (routed != nullptr)
        ModulationTest::AddRoute(host.Child(routed), EffectHost::kSource, 50);
    if (tempoSync >= 0)
        host.Set("Tempo Sync", tempoSync);
    int value = 0;
    for (auto _ : state)
    {
        // The source runs through 0 to 16383 and then starts again at 0, so a routed parameter
        // sees a new source value on each tick and its modulation is not measured at rest.
        host.source->value = (value++ & 0x3FFF);
        benchmark::DoNotOptimize(host.Tick());
    }
}

void BM_BypassTick(benchmark::State& state)
{
    // Type 0 with neither route nor tempo setting: the cost of the host and the common tick, to be
    // read against the other results.
    Tick(state, 0, nullptr, -1);
}
BENCHMARK(BM_BypassTick);

void BM_AutoPanDelayTick(benchmark::State& state)
{
    Tick(state, EffectAutoPanDelay::kType, "Times L", 1);
}
BENCHMARK(BM_AutoPanDelayTick);

void BM_DynamicDelayTick(benchmark::State& state)
{
    // No tempo setting is made here, so only the route differs from the effect's initial
    // parameters.
    Tick(state, EffectDynamicDelay::kType, "Control Attack", -1);
}
BENCHMARK(BM_DynamicDelayTick);

void BM_LCRDelayTick(benchmark::State& state)
{
    Tick(state, EffectLCRDelay::kType, "Times C", 2);
}
BENCHMARK(BM_LCRDelayTick);

void BM_LooperTick(benchmark::State& state)
{
    Tick(state, EffectLooper::kType, "Times", 2);
}
BENCHMARK(BM_LooperTick);

void BM_ModulationDelayTick(benchmark::State& state)
{
    Tick(state, EffectModulationDelay::kType, "Times L", 1);
}
BENCHMARK(BM_ModulationDelayTick);

// Three tangents and four bands per call.
void BM_MultibandModDelayTick(benchmark::State& state)
{
    Tick(state, EffectMultibandModDelay::kType, "Frequency 1-2", -1);
}
BENCHMARK(BM_MultibandModDelayTick);

void BM_MultitapChorusDelayTick(benchmark::State& state)
{
    Tick(state, EffectMultitapChorusDelay::kType, "Tap1 Feedback", -1);
}
BENCHMARK(BM_MultitapChorusDelayTick);
} // namespace

BENCHMARK_MAIN();
