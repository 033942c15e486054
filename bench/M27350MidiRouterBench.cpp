// The product's MIDI router on the sub-rate thread: a note-on of the own
// keyboard routed to the four instrument tracks (with its external echo)
// and released, beside the same note sent to the same tracks with
// SendNoteOnToTrack and released. "HeapCalls" counts allocations and frees
// per iteration and must be 0 for both.

#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SubRateInterfaces.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "Util/SharedThreadTimer.h"
#include "application/Products/M27350/ServerObject/M27350MidiRouter.h"
#include "application/Products/M27350/ServerObject/M27350RootObject.h"

#include "HeapCallCounter.h"
#include "SliceShareBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using namespace Quorvane;

struct RoutedPerformance
{
    RoutedPerformance()
    {
        CpuInfo::GetInstance()->Initialize(720, 430);
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        host = std::make_unique<DspSharedMemHostInterface>();
        host->GetWorkingParams().Initialize();
        product = std::make_unique<M27350::RootObject>();
        product->GetEnableMidiRouter().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        router = std::make_unique<M27350::MidiRouter>(product.get());
        performance = std::make_unique<Performance>("Bench");
        SystemCost::SetCurrent(&cost);
        performance->Activate(0, true);
        TrackList& tracks = performance->GetTracks();
        tracks.CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
        for (int i = 0; i < 4; ++i)
        {
            tracks.GetChild(i)->SetType(TrackTypeInstrument);
            instruments[i] = tracks.GetChild(i)->GetTrack();
        }
        ++AudioTick::sCurrent;
        performance->ProcessSubRate();
    }
    // Whether the four tracks are active; the benchmark is skipped when not.
    bool Ready(benchmark::State& state) const
    {
        bool ready = host->IsMapped();
        for (Track* track : instruments)
            ready = ready && track != nullptr && track->IsActive();
        if (!ready)
            state.SkipWithError("no active instrument tracks");
        return ready;
    }

    Testing::TempPlatformRoot root;
    SystemCost cost;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<M27350::RootObject> product;
    std::unique_ptr<M27350::MidiRouter> router;
    std::unique_ptr<Performance> performance;
    Track* instruments[4] = {};
};

template <class Work> void Timed(benchmark::State& state, Work&& work)
{
    const Bench::TimedTotals totals = Bench::TimeEachIteration(state, std::forward<Work>(work), [] {});
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(totals.heapCalls) / static_cast<double>(state.iterations()));
}

// A note-on's context as the keyboard's port gives it.
MidiMessageContext KeyboardContext()
{
    MidiMessageContext context;
    context.receivedVelocity = 100;
    return context;
}

const uint8_t kNoteOn[3] = {0x90, 60, 100};
uint8_t kNoteOff[3] = {0x80, 60, 0};

// The baseline: the note sent to the four tracks as the router sends it.
void DirectNoteOnToFourTracks(benchmark::State& state)
{
    RoutedPerformance routed;
    if (!routed.Ready(state))
        return;
    const MidiMessageContext context = KeyboardContext();
    const MidiMessage on(kNoteOn, 3);
    const SubRateMidiMessage off{kNoteOff, 3};
    Performance& performance = *routed.performance;
    Timed(state,
          [&]
          {
              for (Track* track : routed.instruments)
                  performance.SendNoteOnToTrack(context, on, track, 0, true);
              performance.HandleMidiMessage(context, off);
          });
}
BENCHMARK(DirectNoteOnToFourTracks)->UseManualTime()->Unit(benchmark::kMicrosecond);

void RoutedNoteOnToFourTracks(benchmark::State& state)
{
    RoutedPerformance routed;
    if (!routed.Ready(state))
        return;
    const MidiMessageContext context = KeyboardContext();
    const MidiMessage on(kNoteOn, 3);
    const MidiMessage offMessage(kNoteOff, 3);
    const SubRateMidiMessage off{kNoteOff, 3};
    Performance& performance = *routed.performance;
    M27350::MidiRouter& router = *routed.router;
    Timed(state,
          [&]
          {
              router.HandleNoteOnMessage(context, on, &performance);
              router.HandleNoteOffMessage(context, offMessage, &performance);
              performance.HandleMidiMessage(context, off);
          });
}
BENCHMARK(RoutedNoteOnToFourTracks)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The product's timers run on the shared timer thread: it ends here,
    // before the program's statics go, so that no timer fires into the exit.
    Quorvane::SharedThreadTimer::Shutdown();
    return 0;
}
