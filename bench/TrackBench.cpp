// Tracks' share of the sub-rate time slice: one tick of a performance with
// eight aux tracks of four sends each, and one rebuild of its mixing order
// (a dirty tick's graph), each beside the empty slice in the same process.
// "PeriodShare" is the share of the 1333 us frame and "HeapCalls" the
// allocations and frees per iteration, which must be 0.

#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/SubRateEngine.h"
#include "Engine/tests/TempPlatformRoot.h"

#include "HeapCallCounter.h"
#include "core/Engine/tests/QuietSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using namespace Quorvane;

constexpr double kPeriodSeconds = 64.0 / 48000.0;

class BenchEngine : public SubRateEngine
{
  public:
    using SubRateEngine::StartSubRateOnCallingThread;
};

template <class Work> void Timed(benchmark::State& state, Work&& work)
{
    double seconds = 0;
    long heapCalls = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Testing::StartCountingHeapCalls();
        work();
        heapCalls += Testing::StopCountingHeapCalls();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds += elapsed.count();
        state.SetIterationTime(elapsed.count());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["PeriodShare"] = benchmark::Counter(seconds / kPeriodSeconds / iterations);
    state.counters["HeapCalls"] = benchmark::Counter(static_cast<double>(heapCalls) / iterations);
}

// The baseline: the slice with every step present and idle, no DSP window.
void EmptySlice(benchmark::State& state)
{
    CpuInfo::GetInstance()->Initialize(720, 430);
    SystemCost cost;
    BenchEngine engine;
    Testing::QuietSteps steps(engine);
    engine.SetSystemCost(&cost);
    engine.InitializeSubRate();
    engine.StartSubRateOnCallingThread();
    Timed(state, [&] { engine.RunSubRateTimeSlice(false); });
    engine.StopSubRate();
    engine.UninitializeSubRate();
}
BENCHMARK(EmptySlice)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Eight aux tracks, each sending to the four buses, sounding in slot 0.
struct AuxTracks
{
    AuxTracks()
    {
        CpuInfo::GetInstance()->Initialize(720, 430);
        host = std::make_unique<DspSharedMemHostInterface>();
        host->GetWorkingParams().Initialize();
        performance = std::make_unique<Performance>("Bench");
        // The engine the performance brought up gets a budget for the tracks.
        if (Engine* engine = Engine::GetInstanceWithoutCreating())
        {
            SystemCost& cost = engine->GetSystemCost();
            cost.SetCpuInfo(CpuInfo::GetInstance());
            cost.InitializeCpuUsageThreshold();
            cost.SetFixedCostStealingEnabled(false);
        }
        performance->GetBuses().CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
        TrackList& tracks = performance->GetTracks();
        tracks.CreateChildObjectsAt(-1, 8, Object::ChangeTypeInternal);
        for (int i = 0; i < 8; ++i)
        {
            DynamicTrack* slot = tracks.GetChild(i);
            slot->SetType(TrackTypeAux);
            Track* track = slot->GetTrack();
            track->GetSends().CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
            for (int s = 0; s < 4; ++s)
            {
                OutputBusSelector& bus = track->GetSends().GetChild(s)->GetBus();
                bus.SetValue(ParameterValue(bus.GetFlatSignalIndex({2, s, 0})), Object::ChangeTypeInternal,
                             false);
                track->GetSends().GetChild(s)->GetVolume().SetValue(ParameterValue(-60),
                                                                    Object::ChangeTypeInternal, false);
            }
        }
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
        // The first ticks meet the singletons start-up creates and sound the tracks.
        for (int i = 0; i < 4; ++i)
            SstManager::GetInstance()->ProcessSubRate();
    }
    ~AuxTracks() { SstManager::GetInstance()->Shutdown(); }
    bool IsSounding() const
    {
        return host->IsMapped() && performance->IsSounding() &&
               performance->GetNumAllocatedAndReservedMixerChannels() == 8;
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
};

void EightAuxTracksTick(benchmark::State& state)
{
    AuxTracks tracks;
    if (!tracks.IsSounding())
    {
        state.SkipWithError("the aux tracks do not sound");
        return;
    }
    Timed(state, [] { SstManager::GetInstance()->ProcessSubRate(); });
}
BENCHMARK(EightAuxTracksTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

void DirtyTickGraphBuild(benchmark::State& state)
{
    AuxTracks tracks;
    if (!tracks.IsSounding())
    {
        state.SkipWithError("the aux tracks do not sound");
        return;
    }
    Performance& performance = *tracks.performance;
    Timed(state,
          [&]
          {
              performance.ClearActiveMixerChannelList();
              performance.BuildActiveMixerChannelList();
          });
}
BENCHMARK(DirtyTickGraphBuild)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
