/*
 * Tests the selector that turns a chosen row into the current, sounding performance, along with
 * what restarts or rewrites such performances. A selection waits out its debounce, is fetched from
 * the pool and then changes over on the sub-rate thread, so the tests poll for the result. The
 * selector, the performance it holds and the slots are touched through OnSubRate, which runs a
 * task on that thread and waits for it. Other tests cover library notices arriving while a
 * selector is deleted, sounding data prepared ahead of a restart, and updating a program inside a
 * stored performance.
 */
#include "Bank/InstrumentTrack.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Program.h"
#include "Bank/SoundModelPools.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "CostProfile/CpuInfo.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/SstManager.h"
#include "MIDI/MidiMessageContext.h"
#include "Storage/SubRateBlocker.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "Util/tests/support/HeapCallCounter.h"
#include "Util/tests/support/HeldGate.h"
#include "platform/DspLink/DspLinkControl.h"

#include "PerformancePoolFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// Paced by the wall clock: the selection's 50 ms debounce and the DSP
// stand-in's ticks, which drive the sub-rate thread that makes the
// selected performance current.
namespace Quorvane
{
namespace
{
using BankTest::PerformancePoolTest;
using BankTest::WaitFor;
namespace Control = Platform::DspLinkControl;

class PerformanceSelectTest : public PerformancePoolTest
{
  protected:
    // Brings the DSP up on top of the pool fixture and starts the sub-rate thread, and only then
    // makes the selector, which has to be created on that thread.
    void SetUp() override
    {
        PerformancePoolTest::SetUp();
        ::testing::internal::CaptureStdout();
        CpuInfo::GetInstance()->Initialize(720, 430);
        ::testing::internal::GetCapturedStdout();
        Control::Reset();
        Control::SetVirtualTime(false);
        AudioTick::sCurrent = 1;
        engine->InitializeSubRate();
        ::testing::internal::CaptureStdout();
        // The result is kept and checked after the capture has ended; a failed assertion in
        // between would return with the output still captured.
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(woke);
        engine->StartSubRate();
        OnSubRate([this] { select = std::make_unique<PerformanceSelect>("Performance Select"); });
        rootObject.AddChildObject(select.get(), -1);
    }
    // Undoes SetUp backwards. The selector and the slots go first, while the sub-rate thread still
    // runs and can do it, then the thread, the DSP and at last the pool fixture.
    void TearDown() override
    {
        OnSubRate(
            [this]
            {
                // Some tests have already removed and deleted the selector; then there are no
                // children to remove and the reset does nothing.
                rootObject.RemoveChildObject(0, rootObject.GetNumChildObjects(), false);
                select.reset();
                SstManager::GetInstance()->Shutdown();
            });
        engine->StopSubRate();
        engine->UninitializeSubRate();
        ::testing::internal::CaptureStdout();
        DspIf::ShutdownDsp(0);
        ::testing::internal::GetCapturedStdout();
        Control::Reset();
        PerformancePoolTest::TearDown();
    }
    // The held performance and the sounding slots change on the sub-rate
    // thread only; the test looks at them there.
    void OnSubRate(const std::function<void()>& look)
    {
        // Returns after the task has run, which is why callers can pass references to their locals
        // and read them straight afterwards.
        ASSERT_TRUE(engine->GetSubRateTaskQueue().PushAndWaitForExecution([&look] { look(); }));
    }
    // Chooses a row the way a client does, as a user change; the change itself follows later.
    void Select(int64_t row)
    {
        select->GetSelect().SetValue(ParameterValue(static_cast<long long>(row)), Object::ChangeTypeUser,
                                     false);
    }
    bool Holds(int64_t row)
    {
        return WaitFor(
            [&]
            {
                bool holds = false;
                OnSubRate(
                    [&]
                    {
                        Performance* held = select->GetPerformance();
                        SstManager* sounds = SstManager::GetInstance();
                        // Both conditions are read within one task, so they describe the same
                        // moment: the selector holds the row's performance and the current slot
                        // plays it.
                        holds = held != nullptr && held->GetDatabaseRowId() == row &&
                                sounds->GetSlotPerformance(sounds->GetCurrentSlot()) == held;
                    });
                return holds;
            });
    }
    // The pointer is fetched on the sub-rate thread but used by the test outside it.
    Performance* Held()
    {
        Performance* held = nullptr;
        OnSubRate([&] { held = select->GetPerformance(); });
        return held;
    }
    // The slot's first word counts activations, so an unchanged count proves that the performance
    // was not restarted.
    uint32_t Activations(int slot)
    {
        uint32_t word = 0;
        OnSubRate([&] { word = SlotWord(slot, 0); });
        return word;
    }
    int CurrentSlot()
    {
        int slot = 0;
        OnSubRate([&] { slot = SstManager::GetInstance()->GetCurrentSlot(); });
        return slot;
    }

    std::unique_ptr<PerformanceSelect> select;
};

// Several changes within the debounce time must lead to one fetch, that of the last row, and
// choosing the same row again must change nothing.
TEST_F(PerformanceSelectTest, ABurstOfChangesSelectsOnceTheLastRow)
{
    ASSERT_EQ(select->GetNumChildObjects(), 2);
    EXPECT_STREQ(select->GetMutableChildObject(0)->GetName(), "Select");
    EXPECT_STREQ(select->GetMutableChildObject(1)->GetName(), "Object");
    EXPECT_EQ(Held()->GetDatabaseRowId(), 0) << "the empty performance of row 0";

    // The five changes follow each other far faster than 50 ms, so "Grand" is chosen twice and
    // still never fetched.
    for (const int64_t row : {organ, grand, organ, grand, organ})
        Select(row);
    ASSERT_TRUE(Holds(organ));
    Performance* held = Held();
    EXPECT_FALSE(pool->IsObjectInPool(grand)) << "the rows in between were never fetched";
    EXPECT_EQ(held->GetNameParameter().GetNativeValue(), "Organ");
    EXPECT_STREQ(held->GetName(), "Object");
    EXPECT_EQ(held->GetParent(), select.get());
    EXPECT_EQ(select->GetMutableChildObject(1), held);
    EXPECT_EQ(select->GetNumChildObjects(), 2);
    const int slot = CurrentSlot();
    EXPECT_EQ(SlotByte(slot, 4), 1) << "the slot's block is in use";
    EXPECT_EQ(held->GetReferenceCount(), 2) << "the selection's hold and the sounding slot";
    EXPECT_EQ(select->GetSelect().ValueToString(false), "Organ");

    // The same row again: the same object, nothing restarted.
    const uint32_t activations = Activations(slot);
    // Asks for the change directly, without a new value and without the debounce.
    select->StartChangePerformance();
    // An empty task: waiting for it gives a change queued before it the chance to run.
    OnSubRate([] {});
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(Activations(slot), activations);
    EXPECT_EQ(held->GetReferenceCount(), 2);

    Select(grand);
    ASSERT_TRUE(Holds(grand));
    EXPECT_EQ(select->GetNumChildObjects(), 2);
    // The replaced performance has left the tree, and "Object" is a single child again.
    EXPECT_EQ(held->GetParent(), nullptr);
}

// A selector leaves the library it joined, not whichever is the engine's
// when it goes.
TEST_F(PerformanceSelectTest, TheSelectorLeavesTheLibraryItJoined)
{
    ASSERT_TRUE(library.HasListener(select.get()));
    // Taken while the selector lives; later it serves as an address to look up.
    SoundLibraryBase::Listener* left = select.get();
    {
        BankTest::TemporarySoundLibrary other;
        // The second library makes itself the engine's when it is created, so the selector is
        // deleted while the engine points to a library it never joined.
        ASSERT_EQ(SoundLibraryBase::GetEngineSoundLibrary(), &other);
        OnSubRate(
            [this]
            {
                rootObject.RemoveChildObject(0, rootObject.GetNumChildObjects(), false);
                select.reset();
            });
        EXPECT_FALSE(other.HasListener(left));
    }
    EXPECT_FALSE(library.HasListener(left));
    // The second library is gone by now, so both places that refer to the engine's library are set
    // back for the teardown.
    SoundLibraryBase::SetEngineSoundLibrary(&library);
    DatabaseSelectorParameterDescriptor::SetSoundLibrary(&library);
}

// Holds the thread that tells the performance its record was read again
// until released.
class SelectNoticeHold : public Object::Listener, public Testing::HeldGate
{
  public:
    void ObjectInfoChanged(Object* /*object*/) override
    {
        // The exchange lets one notice through to the gate; later ones pass without blocking, or
        // the test could hang on a second one.
        if (mArmed.exchange(false))
            Hold();
    }
    // Called after the listener is added, so that the notice to be held is chosen by the test.
    void Arm() { mArmed = true; }

  private:
    std::atomic<bool> mArmed{false};
};

// Off the sub-rate thread, a selector waits for the library notice that is
// reloading its performance before it goes.
TEST_F(PerformanceSelectTest, DeletingTheSelectorWaitsForTheLibraryNoticeInIt)
{
    Select(grand);
    ASSERT_TRUE(Holds(grand));
    Performance* held = Held();
    SelectNoticeHold hold;
    held->AddListener(&hold);
    hold.Arm();
    // The notice reloads the performance, which in turn tells its listeners; that call is where
    // this thread gets stuck.
    std::thread notifier([this] { library.NotifySoundChanged(grand); });
    // From here on a library notice is known to be inside the selector.
    ASSERT_TRUE(hold.WaitEntered());

    OnSubRate([this] { rootObject.RemoveChildObject(0, rootObject.GetNumChildObjects(), false); });
    std::atomic<bool> deleted{false};
    // Deletion has to block, so it runs on a thread of its own and leaves the test free to release
    // the gate.
    std::thread deleter(
        [&]
        {
            select.reset();
            deleted = true;
        });
    // Time enough for a deletion that does not wait to finish and be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(deleted.load()) << "deleted while a library notice ran in it";
    // Must come before the joins: the deleter waits for the notifier, and the notifier waits for
    // this.
    hold.Release();
    deleter.join();
    notifier.join();
    EXPECT_TRUE(deleted.load());
    held->RemoveListener(&hold);
    // Removing a listener does not end a call already under way in it, and the listener is a
    // local, so the test waits for such calls too.
    Object::WaitForNotificationsTo(&hold);
}

TEST_F(PerformanceSelectTest, AChangeStillQueuedWhenTheSelectorGoesGivesItsUseBack)
{
    // The debounce ends while the sub-rate thread is busy, and the selector
    // goes before the change it queued reaches it.
    OnSubRate(
        [this]
        {
            Select(organ);
            // With a debounce of 50 ms this keeps the sub-rate thread busy for 200 ms, long enough
            // for the change to be queued behind this task.
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * PerformanceSelect::kDebounceMs));
            rootObject.RemoveChildObject(0, rootObject.GetNumChildObjects(), false);
            select.reset();
        });
    ASSERT_TRUE(WaitFor([&] { return pool->FindObject(organ) != nullptr; }));
    // The queued change had taken a reference for a selector that no longer exists; unless it is
    // returned, the object could never leave the pool.
    EXPECT_TRUE(WaitFor([&] { return pool->FindObject(organ)->GetReferenceCount() == 0; }));
}

// Saving under a new row moves the record, the pool entry and the selection to that row while the
// sounding object stays the same.
TEST_F(PerformanceSelectTest, SavingAsANewRecordMovesTheSelectionWithoutReloading)
{
    Select(grand);
    ASSERT_TRUE(Holds(grand));
    Performance* held = Held();
    const int slot = CurrentSlot();
    const uint32_t activations = Activations(slot);
    held->GetTempo().SetValue(ParameterValue(13300), Object::ChangeTypeUser, false);

    const int64_t saved = held->WriteToDatabase(0, nullptr);
    ASSERT_GT(saved, organ);
    // Checked without waiting: the selection has moved by the time the write returns.
    EXPECT_EQ(select->GetSelect().GetNativeValue(), saved);
    // Longer than the debounce, so a change wrongly set off by the moved selection would show in
    // the checks that follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(pool->FindObject(saved), held);
    EXPECT_EQ(held->GetTempo().GetInt(), 13300) << "not read again";
    EXPECT_EQ(Activations(slot), activations) << "not restarted";
}

// A write to the selected row by someone else must be read into the performance already held,
// without replacing the object.
TEST_F(PerformanceSelectTest, AnotherClientStoringTheSelectedRecordReloadsIt)
{
    Select(grand);
    ASSERT_TRUE(Holds(grand));
    Performance* held = Held();
    held->GetOctaveShift().SetValue(ParameterValue(1), Object::ChangeTypeUser, false);
    ASSERT_TRUE(held->GetPerformanceUndoManager().CanUndo());

    // This one stands outside the pool, as another client's copy would, so the held performance
    // learns of the write through the library.
    Performance other("Other Client");
    ASSERT_TRUE(other.LoadFromDatabase(grand, true));
    other.GetTempo().SetValue(ParameterValue(14000), Object::ChangeTypeInternal, false);
    ASSERT_EQ(other.WriteToDatabase(grand, nullptr), grand);

    EXPECT_TRUE(WaitFor([&] { return held->GetTempo().GetInt() == 14000; }));
    // The old undo steps refer to values the reload has replaced, so they have to go.
    EXPECT_TRUE(WaitFor([&] { return !held->GetPerformanceUndoManager().CanUndo(); }));
    // The unsaved shift of 1 is lost with the reload; the record has 0.
    EXPECT_EQ(held->GetOctaveShift().GetInt(), 0);
    EXPECT_EQ(Held(), held);

    // Its own save is no reason to read it again.
    held->GetTranspose().SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    ASSERT_EQ(held->WriteToDatabase(grand, nullptr), grand);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(held->GetTranspose().GetInt(), 3);
}

// The selector's text comes from three places: the record's name if the row is not pooled, "None"
// while a pooled object is not loaded, and the object's own name once it is.
TEST_F(PerformanceSelectTest, TheTextShowsALoadedPerformancesNameAndNoneWhileItLoads)
{
    auto& descriptor = PerformanceSelectorParameterDescriptor::GetInstance();
    EXPECT_STREQ(descriptor.GetName(), "PerformanceSelectorParameterDescriptor");
    EXPECT_FALSE(descriptor.AllowUndo());
    EXPECT_EQ(descriptor.GetAssociatedDatabaseTypes()[0], 5);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(static_cast<long long>(grand))), "Grand")
        << "not pooled: the record's name";
    EXPECT_FALSE(pool->IsObjectInPool(grand)) << "converting never fetches";

    // Without a priority the object is in the pool but stays unloaded.
    Performance* waiting = pool->Get(grand, PoolLoader::LoadPriorityNone, nullptr);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(static_cast<long long>(grand))), "None");
    waiting->GetNameParameter().SetValue(ParameterValue(std::string("Renamed")), Object::ChangeTypeInternal,
                                         false);
    loader->AddLoadRequest(waiting, PoolLoader::LoadPriority3);
    // Set a second time because the load has put the record's name in place of the first renaming.
    waiting->GetNameParameter().SetValue(ParameterValue(std::string("Renamed")), Object::ChangeTypeInternal,
                                         false);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(static_cast<long long>(grand))), "Renamed")
        << "a loaded one shows its own name";
    // The one reference is the test's own, so the conversions kept none.
    EXPECT_EQ(waiting->GetReferenceCount(), 1);
    waiting->ReleaseReference(false);
}

TEST_F(PerformanceSelectTest, ARowWithoutAPerformanceHandsOverTheFailedObject)
{
    // The row stays, so it can still be chosen, but its object cannot be loaded.
    std::remove(FileOf(organ).c_str());
    Select(organ);
    ASSERT_TRUE(Holds(organ));
    // The selection goes through all the same: the failed object is held and current, and its
    // status tells the client why there is nothing to play.
    EXPECT_EQ(Held()->GetStatus(), PoolObject::StatusLoadFailed);
}

// Once the chosen performance hangs as "Object" a client sees it and plays:
// the notes dispatched in that same sub-rate step are already the chosen
// one's (it sounds, or it waits for its slot and keeps them), never the old
// one's, which dies and loses them.
TEST_F(PerformanceSelectTest, TheStepThatHangsTheChosenPerformanceMakesItTheOneThatTakesNotes)
{
    Select(organ);
    ASSERT_TRUE(Holds(organ));
    Performance* old = Held();
    auto* chosen = static_cast<Performance*>(pool->GetPoolObject(grand, PoolLoader::LoadPriority3, nullptr));
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(WaitFor([&] { return chosen->GetStatus() == PoolObject::StatusLoaded; }));
    // The row id is given by hand because this performance skips the selector's usual path, and
    // Holds compares row ids.
    chosen->SetDatabaseRowId(grand);

    uint8_t note[3] = {0x90, 60, 100};
    // Each flag starts with the value that would fail, so a task that did not run cannot pass.
    bool hung = false, takesNotes = false, oldTakesNotes = true;
    // Replacing, sending the note and looking at the states happen in one task, so no sub-rate
    // step can come in between and hide a gap.
    OnSubRate(
        [&]
        {
            SstManager* sounds = SstManager::GetInstance();
            select->ReplacePerformance(chosen);
            hung = select->GetMutableChildObject(1) == chosen;
            sounds->HandleMidiMessage(MidiMessageContext{}, SubRateMidiMessage{note, 3});
            const bool sounding = sounds->GetSlotPerformance(sounds->GetCurrentSlot()) == chosen &&
                                  chosen->GetSstState() == SstStateMachine::SstStateActive;
            // Either state keeps the note: the performance sounds in the current slot, or it is
            // pending and waits for one.
            takesNotes = sounding || sounds->GetPendingPerformance() == chosen;
            oldTakesNotes = old->GetSstState() == SstStateMachine::SstStateActive;
        });
    EXPECT_TRUE(hung);
    EXPECT_TRUE(takesNotes) << "the chosen performance is current or waits for its slot in the same step";
    EXPECT_FALSE(oldTakesNotes) << "the old performance takes only releases";
    ASSERT_TRUE(Holds(grand));
}

// Does nothing, so the heap calls counted during the restart belong to stopping and starting
// alone.
void NoRestartTask() {}

// A stop and restart of the sounding performance, which a sample change asks
// for, takes the sounding data the selector made off the slice; the old data
// go to the background thread. Not prepared, the slice makes them itself.
TEST_F(PerformanceSelectTest, ARestartTakesTheSoundingDataMadeOffTheSlice)
{
    // A budget the track fits in, set where it is used.
    OnSubRate([] { Testing::ConfigureEngineTestCost(); });
    Performance source("Source");
    ASSERT_EQ(source.GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    source.GetTracks().GetChild(0)->SetType(TrackTypeInstrument);
    // The track has to come from a stored record, because the selector chooses by row.
    const int64_t row = source.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto* track = dynamic_cast<InstrumentTrack*>(Held()->GetTracks().GetChild(0)->GetTrack());
    ASSERT_NE(track, nullptr);

    SstManager::SetReactivationPreparer(select.get());
    // Takes the selector out as the preparer on any way out of the test, a failed assertion
    // included, before TearDown deletes it.
    struct Uninstall
    {
        ~Uninstall() { SstManager::SetReactivationPreparer(nullptr); }
    } uninstall;
    // The same restart runs twice, first with data prepared and then without, and the heap count
    // tells the two apart.
    for (const bool prepared : {true, false})
    {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        if (prepared)
            SstManager::PrepareReactivation();
        EXPECT_EQ(track->HasPreparedSoundingTrackData(), prepared);
        const SoundingTrackData* sounding = nullptr;
        const SoundingTrackData* made = nullptr;
        long heapCalls = -1;
        OnSubRate(
            [&]
            {
                // The data in use before the restart, read in the same task so that nothing can
                // replace them in between.
                sounding = track->GetSoundingTrackData();
                Testing::StartCountingHeapCalls();
                SstManager::GetInstance()->DeactivatePerformanceRunTaskAndReactivate(&NoRestartTask,
                                                                                     &NoRestartTask, true);
                heapCalls = Testing::StopCountingHeapCalls();
                made = track->GetSoundingTrackData();
            });
        ASSERT_NE(sounding, nullptr) << "the track sounds before the restart";
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(static_cast<const SoundingInstrumentTrackData*>(made)->GetProgram(), track->GetProgram());
        // Prepared data serve one restart; the second round therefore starts with none.
        EXPECT_FALSE(track->HasPreparedSoundingTrackData());
        if (prepared)
            EXPECT_EQ(heapCalls, 0) << "the slice takes the data and hands the old ones on";
        else if (Testing::HeapCallsAreCounted())
            EXPECT_GT(heapCalls, 0) << "the slice makes the data itself";
    }
}

// Sub-rate hooks that count the blocks begun and still open.
struct UpdateBlockCount
{
    // Static, because the hooks are plain functions and have no object in which to keep a count.
    static inline int begins = 0;
    static inline int depth = 0;
    static void Begin() { ++begins, ++depth; }
    // With each begin matched by an end the depth is back at 0; a block left open would show as a
    // positive depth.
    static void End() { --depth; }
};

std::string UpdateNameOf(Object& parameter)
{
    return parameter.GetValue().GetString();
}

// Returns an empty name if the first track is not an instrument track. The performance must have
// at least one track.
std::string UpdateFirstProgramName(Performance& performance)
{
    auto* track = dynamic_cast<InstrumentTrack*>(performance.GetTracks().GetChild(0)->GetTrack());
    return track == nullptr ? std::string() : UpdateNameOf(track->GetProgram()->GetNameParameter());
}

// A stored performance carries its own copy of a program. The test saves the program again under
// another name, has the performance's record updated and checks the report, the backup, the
// rewritten row and the pooled object.
TEST_F(PerformanceSelectTest, APooledPerformanceTakesUpTheCurrentProgramAfterABackup)
{
    Program piano("Stored");
    piano.GetNameParameter().SetValue(ParameterValue(std::string("Piano")), Object::ChangeTypeInternal,
                                      false);
    const int64_t programRow = piano.WriteToDatabase(0, nullptr);
    ASSERT_GT(programRow, 0);

    Performance source("Source");
    ASSERT_EQ(source.GetTracks().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    source.GetTracks().GetChild(0)->SetType(TrackTypeInstrument);
    auto* track = dynamic_cast<InstrumentTrack*>(source.GetTracks().GetChild(0)->GetTrack());
    ASSERT_NE(track, nullptr);
    // Takes the program into the track as it is now, named "Piano"; this copy is what the
    // performance's record will keep.
    ASSERT_TRUE(track->GetProgram()->LoadFromDatabase(programRow, false));
    source.GetNameParameter().SetValue(ParameterValue(std::string("Stage")), Object::ChangeTypeInternal,
                                       false);
    const int64_t row = source.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);
    const Poco::UUID uuid = library.GetSoundDatabase()->GetUUID(row);

    // The program's record is saved again under another name.
    Program edited("Edited");
    ASSERT_TRUE(edited.LoadFromDatabase(programRow, false));
    edited.GetNameParameter().SetValue(ParameterValue(std::string("Piano v2")), Object::ChangeTypeInternal,
                                       false);
    ASSERT_EQ(edited.WriteToDatabase(programRow, nullptr), programRow);

    // The hooks are shared by the whole process, so the present ones are kept and put back once
    // the update has run.
    const SubRateBlocker::Hook begin = SubRateBlocker::GetBeginHook();
    const SubRateBlocker::Hook end = SubRateBlocker::GetEndHook();
    SubRateBlocker::Install(&UpdateBlockCount::Begin, &UpdateBlockCount::End);
    UpdateBlockCount::begins = 0;
    SoundModelPools pools;
    EXPECT_EQ(pools.DeselectCurrentPerformance(), 0) << "no selector, nothing selected";
    select->GetSelect().SetValue(ParameterValue(static_cast<long long>(organ)), Object::ChangeTypeInternal,
                                 false);
    pools.SetCurrentPerformanceSelect(select.get());
    // Returns the row that was selected and leaves 0 behind; the caller hands the row back
    // afterwards to select it again.
    EXPECT_EQ(pools.DeselectCurrentPerformance(), organ);
    EXPECT_EQ(select->GetSelect().GetNativeValue(), 0);
    SoundLibraryBase::UpdateProgramInPerformanceRecord record;
    EXPECT_TRUE(pools.UpdateProgramInPerformance(row, true, record));
    SubRateBlocker::Install(begin, end);
    pools.SelectCurrentPerformance(organ);
    EXPECT_EQ(select->GetSelect().GetNativeValue(), organ);
    // The update holds the sub-rate work off in one block, not one per step.
    EXPECT_EQ(UpdateBlockCount::begins, 1);
    EXPECT_EQ(UpdateBlockCount::depth, 0);

    EXPECT_EQ(record.performance_row_id, row);
    EXPECT_EQ(record.old_program_names, std::vector<std::string>{"Piano"});
    EXPECT_EQ(record.new_program_names, std::vector<std::string>{"Piano v2"});
    ASSERT_GT(record.backup_row_id, 0);
    EXPECT_NE(record.backup_row_id, row);
    // The backup is a new row after the others, with "_bak" added to the name, and the original
    // keeps its row and name.
    EXPECT_EQ(library.Query("SELECT ID, Name FROM SoundDatabase WHERE DataType = 5 ORDER BY ID"),
              std::to_string(grand) + "|Grand\n" + std::to_string(organ) + "|Organ\n" + std::to_string(row) +
                  "|Stage\n" + std::to_string(record.backup_row_id) + "|Stage_bak\n");
    // Keeping the UUID matters to whatever refers to the performance by it and not by its row.
    EXPECT_EQ(library.GetSoundDatabase()->GetUUID(row), uuid) << "saved over its own row";

    Performance reread("Reread");
    // Both records are read from the database into a separate performance, so the pooled object
    // cannot hide a wrong record.
    ASSERT_TRUE(reread.CopyFromDatabase(row, Object::ChangeTypeInternal));
    EXPECT_EQ(UpdateNameOf(reread.GetNameParameter()), "Stage");
    EXPECT_EQ(UpdateFirstProgramName(reread), "Piano v2");
    ASSERT_TRUE(reread.CopyFromDatabase(record.backup_row_id, Object::ChangeTypeInternal));
    EXPECT_EQ(UpdateFirstProgramName(reread), "Piano") << "the backup keeps the program it had";

    Performance* pooled = pool->Get(row, PoolLoader::LoadPriority3, nullptr);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetReferenceCount(), 1) << "the edit gave its reference back";
    EXPECT_TRUE(WaitFor([&] { return pooled->GetStatus() == PoolObject::StatusLoaded; }));
    EXPECT_EQ(UpdateFirstProgramName(*pooled), "Piano v2");
    pooled->ReleaseReference(true);

    // A row that holds no performance is not written over.
    const std::string before = library.Query("SELECT COUNT(*), MAX(ID) FROM SoundDatabase");
    // Emptied so that the names of the successful update cannot be taken for results of this one.
    record = {};
    EXPECT_FALSE(pools.UpdateProgramInPerformance(programRow, false, record));
    EXPECT_EQ(library.Query("SELECT COUNT(*), MAX(ID) FROM SoundDatabase"), before);
    // The row still holds a program, type 4, and has not been turned into a performance, type 5.
    EXPECT_EQ(library.Query("SELECT DataType FROM SoundDatabase WHERE ID = " + std::to_string(programRow)),
              "4\n");
    EXPECT_TRUE(record.new_program_names.empty());
}

} // namespace
} // namespace Quorvane
