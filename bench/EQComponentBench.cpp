// One sub-rate tick of the EQ components: 16 track EQs, the master EQ (a
// band changed every tick, so it rewrites its block) and the valve drive,
// beside a memcpy of their blocks as the baseline, in the same run; and an
// idle master EQ tick. "HeapCalls" per iteration must be 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"
#include "SubRate/Components/EQ/ThreeBandEQ.h"
#include "SubRate/Components/ValveDrive/ValveDrive.h"

using namespace Quorvane;

namespace
{
constexpr int kTrackEQs = 16;

// Owns the components under test and the blocks they write. Each benchmark makes its own, so
// changes made in one do not carry over into the next.
struct Components
{
    Components()
    {
        CpuInfo::GetInstance()->Initialize(720, 430);
        // The cost object gets its CPU info before the threshold is initialised and before any
        // component is activated.
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        for (int i = 0; i < kTrackEQs; ++i)
        {
            trackEQs.push_back(std::make_unique<ThreeBandEQ>("EQ", false, nullptr, true, true, 80.0f, 3200.0f,
                                                             10000.0f, 18.0f, &cost));
            Set(trackEQs.back()->GetEnable(), 1);
            // Gives each EQ its own low gain, from -80 for the first to 70 for the last; the
            // ninth, i = 8, gets 0.
            Set(trackEQs.back()->GetLowGain(), 10 * i - 80);
            trackEQs.back()->Activate();
        }
        Set(masterEQ.GetEnable(), 1);
        masterEQ.Activate();
        Set(valveDrive.GetEnableParameter(), 1);
        Set(valveDrive.GetDepth(), 4200);
        valveDrive.Activate();
        // Brings the master block to its initial state before the first tick writes to it; the
        // other blocks simply start zeroed.
        NineBandGraphicEQ::InitializeAudioRateParams(&masterBlock);
    }
    static void Set(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    // Declared first because the master EQ and the valve drive take its address in their
    // initialisers; it is also destroyed last, after the components that were given that address.
    SystemCost cost;
    std::vector<std::unique_ptr<ThreeBandEQ>> trackEQs;
    NineBandGraphicEQ masterEQ{"Master EQ", &cost};
    ValveDrive valveDrive{"Valve Drive", &cost};
    ThreeBandEQAudioRateParams trackBlocks[kTrackEQs] = {};
    NineBandGraphicEQAudioRateParams masterBlock = {};
    EffectSlotAudioRateParams valveDriveRecord = {};
};

// Mirrors the last three members of Components, so the baseline copies the blocks without the
// components. A block added there has to be added here for the comparison to hold.
struct Blocks
{
    ThreeBandEQAudioRateParams trackBlocks[kTrackEQs];
    NineBandGraphicEQAudioRateParams masterBlock;
    EffectSlotAudioRateParams valveDriveRecord;
};

void BM_MemcpyOfTheEQBlocks(benchmark::State& state)
{
    Bench::MemcpyBlocks<Blocks>(state);
}

void BM_TickOf16TrackEQsTheMasterEQAndTheValveDrive(benchmark::State& state)
{
    Components c;
    long heapCalls = 0;
    int gain = 0;
    for (auto _ : state)
    {
        // Changing the band is setup and stays outside the timing.
        state.PauseTiming();
        // Alternates 10, 0, 10, so each set is a real change; a constant gain would leave the
        // master EQ idle after the first tick.
        gain = gain == 0 ? 10 : 0;
        Components::Set(c.masterEQ.GetBand(4), gain);
        state.ResumeTiming();
        Testing::StartCountingHeapCalls();
        for (int i = 0; i < kTrackEQs; ++i)
            c.trackEQs[i]->ProcessSubRate(nullptr, &c.trackBlocks[i], nullptr);
        c.masterEQ.ProcessSubRate(&c.masterBlock);
        c.valveDrive.ProcessSubRate(nullptr, &c.valveDriveRecord, nullptr);
        heapCalls += Testing::StopCountingHeapCalls();
        // Together with the clobber this makes the compiler treat the written blocks as read, so
        // the writes cannot be dropped.
        benchmark::DoNotOptimize(c.trackBlocks);
        benchmark::ClobberMemory();
    }
    Bench::ReportHeapCalls(state, heapCalls);
}

void BM_IdleMasterEQTick(benchmark::State& state)
{
    Components c;
    // This first tick, outside the loop, takes care of the changes left by the setup. The timed
    // ticks then run with no parameter changed since the one before.
    c.masterEQ.ProcessSubRate(&c.masterBlock);
    long heapCalls = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        c.masterEQ.ProcessSubRate(&c.masterBlock);
        heapCalls += Testing::StopCountingHeapCalls();
        benchmark::DoNotOptimize(c.masterBlock);
        benchmark::ClobberMemory();
    }
    Bench::ReportHeapCalls(state, heapCalls);
}
} // namespace

BENCHMARK(BM_MemcpyOfTheEQBlocks);
BENCHMARK(BM_TickOf16TrackEQsTheMasterEQAndTheValveDrive);
BENCHMARK(BM_IdleMasterEQTick);
BENCHMARK_MAIN();
