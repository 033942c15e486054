/*
 * Keeps a linear history of transactions in mTransactions, split by mPosition: those below it can
 * be undone, those from it on can be redone. Perform runs an action first and records it only when
 * it succeeds, merged with the last one where the two allow it. Undo and Redo replay one
 * transaction and finish in EndUndoOrRedo, which moves mPosition. A failing action costs the whole
 * history, because the recorded steps may no longer match the objects. Where it can, the sub-rate
 * thread hands dropped entries to BackgroundDeletion rather than freeing them itself.
 */
#include "Object/UndoManager.h"
#include "Util/Mutex.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <algorithm>

namespace Quorvane
{

bool UndoManagerBase::Perform(UndoableAction* action, const std::string& /*transactionName*/)
{
    // Taking the action over means freeing it even when it is refused, so a caller must not touch
    // it after the call.
    delete action;
    return false;
}

namespace
{
// 0 and 1 stay free, as for object identifiers.
std::atomic<std::int64_t> sNextUndoManagerID{2};
} // namespace

Mutex UndoManager::instanceMutex;
std::set<const UndoManagerBase*> UndoManager::instances;
std::atomic<ChangeListener*> UndoManager::globalChangeListener{nullptr};
// Never enters `instances`, so IsValid and FindByID test for it by hand. Its limits stay at 1 unit
// and 1 transaction until SetMaxNumberOfStoredUnits is called: with 10-unit actions a second
// transaction brings the total to 20, over 1, and the first is dropped.
UndoManager UndoManager::defaultInstance{UndoManager::DefaultTag{}};

namespace
{

int SumUnits(const std::vector<std::unique_ptr<UndoableAction>>& actions)
{
    int units = 0;
    for (const auto& action : actions)
    {
        if (action)
            units += action->GetSizeInUnits();
    }
    return units;
}

} // namespace

// Runs the newest action first, since later ones may build on earlier ones. It stops at the first
// failure with the remaining actions still applied; the caller then clears the history.
bool UndoManager::ActionSet::Undo()
{
    for (auto it = mActions.rbegin(); it != mActions.rend(); ++it)
    {
        if (*it && !(*it)->Undo())
            return false;
    }
    return true;
}

int UndoManager::ActionSet::GetSizeInUnits() const
{
    return SumUnits(mActions);
}

UndoManager::UndoManager(int maximumUnits, int minimumTransactions)
    : mMaximumUnits(std::max(1, maximumUnits)), mMinimumTransactions(std::max(1, minimumTransactions)),
      mID(sNextUndoManagerID.fetch_add(1, std::memory_order_relaxed))
{
    if (ChangeListener* listener = globalChangeListener.load(std::memory_order_acquire))
        AddChangeListener(listener);
    RegisterWithInstances();
}

UndoManager::UndoManager(DefaultTag)
    : mIsDefault(true), mID(sNextUndoManagerID.fetch_add(1, std::memory_order_relaxed))
{
    if (ChangeListener* listener = globalChangeListener.load(std::memory_order_acquire))
        AddChangeListener(listener);
}

void UndoManager::RegisterWithInstances()
{
    MutexLock<Mutex> lock(instanceMutex);
    instances.insert(this);
}

void UndoManager::RetiredHistory::Take(std::vector<std::unique_ptr<ActionSet>>& transactions)
{
    // mSets is empty while the record is idle, so the swap leaves `transactions` empty without
    // freeing anything. The state must be busy before Schedule: the background thread would
    // otherwise fail its exchange and delete a record still in use.
    mSets.swap(transactions);
    mState.store(kBusy, std::memory_order_release);
    // The background thread empties the list after every wait.
    BackgroundDeletion::Schedule(*this);
}

void UndoManager::RetiredHistory::RunBackgroundDeletion()
{
    mSets.clear();
    int busy = kBusy;
    // The exchange fails when Release has marked the record orphaned; the manager is then gone and
    // the record frees itself. Both sides start from busy and only one exchange can win, so
    // exactly one of them deletes.
    if (!mState.compare_exchange_strong(busy, kIdle, std::memory_order_acq_rel))
        delete this;
}

void UndoManager::RetiredHistory::Release(RetiredHistory* record)
{
    int busy = kBusy;
    if (!record->mState.compare_exchange_strong(busy, kOrphaned, std::memory_order_acq_rel))
        delete record;
}

UndoManager::~UndoManager()
{
    RetiredHistory::Release(mRetired);
    if (!mIsDefault)
    {
        MutexLock<Mutex> lock(instanceMutex);
        instances.erase(this);
    }
}

// Compares addresses and never looks into the object, so the pointer may belong to a manager
// already destroyed.
bool UndoManager::IsValid(const UndoManagerBase* manager)
{
    if (manager == nullptr)
        return false;
    if (manager == &defaultInstance)
        return true;
    MutexLock<Mutex> lock(instanceMutex);
    return instances.count(manager) != 0;
}

UndoManager* UndoManager::FindByID(std::int64_t id)
{
    if (id == defaultInstance.mID)
        return &defaultInstance;
    MutexLock<Mutex> lock(instanceMutex);
    // The downcast holds because only an UndoManager registers itself in this set.
    for (const UndoManagerBase* manager : instances)
        if (manager->GetUndoManagerID() == id)
            return const_cast<UndoManager*>(static_cast<const UndoManager*>(manager));
    return nullptr;
}

void UndoManager::ClearUndoHistory()
{
    ClearUndoHistoryInternal(true);
}

void UndoManager::ClearUndoHistoryInternal(bool resetLostFlag)
{
    // The record carries one cleared history at a time. While it is busy, or on another thread,
    // clear() below frees the sets right here.
    if (!mTransactions.empty() && !mRetired->IsBusy() && UniqueLockIfNotSubrateSupport::IsSubrateThread())
        mRetired->Take(mTransactions);
    mTransactions.clear();
    mTotalUnits = 0;
    mPosition = 0;
    if (resetLostFlag)
        mHistoryLost = false;
    SendChangeMessage();
}

bool UndoManager::Perform(UndoableAction* newAction, const std::string& transactionName)
{
    // Owned from the first line on, so that each early return below frees the action.
    std::unique_ptr<UndoableAction> action(newAction);
    if (!action)
        return false;
    struct DepthGuard
    {
        // A counter rather than a flag: when an action calls Perform again from inside its own,
        // IsPerformingAction stays true until the outermost call returns.
        std::atomic<int>& depth;
        explicit DepthGuard(std::atomic<int>& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(mPerformDepth);

    // A replay applies its changes as undo/redo changes; anything else that
    // tries to record meanwhile is refused.
    if (mUndoOrRedoRunning)
        return false;
    if (!transactionName.empty())
        mCurrentTransactionName = transactionName;

    if (!action->Perform())
    {
        // A failed action may have changed some objects already. The flag survives the clearing,
        // so IsDirty still reports a change although nothing is left to undo.
        mHistoryLost = true;
        ClearUndoHistoryInternal(false);
        return false;
    }

    ActionSet* set = GetCurrentSet();
    if (set == nullptr || mNewTransaction)
    {
        auto created = std::make_unique<ActionSet>(mCurrentTransactionName);
        set = created.get();
        // Goes in ahead of the redo entries, which ClearFutureTransactions then removes from the
        // back. With 3 transactions and mPosition 1, the new one takes index 1 and the former 1
        // and 2 are dropped.
        mTransactions.insert(mTransactions.begin() + mPosition, std::move(created));
        ++mPosition;
    }
    else if (!set->mActions.empty() && set->mActions.back())
    {
        UndoableAction* last = set->mActions.back().get();
        if (UndoableAction* merged = last->CreateCoalescedAction(action.get()))
        {
            // The merged action replaces both: reset frees the incoming one and pop_back the last,
            // whose units have to be taken off the total while it still exists.
            action.reset(merged);
            mTotalUnits -= last->GetSizeInUnits();
            set->mActions.pop_back();
        }
    }
    mTotalUnits += action->GetSizeInUnits();
    set->mActions.push_back(std::move(action));
    mNewTransaction = false;
    ClearFutureTransactions();
    return true;
}

void UndoManager::BeginNewTransaction(const std::string& name)
{
    mNewTransaction = true;
    mCurrentTransactionName = name;
}

void UndoManager::BeginNewTransactionSwappingName(std::string& name)
{
    mNewTransaction = true;
    mCurrentTransactionName.swap(name);
}

bool UndoManager::CanUndo() const
{
    return mPosition > 0 && mPosition - 1 < GetNumTransactions() && mTransactions[mPosition - 1];
}

bool UndoManager::CanRedo() const
{
    return mPosition >= 0 && mPosition < GetNumTransactions() && mTransactions[mPosition];
}

std::string UndoManager::GetUndoDescription() const
{
    return CanUndo() ? mTransactions[mPosition - 1]->mName : std::string();
}

std::string UndoManager::GetRedoDescription() const
{
    return CanRedo() ? mTransactions[mPosition]->mName : std::string();
}

const char* UndoManager::GetUndoDescriptionText() const
{
    return CanUndo() ? mTransactions[mPosition - 1]->mName.c_str() : "";
}

const char* UndoManager::GetRedoDescriptionText() const
{
    return CanRedo() ? mTransactions[mPosition]->mName.c_str() : "";
}

Poco::Timestamp UndoManager::GetTimeOfUndoTransaction() const
{
    // A default Poco timestamp is the current time, which is the answer when there is nothing to
    // undo.
    return CanUndo() ? mTransactions[mPosition - 1]->mTime : Poco::Timestamp();
}

Poco::Timestamp UndoManager::GetTimeOfRedoTransaction() const
{
    return CanRedo() ? mTransactions[mPosition]->mTime : Poco::Timestamp(0);
}

namespace
{

struct RunningFlag
{
    bool& flag;
    bool previous;
    explicit RunningFlag(bool& f) : flag(f), previous(f) { flag = true; }
    // Puts back the earlier value instead of false, so a nested step does not end the outer one.
    ~RunningFlag() { flag = previous; }
};

} // namespace

// Returns false when an action failed (the history is then gone), so that the
// caller is not told that an undo happened which did not.
bool UndoManager::Undo()
{
    if (!CanUndo())
        return false;
    bool ok = false;
    {
        RunningFlag running(mUndoOrRedoRunning);
        ok = mTransactions[mPosition - 1]->Undo();
        EndUndoOrRedo(ok, false);
    }
    return ok;
}

bool UndoManager::UndoCurrentTransactionOnly()
{
    // True after BeginNewTransaction and after a finished undo or redo, so a second call in a row
    // changes nothing.
    if (mNewTransaction)
        return false;
    return Undo();
}

bool UndoManager::Redo()
{
    if (!CanRedo())
        return false;
    bool ok = true;
    {
        RunningFlag running(mUndoOrRedoRunning);
        for (auto& action : mTransactions[mPosition]->mActions)
        {
            if (action && !action->Perform())
            {
                ok = false;
                break;
            }
        }
        EndUndoOrRedo(ok, true);
    }
    return ok;
}

// Still inside the step, so that listeners see it running: a failed step
// takes the whole history with it.
void UndoManager::EndUndoOrRedo(bool ok, bool redone)
{
    if (ok)
    {
        if (redone)
            ++mPosition;
        else
            --mPosition;
    }
    else
    {
        mHistoryLost = true;
        ClearUndoHistoryInternal(false);
    }
    // Without this the next action would join the transaction now just below mPosition, which was
    // completed earlier.
    mNewTransaction = true;
    mCurrentTransactionName.clear();
    SendChangeMessage();
}

void UndoManager::Drop(std::unique_ptr<ActionSet> set)
{
    // Off the sub-rate thread nothing is released, and `set` frees its actions when it goes out of
    // scope.
    if (set && UniqueLockIfNotSubrateSupport::IsSubrateThread())
        BackgroundDeletion::Schedule(*set.release());
}

void UndoManager::ClearFutureTransactions()
{
    while (GetNumTransactions() > mPosition)
    {
        mTotalUnits -= mTransactions.back()->GetSizeInUnits();
        Drop(std::move(mTransactions.back()));
        mTransactions.pop_back();
    }
    // Drops the oldest until the units fit or only the minimum count is left. With a limit of 30,
    // a minimum of 1 and four 10-unit transactions, one goes and mPosition falls from 4 to 3.
    while (mPosition > 0 && mTotalUnits > mMaximumUnits && GetNumTransactions() > mMinimumTransactions)
    {
        mTotalUnits -= mTransactions.front()->GetSizeInUnits();
        Drop(std::move(mTransactions.front()));
        mTransactions.erase(mTransactions.begin());
        mHistoryLost = true;
        --mPosition;
    }
    SendChangeMessage();
}

bool UndoManager::IsDirty() const
{
    return mHistoryLost || CanUndo();
}

int UndoManager::GetNumActionsInCurrentTransaction() const
{
    if (mNewTransaction || mPosition <= 0)
        return 0;
    ActionSet* set = GetCurrentSet();
    return set == nullptr ? 0 : static_cast<int>(set->mActions.size());
}

void UndoManager::GetActionsInCurrentTransaction(std::vector<const UndoableAction*>& actions) const
{
    if (mNewTransaction || mPosition <= 0)
        return;
    if (ActionSet* set = GetCurrentSet())
    {
        for (const auto& action : set->mActions)
            actions.push_back(action.get());
    }
}

void UndoManager::SetMaxNumberOfStoredUnits(int maximumUnits, int minimumTransactions)
{
    // Only stores the limits, each at least 1; nothing is trimmed before the next
    // ClearFutureTransactions.
    mMaximumUnits = std::max(1, maximumUnits);
    mMinimumTransactions = std::max(1, minimumTransactions);
}

UndoManager::ActionSet* UndoManager::GetCurrentSet() const
{
    if (mPosition <= 0 || mPosition - 1 >= GetNumTransactions())
        return nullptr;
    return mTransactions[mPosition - 1].get();
}

UndoManager::ActionSet* UndoManager::GetNextSet() const
{
    if (mPosition < 0 || mPosition >= GetNumTransactions())
        return nullptr;
    return mTransactions[mPosition].get();
}

} // namespace Quorvane
