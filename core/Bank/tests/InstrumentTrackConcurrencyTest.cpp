// A track's program let go by the slice and by another thread at once.
#include "Bank/DynamicTrack.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/Program.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "HeapCallCounter.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include "ProgramFreedWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
} // namespace
} // namespace Quorvane
