// One EffectBase::ProcessSubRate tick of the effects built on the organ's
// components and of the vocoder, beside the bypass's tick in the same run.
#include "SubRate/Fx/RotarySpeaker/EffectRotarySpeaker.h"
#include "SubRate/Fx/TW3VibratoChorus/EffectTW3VibratoChorus.h"
#include "SubRate/Fx/Vocoder/EffectVocoder.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

#include <benchmark/benchmark.h>

using namespace Quorvane;
using EffectTest::EffectHost;

namespace
{
void OrganEffectTick(benchmark::State& state, EffectAlgorithmType type, const char* routed, bool withStatus)
{
    EffectHost host(type);
    if (routed != nullptr)
        ModulationTest::AddRoute(host.Child(routed), EffectHost::kSource, 50);
    if (withStatus)
    {
        // The rotary's horn and rotor as the DSP reports them.
        host.SetStatus({0, 0x0100, 0, 0x4000, 0, 0x0040, 0, 0xE000});
    }
    int value = 0;
    for (auto _ : state)
    {
        host.source->value = (value++ & 0x3FFF);
        benchmark::DoNotOptimize(host.Tick());
    }
}

void BM_OrganEffectsBypassTick(benchmark::State& state)
{
    OrganEffectTick(state, 0, nullptr, false);
}
BENCHMARK(BM_OrganEffectsBypassTick);

void BM_RotarySpeakerTickWithStatus(benchmark::State& state)
{
    OrganEffectTick(state, EffectRotarySpeaker::kType, "Rotary|Horn|Fast Speed", true);
}
BENCHMARK(BM_RotarySpeakerTickWithStatus);

void BM_TW3VibratoChorusTick(benchmark::State& state)
{
    OrganEffectTick(state, EffectTW3VibratoChorus::kType, "Trim", false);
}
BENCHMARK(BM_TW3VibratoChorusTick);

void BM_VocoderTick(benchmark::State& state)
{
    OrganEffectTick(state, EffectVocoder::kType, "Low Gain", false);
}
BENCHMARK(BM_VocoderTick);
} // namespace

BENCHMARK_MAIN();
