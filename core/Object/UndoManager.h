#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Poco/Timestamp.h>

#include "Object/ChangeBroadcaster.h"
#include "Util/BackgroundDeletion.h"
#include "Util/Mutex.h"

namespace Quorvane
{

// One undoable change. Actions keep paths, never pointers, and find their
// objects again each time they run.
class UndoableAction
{
  public:
    virtual ~UndoableAction() = default;
    virtual bool Perform() = 0;
    virtual bool Undo() = 0;
    virtual int GetSizeInUnits() { return 10; }
    // A new action that does the work of this one followed by next, or null
    // when the two cannot be merged. Neither argument is taken over.
    virtual UndoableAction* CreateCoalescedAction(UndoableAction* /*next*/) { return nullptr; }
};

// The interface shared by the server's undo manager and its client-side
// counterpart. Listeners hear of every change of the history.
class UndoManagerBase : public ChangeBroadcaster
{
  public:
    ~UndoManagerBase() override = default;
    virtual void ClearUndoHistory() = 0;
    // Takes the action over in every case.
    virtual bool Perform(UndoableAction* action, const std::string& transactionName);
    virtual bool IsPerformingAction() const { return false; }
    virtual void BeginNewTransaction(const std::string& name) = 0;
    virtual bool CanUndo() const = 0;
    virtual std::string GetUndoDescription() const = 0;
    virtual bool Undo() = 0;
    virtual bool UndoCurrentTransactionOnly() = 0;
    virtual bool CanRedo() const = 0;
    virtual std::string GetRedoDescription() const = 0;
    virtual bool Redo() = 0;
    virtual void ClearFutureTransactions() = 0;
    virtual bool IsDirty() const = 0;
    // The identifier clients name the manager by; 0 for none.
    virtual std::int64_t GetUndoManagerID() const { return 0; }
};

// History of named, time-stamped transactions. Not locked: it runs in the
// thread that performs the user's changes.
class UndoManager : public UndoManagerBase
{
  public:
    // Dropped in the slice, a set is freed on the background thread.
    class ActionSet final : public BackgroundDeletable
    {
      public:
        explicit ActionSet(const std::string& name) : mName(name) {}
        bool Undo();
        int GetSizeInUnits() const;
        void RunBackgroundDeletion() override { delete this; }

        std::vector<std::unique_ptr<UndoableAction>> mActions;
        std::string mName;
        Poco::Timestamp mTime;
    };

    UndoManager(int maximumUnits, int minimumTransactions);
    ~UndoManager() override;

    static bool IsValid(const UndoManagerBase* manager);
    // The live manager with that identifier, the default one included; null
    // for none.
    static UndoManager* FindByID(std::int64_t id);

    void ClearUndoHistory() override;
    bool Perform(UndoableAction* action, const std::string& transactionName) override;
    bool IsPerformingAction() const override { return mPerformDepth.load(std::memory_order_acquire) > 0; }
    void BeginNewTransaction(const std::string& name) override;
    // The same, the name taken over by a swap: `name` is left with the one
    // it replaces, so that the sub-rate thread neither copies nor frees a text.
    void BeginNewTransactionSwappingName(std::string& name);
    void SetCurrentTransactionName(const std::string& name) { mCurrentTransactionName = name; }
    bool CanUndo() const override;
    std::string GetUndoDescription() const override;
    // The same texts, read in place: valid until the history next changes.
    const char* GetUndoDescriptionText() const;
    const char* GetRedoDescriptionText() const;
    bool Undo() override;
    bool UndoCurrentTransactionOnly() override;
    bool CanRedo() const override;
    std::string GetRedoDescription() const override;
    bool Redo() override;
    void ClearFutureTransactions() override;
    bool IsDirty() const override;

    Poco::Timestamp GetTimeOfUndoTransaction() const;
    Poco::Timestamp GetTimeOfRedoTransaction() const;
    int GetNumActionsInCurrentTransaction() const;
    void GetActionsInCurrentTransaction(std::vector<const UndoableAction*>& actions) const;
    int GetNumberOfUnitsTakenUpByStoredCommands() const { return mTotalUnits; }
    void SetMaxNumberOfStoredUnits(int maximumUnits, int minimumTransactions);
    ActionSet* GetCurrentSet() const;
    ActionSet* GetNextSet() const;
    int GetNumTransactions() const { return static_cast<int>(mTransactions.size()); }
    bool IsUndoOrRedoRunning() const { return mUndoOrRedoRunning; }
    // A serial number given at construction and never again in the run, so
    // that the identifier of a destroyed manager names none.
    std::int64_t GetUndoManagerID() const override { return mID; }

    static UndoManager defaultInstance;
    // The object server's undo notification publisher; it hears every
    // manager built while it is set.
    static std::atomic<ChangeListener*> globalChangeListener;

  private:
    struct DefaultTag
    {
    };
    // A history cleared in the slice: its entries are freed on the
    // background thread. One at a time; meanwhile the slice frees them. Made
    // with its manager; a manager that goes while its entries are on their
    // way leaves the record to free itself there.
    class RetiredHistory final : public BackgroundDeletable
    {
      public:
        bool IsBusy() const { return mState.load(std::memory_order_acquire) == kBusy; }
        // The sub-rate thread: takes the entries, leaving `transactions` empty.
        void Take(std::vector<std::unique_ptr<ActionSet>>& transactions);
        void RunBackgroundDeletion() override;
        // The manager's end: frees the record now, or leaves that to the
        // background thread when its entries are still on their way.
        static void Release(RetiredHistory* record);

      private:
        enum : int
        {
            kIdle,
            kBusy,
            kOrphaned
        };
        std::vector<std::unique_ptr<ActionSet>> mSets;
        std::atomic<int> mState{kIdle};
    };
    UndoManager(DefaultTag);
    void ClearUndoHistoryInternal(bool resetLostFlag);
    void EndUndoOrRedo(bool ok, bool redone);
    // Frees a set dropped from the history, off the slice when in it.
    static void Drop(std::unique_ptr<ActionSet> set);
    void RegisterWithInstances();

    std::vector<std::unique_ptr<ActionSet>> mTransactions;
    RetiredHistory* const mRetired = new RetiredHistory;
    std::string mCurrentTransactionName;
    int mTotalUnits = 0;
    int mMaximumUnits = 1;
    int mMinimumTransactions = 1;
    int mPosition = 0;
    bool mNewTransaction = true;
    bool mUndoOrRedoRunning = false;
    std::atomic<int> mPerformDepth{0};
    bool mHistoryLost = false;
    bool mIsDefault = false;
    const std::int64_t mID;

    static Mutex instanceMutex;
    static std::set<const UndoManagerBase*> instances;
};

} // namespace Quorvane
