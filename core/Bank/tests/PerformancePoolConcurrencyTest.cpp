/*
 * Exercises the performance pool with real records, the background loader and the engine's
 * background task thread. Performances are fetched by row, edited, released and then watched until
 * another thread has read the record again. Since that work runs elsewhere, results are polled
 * with WaitFor, and where nothing should happen the test sleeps and looks again. The last test
 * also counts heap calls while a sounding slot lets go of an edited copy, because building and
 * freeing must stay out of the sub-rate slice.
 */
#include "Bank/Scale.h"

#include "Engine/SstManager.h"
#include "Engine/SubRateEngine.h"
#include "Engine/tests/SubRateTestSupport.h"
#include "HeapCallCounter.h"
#include "PerformancePoolFixture.h"
#include "ProgramFreedWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace Quorvane
{
namespace
{
using BankTest::PerformancePoolTest;
using BankTest::WaitFor;

TEST_F(PerformancePoolTest, PerformancesLoadFromTheirRecordsAndFailOnBadOnes)
{
    ASSERT_GT(grand, 0);
    EXPECT_STREQ(pool->GetName(), "Performances");
    // Just the two rows the fixture wrote, so the ids used below mean what the test expects.
    EXPECT_EQ(library.Query("select ID,DataType from SoundDatabase where DataType in (5,8) order by ID"),
              std::to_string(grand) + "|5\n" + std::to_string(organ) + "|5\n");

    Performance* loaded = pool->Get(grand, PoolLoader::LoadPriority3, nullptr);
    ASSERT_NE(loaded, nullptr);
    // At this priority the load has finished by the time Get returns, so the status is read
    // without waiting.
    EXPECT_EQ(loaded->GetStatus(), PoolObject::StatusLoaded);
    EXPECT_EQ(loaded->GetNameParameter().GetNativeValue(), "Grand");
    EXPECT_EQ(loaded->GetTempo().GetInt(), 9000);
    EXPECT_EQ(loaded->GetDatabaseRowId(), grand);
    EXPECT_EQ(pool->Get(grand, PoolLoader::LoadPriority3, nullptr), loaded) << "one object per row";
    EXPECT_EQ(loaded->GetReferenceCount(), 2);
    // Each Get took a reference, the second on the same object, so two are given back.
    loaded->ReleaseReference(false);
    loaded->ReleaseReference(false);

    // A record of another kind, a missing file, a file that does not parse, a row that does not exist.
    Scale scale;
    TavuProtocolMessage::Scale message;
    message.mutable_octave()->add_pitch_offset(1.0f);
    scale.Recall(message);
    const int64_t scaleRow = scale.WriteToDatabase(0, nullptr);
    ASSERT_GT(scaleRow, 0);
    // The row stays in the database while its file is gone.
    std::remove(FileOf(organ).c_str());
    const int64_t garbled = Write("Garbled", 12000);
    {
        std::ofstream out(FileOf(garbled), std::ios::binary | std::ios::trunc);
        out << "not a performance file";
    }
    for (const int64_t row : {scaleRow, organ, garbled, int64_t{999}})
    {
        Performance* bad = pool->Get(row, PoolLoader::LoadPriority3, nullptr);
        // A failed load still gives an object, marked as failed; callers must look at the status
        // and not for null.
        ASSERT_NE(bad, nullptr) << row;
        EXPECT_EQ(bad->GetStatus(), PoolObject::StatusLoadFailed) << row;
        bad->ReleaseReference(true);
    }
}

TEST_F(PerformancePoolTest, AnEditedPerformanceReturnedToThePoolIsReadAgain)
{
    Performance* performance = pool->Get(grand, PoolLoader::LoadPriority3, nullptr);
    ASSERT_EQ(performance->GetStatus(), PoolObject::StatusLoaded);
    // Hung in the tree for the edit, since undo finds objects by path, and taken off again before
    // the release.
    rootObject.AddChildObject(performance, -1);
    performance->GetTempo().SetValue(ParameterValue(15000), Object::ChangeTypeUser, false);
    ASSERT_EQ(performance->GetTempo().GetInt(), 15000);
    ASSERT_TRUE(performance->HasBeenEdited());
    rootObject.RemoveChildObject(0, 1, false);

    // The last reference goes while the object holds edits, so the pool must bring it back to the
    // record's 9000 before someone else gets it.
    performance->ReleaseReference(false);
    ASSERT_TRUE(pool->IsObjectInPool(performance)) << "kept as a suggestion";
    EXPECT_TRUE(WaitFor(
        [&]
        {
            return performance->GetStatus() == PoolObject::StatusLoaded &&
                   performance->GetTempo().GetInt() == 9000;
        }));
    EXPECT_FALSE(performance->GetPerformanceUndoManager().CanUndo());

    // An unedited one stays as it is.
    Performance* again = pool->Get(grand, PoolLoader::LoadPriorityNone, nullptr);
    EXPECT_EQ(again, performance);
    // An internal change does not count as an edit, so this value tells whether the record was
    // read again: a reload would bring back 9000.
    again->GetTempo().SetValue(ParameterValue(11000), Object::ChangeTypeInternal, false);
    again->ReleaseReference(false);
    // Leaves the background thread time to do the reload that must not happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(again->GetTempo().GetInt(), 11000);
}

TEST_F(PerformancePoolTest, AnEditedCopyASlotLetsGoInTheSliceIsRevertedAndFreedOnTheBackgroundThread)
{
    Performance* performance = pool->Get(grand, PoolLoader::LoadPriority3, nullptr);
    ASSERT_EQ(performance->GetStatus(), PoolObject::StatusLoaded);
    rootObject.AddChildObject(performance, -1);
    performance->GetTempo().SetValue(ParameterValue(15000), Object::ChangeTypeUser, false);
    rootObject.RemoveChildObject(0, 1, false);
    ASSERT_TRUE(performance->HasBeenEdited());
    // As a change away from it does: the edited copy leaves its pool.
    pool->RemoveObjectFromPool(performance);
    SstManager* manager = SstManager::GetInstance();
    manager->CompletePerformanceChange(performance, 0);
    // From here the slot has the remaining reference, so emptying the slot is what ends the
    // object's use.
    performance->ReleaseReference(false);
    ASSERT_EQ(manager->GetSlotPerformance(0), performance);
    // Set up while the object is alive; it later tells when and on which thread the object was
    // freed.
    Testing::FreedWatch freed(*performance);

    // This thread is the served sub-rate thread while the slots let go.
    void (SubRateEngine::*start)() = &Testing::ManualSubRateEngine::StartSubRateOnCallingThread;
    (static_cast<SubRateEngine*>(engine)->*start)();
    // The count covers the shutdown alone; the checks themselves may allocate.
    Testing::StartCountingHeapCalls();
    manager->Shutdown();
    const long calls = Testing::StopCountingHeapCalls();
    engine->StopSubRate();
    EXPECT_EQ(calls, 0) << "neither the fresh copy built nor the edited one freed in the slice";
    EXPECT_EQ(manager->GetSlotPerformance(0), nullptr);

    // The slot is already empty, but the object is freed later, so both the watch and the
    // manager's count of retiring performances are awaited.
    EXPECT_TRUE(WaitFor([&] { return freed.IsFreed() && manager->GetNumRetiring() == 0; }));
    EXPECT_NE(freed.FreedOn(), std::this_thread::get_id()) << "freed on the background thread";
    EXPECT_TRUE(WaitFor(
        [&]
        {
            // The edited copy had left the pool, so what is found under the row now is a different
            // object.
            auto* fresh = dynamic_cast<Performance*>(pool->FindObject(grand));
            return fresh != nullptr && fresh->GetStatus() == PoolObject::StatusLoaded &&
                   fresh->GetTempo().GetInt() == 9000;
        }))
        << "the record read again into a fresh copy";
}

} // namespace
} // namespace Quorvane
