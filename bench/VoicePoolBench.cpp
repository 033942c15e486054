// The voice framework's share of the sub-rate time slice, each beside the
// empty slice in the same process: a tick with 128 sounding voices, 500
// note-ons arriving in one tick, and one steal that weighs 128 clusters.
// "PeriodShare" is the share of the 1333 us frame and "HeapCalls" the
// allocations and frees per iteration.

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Engine/SubRateEngine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"

#include "SliceShareBench.h"
#include "core/SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace Quorvane;

using Bench::EmptySlice;
using Bench::Timed;

// Plays notes into a performance of eight instrument tracks and times three loads on the
// process-wide voice pool. Each benchmark builds a Voices, checks that it really sounds, and gives
// Timed the step to measure with a second step that prepares the next iteration. Tick drives the
// engine by hand, one sub-rate period per call. The engine, the SstManager and the pool are shared
// by the process, so the destructor undoes the set-up, and two Voices must not exist at once.
BENCHMARK(EmptySlice)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Eight instrument tracks of the test model sounding in slot 0.
struct Voices
{
    // The order is part of the set-up: the host's parameters are initialised before the
    // performance is created, and the tracks have their patches before the performance becomes
    // current. The ticks at the end let it start sounding before any note arrives.
    Voices()
    {
        CpuInfo::GetInstance()->Initialize(720, 430);
        host = std::make_unique<DspSharedMemHostInterface>();
        host->GetWorkingParams().Initialize();
        const int model = Testing::SharedTestModels::Get().first;
        performance = std::make_unique<Performance>("Bench");
        engine = Engine::GetInstance();
        SystemCost& cost = engine->GetSystemCost();
        cost.SetCpuInfo(CpuInfo::GetInstance());
        cost.InitializeCpuUsageThreshold();
        cost.SetFixedCostStealingEnabled(false);
        // The slice's event work with its budgets, and the pool as its voice steps.
        engine->InitializeSubRate();
        // The engine now points at the shared pool; the destructor takes the pointer back.
        engine->SetVoices(&VoicePool::mInstance);
        // The bench measures the voices, not the budget.
        VoicePool::mInstance.SetLimitByCost(false);
        TrackList& tracks = performance->GetTracks();
        tracks.CreateChildObjectsAt(-1, 8, Object::ChangeTypeInternal);
        for (int i = 0; i < 8; ++i)
        {
            DynamicTrack* slot = tracks.GetChild(i);
            slot->SetType(TrackTypeInstrument);
            // The cast depends on the SetType above, which makes the slot's track an instrument
            // track.
            auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
            Program::PatchList& patches = track->GetProgram()->GetPatches();
            patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
            patches.GetPatch(0)->SetType(model);
            // The local list hides the member of the same name. The member only borrows the
            // tracks, which live in the performance.
            this->tracks.push_back(track);
        }
        SstManager::GetInstance()->ChangeCurrentPerformance(performance.get());
        // No note has been played yet, so these ticks serve the start of the tracks alone.
        for (int i = 0; i < 20; ++i)
            Tick();
    }
    // Detaches the pool first, then shuts the manager down while the performance and host still
    // exist, since members are destroyed after this body. The pool outlives the object, so its
    // cost limit is switched on again for the next user.
    ~Voices()
    {
        engine->SetVoices(nullptr);
        SstManager::GetInstance()->Shutdown();
        VoicePool::mInstance.SetLimitByCost(true);
    }
    // One period in a fixed order: events are dispatched, the tracks are processed, staggered
    // voices start, and then the voices are computed, so a voice started in this tick is already
    // part of its voice work.
    void Tick()
    {
        // The number is raised and handed to the host before any stage runs, so all of them work
        // under the same tick.
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        VoicePool& pool = VoicePool::mInstance;
        SubrateEventProcessor& events = engine->GetEventProcessor();
        events.Process(pool.GetPendingVoiceRequestCount(), false);
        SstManager::GetInstance()->ProcessSubRate();
        events.ProcessStaggerStartVoices();
        pool.ProcessVoices();
        // Moves on only after the voices are processed, so one index holds for the whole tick.
        pool.IncrementSubRateModuloIndex();
    }
    // As the keyboard sends it: through the engine's MIDI input.
    void Keyboard(int note, bool on)
    {
        // 0x90 and 0x80 are note-on and note-off on the first MIDI channel. Keyboard(24, true)
        // sends 0x90, 24, 100.
        const uint8_t bytes[3] = {static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(note),
                                  static_cast<uint8_t>(on ? 100 : 64)};
        engine->HandleMidiMessage(nullptr, bytes, 3);
    }
    // Goes straight to one track, so the caller decides who plays the note; Keyboard leaves that
    // to the engine. The track must be 0 to 7.
    void Note(int track, int note, bool on)
    {
        tracks[static_cast<std::size_t>(track)]->HandleMidiMessage(
            nullptr, on ? MidiMessage::NoteOn(1, note, 100) : MidiMessage::NoteOff(1, note, 64));
    }
    // Sixteen notes on each track, every voice started.
    void PlayAll()
    {
        // 8 tracks of 16 notes make 128. Track 0 plays 36 to 51 and track 7 plays 71 to 86; tracks
        // overlap, but no track gets the same note twice.
        for (int t = 0; t < 8; ++t)
            for (int n = 0; n < 16; ++n)
                Note(t, 36 + 5 * t + n, true);
        // Voices may start spread over several ticks, so time is given for all 128 before the
        // caller checks the count.
        for (int i = 0; i < 70; ++i)
            Tick();
    }
    // Reaches each allocator through the track's sounding data, so the tracks must be sounding
    // when it is called.
    void KillAll()
    {
        for (InstrumentTrack* track : tracks)
            static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())
                ->GetVoiceAllocator()
                ->KillAllVoices();
    }
    bool IsSounding() const { return host->IsMapped() && performance->IsSounding(); }

    Testing::TempPlatformRoot root;
    Engine* engine = nullptr;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
    std::vector<InstrumentTrack*> tracks;
};

void TickWith128SoundingVoices(benchmark::State& state)
{
    Voices voices;
    voices.PlayAll();
    // Counts started voices, not merely allocated ones: with fewer than 128 the figure would
    // describe a lighter load.
    if (!voices.IsSounding() || VoicePool::mInstance.GetStartedVoiceCount() != 128)
    {
        state.SkipWithError("the voices do not sound");
        return;
    }
    // The second step is empty because the notes stay held and the next tick meets the same
    // voices.
    Timed(
        state, [&] { voices.Tick(); }, [] {});
    voices.KillAll();
}
BENCHMARK(TickWith128SoundingVoices)->UseManualTime()->Unit(benchmark::kMicrosecond);

void FiveHundredNoteOnsInOneTick(benchmark::State& state)
{
    Voices voices;
    if (!voices.IsSounding())
    {
        state.SkipWithError("the tracks do not sound");
        return;
    }
    // The slice dispatches what its budget allows; the rest waits queued.
    Timed(
        state,
        [&]
        {
            // Notes 24 to 103 in turn, with no release between repeats: 500 is six rounds of 80
            // and 20 more, so 24 to 43 arrive seven times and the others six.
            for (int i = 0; i < 500; ++i)
                voices.Keyboard(24 + i % 80, true);
            voices.Tick();
        },
        [&]
        {
            // Drains what the measured tick left queued, so the next iteration does not start with
            // a backlog. The limit of 500 ticks ends the loop even if the queue never empties.
            for (int i = 0; i < 500 && voices.engine->GetEventProcessor().GetNumberOfQueuedMidiMessages() > 0;
                 ++i)
                voices.Tick();
            // One note-off for each of the 80 keys, sent through the same input as the note-ons
            // and dispatched by the tick that follows.
            for (int i = 0; i < 80; ++i)
                voices.Keyboard(24 + i, false);
            voices.Tick();
            voices.KillAll();
            for (int i = 0; i < 4; ++i)
                voices.Tick();
            // Catches any voice that the four ticks above still started.
            voices.KillAll();
        });
}
BENCHMARK(FiveHundredNoteOnsInOneTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

void StealOver128Clusters(benchmark::State& state)
{
    Voices voices;
    voices.PlayAll();
    VoicePool& pool = VoicePool::mInstance;
    // A steal weighs the allocated clusters, so exactly 128 must be held or the name of the
    // benchmark would not fit its figure.
    if (!voices.IsSounding() || pool.GetNumAllocatedClusters() != 128)
    {
        state.SkipWithError("the voices do not sound");
        return;
    }
    Timed(
        state,
        [&]
        {
            // Reset in every iteration, so no count is carried from one steal to the next.
            int stolen = 0;
            pool.Steal(1, Cost::Zero, nullptr, 0, stolen, 0);
        },
        [&]
        {
            // The stolen note is played again, so the next steal weighs 128.
            VoiceCluster* cluster = nullptr;
            // Stops at the first stolen cluster; one is enough, as each iteration asks for a
            // single steal.
            for (int i = 0; i < VoicePool::kNumClusters && cluster == nullptr; ++i)
                if (pool.IsStolen(&pool.GetCluster(i)))
                    cluster = &pool.GetCluster(i);
            if (cluster == nullptr)
                return;
            // Owner and note are read before the cluster is freed, because its contents cannot be
            // relied on afterwards.
            TimbreVoiceAllocator* owner = cluster->GetOwner();
            const int note = cluster->GetNoteNumber();
            pool.Free(cluster);
            // Finds the track by comparing allocators, so the note returns to the track that lost
            // it. Another track may hold the same note number, and the number alone would not tell
            // them apart.
            for (std::size_t t = 0; t < voices.tracks.size(); ++t)
                if (static_cast<SoundingInstrumentTrackData*>(voices.tracks[t]->GetSoundingTrackData())
                        ->GetVoiceAllocator() == owner)
                {
                    // The key is still held from the first note-on, so it is released before it is
                    // struck again.
                    voices.Note(static_cast<int>(t), note, false);
                    voices.Note(static_cast<int>(t), note, true);
                }
            // Lets the engine handle the new note before the next steal.
            voices.Tick();
        });
    voices.KillAll();
}
BENCHMARK(StealOver128Clusters)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
