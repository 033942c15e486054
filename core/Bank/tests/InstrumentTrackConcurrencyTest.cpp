// A track's program let go by the slice and by another thread at once.
#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "Bank/Program.pb.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SstManager.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "HeapCallCounter.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"
#include "Util/BackgroundDeletion.h"

#include "ProgramFreedWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace Quorvane
{
namespace
{
using Testing::SharedTestModels;

class InstrumentTrackConcurrencyTest : public ::testing::Test, protected Testing::HandTickedPerformanceParts
{
  protected:
    void SetUp() override
    {
        models = &SharedTestModels::Get();
        ASSERT_GT(models->second, 0);
        ASSERT_NO_FATAL_FAILURE(StartPerformanceOnTestHost());
    }
    void TearDown() override
    {
        EndPerformance();
        ASSERT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0) << "every patch slot given back";
    }

    InstrumentTrack* AddInstrumentTrack()
    {
        TrackList& tracks = performance->GetTracks();
        EXPECT_EQ(tracks.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        DynamicTrack* slot = tracks.GetChild(tracks.GetNumChildObjects() - 1);
        slot->SetType(TrackTypeInstrument);
        return dynamic_cast<InstrumentTrack*>(slot->GetTrack());
    }
    static void GivePatch(InstrumentTrack* track, int type)
    {
        Program::PatchList& patches = track->GetProgram()->GetPatches();
        ASSERT_EQ(patches.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        patches.GetPatch(patches.GetNumPatches() - 1)->SetType(type);
    }

    // One slice of the performance, as the engine runs it.
    void Tick()
    {
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        Testing::RunSubRateTasks(*engine);
        performance->ProcessSubRate();
        Testing::RebuildChangedMixerChannelList(*performance);
        if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
            registry->IncrementSubRateModuloIndex();
    }

    const SharedTestModels* models = nullptr;
};

// A track's replaced program, held besides the slice's reference by a
// client describing it on another thread. Whichever lets go last, the slice
// makes no heap call and the program is never freed there; handed to the
// background thread it is orphaned first, so that freeing it there after its
// performance went touches nothing of the performance.
TEST_F(InstrumentTrackConcurrencyTest,
       AProgramAnotherThreadLetsGoAroundTheSlicesReleaseIsNeverFreedInTheSlice)
{
    struct Case
    {
        const char* name;
        bool clientLetsGoFirst;
    };
    const Case cases[] = {{"the client lets go just before the slice", true},
                          {"the client lets go after the slice", false}};
    // Named through the test class, called on the engine itself: the engine
    // is no ManualSubRateEngine to cast to.
    void (SubRateEngine::*startSubRateHere)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstrumentTrack* track = AddInstrumentTrack();
        GivePatch(track, models->second);
        std::shared_ptr<Program> slices = track->GetProgram();
        Program* const program = slices.get();
        auto watch = std::make_unique<Testing::FreedWatch>(*program);
        // The client's copy, as a request describing the program takes it.
        static std::shared_ptr<Program> sClients;
        static std::atomic<int> sStage;
        sClients = slices;
        sStage = 0;
        track->ReplaceProgram(Program::Create("Next"));
        ASSERT_EQ(program->GetInstrumentTrack(), track) << "a replaced program keeps its track";
        std::thread client(
            [first = c.clientLetsGoFirst]
            {
                // Released when told, or at once after the slice let go.
                while (sStage.load() != (first ? 1 : 3))
                    std::this_thread::yield();
                sClients.reset();
                sStage.store(first ? 2 : 4);
            });
        const std::thread::id clientThread = client.get_id();
        if (c.clientLetsGoFirst)
            Program::SetReleaseHookForTests(
                []
                {
                    sStage.store(1);
                    while (sStage.load() != 2)
                        std::this_thread::yield();
                });
        long heapCalls = -1;
        std::thread slice(
            [&]
            {
                (static_cast<SubRateEngine*>(engine)->*startSubRateHere)();
                Testing::StartCountingHeapCalls();
                Program::ScheduleBackgroundProgramDeletion(slices);
                heapCalls = Testing::StopCountingHeapCalls();
                engine->StopSubRate();
            });
        const std::thread::id sliceThread = slice.get_id();
        slice.join();
        Program::SetReleaseHookForTests(nullptr);
        if (!c.clientLetsGoFirst)
            sStage.store(3);
        client.join();
        EXPECT_EQ(heapCalls, 0);
        if (c.clientLetsGoFirst)
        {
            EXPECT_FALSE(watch->IsFreed()) << "freed in the slice";
            if (!watch->IsFreed())
            {
                EXPECT_EQ(program->GetInstrumentTrack(), nullptr) << "handed over still on its track";
                EXPECT_EQ(program->GetPerformance(), nullptr);
            }
        }
        else
            EXPECT_EQ(watch->FreedOn(), clientThread);
        EXPECT_NE(watch->FreedOn(), sliceThread);
        // The performance goes before the background thread runs.
        Testing::RunSubRateTasks(*engine);
        performance.reset();
        Drain();
        RestoreCost();
        EXPECT_TRUE(watch->IsFreed());
        EXPECT_NE(watch->FreedOn(), sliceThread);
        watch.reset();
        performance = std::make_unique<Performance>();
        UseTestCost();
    }
}

// A program recalled while the slice runs on a thread of its own and the
// loading step on another: the step builds the program and its sounding
// data, the slice only takes them over and lets the old data go, without a
// heap call from the request until the new program sounds; the background
// thread frees what the slice let go.
TEST_F(InstrumentTrackConcurrencyTest, ARecallBuiltOnTheBackgroundThreadIsOnlyTakenOverByTheSlice)
{
    void (SubRateEngine::*startSubRateHere)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
    performance->Activate(0, true);
    InstrumentTrack* track = AddInstrumentTrack();
    GivePatch(track, models->second);
    for (int i = 0; i < 8; ++i)
        Tick();
    SoundingTrackData* old = track->GetSoundingTrackData();
    ASSERT_TRUE(old != nullptr && old->HoldsMixerChannel());

    Program recalled("");
    recalled.GetNameParameter().SetValue(ParameterValue(std::string("Recalled")), Object::ChangeTypeInternal,
                                         false);
    ASSERT_EQ(recalled.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    recalled.GetPatches().GetPatch(0)->SetType(models->second);
    TavuProtocolMessage::Program message;
    recalled.Store(message);

    // Made at start-up in the program: the transition manager and the
    // background queue's first nodes.
    ASSERT_NE(SstManager::GetInstance(), nullptr);
    ASSERT_TRUE(engine->GetBackgroundTaskQueue().Push([] {}, false));
    ASSERT_TRUE(engine->GetBackgroundTaskQueue().ExecuteOne());

    std::atomic<bool> done{false};
    std::thread background(
        [&]
        {
            while (!done.load())
            {
                if (!engine->GetBackgroundTaskQueue().ExecuteOne())
                    std::this_thread::yield();
                BackgroundDeletion::DeleteScheduled();
            }
        });
    long heapCalls = -1;
    bool sounds = false;
    std::thread slice(
        [&]
        {
            (static_cast<SubRateEngine*>(engine)->*startSubRateHere)();
            Testing::StartCountingHeapCalls();
            // Bounded: the step and the activation take a few ticks each.
            for (int i = 0; i < 200000 && !sounds; ++i)
            {
                Tick();
                const SoundingTrackData* data = track->GetSoundingTrackData();
                sounds = track->GetProgram()->GetNameParameter().GetValue().GetString() == "Recalled" &&
                         data != nullptr && data != old && data->HoldsMixerChannel() &&
                         track->GetProgram()->GetSoundingTrackData() == data;
                if (!sounds)
                    std::this_thread::yield();
            }
            heapCalls = Testing::StopCountingHeapCalls();
            engine->StopSubRate();
        });
    // Asked for on this thread, as an RPC worker does.
    track->GetProgramContainer().ReadFromBuffer(message.SerializeAsString());
    slice.join();
    done.store(true);
    background.join();
    EXPECT_TRUE(sounds) << "the recalled program sounds";
    EXPECT_EQ(heapCalls, 0) << "in the slice, from the request until the recalled program sounds";
    BackgroundDeletion::DeleteScheduled();
}

// A track about to sound gets its sounding data on the background thread
// while the slice runs; the slice, which turns the track on once they are
// made, takes them over without a heap call until the track sounds.
TEST_F(InstrumentTrackConcurrencyTest, SoundingDataMadeOnTheBackgroundThreadAreTakenByTheSlice)
{
    void (SubRateEngine::*startSubRateHere)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
    performance->Activate(0, true);
    InstrumentTrack* track = AddInstrumentTrack();
    GivePatch(track, models->second);
    for (int i = 0; i < 8; ++i)
        Tick();
    ASSERT_TRUE(track->GetSoundingTrackData() != nullptr &&
                track->GetSoundingTrackData()->HoldsMixerChannel());
    track->GetEnable().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    for (int i = 0; i < 40 && track->GetSoundingTrackData() != nullptr; ++i)
        Tick();
    ASSERT_EQ(track->GetSoundingTrackData(), nullptr);
    BackgroundDeletion::DeleteScheduled();

    std::atomic<bool> made{false};
    long heapCalls = -1;
    bool sounds = false;
    std::thread slice(
        [&]
        {
            (static_cast<SubRateEngine*>(engine)->*startSubRateHere)();
            bool on = false;
            // Bounded: the activation takes a few ticks once the track is on.
            for (int i = 0; i < 200000 && !sounds; ++i)
            {
                if (!on && made.load())
                {
                    track->GetEnable().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
                    on = true;
                    Testing::StartCountingHeapCalls();
                }
                Tick();
                const SoundingTrackData* data = track->GetSoundingTrackData();
                sounds = on && data != nullptr && data->HoldsMixerChannel();
                if (!sounds)
                    std::this_thread::yield();
            }
            heapCalls = on ? Testing::StopCountingHeapCalls() : -1;
            engine->StopSubRate();
        });
    std::thread background(
        [&]
        {
            performance->PrepareSoundingTrackData();
            made.store(true);
        });
    background.join();
    slice.join();
    EXPECT_TRUE(sounds) << "the track sounds";
    EXPECT_FALSE(track->HasPreparedSoundingTrackData()) << "taken by the slice";
    EXPECT_EQ(heapCalls, 0) << "in the slice, from turning the track on until it sounds";
    BackgroundDeletion::DeleteScheduled();
}

// Told of each recalled program on the background thread, before the slice
// takes it over; one that leaves meanwhile is told no more once it has left.
class RecordingPreparer : public ProgramBindingPreparer
{
  public:
    void PrepareProgramBindings(InstrumentTrack& track, Program& program) override
    {
        if (left.load())
            toldAfterLeaving.fetch_add(1);
        if (track.GetProgram().get() == &program)
            toldTooLate.fetch_add(1);
        program.GetTranspose().ReserveListenerRoom(1);
        told.fetch_add(1);
    }

    std::atomic<int> told{0};
    std::atomic<int> toldTooLate{0};
    std::atomic<int> toldAfterLeaving{0};
    std::atomic<bool> left{false};
};

TEST_F(InstrumentTrackConcurrencyTest, APreparerIsToldOfEachRecallBeforeTheSliceAndNotAfterItLeaves)
{
    performance->Activate(0, true);
    InstrumentTrack* track = AddInstrumentTrack();
    GivePatch(track, models->second);
    TavuProtocolMessage::Program message;
    track->GetProgram()->Store(message);
    const std::string stored = message.SerializeAsString();

    RecordingPreparer staying;
    RecordingPreparer leaving;
    InstrumentTrack::GetProgramBindingPreparers().Add(&staying);
    InstrumentTrack::GetProgramBindingPreparers().Add(&leaving);
    std::atomic<bool> done{false};
    std::thread background(
        [&]
        {
            while (!done.load())
            {
                if (!engine->GetBackgroundTaskQueue().ExecuteOne())
                    std::this_thread::yield();
                BackgroundDeletion::DeleteScheduled();
            }
        });
    std::thread slice(
        [&]
        {
            while (!done.load())
            {
                ++AudioTick::sCurrent;
                host->GetWorkingParams().tick = AudioTick::sCurrent;
                Testing::RunSubRateTasks(*engine);
                performance->ProcessSubRate();
                Testing::RebuildChangedMixerChannelList(*performance);
                std::this_thread::yield();
            }
        });
    // One recall at a time, each waited for with a deadline; the third
    // races the leaving one's removal.
    for (int recall = 0; recall < 6; ++recall)
    {
        const int before = staying.told.load();
        track->GetProgramContainer().ReadFromBuffer(stored);
        if (recall == 2)
        {
            InstrumentTrack::GetProgramBindingPreparers().RemoveAndWait(&leaving);
            leaving.left.store(true);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (staying.told.load() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    done.store(true);
    slice.join();
    background.join();
    InstrumentTrack::GetProgramBindingPreparers().RemoveAndWait(&staying);
    Testing::DrainEngineQueues(*engine);
    EXPECT_GE(staying.told.load(), 6) << "each recall's program";
    EXPECT_TRUE(leaving.left.load());
    EXPECT_GE(leaving.told.load(), 1);
    EXPECT_EQ(staying.toldTooLate.load() + leaving.toldTooLate.load(), 0)
        << "told after the slice took it over";
    EXPECT_EQ(leaving.toldAfterLeaving.load(), 0);
}
} // namespace
} // namespace Quorvane
