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

#include "SliceShareBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace Quorvane;

using Bench::EmptySlice;
using Bench::Timed;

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
