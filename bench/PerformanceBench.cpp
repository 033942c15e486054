// A sounding performance's share of the sub-rate time slice: one tick of an
// active performance with its output channel, and 64 note-on/off pairs
// through its dispatch, each beside the empty slice (as SubRateSliceBench
// runs it) in the same process. "PeriodShare" is the share of the 1333 us
// frame and "HeapCalls" the allocations and frees per iteration, which must
// be 0.

#include "Bank/Performance.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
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

// A performance sounding in slot 0 of the transition manager, writing its
// block into a mapped parameter image.
struct Sounding
{
    Sounding()
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        host->GetWorkingParams().Initialize();
        performance = std::make_unique<Performance>("Bench");
        performance->GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
        if (AudioOutputChannel* output = performance->GetAudioOutputs().GetChannel(0))
            output->GetPostFaderEffects().GetInsertEffects().CreateChildObjectsAt(-1, 1,
                                                                                  Object::ChangeTypeInternal);
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
        // The first tick meets the singletons start-up creates.
        SstManager::GetInstance()->ProcessSubRate();
    }
    ~Sounding() { SstManager::GetInstance()->Shutdown(); }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
};

void PerformanceTick(benchmark::State& state)
{
    Sounding sounding;
    if (!sounding.host->IsMapped() || !sounding.performance->IsSounding())
    {
        state.SkipWithError("no sounding performance");
        return;
    }
    Timed(state, [] { SstManager::GetInstance()->ProcessSubRate(); });
}
BENCHMARK(PerformanceTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

void NoteOnOffPairs64(benchmark::State& state)
{
    Sounding sounding;
    if (!sounding.host->IsMapped() || !sounding.performance->IsSounding())
    {
        state.SkipWithError("no sounding performance");
        return;
    }
    uint8_t on[3] = {0x90, 0, 100};
    uint8_t off[3] = {0x80, 0, 64};
    const SubRateMidiMessage noteOn{on, 3};
    const SubRateMidiMessage noteOff{off, 3};
    const MidiMessageContext context{};
    SstManager* manager = SstManager::GetInstance();
    Timed(state,
          [&]
          {
              for (int i = 0; i < 64; ++i)
              {
                  on[1] = static_cast<uint8_t>(36 + i);
                  manager->HandleMidiMessage(context, noteOn);
              }
              for (int i = 0; i < 64; ++i)
              {
                  off[1] = static_cast<uint8_t>(36 + i);
                  manager->HandleMidiMessage(context, noteOff);
              }
          });
}
BENCHMARK(NoteOnOffPairs64)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
