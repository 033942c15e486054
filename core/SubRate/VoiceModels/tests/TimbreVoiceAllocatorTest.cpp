/*
 * Drives voice allocators through real instrument tracks, with time moved by hand. Notes and
 * pedals go straight to a track, whose allocator groups the voices of a strike into clusters and
 * moves those between holding states; each Tick then plays one slice of the engine, with an
 * invented DSP status. The tests cover pedals and note limits, restrikes, patches that are still
 * activating, queued and delayed notes, heap use and stealing. The voice pool, the slot managers
 * and the tick counter are shared by the whole process, so a test must give back what it takes,
 * and TearDown checks the voices and patch slots.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSourceQueries.h"
#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/Chord.h"
#include "MIDI/MidiSyncManager.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "support/HandTickedPerformance.h"
#include "support/TestVoiceModel.h"

#include "HeapCallCounter.h"

namespace Quorvane
{
namespace
{
using Testing::SharedTestModels;
using Testing::TestProgramPatch;
using Allocator = TimbreVoiceAllocator;

// Stands in for the allocator's millisecond clock. Ticks do not move it; a test that needs time to
// pass adds to it.
uint32_t gAllocatorTestMs = 0;
uint32_t AllocatorTestMs()
{
    return gAllocatorTestMs;
}

// A performance with instrument tracks of the shared test models, ticked by
// hand: the DSP's status reports one tick behind, as on the instrument.
class AllocatorTest : public ::testing::Test, protected Testing::HandTickedPerformanceParts
{
  protected:
    // The order matters: the DSP status area is mapped after the host has started, the test cost
    // replaces the one the engine installs, and the performance is created and activated last. The
    // closing count shows that no earlier test kept a voice.
    void SetUp() override
    {
        models = &SharedTestModels::Get();
        ASSERT_GT(models->first, 0);
        Testing::ConfigureTestCost(cost);
        ASSERT_NO_FATAL_FAILURE(Testing::StartTestHost(host));
        status = Testing::MapDspStatusArea(dspSide);
        ASSERT_NE(status, nullptr);
        engine = Engine::GetInstance();
        // Made at start-up with the sound manager, which an earlier test of
        // this process may have made: a steal hands slots to them.
        EffectSlotManager::GetInstance();
        PatchSlotManager::GetInstance();
        // After the engine, which installs its own.
        UseTestCost();
        performance = std::make_unique<Performance>();
        performance->Activate(0, true);
        Allocator::SetMillisecondCounterForTests(&AllocatorTestMs);
        gAllocatorTestMs = 5000;
        ASSERT_EQ(pool.GetNumFreeVoices(), VoicePool::kNumVoices);
    }
    // The performance ends first, because its tracks hold the voices and patch slots counted
    // below. The host is released after those checks.
    void TearDown() override
    {
        EndPerformance();
        Allocator::SetMillisecondCounterForTests(nullptr);
        EXPECT_EQ(pool.GetNumFreeVoices(), VoicePool::kNumVoices) << "every voice given back";
        EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
        host.reset();
    }
    static void Set(Object& parameter, int value) { Testing::SetTestValue(parameter, value); }
    // What the pool's trigger steps answered in the last tick.
    bool hadPending = false;
    bool hadDelayed = false;
    // The slice's order: status, voice triggers, performances, starts, voices.
    void Tick(bool processVoices = false)
    {
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        for (AudioRateStatus& block : status->blocks)
        {
            // With the tick now at 101, for example, the DSP reports 100. Steals depend on this
            // lag, as a stolen voice is held until the DSP has passed the tick of the steal.
            block.dspTick = AudioTick::sCurrent - 1;
            for (int v = 0; v < kNumVoices; ++v)
            {
                // The serial is copied from the host's working parameters, so the reported level
                // belongs to the voice that now uses this number and not to an earlier one.
                block.voices[v].serial = host->GetWorkingParams().voices[v].serial;
                block.voices[v].levels[0] = levels[v];
            }
        }
        host->ReceiveAudioRateStatusFromDsp();
        Testing::RunSubRateTasks(*engine);
        // Stolen voices go back before the queued triggers are retried, so a note that waited for
        // voices can use them in the same tick.
        pool.FreeStolenVoices();
        hadPending = pool.ProcessPendingVoiceTriggers();
        hadDelayed = pool.ProcessDelayedVoiceTriggers();
        performance->ProcessSubRate();
        Testing::RebuildChangedMixerChannelList(*performance);
        pool.StaggerStartVoices();
        // Left out by default, which keeps quick-released voices from ending. Tests can then count
        // them in their holding state; Tick(true) is what lets them finish.
        if (processVoices)
            pool.ProcessVoices();
        pool.IncrementSubRateModuloIndex();
    }
    // Appends a track and its patches in the order of the types, so PatchOf(track, i) is the patch
    // of the i-th type. The sounding data must hold a mixer channel at the end, but a patch may
    // still be waiting for its slot.
    InstrumentTrack* AddTrack(std::initializer_list<int> types)
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        for (int type : types)
        {
            EXPECT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
            patches.GetPatch(patches.GetNumPatches() - 1)->SetType(type);
        }
        // Activation is spread over several ticks, so the track is given twelve before it is used.
        for (int i = 0; i < 12; ++i)
            Tick();
        EXPECT_TRUE(track->GetSoundingTrackData() != nullptr &&
                    track->GetSoundingTrackData()->HoldsMixerChannel())
            << (track->GetSoundingTrackData() ? track->GetSoundingTrackData()->GetActivationState() : -1)
            << " " << track->GetEnable().GetInt();
        return track;
    }
    // The track must already have sounding data; the cast is not checked. The allocator belongs to
    // that data, so the pointer must not be kept beyond it.
    static Allocator* AllocatorOf(InstrumentTrack* track)
    {
        return static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData())->GetVoiceAllocator();
    }
    static TestProgramPatch* PatchOf(InstrumentTrack* track, int index = 0)
    {
        return static_cast<TestProgramPatch*>(track->GetProgram()->GetPatches().GetPatch(index)->GetPatch());
    }
    // The index into the result is the value of the holding state, which is why the expected lists
    // can be written as six plain numbers.
    static std::vector<int> States(const Allocator* allocator)
    {
        std::vector<int> counts;
        for (int s = 0; s < Allocator::kNumHoldingStates; ++s)
            counts.push_back(
                allocator->GetNumClustersInState(static_cast<Allocator::ClusterHoldingState>(s)));
        return counts;
    }
    // The note-on, then two ticks for its voices to start.
    void On(InstrumentTrack* track, int note, int velocity = 100)
    {
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, note, static_cast<unsigned char>(velocity)));
        Tick();
        Tick();
    }
    // Runs no tick, unlike On, so a test can put several key-ups or pedal moves into the same
    // tick.
    static void Off(InstrumentTrack* track, int note)
    {
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOff(1, note, 40));
    }
    // Controller 64 is the damper pedal and 66 the sostenuto pedal.
    static void CC(InstrumentTrack* track, int controller, int value)
    {
        track->HandleMidiMessage(nullptr, MidiMessage::ControlChange(1, controller, value));
    }
    // The DSP reports this level for the voices of the note's clusters.
    void SetLevel(Allocator* allocator, int note, uint16_t level)
    {
        // The level is stored by voice number and reaches the host with the next Tick. It stays in
        // the array after the voice ends, so a later voice with the same number reports it too
        // until it is set again.
        for (int s = 0; s < Allocator::kNumHoldingStates; ++s)
            for (ListLink<VoiceCluster>* c =
                     allocator->GetClustersInState(static_cast<Allocator::ClusterHoldingState>(s)).First();
                 c != nullptr; c = c->next)
                if (c->owner->GetNoteNumber() == note)
                    for (ListLink<Voice>* v = c->owner->GetVoices().First(); v != nullptr; v = v->next)
                        levels[v->owner->GetVoiceNumber()] = level;
    }
    static bool HasClusterOnNote(Allocator* allocator, int note)
    {
        // Stops at Released, so a quick-released cluster counts as gone, and so does a stolen one,
        // which is in none of these lists.
        for (int s = 0; s <= Allocator::Released; ++s)
            for (ListLink<VoiceCluster>* c =
                     allocator->GetClustersInState(static_cast<Allocator::ClusterHoldingState>(s)).First();
                 c != nullptr; c = c->next)
                if (c->owner->GetNoteNumber() == note)
                    return true;
        return false;
    }

    const SharedTestModels* models = nullptr;
    VoicePool& pool = VoicePool::mInstance;
    uint16_t levels[kNumVoices] = {};
};

// Each script runs on a fresh track; the holding states are counted after it.
struct HoldingScript
{
    const char* name;
    std::function<void(InstrumentTrack*, Program&)> script;
    std::vector<int> expected; // KeyDown, Sostenuto, Damper, ReleasedHeld, Released, QuickReleased
};

// The scripts use the comma operator, which runs its operands from left to right, so the events
// happen in the order written. On ticks without processing voices, which leaves the quick-released
// clusters in place to be counted.
TEST_F(AllocatorTest, ScriptsLeaveTheirClustersInTheExpectedHoldingStates)
{
    const auto settings = [](Program& p) -> VoiceAssignmentSettings&
    { return p.GetVoiceAssignmentSettings(); };
    const HoldingScript scripts[] = {
        {"damper 79 is up",
         [this](InstrumentTrack* t, Program&) { CC(t, 64, 79), On(t, 60), Off(t, 60); },
         {0, 0, 0, 0, 1, 0}},
        {"damper 80 is down",
         [this](InstrumentTrack* t, Program&) { CC(t, 64, 80), On(t, 60), Off(t, 60); },
         {0, 0, 1, 0, 0, 0}},
        {"damper up releases",
         [this](InstrumentTrack* t, Program&) { CC(t, 64, 127), On(t, 60), Off(t, 60), CC(t, 64, 0); },
         {0, 0, 0, 0, 1, 0}},
        {"sostenuto 63 is up",
         [this](InstrumentTrack* t, Program&) { On(t, 60), CC(t, 66, 63), Off(t, 60); },
         {0, 0, 0, 0, 1, 0}},
        {"sostenuto 64 captures held keys",
         [this](InstrumentTrack* t, Program&)
         { On(t, 60), CC(t, 66, 64), On(t, 62), Off(t, 60), Off(t, 62); },
         {0, 1, 0, 0, 1, 0}},
        {"sostenuto up releases",
         [this](InstrumentTrack* t, Program&) { On(t, 60), CC(t, 66, 64), Off(t, 60), CC(t, 66, 0); },
         {0, 0, 0, 0, 1, 0}},
        {"sostenuto under the damper captures all, then the damper holds",
         [this](InstrumentTrack* t, Program&)
         { CC(t, 64, 127), CC(t, 66, 127), On(t, 60), Off(t, 60), CC(t, 66, 0); },
         {0, 0, 1, 0, 0, 0}},
        {"damper up keeps sostenuto notes",
         [this](InstrumentTrack* t, Program&)
         { On(t, 60), CC(t, 66, 127), CC(t, 64, 127), On(t, 62), Off(t, 62), Off(t, 60), CC(t, 64, 0); },
         {0, 1, 0, 0, 1, 0}},
        {"hold keeps released notes in range",
         [this, settings](InstrumentTrack* t, Program& p)
         { Set(settings(p).GetHold(), 1), On(t, 60), Off(t, 60); },
         {0, 0, 0, 1, 0, 0}},
        {"max notes 2 quick-releases the released note, then the older held one",
         [this, settings](InstrumentTrack* t, Program& p)
         {
             // Note 50 is released while 60 and 62 are held. Once 64 has been struck under the
             // limit of two, 62 and 64 are still held and 50 and 60 are quick-released, which
             // gives the two 2s in the expected list.
             On(t, 50), Off(t, 50), On(t, 60), On(t, 62);
             Set(settings(p).GetMaxNumNotes(), 2);
             On(t, 64);
         },
         {2, 0, 0, 0, 0, 2}},
        {"restrike limit 3 quick-releases the oldest of equal strikes",
         [this](InstrumentTrack* t, Program&) { On(t, 60), On(t, 60), On(t, 60), On(t, 60); },
         {3, 0, 0, 0, 0, 1}},
        {"mono plays one note",
         [this, settings](InstrumentTrack* t, Program& p)
         { Set(settings(p).GetVoiceAssignMode(), 1), On(t, 60), On(t, 64); },
         {1, 0, 0, 0, 0, 1}},
        {"mono high priority ignores a lower note",
         [this, settings](InstrumentTrack* t, Program& p)
         {
             // Under high priority the held 64 wins over 60. The lower note neither sounds nor
             // cuts the other, so the quick-released count stays 0, unlike in the plain mono
             // script above.
             Set(settings(p).GetVoiceAssignMode(), 1);
             Set(settings(p).GetMonoPriority(), MonoPriorityDescriptor::PriorityHigh);
             On(t, 64), On(t, 60);
         },
         {1, 0, 0, 0, 0, 0}},
        {"hold lets notes above its range go",
         [this, settings](InstrumentTrack* t, Program& p)
         {
             // A top of 59 puts note 60 just outside the hold range, so its key-up leads to
             // Released and not to ReleasedHeld.
             Set(settings(p).GetHold(), 1), Set(settings(p).GetHoldRange().GetTopParameter(), 59);
             On(t, 60), Off(t, 60);
         },
         {0, 0, 0, 0, 1, 0}},
    };
    for (const HoldingScript& s : scripts)
    {
        InstrumentTrack* track = AddTrack({models->first});
        s.script(track, *track->GetProgram());
        EXPECT_EQ(States(AllocatorOf(track)), s.expected) << s.name;
        // Index 0 is this script's track, since each round removes its own. The voices must have
        // drained before the free count below can be complete.
        performance->GetTracks().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
        Drain();
        EXPECT_EQ(pool.GetNumFreeVoices(), VoicePool::kNumVoices)
            << s.name << ": the track's voices are freed";
    }
}

TEST_F(AllocatorTest, RestrikesScaleOlderVoicesAndTriggerTypeZeroAddsNone)
{
    InstrumentTrack* track = AddTrack({models->first});
    TestProgramPatch* patch = PatchOf(track);
    On(track, 60, 90);
    On(track, 60, 0x50);
    On(track, 60, 70);
    On(track, 60, 60);
    // The second strike scales one older voice, the third two and the fourth three, six in total.
    // The velocities fall from 90 to 60, so the last one can be told from the others.
    EXPECT_EQ(patch->restrikeScalings, 1 + 2 + 3) << "each strike scales the voices before it";
    EXPECT_EQ(patch->lastRestrikeVelocity, 60);

    InstrumentTrack* kit = AddTrack({models->kit});
    Allocator* allocator = AllocatorOf(kit);
    On(kit, 60);
    On(kit, 60);
    EXPECT_EQ(allocator->GetVoiceCount(), 1) << "trigger type 0: no voice for the repeat";
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 1);
    // Notes 40 to 47 share exclusive group 1: a new note cuts the other.
    On(kit, 42);
    Tick();
    On(kit, 46);
    // Notes 60, 42 and 46 all count as KeyDown, although 46 has cut 42. The holding state of a
    // cluster follows its key, while the cut shows in the state of its voice; the loop below
    // therefore looks at the voices.
    ASSERT_EQ(States(allocator)[Allocator::KeyDown], 3);
    for (ListLink<VoiceCluster>* c = allocator->GetClustersInState(Allocator::KeyDown).First(); c != nullptr;
         c = c->next)
        EXPECT_EQ(c->owner->GetVoices().Head()->GetState(),
                  c->owner->GetNoteNumber() == 42 ? Voice::QuickReleased : Voice::Sounding)
            << c->owner->GetNoteNumber();
}

// Each key's strikes and releases in order; afterwards no cluster may still
// sound as held (KeyDown) and, with every key up, none at all.
TEST_F(AllocatorTest, ARestruckKeyReleasesTheClusterThatSounds)
{
    // The last number is compared twice: with the clusters in KeyDown and with the voices in them
    // that still sound. Checking just one would miss a cluster that moved on while its voice kept
    // playing, or the reverse.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, bool>> events; // note, on
        int keyDownAfter;
    };
    const Case cases[] = {
        {"two strikes, one key-up", {{60, true}, {60, true}, {60, false}}, 0},
        {"three strikes, one key-up", {{60, true}, {60, true}, {60, true}, {60, false}}, 0},
        {"two strikes, two key-ups", {{60, true}, {60, true}, {60, false}, {60, false}}, 0},
        {"another key stays down", {{62, true}, {60, true}, {60, true}, {60, false}}, 1},
        {"restrikes on every key",
         {{60, true}, {62, true}, {60, true}, {62, true}, {60, false}, {62, false}},
         0},
    };
    for (const Case& c : cases)
    {
        InstrumentTrack* track = AddTrack({models->restruck});
        Allocator* allocator = AllocatorOf(track);
        // No voice processing until the end: the quick-released voices are
        // still fading when the note-off comes, as on the instrument.
        for (const auto& [note, on] : c.events)
        {
            if (on)
                On(track, note);
            else
                Off(track, note);
        }
        // Now the voices are processed, so the ones quick-released by restrikes can end before the
        // counts are taken.
        for (int i = 0; i < 3; ++i)
            Tick(true);
        EXPECT_EQ(States(allocator)[Allocator::KeyDown], c.keyDownAfter) << c.name;
        int sounding = 0;
        for (ListLink<VoiceCluster>* cl = allocator->GetClustersInState(Allocator::KeyDown).First();
             cl != nullptr; cl = cl->next)
            for (ListLink<Voice>* v = cl->owner->GetVoices().First(); v != nullptr; v = v->next)
                sounding += v->owner->GetState() == Voice::Sounding ? 1 : 0;
        EXPECT_EQ(sounding, c.keyDownAfter) << c.name << ": only a key still down sounds";
        performance->GetTracks().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
        Drain();
    }
}

// A note played while one patch of the program still waits for its slot,
// as the patches of a just chosen performance do while the dying one holds
// the slots: the waiting patch's voice is kept and starts once the patch is
// active; a key-up before that frees it unstarted.
TEST_F(AllocatorTest, APatchStillActivatingSoundsTheNoteOnceItIsActive)
{
    // Both cases share the same start and part at the key-up, which comes either while the second
    // patch still waits or after it has become active.
    struct Case
    {
        const char* name;
        bool keyUpBeforeTheSlot;
    };
    const Case cases[] = {{"the key held", false}, {"the key up before the slot", true}};
    PatchSlotManager* slots = PatchSlotManager::GetInstance();
    // Given back however the case ends.
    struct TakenSlots
    {
        PatchSlotManager* slots;
        std::vector<int> list;
        // A failed ASSERT returns from the test at once. The destructor runs even then, so later
        // tests find the slots of the shared manager free again.
        ~TakenSlots()
        {
            for (int slot : list)
                slots->FreeSlot(slot);
        }
    };
    for (const Case& c : cases)
    {
        // One slot left: the first patch takes it, the organ-like one waits.
        TakenSlots taken{slots, {}};
        std::vector<int>& list = taken.list;
        // Takes slots until a single one is free, whatever number was free before. With two
        // patches on the track, exactly one of them can become active.
        while (slots->GetNumFree() > 1)
            list.push_back(slots->AllocateSlot(false));
        InstrumentTrack* track = AddTrack({models->first, models->restruck});
        Allocator* allocator = AllocatorOf(track);
        const ProgramPatchBase* ready = PatchOf(track, 0);
        const ProgramPatchBase* waiting = PatchOf(track, 1);
        // Checks the setup: without one active and one waiting patch the rest would prove nothing.
        ASSERT_EQ(ready->GetActivationState(), DelayedActivationBase::Active) << c.name;
        ASSERT_EQ(waiting->GetActivationState(), DelayedActivationBase::Activating) << c.name;

        On(track, 76);
        EXPECT_EQ(allocator->GetVoiceCount(), 2) << c.name << ": a voice for each patch";
        ASSERT_NE(allocator->GetNewestVoiceForPatch(ready), nullptr) << c.name;
        EXPECT_EQ(allocator->GetNewestVoiceForPatch(ready)->GetState(), Voice::Sounding) << c.name;
        // Kept as an identity, to be compared later with the patch's newest voice. In the key-up
        // case that voice is freed, so the pointer must not be followed after the ticks below.
        const Voice* kept = allocator->GetNewestVoiceForPatch(waiting);
        ASSERT_NE(kept, nullptr) << c.name << ": the waiting patch's voice is kept";
        EXPECT_FALSE(kept->IsStarted()) << c.name << ": not started on a patch without a slot";
        if (c.keyUpBeforeTheSlot)
            Off(track, 76);

        slots->FreeSlot(list.back());
        // Taken off the list at once, or the destructor would free the same slot a second time
        // while the waiting patch may own it.
        list.pop_back();
        for (int i = 0; i < 3; ++i)
            Tick();
        EXPECT_EQ(waiting->GetActivationState(), DelayedActivationBase::Active) << c.name;
        if (c.keyUpBeforeTheSlot)
        {
            EXPECT_EQ(allocator->GetNewestVoiceForPatch(waiting), nullptr) << c.name << ": freed unstarted";
            // What remains is the first patch's voice. It has been released, but without voice
            // processing it does not end here.
            EXPECT_EQ(allocator->GetVoiceCount(), 1) << c.name;
        }
        else
        {
            ASSERT_EQ(allocator->GetNewestVoiceForPatch(waiting), kept) << c.name;
            EXPECT_EQ(kept->GetState(), Voice::Sounding) << c.name << ": started once the patch is active";
            EXPECT_GE(waiting->GetPatchSlot(), 0) << c.name;
            Off(track, 76);
            // One cluster holds the voices of both patches for the strike, so a single released
            // cluster stands for two voices.
            EXPECT_EQ(States(allocator)[Allocator::Released], 1) << c.name << ": one key-up releases both";
        }
        performance->GetTracks().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
        Drain();
    }
}

// The shared "Performance Note Count", "Performance Voice Count" and "Tempo"
// sources read the performance through the queries the program installs.
TEST_F(AllocatorTest, PerformanceSourcesReadTheirPerformance)
{
    // The sources find their performance through this data object, which is passed to each read,
    // and not through a global.
    struct Data : ChannelValuesModulationSourceData
    {
        explicit Data(Performance* p) : performance(p) {}
        Performance* GetPerformance() const override { return performance; }
        Performance* performance;
    } data(performance.get());
    const ModulationSource& notes = *ModulationSourceNoteCount::GetInstance();
    const ModulationSource& voices = *ModulationSourceVoiceCount::GetInstance();
    const ModulationSource& tempo = *ModulationSourceTempo::GetInstance();
    PerformanceSourceQueries::Install();

    InstrumentTrack* track = AddTrack({models->first});
    for (int note : {60, 64, 67})
    {
        // On hands the note straight to the track, so the performance's own channel values, from
        // which held notes are counted, have to be told separately. The key-ups below go to both
        // places for the same reason.
        performance->GetChannelValues().HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, note, 100));
        On(track, note);
    }
    // Q14 values hold 1.0 as 16384, so three held notes read 49152.
    EXPECT_EQ(notes.GetValueQ14(&data), 3 * 16384);
    EXPECT_EQ(voices.GetValueQ14(&data), AllocatorOf(track)->GetVoiceCount() * 16384);
    EXPECT_GT(voices.GetValueQ14(&data), 0);

    // The slot the performance sounds in: twice 120 BPM is one octave up.
    MidiSyncManager& sync = *MidiSyncManager::GetInstance();
    // The sync manager is shared by the process, so its clock source is remembered here and put
    // back after the tempo checks.
    const int source = sync.GetClockSource();
    sync.SetClockSource(MidiSyncManager::Off);
    sync.EnableActivePerfClock(0, 240.0f);
    sync.ProcessSubRate();
    EXPECT_EQ(tempo.GetValueQ14(&data), sync.GetPerfMidiSyncData(0).tempoExponent);
    // The exponent is log2(240 / 120) = 1, or 16384 in Q14; the tolerance of 2 allows for
    // rounding.
    EXPECT_NEAR(tempo.GetValueQ14(&data), 16384, 2);
    sync.SetClockSource(source);

    for (int note : {60, 64, 67})
    {
        performance->GetChannelValues().HandleMidiMessage(nullptr, MidiMessage::NoteOff(1, note, 0));
        Off(track, note);
    }
    EXPECT_EQ(notes.GetValueQ14(&data), 0);
    // The installed queries are global, so they are removed before the performance they read goes
    // away.
    PerformanceModulationQueries::Install(nullptr);
    EXPECT_EQ(notes.GetValueQ14(&data), 0) << "without queries every source reads 0";
    EXPECT_EQ(tempo.GetValueQ14(&data), 0);
}

TEST_F(AllocatorTest, KeysWithinThirtyMillisecondsAreNotLegato)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    const ProgramPatchBase* patch = PatchOf(track);
    // Reads the flag from the newest voice of the patch, so it must be called after On, which has
    // given the note its voice.
    const auto legato = [&]
    { return allocator->GetNewestVoiceForPatch(patch)->GetMutableVoiceSubRateParams()->polyLegato; };
    On(track, 60);
    EXPECT_EQ(legato(), 0);
    // The keys fall at 5000, 5010, 5030 and 5031 ms. The fourth is 1 ms after the third but 31 ms
    // after the first, so its legato flag shows that the time is measured from the first key and
    // that exactly 30 ms is still too early.
    gAllocatorTestMs += 10;
    On(track, 64);
    EXPECT_EQ(legato(), 0);
    gAllocatorTestMs += 20;
    On(track, 67);
    EXPECT_EQ(legato(), 0) << "30 ms after the first key";
    gAllocatorTestMs += 1;
    On(track, 71);
    EXPECT_EQ(legato(), 1);
}

TEST_F(AllocatorTest, ANoteOffBehindItsQueuedNoteOnFollowsOneTickLater)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    // No budget left: the note-on waits for voices.
    cost.SetDspVoiceStealingThreshold(0);
    track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, 60, 100));
    Off(track, 60);
    // Note 61 was never struck, so its key-up matches neither a held cluster nor a queued note-on
    // and adds nothing to the queue.
    Off(track, 61);
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 2) << "a note-off with nothing held is ignored";
    // The total is static and spans the allocators, unlike the count above; with one track playing
    // the two agree.
    EXPECT_EQ(Allocator::PendingTriggerQueue::GetTotal(), 2u);
    EXPECT_EQ(pool.GetPendingVoiceRequestCount(), 2u);
    EXPECT_EQ(allocator->GetVoiceCount(), 0);
    Tick();
    EXPECT_TRUE(hadPending);
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 1) << "the note-on was retried without cost";
    // One tick takes the note-on and leaves its note-off behind, so even the shortest queued note
    // is held for a tick.
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 1);
    Tick();
    EXPECT_TRUE(hadPending);
    EXPECT_EQ(States(allocator)[Allocator::Released], 1) << "the note-off a tick later";
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 0);
    Tick();
    EXPECT_FALSE(hadPending) << "nothing queued";
    EXPECT_EQ(Allocator::PendingTriggerQueue::GetTotal(), 0u);
}

TEST_F(AllocatorTest, ADelayedVoiceCountsTheTicksSinceItWasQueuedHoweverLongTheAllocatorIdled)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    // Must be long enough to last several ticks. The check that the first measurement is above 2
    // guards this, since a voice that started at once would make the later comparisons pass for no
    // reason.
    Set(PatchOf(track)->GetDelay(), 6);
    // Ticks until the note's voice leaves the delay, after `idle` ticks
    // without a delayed voice.
    auto ticksToStart = [&](int note, int idle)
    {
        for (int i = 0; i < idle; ++i)
            Tick();
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, note, 100));
        Tick();
        EXPECT_EQ(allocator->GetNumDelayedVoices(), 1) << idle;
        // Starts at 1 for the tick that queued the voice. The limit of 100 ends the loop if the
        // voice never leaves its delay.
        int ticks = 1;
        while (allocator->GetNumDelayedVoices() > 0 && ticks < 100)
        {
            Tick();
            EXPECT_TRUE(hadDelayed) << ticks;
            ++ticks;
        }
        // The answer describes the state the walk found, so it turns false in the tick after the
        // last delayed voice has gone.
        Tick();
        EXPECT_FALSE(hadDelayed) << "no delayed voice left";
        Off(track, note);
        Tick();
        return ticks;
    };
    const int first = ticksToStart(60, 0);
    EXPECT_GT(first, 2);
    // The same note after 1, 5 or 40 quiet ticks must take as long as the one with no pause; a
    // count that included quiet time would start it early.
    for (int idle : {1, 5, 40})
        EXPECT_EQ(ticksToStart(62, idle), first) << idle;
}

// The slice skips the walk of delayed voices while no allocator holds one. A
// first delayed voice then counts from the last walk, or from its allocator's
// listing when that came after it; another allocator's delayed voice changes
// neither, and one queued while its allocator was not listed counts once it is.
TEST_F(AllocatorTest, AFirstDelayedVoiceCountsFromTheLastWalkOrALaterListing)
{
    // Both tracks get the same model and delay, so one track's delayed voice can run beside the
    // other's without changing the expected number of ticks.
    InstrumentTrack* one = AddTrack({models->first});
    InstrumentTrack* two = AddTrack({models->first});
    Set(PatchOf(one)->GetDelay(), 6);
    Set(PatchOf(two)->GetDelay(), 6);
    // Ticks until the note's voice leaves the delay; `before` runs just
    // before the note-on, `after` after the first tick.
    auto ticksInDelay = [&](InstrumentTrack* track, int note, const std::function<void()>& before,
                            const std::function<void()>& after)
    {
        Allocator* allocator = AllocatorOf(track);
        for (int i = 0; i < 5; ++i)
            Tick();
        before();
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, note, 100));
        Tick();
        EXPECT_EQ(allocator->GetNumDelayedVoices(), 1);
        after();
        int ticks = 1;
        while (allocator->GetNumDelayedVoices() > 0 && ticks < 100)
        {
            Tick();
            ++ticks;
        }
        Off(track, note);
        Tick();
        return ticks;
    };
    const auto nothing = [] {};
    // The baseline for the cases below. It must lie above 2 and below the loop's limit of 100, or
    // a voice that never waited, or never started, could pass as a match.
    const int alone = ticksInDelay(two, 62, nothing, nothing);
    ASSERT_GT(alone, 2);
    ASSERT_LT(alone, 100);
    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::function<void()> after;
        int ticksMore; // than alone
    };
    // The cases depend on their order: the second strikes note 60 on the other track and the third
    // releases it. The last one costs one tick more than the baseline, because the tick spent off
    // the list does not count towards the delay.
    const Case cases[] = {
        {"listed again between slices, three ticks on",
         [&]
         {
             // Moves the clock without running a slice. Taking the allocator off the list and
             // listing it again makes the count start from here, so the three skipped ticks do not
             // shorten the delay.
             AudioTick::sCurrent += 3;
             AllocatorOf(two)->EndInSlice();
             AllocatorOf(two)->List();
         },
         nothing, 0},
        {"while the other track's delayed voice counts",
         [&]
         {
             one->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, 60, 100));
             Tick();
             // A failed ASSERT inside a lambda leaves just the lambda, and the case would go on to
             // be measured.
             ASSERT_EQ(AllocatorOf(one)->GetNumDelayedVoices(), 1);
         },
         nothing, 0},
        {"after the other track's delayed voice started",
         [&]
         {
             Off(one, 60);
             Tick();
         },
         nothing, 0},
        {"queued while not listed, listed a tick later", [&] { AllocatorOf(two)->EndInSlice(); },
         [&] { AllocatorOf(two)->List(); }, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ticksInDelay(two, 64, c.before, c.after), alone + c.ticksMore) << c.name;
}

TEST_F(AllocatorTest, NoteOnsThatWaitForVoicesAllocateNothing)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    cost.SetDspVoiceStealingThreshold(0);
    // Counting begins after the track is built and activated, as those steps may use the heap.
    Testing::StartCountingHeapCalls();
    for (int round = 0; round < 40; ++round)
    {
        // Walks through notes 48 to 71 and then starts again: round 23 plays 71 and round 24 plays
        // 48. Two ticks follow, one for the queued note-on and one for its note-off.
        const int note = 48 + round % 24;
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, note, 100));
        Off(track, note);
        Tick();
        Tick();
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 0);
}

TEST_F(AllocatorTest, AFullQueueDropsTheNewestNoteOnAndItsStates)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    cost.SetDspVoiceStealingThreshold(0);
    const int freeBefore = VoiceInitialStatePool::mInstance.GetNumFree();
    const int capacity = static_cast<int>(Allocator::PendingTriggerQueue::kCapacity);
    // Asks for five more than fit. The modulo keeps the note number within MIDI's 0 to 127.
    for (int i = 0; i < capacity + 5; ++i)
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, i % 128, 100));
    EXPECT_EQ(allocator->GetNumPendingTriggers(), capacity);
    // With one patch, a queued note-on holds one initial state, so the free count falls by the
    // capacity and not by capacity + 5.
    EXPECT_EQ(VoiceInitialStatePool::mInstance.GetNumFree(), freeBefore - capacity)
        << "a dropped note-on hands its state back";
    // The last entry is the last note that fitted, which shows that the queue refused the
    // newcomers and did not push out older notes.
    EXPECT_EQ(allocator->GetPendingTrigger(capacity - 1).noteMessage.GetNoteNumber(), (capacity - 1) % 128);
}

TEST_F(AllocatorTest, ANoteOffThatFindsTheQueueFullStillEndsItsNote)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    cost.SetDspVoiceStealingThreshold(0);
    const int capacity = static_cast<int>(Allocator::PendingTriggerQueue::kCapacity);
    for (int i = 0; i < capacity; ++i)
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, i % 128, 100));
    // Full to the last place, so a note-off can no longer get an entry of its own.
    ASSERT_EQ(allocator->GetNumPendingTriggers(), capacity);
    // No room behind them: each note-on keeps its own note-off.
    for (int i = 0; i < capacity; ++i)
        Off(track, i % 128);
    EXPECT_EQ(allocator->GetNumPendingTriggers(), capacity);
    // The voices start two a tick and end when they have.
    for (int i = 0; i < 300 && (allocator->GetNumPendingTriggers() > 0 || allocator->GetVoiceCount() > 0);
         ++i)
        Tick(true);
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 0);
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 0) << "no key is left down";
    EXPECT_EQ(allocator->GetVoiceCount(), 0) << "every note ended";
}

TEST_F(AllocatorTest, NoteOffsThatFindTheQueueFullWhileThePatchesActivateStillEndTheirNotes)
{
    // Every mixer channel spoken for: the track's data waits for one.
    auto& channels = Mixer::GetInstance()->GetChannelAllocator();
    // As many reservations as there are channels leave none for the new track. They are cancelled
    // one for one further down.
    for (int i = 0; i < Mixer::kNumChannels; ++i)
        channels.Reserve();
    // Built by hand because AddTrack expects the track to hold a mixer channel when it returns.
    TrackList& tracks = performance->GetTracks();
    ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
    slot->SetType(TrackTypeInstrument);
    auto* track = dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    Program::PatchList& patches = track->GetProgram()->GetPatches();
    ASSERT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    patches.GetPatch(0)->SetType(models->first);
    Tick();
    ASSERT_NE(track->GetSoundingTrackData(), nullptr);
    // The allocator already exists and takes notes in this state, but its patches cannot play them
    // yet, so the queue fills even though the voice budget has not been lowered.
    ASSERT_EQ(track->GetSoundingTrackData()->GetActivationState(), DelayedActivationBase::Activating);
    Allocator* allocator = AllocatorOf(track);
    const int capacity = static_cast<int>(Allocator::PendingTriggerQueue::kCapacity);
    for (int i = 0; i < capacity; ++i)
        track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, i % 128, 100));
    for (int i = 0; i < capacity; ++i)
        Off(track, i % 128);
    // A second key-up of a key whose note-on already keeps one changes nothing.
    Off(track, 5);
    EXPECT_EQ(allocator->GetNumPendingTriggers(), capacity);
    for (int i = 0; i < Mixer::kNumChannels; ++i)
        channels.CancelReservation();
    // Also waits for activation, since the queue cannot empty before the track has its channel.
    for (int i = 0;
         i < 300 && (allocator->GetNumPendingTriggers() > 0 || allocator->GetVoiceCount() > 0 ||
                     track->GetSoundingTrackData()->GetActivationState() != DelayedActivationBase::Active);
         ++i)
        Tick(true);
    EXPECT_EQ(track->GetSoundingTrackData()->GetActivationState(), DelayedActivationBase::Active);
    // Counted by the patch itself, so a note that was queued and then dropped without sounding
    // would show here even though the queue ends up empty.
    EXPECT_EQ(PatchOf(track)->triggered, capacity) << "every queued note played";
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 0);
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 0) << "no key is left down";
    EXPECT_EQ(allocator->GetVoiceCount(), 0) << "every note ended";
}

// Ten patches, 16 unison voices and a full chord ask 2,720 voices of one
// note-on; a storm of them holds more states than the pool has.
TEST_F(AllocatorTest, NoteStormsAtTheParameterLimitsAllocateNothingAndEndEveryNote)
{
    // The 2,720 voices are 10 patches x 16 unison voices x 17 notes.
    const int f = models->first;
    InstrumentTrack* track = AddTrack({f, f, f, f, f, f, f, f, f, f});
    ASSERT_EQ(track->GetProgram()->GetPatches().GetNumPatches(), Program::kMaxPatches);
    VoiceAssignmentSettings& settings = track->GetProgram()->GetVoiceAssignmentSettings();
    Set(settings.GetNumUnisonVoices(), 16);
    Set(settings.GetChordMode(), 1);
    Chord& chord = settings.GetChord();
    ASSERT_EQ(chord.CreateChildObjectsAt(-1, kMaxChordNotes, Object::ChangeTypeInternal), kMaxChordNotes);
    // Offsets 1, 2, 3 and so on give each chord note a pitch of its own.
    for (int i = 0; i < kMaxChordNotes; ++i)
        Set(chord.GetNote(i)->GetNoteOffset(), i + 1);
    // Run before counting starts, so work caused by the new settings is not charged to the note
    // storm.
    Tick();
    Allocator* allocator = AllocatorOf(track);
    VoiceInitialStatePool& states = VoiceInitialStatePool::mInstance;
    // The pool's count of refusals is never reset here, so the storm is judged by its growth.
    const uint64_t refusedBefore = states.GetNumRefused();

    Testing::StartCountingHeapCalls();
    track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, 36, 100));
    Tick(true);
    const int firstVoices = allocator->GetVoiceCount();
    const int firstOfPatch0 = allocator->GetPatchVoiceCount(PatchOf(track, 0));
    // Bursts of note-ons between ticks wait for voices with all their states.
    for (int round = 0; round < 12; ++round)
    {
        // The twelve notes of a round run on from the last: round 0 plays 40 to 51, round 3 plays
        // 76 to 87 and round 4 is back at 40. The key-ups below use the same formula, so each
        // strike gets its own.
        for (int k = 0; k < 12; ++k)
            track->HandleMidiMessage(nullptr, MidiMessage::NoteOn(1, 40 + (round * 12 + k) % 48, 90));
        Tick(true);
        for (int k = 0; k < 12; ++k)
            Off(track, 40 + (round * 12 + k) % 48);
        Tick(true);
    }
    // Note 36 lies below the storm's range, so its key stayed down throughout and is released
    // last.
    Off(track, 36);
    for (int i = 0; i < 200 && (allocator->GetNumPendingTriggers() > 0 || allocator->GetVoiceCount() > 0);
         ++i)
        Tick(true);
    // Read before the expectations, so that nothing they allocate is counted.
    const long heapCalls = Testing::StopCountingHeapCalls();

    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(firstVoices, kMaxStatesPerNoteOn) << "a note-on starts at most the pool's voices";
    // Equal to the total above, so the first patch alone used up the limit and the other nine got
    // no voice from this note-on.
    EXPECT_EQ(firstOfPatch0, kMaxStatesPerNoteOn) << "the first patch's chord notes come first";
    EXPECT_GT(states.GetNumRefused(), refusedBefore) << "the storm outran the states";
    EXPECT_EQ(allocator->GetNumPendingTriggers(), 0);
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 0) << "no key is left down";
    EXPECT_EQ(allocator->GetVoiceCount(), 0) << "every note ended";
    EXPECT_EQ(states.GetNumFree(), states.GetNumStates()) << "every state went back";
}

// Patches built off the slice and added in it, each in a slot used for the
// first time, find the slot's note lists made: filling the program makes no
// heap call in the slice, and the new patches' notes are listed.
TEST_F(AllocatorTest, PatchesPreparedOffTheSliceAreAddedInTheSliceWithoutTheHeap)
{
    const int f = models->first;
    InstrumentTrack* track = AddTrack({f});
    Program::PatchList& patches = track->GetProgram()->GetPatches();
    long heapCalls = 0;
    for (int n = patches.GetNumPatches(); n < Program::kMaxPatches; ++n)
    {
        DynamicSizeObjectGroupBase::PreparedChildren prepared;
        // Building the child is allowed to use the heap, so it happens before the counting starts.
        // It also refills the stock of note lists, which the next check finds complete.
        patches.PrepareChildObjects(n, 1, prepared);
        EXPECT_EQ(Allocator::GetNumNoteListsSetAside(), Allocator::kMaxPatchStates) << "patch " << n;
        Testing::StartCountingHeapCalls();
        EXPECT_EQ(patches.AddPreparedChildObjects(prepared), 1) << "patch " << n;
        // The tick is inside the counted stretch because the slice has to take up the new patch
        // without the heap as well.
        Tick();
        heapCalls += Testing::StopCountingHeapCalls();
    }
    EXPECT_EQ(heapCalls, 0);
    ASSERT_EQ(patches.GetNumPatches(), Program::kMaxPatches);
    // The last patch added took a list, and no further preparation followed to replace it.
    EXPECT_EQ(Allocator::GetNumNoteListsSetAside(), Allocator::kMaxPatchStates - 1)
        << "each new slot took one, and each new patch made one again";

    // The last slot's lists are in use: its patch, given a model, sounds.
    patches.GetPatch(Program::kMaxPatches - 1)->SetType(f);
    // The patch has just been given its type and needs these ticks to become active before it can
    // sound.
    for (int i = 0; i < 12; ++i)
        Tick();
    On(track, 60);
    EXPECT_GT(AllocatorOf(track)->GetPatchVoiceCount(PatchOf(track, Program::kMaxPatches - 1)), 0);
    Off(track, 60);
}

// What the heap gives an allocator and the initial-state pool, printed for
// the record: the room for queued note-ons' states is the pool's, set aside
// once for the process, not each allocator's.
TEST_F(AllocatorTest, AnAllocatorSetsAsideLittleForTheNoteOnsItQueues)
{
    // Large blocks are mapped on their own, outside the arena's count.
    const auto inUse = []
    {
        // A glibc call: the sum covers bytes in use in the arena and bytes in blocks mapped
        // separately. Counting the arena alone would miss a pool large enough to be mapped.
        const struct mallinfo2 info = mallinfo2();
        return static_cast<long>(info.uordblks + info.hblkhd);
    };
    long start = inUse();
    auto allocator = std::make_unique<Allocator>(nullptr);
    const long perAllocator = inUse() - start;
    // Measured afresh while the allocator is still alive, so its bytes belong to the starting
    // figure and not to the pool's.
    start = inUse();
    auto states = std::make_unique<VoiceInitialStatePool>();
    const long perProcess = inUse() - start;
    std::printf("one voice allocator: %ld bytes; the initial-state pool, once for the process: %ld bytes\n",
                perAllocator, perProcess);
    EXPECT_LT(perAllocator, 64 * 1024);
    EXPECT_LT(perProcess, 1024 * 1024);
}

TEST_F(AllocatorTest, MonoLowPriorityIgnoresHigherNotesAndReturnsWithTheLastVelocity)
{
    InstrumentTrack* track = AddTrack({models->first});
    Program& program = *track->GetProgram();
    Set(program.GetVoiceAssignmentSettings().GetVoiceAssignMode(), 1);
    Set(program.GetVoiceAssignmentSettings().GetMonoPriority(), MonoPriorityDescriptor::PriorityLow);
    Allocator* allocator = AllocatorOf(track);
    On(track, 48, 100);
    // Note 52 gets no cluster, but the key and its velocity are remembered: when 48 goes up, 52
    // sounds with its own 77 and not with the 100 of the note it replaces.
    On(track, 52, 77);
    EXPECT_EQ(States(allocator)[Allocator::KeyDown], 1);
    EXPECT_EQ(allocator->GetClustersInState(Allocator::KeyDown).Head()->GetNoteNumber(), 48)
        << "E3 is ignored";
    Off(track, 48);
    ASSERT_EQ(States(allocator)[Allocator::KeyDown], 1);
    VoiceCluster* back = allocator->GetClustersInState(Allocator::KeyDown).Head();
    EXPECT_EQ(back->GetNoteNumber(), 52);
    EXPECT_EQ(back->GetVoices().Head()->GetVelocity(), 77);
}

TEST_F(AllocatorTest, EarlierPathsNowActOnVoices)
{
    InstrumentTrack* track = AddTrack({models->first, models->second});
    Allocator* allocator = AllocatorOf(track);
    Program& program = *track->GetProgram();
    On(track, 60);
    On(track, 64);
    Tick();
    Tick();
    // Two notes on two patches make four voices.
    EXPECT_EQ(allocator->GetVoiceCount(), 4);
    // "Single Trigger" quick-releases what sounds.
    Set(program.GetVoiceAssignmentSettings().GetSingleTrigger(), 1);
    // The patch's count is 0 straight after the change, with no tick in between. The voices
    // themselves need the processing tick below before they leave the allocator.
    EXPECT_EQ(allocator->GetPatchVoiceCount(PatchOf(track, 0)), 0);
    Tick(true);
    EXPECT_EQ(allocator->GetVoiceCount(), 0) << "quick-released voices end";

    // "Trigger on Key Off" of one patch quick-releases that patch only.
    On(track, 60);
    Tick();
    Set(PatchOf(track, 1)->GetTriggerOnKeyOff(), 1);
    EXPECT_EQ(allocator->GetPatchVoiceCount(PatchOf(track, 0)), 1);
    EXPECT_EQ(allocator->GetPatchVoiceCount(PatchOf(track, 1)), 0);
    // Put back so that the next note sounds on both patches again.
    Set(PatchOf(track, 1)->GetTriggerOnKeyOff(), 0);

    // A slot's type change and a patch removal kill at once.
    On(track, 62);
    Tick();
    track->GetProgram()->GetPatches().GetPatch(1)->SetType(models->organ);
    // No tick has run, and the states below are all 0, QuickReleased included: a kill skips the
    // fade, and it takes the voices of the unchanged patch too.
    EXPECT_EQ(allocator->GetVoiceCount(), 0);
    EXPECT_EQ(States(allocator), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    On(track, 62);
    EXPECT_EQ(allocator->GetVoiceCount(), 2);
    // The patch that remains moves to index 0, which is the one the checks below read.
    program.GetPatches().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    EXPECT_EQ(allocator->GetVoiceCount(), 0);

    // Panic and all sound off quick-release.
    On(track, 65);
    Tick();
    track->GetSoundingTrackData()->DoAllSoundOff();
    EXPECT_EQ(allocator->GetPatchVoiceCount(PatchOf(track, 0)), 0);
    On(track, 67);
    Tick();
    track->GetSoundingTrackData()->Panic();
    EXPECT_EQ(allocator->GetPatchVoiceCount(PatchOf(track, 0)), 0);
}

// Sound that dies while a key holds it sustains; its hold starts only when
// its last voice ends.
TEST_F(AllocatorTest, TheLastFreedVoiceStartsADyingDatasHold)
{
    InstrumentTrack* track = AddTrack({models->first});
    SoundingTrackData* data = track->GetSoundingTrackData();
    On(track, 60);
    ASSERT_EQ(AllocatorOf(track)->GetVoiceCount(), 1);
    // The key is still down, so the data goes into its sustain state and not straight into its
    // hold.
    data->StartDying();
    EXPECT_EQ(data->GetSstState(), SstStateMachine::SstStateDyingSustain);
    Off(track, 60);
    data->DoAllSoundOff();
    // Quick-releasing is not enough to start the hold; the voice has to be processed until it ends
    // and is freed.
    Tick(true);
    EXPECT_EQ(AllocatorOf(track)->GetVoiceCount(), 0);
    EXPECT_EQ(data->GetSstState(), SstStateMachine::SstStateDyingHold);
}

TEST_F(AllocatorTest, StealingTakesReleasedBeforeHeldAndKeepsTheLowestNote)
{
    InstrumentTrack* track = AddTrack({models->first});
    Allocator* allocator = AllocatorOf(track);
    On(track, 40);
    On(track, 60);
    // Released before the damper goes down, so 60 ends up in Released, whereas 64, let go
    // afterwards, is kept by the pedal. With 40 and 70 still held, three holding states compete.
    Off(track, 60);
    CC(track, 64, 127);
    On(track, 64);
    Off(track, 64);
    On(track, 70);
    for (int i = 0; i < 3; ++i)
        Tick();
    // Equal levels leave the choice to the holding state: 0.7 x 1.5 = 1.05 for note 60 against 0.8
    // x 2 = 1.6 for note 64, and the smaller product goes first. Note 40 is then made the
    // quietest, so its survival comes from being the lowest note.
    for (int note : {40, 60, 64, 70})
        SetLevel(allocator, note, 20000);
    SetLevel(allocator, 40, 1000);
    // Carries the levels set above to the host; a steal before this tick would still judge the old
    // ones.
    Tick();
    int stolen = 0;
    // Released 0.7 x 1.5 goes before damper-held 0.8 x 2.
    pool.Steal(1, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_EQ(stolen, 1);
    EXPECT_FALSE(HasClusterOnNote(allocator, 60));
    pool.Steal(1, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_FALSE(HasClusterOnNote(allocator, 64));
    // The quiet lowest note outlasts the key-down cluster above it.
    pool.Steal(1, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_FALSE(HasClusterOnNote(allocator, 70));
    EXPECT_TRUE(HasClusterOnNote(allocator, 40));
    EXPECT_EQ(allocator->GetNumStolenClusters(), 3);
    // Two ticks because the DSP reports one behind: after a steal at tick 100, the first reports
    // 100 and the second 101, which is past the steal.
    Tick();
    Tick();
    EXPECT_EQ(allocator->GetNumStolenClusters(), 0) << "freed once the DSP passed the steal tick";

    // Numbers of voices 0 and an excess of nothing: nothing is touched.
    pool.Steal(0, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_TRUE(HasClusterOnNote(allocator, 40));
}

TEST_F(AllocatorTest, StealingPriorityAndRepeatedNotes)
{
    InstrumentTrack* kept = AddTrack({models->first});
    InstrumentTrack* other = AddTrack({models->first});
    Set(kept->GetProgram()->GetVoiceAssignmentSettings().GetStealingPriority(), 1);
    Allocator* keptAllocator = AllocatorOf(kept);
    Allocator* otherAllocator = AllocatorOf(other);
    On(kept, 30);
    On(kept, 60);
    On(other, 30);
    On(other, 60);
    On(other, 72);
    for (int i = 0; i < 3; ++i)
        Tick();
    // The priority track gets the quietest voice on purpose. By level it would go first, so its
    // survival shows that the priority outweighs loudness.
    SetLevel(keptAllocator, 60, 1000);
    SetLevel(otherAllocator, 60, 20000);
    // Chosen so that the repeat decides: 20000 less a quarter is 15000, below the 18000 of note
    // 72, while without the reduction 72 would be the quieter one.
    SetLevel(otherAllocator, 72, 18000);
    Tick();
    int stolen = 0;
    // The repeated note on the asking track counts a quarter quieter.
    pool.Steal(1, Cost::Zero, otherAllocator, 60, stolen, 0);
    EXPECT_FALSE(HasClusterOnNote(otherAllocator, 60));
    EXPECT_TRUE(HasClusterOnNote(otherAllocator, 72));
    // Takes 72 and then 30 from the other track, which is now empty; the next steal has to turn to
    // the priority track.
    pool.Steal(2, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_TRUE(HasClusterOnNote(keptAllocator, 60)) << "the priority track loses voices last";
    EXPECT_FALSE(HasClusterOnNote(otherAllocator, 30));
    pool.Steal(1, Cost::Zero, nullptr, 0, stolen, 0);
    EXPECT_FALSE(HasClusterOnNote(keptAllocator, 60));

    // A quarter of 3 voices is no limit.
    Tick();
    Tick();
    // What is left is note 30 on the priority track, its lowest. The two notes below bring the
    // number of voices to three.
    ASSERT_EQ(pool.GetNumAllocatedVoices(), 1);
    On(other, 50);
    On(other, 52);
    Tick();
    // The excess is far beyond what three voices can give back, so the steal goes on until none is
    // left.
    pool.StealCost(Cost{1 << 30, 1 << 30}, stolen, true);
    EXPECT_EQ(stolen, 3);
}
TEST_F(AllocatorTest, AHeldChordWithPedalChangesAllocatesNothing)
{
    InstrumentTrack* track = AddTrack({models->first, models->second});
    Allocator* allocator = AllocatorOf(track);
    for (int note = 48; note < 56; ++note)
        On(track, note);
    for (int i = 0; i < 10; ++i)
        Tick(true);
    // Eight keys on two patches. They are never released, so the count must be the same after the
    // loop however the pedals moved.
    ASSERT_EQ(allocator->GetVoiceCount(), 16);
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 1000; ++i)
    {
        // The damper changes every 50 ticks and the sostenuto every 70, so the pedals overlap in
        // changing ways; at tick 350 both go up together.
        if (i % 50 == 0)
            CC(track, 64, (i / 50) % 2 == 0 ? 127 : 0);
        if (i % 70 == 0)
            CC(track, 66, (i / 70) % 2 == 0 ? 127 : 0);
        Tick(true);
    }
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    EXPECT_EQ(allocator->GetVoiceCount(), 16);
}
} // namespace
} // namespace Quorvane
