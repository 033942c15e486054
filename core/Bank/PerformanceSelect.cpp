#include "Bank/PerformanceSelect.h"

#include "Bank/Performance.h"
#include "Bank/PerformancePool.h"
#include "Engine/Engine.h"
#include "Engine/SstManager.h"
#include "Object/ListenerRoom.h"
#include "Object/SubRateTasks.h"
#include "Object/UndoManager.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <mutex>

namespace Quorvane
{
namespace
{
constexpr int kSelectablePerformanceTypes[] = {TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE, 0};

// The engine's background task queue, or the caller when there is no engine
// thread to run it.
void PushBackgroundTask(const InlineTask& task)
{
    Engine* engine = Engine::GetInstance();
    if (engine == nullptr || !engine->GetBackgroundTaskQueue().Push(task, false))
        task();
}

void ChangeSoundingPerformance(Performance* performance)
{
    if (SstManager* sounds = SstManager::GetInstance())
        sounds->ChangeCurrentPerformance(performance);
}
} // namespace

// --- PerformanceBindingPreparation -------------------------------------------------

ListenerList<PerformanceBindingPreparation>& PerformanceBindingPreparation::Started()
{
    // Never destroyed: a section may stop as statics go at exit.
    static auto* started = new ListenerList<PerformanceBindingPreparation>();
    return *started;
}

void PerformanceBindingPreparation::Start()
{
    Started().Add(this);
}

void PerformanceBindingPreparation::Stop()
{
    Started().RemoveAndWait(this);
}

void PerformanceBindingPreparation::PrepareAll(Performance& performance)
{
    ListenerRoom room;
    Started().Notify([&](PerformanceBindingPreparation* preparation)
                     { preparation->mFunction(performance, room); });
    room.Make();
}

// --- PerformanceSelectorParameterDescriptor ------------------------------------

PerformanceSelectorParameterDescriptor::PerformanceSelectorParameterDescriptor()
    : DatabaseSelectorParameterDescriptor("PerformanceSelectorParameterDescriptor",
                                          kSelectablePerformanceTypes, false)
{
}

PerformanceSelectorParameterDescriptor& PerformanceSelectorParameterDescriptor::GetInstance()
{
    // Kept for the program's life, like the other selectors.
    static auto* instance = new PerformanceSelectorParameterDescriptor();
    return *instance;
}

std::string PerformanceSelectorParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() == ParameterValue::TypeInt64 && value.GetInt64() != 0)
    {
        PerformancePool* pool = PerformancePool::GetInstance();
        const int64_t row = value.GetInt64();
        if (pool != nullptr && pool->IsObjectInPool(row))
        {
            PoolObject* object = pool->GetPoolObject(row, PoolLoader::LoadPriorityNone, nullptr);
            std::string text = "None";
            auto* performance = dynamic_cast<Performance*>(object);
            if (performance != nullptr && performance->GetStatus() == PoolObject::StatusLoaded)
                text = performance->GetNameParameter().GetNativeValue();
            if (object != nullptr)
                object->ReleaseReference(false);
            return text;
        }
    }
    return DatabaseSelectorParameterDescriptor::ConvertValueToText(value);
}

// --- PerformanceSelect -------------------------------------------------------------

struct PerformanceSelect::Life
{
    // Held only for the short sub-rate hand-over and by the destructor.
    std::mutex mutex;
    PerformanceSelect* owner;
};

PerformanceSelect::PerformanceSelect(const char* name) : ServerObject(name), mLife(std::make_shared<Life>())
{
    mLife->owner = this;
    RegisterParameter(mSelect, "Select", &PerformanceSelectorParameterDescriptor::GetInstance(),
                      ParameterValue(0LL), Enabled);
    if (PerformancePool* pool = PerformancePool::GetInstance())
    {
        Performance* empty = pool->Get(0, PoolLoader::LoadPriorityNone, nullptr);
        ReplacePerformance(empty);
    }
    mLibrary.Join(SoundLibraryBase::GetEngineSoundLibrary(), this);
}

PerformanceSelect::~PerformanceSelect()
{
    StopTimer();
    {
        std::lock_guard<std::mutex> lock(mLife->mutex);
        mLife->owner = nullptr;
    }
    if (Performance* held = mPerformance.Get())
        held->RemoveListener(this);
    // A notice another thread has begun reads the selection and the held
    // performance: it ends before they go. Not on the sub-rate thread, which
    // never waits and which deletes the selector inside a task, holding the
    // sub-rate lock: a notice that reloads the performance blocks the
    // sub-rate processing, which takes that lock, and would wait for it.
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
        mLibrary.Leave(this);
    else
        mLibrary.LeaveAndWait(this);
    RemoveChildObject(0, GetNumChildObjects(), false);
    mHeld.store(nullptr, std::memory_order_release);
    mPerformance.Reset(nullptr);
}

void PerformanceSelect::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mSelect)
        StartTimer(kDebounceMs);
    ServerObject::HandleChildValueChanged(child, changeType);
}

void PerformanceSelect::TimerCallback()
{
    StopTimerInternal(false);
    // The row as the debounce ends; a later change starts the timer again.
    PushBackgroundTask([life = mLife, row = mSelect.GetNativeValue()] { ChangePerformance(life, row); });
}

void PerformanceSelect::StartChangePerformance()
{
    ChangePerformance(mLife, mSelect.GetNativeValue());
}

void PerformanceSelect::ChangePerformance(const std::shared_ptr<Life>& life, int64_t row)
{
    PerformancePool* pool = PerformancePool::GetInstance();
    if (pool == nullptr)
        return;
    auto* performance =
        static_cast<Performance*>(pool->GetPoolObject(row, PoolLoader::LoadPriority3, nullptr));
    if (performance != nullptr)
    {
        performance->SetDatabaseRowId(row);
        // Made here, not in the slice the chosen performance first sounds in.
        bool chosenNow = false;
        {
            std::lock_guard<std::mutex> lock(life->mutex);
            chosenNow =
                life->owner != nullptr && life->owner->mHeld.load(std::memory_order_acquire) != performance;
        }
        if (chosenNow)
        {
            performance->PrepareSoundingTrackData();
            // For the selector and the panel sections, which listen to it
            // from the slice on.
            performance->ReserveListenerRoom(16);
            performance->GetTracks().ReserveSignalListenerRoom(4);
            performance->GetBuses().ReserveSignalListenerRoom(4);
            // And for what they bind to inside it there.
            PerformanceBindingPreparation::PrepareAll(*performance);
        }
    }
    // The use taken above goes over to ReplacePerformance, which drops it,
    // or is given back when the selector has gone meanwhile.
    SubRateTasks::PushTask(
        [life, performance]
        {
            std::lock_guard<std::mutex> lock(life->mutex);
            if (life->owner != nullptr)
                life->owner->ReplacePerformance(performance);
            else if (performance != nullptr)
                performance->ReleaseReference(false);
        },
        true);
}

void PerformanceSelect::PrepareReactivation()
{
    Performance* held = nullptr;
    {
        // Only for the use: the slice replaces the held one under this lock.
        std::lock_guard<std::mutex> lock(mLife->mutex);
        held = mHeld.load(std::memory_order_acquire);
        if (held != nullptr)
            held->AddReference();
    }
    if (held == nullptr)
        return;
    held->PrepareSoundingTrackData();
    held->ReleaseReference(false);
}

void PerformanceSelect::ReplacePerformance(Performance* performance)
{
    if (performance != nullptr && performance == mPerformance.Get())
    {
        performance->ReleaseReference(false);
        return;
    }
    if (performance == nullptr && mPerformance.Get() == nullptr)
        return;
    PoolObjectPointer<Performance> previous(mPerformance.Get());
    if (previous)
        previous->RemoveListener(this);
    mPerformance.Reset(performance);
    mHeld.store(performance, std::memory_order_release);
    if (performance != nullptr)
    {
        performance->SetName(kObjectName);
        const int index = previous ? GetIndexOfChildObject(previous.Get()) : -1;
        if (index >= 0)
            ReplaceChildObject(index, performance, false);
        else
            AddChildObject(performance, -1);
        // On the sub-rate thread the chosen one sounds in this same step:
        // as a task of its own it could wait for a later tick, and a note
        // played once the choice is seen would go to the old performance,
        // which dies with it.
        if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
            ChangeSoundingPerformance(performance);
        else
            SubRateTasks::PushTask([performance] { ChangeSoundingPerformance(performance); }, true);
        performance->ReleaseReference(false);
        performance->AddListener(this);
    }
    else if (previous)
    {
        const int index = GetIndexOfChildObject(previous.Get());
        if (index >= 0)
            RemoveChildObject(index, 1, false);
    }
}

void PerformanceSelect::ObjectDatabaseIdChanged(Object* object)
{
    Performance* held = mHeld.load(std::memory_order_acquire);
    if (object == nullptr || object != held)
        return;
    mSelect.SetValue(ParameterValue(static_cast<long long>(held->GetDatabaseRowId())), ChangeTypeInternal,
                     false);
}

void PerformanceSelect::SoundLibrarySoundChanged(SoundLibraryBase* /*library*/,
                                                 const SoundLibraryBase::RowSet& rows)
{
    const int64_t row = mSelect.GetNativeValue();
    Performance* held = mHeld.load(std::memory_order_acquire);
    if (row == 0 || held == nullptr || !rows.Contains(row) || held->IsWritingToDatabase())
        return;
    // Read at once on the thread that tells: the performance's own notice of
    // its record runs on that thread too, one after the other, never beside
    // it. Never on the sub-rate thread, which does no I/O. The performance
    // holds the sub-rate processing off while it recalls.
    auto reload = [row](Performance* performance)
    {
        if (performance->GetDatabaseRowId() != row)
            return;
        performance->CopyFromDatabase(row, ChangeTypeInternal);
        if (UndoManagerBase* undo = performance->GetUndoManager())
            undo->ClearUndoHistory();
    };
    if (UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        // A use of its own keeps the performance while the task waits, even
        // when the selector lets it go meanwhile.
        held->AddReference();
        PushBackgroundTask(
            [reload, held]
            {
                reload(held);
                held->ReleaseReference(false);
            });
    }
    else
        reload(held);
}
} // namespace Quorvane
