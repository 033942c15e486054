/*
 * Brings pooled programs and performances back in line with edited records, and rewrites a stored
 * performance after loading its original programs. A refresh only marks a pooled object as not
 * loaded and queues it for the loader. The rewrite depends on its order: cancel a pending load,
 * copy and edit the record with the sub-rate thread held off, let that thread run again until the
 * programs have arrived, then save to the same row.
 */
#include "Bank/SoundModelPools.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/PerformancePool.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/ProgramPool.h"
#include "Object/SubRateTasks.h"
#include "Storage/SubRateBlocker.h"

#include <chrono>
#include <thread>

namespace Quorvane
{

namespace
{
// The status changes before the request is queued, so the loader cannot meet an object still
// marked as loaded. Without a loader the object just stays marked as not loaded.
void QueueReload(PoolObject* object)
{
    object->SetStatus(PoolObject::StatusNotLoaded);
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->AddLoadRequest(object, PoolLoader::LoadPriority0);
}

constexpr int kProgramChangeWaitMs = 10000;

// Visits instrument tracks that have a program, in list order, and skips empty slots and other
// track types. TakeArrivedProgramNames counts on this order to match tracks with names.
template <class F> void ForEachInstrumentProgram(Performance& performance, F visit)
{
    TrackList& tracks = performance.GetTracks();
    for (int i = 0; i < tracks.GetNumChildObjects(); ++i)
    {
        DynamicTrack* slot = tracks.GetChild(i);
        auto* track = slot != nullptr && slot->GetType() == TrackTypeInstrument
                          ? dynamic_cast<InstrumentTrack*>(slot->GetTrack())
                          : nullptr;
        if (track != nullptr && track->GetProgram() != nullptr)
            visit(*track);
    }
}

// The tracks take up their programs through the sub-rate and background
// threads; the performance is saved only once every one has arrived.
bool WaitForProgramChanges(Performance& performance)
{
    // Up to 10000 rounds with a sleep of 1 ms each, so giving up takes at least about ten seconds.
    // The caller's sub-rate block must have ended by now, because the tasks pushed here need that
    // thread.
    for (int i = 0; i < kProgramChangeWaitMs; ++i)
    {
        bool pending = false;
        // The task writes to `pending` by reference, which is valid because the call waits for it
        // to finish.
        const bool asked = SubRateTasks::PushTaskAndWait(
            [&]
            {
                ForEachInstrumentProgram(
                    performance, [&](InstrumentTrack& track)
                    { pending = pending || track.GetProgramChangeInProgress() != nullptr; });
            });
        // Tested before `pending`, which is still false if the task did not run and would pass for
        // a finished change.
        if (!asked)
            return false;
        if (!pending)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The names the tracks hold now, where a record was found for them.
void TakeArrivedProgramNames(Performance& performance, std::vector<std::string>& names)
{
    std::size_t k = 0;
    ForEachInstrumentProgram(performance,
                             [&](InstrumentTrack& track)
                             {
                                 // rfind from position 0 can match only at the start, so this is a
                                 // prefix test. Names marked as missing are kept as they are.
                                 if (k < names.size() && names[k].rfind("(!!! missing", 0) != 0)
                                 {
                                     const ParameterValue name =
                                         track.GetProgram()->GetNameParameter().GetValue();
                                     names[k] = name.IsString() ? name.GetString() : std::string();
                                 }
                                 // Counts skipped names too, so later tracks keep their index:
                                 // with three tracks and names[1] marked missing, names[0] and
                                 // names[2] are replaced.
                                 ++k;
                             });
}
} // namespace

void SoundModelPools::RefreshObjectInPool(int dataType, long long row)
{
    if (dataType == TavuProtocolMessage::SoundDatabase::DATA_TYPE_PROGRAM)
    {
        ProgramPool* pool = ProgramPool::GetInstance();
        // A row that is not pooled has no copy to renew, so it ends here before a reference is
        // taken.
        if (pool == nullptr || !pool->IsObjectInPool(row))
            return;
        if (Program* program = pool->Get(row, PoolLoader::LoadPriority3, nullptr))
        {
            QueueReload(program);
            program->ReleaseReference(false);
        }
        return;
    }
    if (dataType != TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE)
        return;
    PerformancePool* pool = PerformancePool::GetInstance();
    if (pool == nullptr || !pool->IsObjectInPool(row))
        return;
    auto* performance =
        dynamic_cast<Performance*>(pool->GetPoolObject(row, PoolLoader::LoadPriority3, nullptr));
    if (performance == nullptr)
        return;
    // Set for a sounding performance as well; only the reload below depends on the idle state.
    performance->SetDatabaseRowId(row);
    // A sounding performance is not reloaded under the player.
    if (performance->GetSstState() == SstStateMachine::SstStateIdle)
        QueueReload(performance);
    performance->ReleaseReference(false);
}

// Returns the row that was selected, so that the caller can hand it to SelectCurrentPerformance
// after the edit. The result is 0 both without a selector and when nothing was selected.
long long SoundModelPools::DeselectCurrentPerformance()
{
    if (mCurrentPerformance == nullptr)
        return 0;
    DatabaseIdParameter& select = mCurrentPerformance->GetSelect();
    const long long current = select.GetNativeValue();
    select.SetValue(ParameterValue(0LL), Object::ChangeTypeInternal, false);
    return current;
}

void SoundModelPools::SelectCurrentPerformance(long long row)
{
    if (mCurrentPerformance != nullptr)
        mCurrentPerformance->GetSelect().SetValue(ParameterValue(row), Object::ChangeTypeInternal, false);
}

bool SoundModelPools::UpdateProgramInPerformance(long long row, bool makeBackup,
                                                 SoundLibraryBase::UpdateProgramInPerformanceRecord& record)
{
    PerformancePool* pool = PerformancePool::GetInstance();
    auto* performance =
        pool != nullptr
            ? dynamic_cast<Performance*>(pool->GetPoolObject(row, PoolLoader::LoadPriority3, nullptr))
            : nullptr;
    if (performance == nullptr)
        return false;
    // A load still to come would recall the performance while it is edited
    // here; it loads the edited record afterwards instead.
    PoolLoader* loader = PoolLoader::GetInstance();
    // Remembered until the end, where the cancelled load is queued again whether or not the edit
    // succeeded.
    const bool unloaded = performance->GetStatus() != PoolObject::StatusLoaded;
    if (unloaded && loader != nullptr)
        loader->CancelLoadRequest(performance, true);
    bool edited = false;
    Poco::UUID uuid;
    {
        // The deselection takes effect later; until then the engine may
        // still be playing this performance, so it is held off while the
        // performance changes under it.
        ScopedSubRateBlock block(true);
        performance->SetDatabaseRowId(row);
        // A row that holds no performance is left as it is.
        edited = performance->CopyFromDatabase(row, Object::ChangeTypeInternal);
        if (edited)
        {
            // Taken straight after the copy and before a backup is written, then handed to the
            // final save of this row.
            uuid = performance->GetDatabaseUuid();
            record.performance_row_id = row;
            record.backup_row_id = 0;
            if (makeBackup)
            {
                StringParameter& name = performance->GetNameParameter();
                // The backup is written under a changed name and before the programs are replaced,
                // so it holds the old programs: "Lead" is saved as "Lead_bak". The original value
                // is put back afterwards, so the final save does not carry the suffix.
                const ParameterValue original = name.GetValue();
                const std::string text = original.IsString() ? original.GetString() : std::string();
                name.SetValue(ParameterValue(text + "_bak"), Object::ChangeTypeInternal, false);
                record.backup_row_id = performance->WriteToDatabase(0, nullptr);
                name.SetValue(original, Object::ChangeTypeInternal, false);
            }
            // Fills both name lists; the new names are revised once the programs have arrived.
            performance->LoadOriginalProgram(&record.old_program_names, &record.new_program_names);
        }
    }
    // Programs that never arrive would be saved as they were: the row stays.
    edited = edited && WaitForProgramChanges(*performance);
    if (edited)
    {
        TakeArrivedProgramNames(*performance, record.new_program_names);
        performance->WriteToDatabase(row, &uuid);
    }
    if (unloaded)
        QueueReload(performance);
    performance->ReleaseReference(false);
    return edited;
}

} // namespace Quorvane
