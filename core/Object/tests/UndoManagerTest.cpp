/*
 * Exercises an undo manager from outside, through its history, its return values and the change
 * messages it sends. The fixture tests build a small object tree whose value changes and deletions
 * find their way into the history of the owner's manager, while the plain tests hand actions
 * straight to Perform. An action is created with new and then left to the manager, and the helper
 * actions write to logs or flags in the test, which show what ran, in what order and on which
 * thread. Several tests mark the current thread as the sub-rate thread for a few calls and must
 * take the mark off again before ordinary work goes on.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"
#include "Object/UndoActions.h"
#include "Object/UndoManager.h"
#include "TestObjects.h"
#include "Util/BackgroundDeletion.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <pthread.h>

#include <thread>

namespace Quorvane
{
namespace
{

using Testing::OwningContainer;
using Testing::ScopedDirectory;
using Testing::TestDescriptor;
using Testing::ValueObject;

// An action that records what it did and can be told to fail.
class ScriptedAction : public UndoableAction
{
  public:
    // performs and undoes are the results the two calls will report. The log entry is written
    // before the result is returned, so a failing call leaves its trace too. The log is held by
    // reference, and many tests declare it after the manager, so it dies first: the destructor of
    // an action must not write to it.
    ScriptedAction(std::vector<std::string>& log, std::string name, bool performs = true, bool undoes = true)
        : mLog(log), mName(std::move(name)), mPerforms(performs), mUndoes(undoes)
    {
    }
    bool Perform() override
    {
        mLog.push_back("do " + mName);
        return mPerforms;
    }
    bool Undo() override
    {
        mLog.push_back("undo " + mName);
        return mUndoes;
    }

  private:
    std::vector<std::string>& mLog;
    std::string mName;
    bool mPerforms;
    bool mUndoes;
};

class CountingListener : public ChangeListener
{
  public:
    // Counts the messages without looking at the sender, so one listener added to several managers
    // would sum them.
    void ChangeListenerCallback(ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// A tree with its own undo manager, as a performance has.
class UndoFixture : public ::testing::Test
{
  protected:
    struct Owner : ServerObject
    {
        explicit Owner(UndoManager& m) : ServerObject("perf"), manager(m) {}
        // A const method can hand out a non-const manager because the member is a reference, and
        // constness of the owner does not reach through it.
        UndoManagerBase* GetUndoManager() const override { return &manager; }
        UndoManager& manager;
    };

    // Builds root, owner, then a and b below the owner, so that a change to either value finds the
    // owner's manager. The order of the members matters: directory takes the address of root,
    // owner keeps a reference to manager, and a and b keep the address of descriptor, so each must
    // be declared after what it uses.
    UndoFixture() : directory(&root), owner(manager), a("a", &descriptor), b("b", &descriptor)
    {
        root.AddChildObject(&owner);
        owner.AddChildObject(&a);
        owner.AddChildObject(&b);
    }

    ServerObject root{""};
    ScopedDirectory directory;
    // The first argument is the unit budget. A value change costs 10 units, so 100 transactions of
    // one change each fill it exactly.
    UndoManager manager{1000, 1};
    TestDescriptor descriptor{0, 1000};
    Owner owner;
    ValueObject a, b;
    std::vector<std::string> log;
};

// A hundred changes of one parameter inside one transaction fold into a single action that keeps
// the first old value and the last new one. Undo therefore goes from 100 straight to 0, not to 99,
// and redo returns to 100.
TEST_F(UndoFixture, OneGestureOnOneParameterIsOneAction)
{
    manager.BeginNewTransaction("Knob");
    for (int v = 1; v <= 100; ++v)
        a.SetValue(ParameterValue(v), Object::ChangeTypeUser, false);
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ(manager.GetUndoDescription(), "Knob");
    // The cost is that of one action, not of a hundred, so a long gesture does not eat up the
    // history.
    EXPECT_EQ(manager.GetNumberOfUnitsTakenUpByStoredCommands(), 10);
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(a.GetValue(), ParameterValue(0));
    EXPECT_TRUE(manager.Redo());
    EXPECT_EQ(a.GetValue(), ParameterValue(100));
}

// A change merges only with the action directly before it, and only inside the same transaction.
TEST_F(UndoFixture, OnlyAdjacentChangesMerge)
{
    manager.BeginNewTransaction("");
    a.SetValue(ParameterValue(1), Object::ChangeTypeUser, false);
    b.SetValue(ParameterValue(1), Object::ChangeTypeUser, false);
    // This is the same parameter as two lines up, but the change of b lies between them, so it
    // becomes a third action. Merging it into the first would alter the order in which undo runs.
    a.SetValue(ParameterValue(2), Object::ChangeTypeUser, false);
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 3);
    EXPECT_EQ(manager.GetNumTransactions(), 1);

    manager.BeginNewTransaction("second");
    // The last action also changed a, from 1 to 2, and only the transaction boundary keeps this
    // one apart. The first undo below therefore stops at 2, the second takes back all three older
    // actions, and the third finds nothing and returns false.
    a.SetValue(ParameterValue(3), Object::ChangeTypeUser, false);
    EXPECT_EQ(manager.GetNumTransactions(), 2) << "a new transaction is never merged into";
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(a.GetValue(), ParameterValue(2));
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(a.GetValue(), ParameterValue(0));
    EXPECT_EQ(b.GetValue(), ParameterValue(0));
    EXPECT_FALSE(manager.Undo());
}

TEST_F(UndoFixture, PerformingAfterUndoDropsTheRedoHistory)
{
    // No transaction was begun before this change, yet it is recorded: the first action opens one
    // by itself. That makes it one of the two counted at the end.
    a.SetValue(ParameterValue(1), Object::ChangeTypeUser, false);
    manager.BeginNewTransaction("");
    a.SetValue(ParameterValue(2), Object::ChangeTypeUser, false);
    EXPECT_TRUE(manager.Undo());
    EXPECT_TRUE(manager.CanRedo());
    manager.BeginNewTransaction("");
    // The undone change of a to 2 is thrown away here, since it can no longer be redone on top of
    // a different state. What remains is a set to 1 and b set to 5, two transactions.
    b.SetValue(ParameterValue(5), Object::ChangeTypeUser, false);
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_EQ(manager.GetNumTransactions(), 2);
}

// Fills the budget to the last unit, then adds one more transaction and checks that exactly one
// old entry makes room for it.
TEST_F(UndoFixture, TheOldestTransactionGoesPastTheUnitBudget)
{
    for (int i = 1; i <= 100; ++i)
    {
        manager.BeginNewTransaction("t" + std::to_string(i));
        a.SetValue(ParameterValue(i), Object::ChangeTypeUser, false);
    }
    EXPECT_EQ(manager.GetNumTransactions(), 100);
    EXPECT_EQ(manager.GetNumberOfUnitsTakenUpByStoredCommands(), 1000);
    manager.BeginNewTransaction("t101");
    // This would bring the total to 1010 units, over the 1000 allowed, so t1 is dropped and 100
    // transactions remain, t2 to t101.
    a.SetValue(ParameterValue(101), Object::ChangeTypeUser, false);
    EXPECT_EQ(manager.GetNumTransactions(), 100);
    EXPECT_EQ(manager.GetNumberOfUnitsTakenUpByStoredCommands(), 1000);
    // The hundredth undo takes back t2, which had changed a from 1 to 2. The step from 1 to 0
    // belonged to t1, so the starting state is out of reach, and the manager stays dirty even with
    // every entry undone.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(a.GetValue(), ParameterValue(1)) << "the first transaction was dropped";
    EXPECT_TRUE(manager.IsDirty()) << "history was lost";
}

// With a budget of zero even one action is too much, but the newest transaction survives, so the
// latest edit can be undone. The older one is pushed out as soon as the second arrives.
TEST(UndoManagerTest, ZeroLimitsKeepOneTransaction)
{
    UndoManager manager(0, 0);
    std::vector<std::string> log;
    manager.Perform(new ScriptedAction(log, "one"), "first");
    manager.BeginNewTransaction("");
    // The transaction was begun with an empty name, and the name given to Perform fills it in. The
    // redo description at the end shows this.
    manager.Perform(new ScriptedAction(log, "two"), "second");
    EXPECT_EQ(manager.GetNumTransactions(), 1);
    EXPECT_TRUE(manager.Undo());
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_TRUE(manager.IsDirty()) << "the first transaction was pushed out";
    EXPECT_EQ(manager.GetRedoDescription(), "second");
}

// When an action reports failure, the state it leaves is unknown, so older entries can't be undone
// on top of it. The whole history goes, including the action that had succeeded, and the manager
// counts as dirty.
TEST(UndoManagerTest, AFailingActionEmptiesTheHistory)
{
    UndoManager manager(1000, 1);
    CountingListener listener;
    manager.AddChangeListener(&listener);
    std::vector<std::string> log;
    EXPECT_TRUE(manager.Perform(new ScriptedAction(log, "ok"), "t"));
    EXPECT_FALSE(manager.Perform(new ScriptedAction(log, "bad", false), ""));
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_EQ(manager.GetNumTransactions(), 0);
    EXPECT_TRUE(manager.IsDirty());
    // At least one message for the action that worked and one for the history being emptied. The
    // check is a lower bound, so extra messages do not break it.
    EXPECT_GE(listener.calls, 2);
    // A null action is refused with false.
    EXPECT_FALSE(manager.Perform(nullptr, ""));

    // The history is already empty here. The call still matters because it resets the dirty state,
    // which the failure had left set.
    manager.ClearUndoHistory();
    EXPECT_FALSE(manager.IsDirty());
}

TEST(UndoManagerTest, AFailedUndoOrRedoIsReportedAndEmptiesTheHistory)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    // Performs well but fails on undo, so the entry is recorded first and the failure comes only
    // from the Undo call below.
    manager.Perform(new ScriptedAction(log, "a", true, false), "");
    EXPECT_FALSE(manager.Undo());
    EXPECT_EQ(manager.GetNumTransactions(), 0);
    EXPECT_TRUE(manager.IsDirty());

    // Redo fails on its second perform.
    struct FailsOnSecondPerform : UndoableAction
    {
        int performs = 0;
        // The counter goes to 1 on the first call, which succeeds, and to 2 on the redo, where the
        // comparison is false.
        bool Perform() override { return ++performs == 1; }
        bool Undo() override { return true; }
    };
    // Takes away the dirty state left by the failed undo above. Without this the last check would
    // pass whatever the failed redo did.
    manager.ClearUndoHistory();
    manager.Perform(new FailsOnSecondPerform, "");
    EXPECT_TRUE(manager.Undo());
    EXPECT_FALSE(manager.Redo());
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_TRUE(manager.IsDirty());
}

// Two actions in one transaction are undone last first, since the second may rest on what the
// first did, and redone in their first order.
TEST(UndoManagerTest, UndoRunsTheActionsOfATransactionBackwards)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    manager.BeginNewTransaction("both");
    manager.Perform(new ScriptedAction(log, "1"), "");
    manager.Perform(new ScriptedAction(log, "2"), "");
    // Removes the entries from the first performing, so that the comparison below sees only undo
    // and redo.
    log.clear();
    EXPECT_TRUE(manager.Undo());
    EXPECT_TRUE(manager.Redo());
    EXPECT_EQ(log, (std::vector<std::string>{"undo 2", "undo 1", "do 1", "do 2"}));
}

// An action that tries to record another one while it is being undone gets false, and neither the
// history nor the redo entries change.
TEST(UndoManagerTest, PerformDuringAnUndoIsRefused)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    struct ReactsOnUndo : UndoableAction
    {
        UndoManager& manager;
        std::vector<std::string>& log;
        // Starts as true, so a false at the end proves both that Undo ran and that the inner call
        // was refused.
        bool innerResult = true;
        ReactsOnUndo(UndoManager& m, std::vector<std::string>& l) : manager(m), log(l) {}
        bool Perform() override { return true; }
        bool Undo() override
        {
            innerResult = manager.Perform(new ScriptedAction(log, "inner"), "");
            return true;
        }
    };
    // The pointer is kept for reading innerResult later. That works only while the manager still
    // holds the action, which it does after an undo because the entry waits for redo.
    auto* action = new ReactsOnUndo(manager, log);
    manager.Perform(action, "");
    manager.BeginNewTransaction("");
    manager.Perform(new ScriptedAction(log, "x"), "");
    // The first undo takes back x, and only the second reaches the action that calls back into the
    // manager.
    EXPECT_TRUE(manager.Undo());
    EXPECT_TRUE(manager.Undo());
    EXPECT_FALSE(action->innerResult);
    // A refused action must not have run either: had it been performed, the log would hold a "do
    // inner" entry.
    EXPECT_TRUE(log.empty() || log == std::vector<std::string>({"do x", "undo x"}));
    EXPECT_TRUE(manager.CanRedo());
    EXPECT_EQ(manager.GetNumTransactions(), 2) << "the history is untouched";
}

// Unlike during an undo, an action may perform another while it is itself being performed. The
// inner one finishes first and is stored first, so undo, going backwards, starts with the outer
// one.
TEST(UndoManagerTest, PerformInsideAPerformIsRecordedFirst)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    struct Outer : UndoableAction
    {
        UndoManager& manager;
        std::vector<std::string>& log;
        bool sawPerforming = false;
        Outer(UndoManager& m, std::vector<std::string>& l) : manager(m), log(l) {}
        bool Perform() override
        {
            // Read from inside the call, the only moment the flag can be seen set from here. It
            // must be false again once everything has returned, as the last check shows.
            sawPerforming = manager.IsPerformingAction();
            manager.Perform(new ScriptedAction(log, "inner"), "");
            return true;
        }
        bool Undo() override
        {
            log.push_back("undo outer");
            return true;
        }
    };
    auto* outer = new Outer(manager, log);
    manager.Perform(outer, "");
    EXPECT_TRUE(outer->sawPerforming);
    // Both actions share the one open transaction, so a single Undo takes back the pair.
    EXPECT_EQ(manager.GetNumActionsInCurrentTransaction(), 2);
    log.clear();
    manager.Undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo outer", "undo inner"}));
    EXPECT_FALSE(manager.IsPerformingAction());
}

TEST(UndoManagerTest, TransactionsNamesAndTimes)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    EXPECT_FALSE(manager.UndoCurrentTransactionOnly());
    // With nothing to redo the time is the zero timestamp.
    EXPECT_EQ(manager.GetTimeOfRedoTransaction(), Poco::Timestamp(0));
    // Holds the current time and must be taken before the call below, which reports a time no
    // earlier than this although nothing can be undone yet.
    const Poco::Timestamp before;
    EXPECT_GE(manager.GetTimeOfUndoTransaction(), before);

    // Set before any action exists, the name waits for the transaction that the next Perform
    // fills.
    manager.SetCurrentTransactionName("named later");
    manager.Perform(new ScriptedAction(log, "1"), "");
    EXPECT_EQ(manager.GetUndoDescription(), "named later");
    manager.BeginNewTransaction("gesture");
    // The earlier transaction could be undone, but it is not the current one. Returning false
    // keeps a cancelled, still empty gesture from taking back the edit before it.
    EXPECT_FALSE(manager.UndoCurrentTransactionOnly()) << "the gesture has done nothing yet";
    manager.Perform(new ScriptedAction(log, "2"), "");
    EXPECT_TRUE(manager.UndoCurrentTransactionOnly());
    EXPECT_EQ(manager.GetRedoDescription(), "gesture");
    EXPECT_GE(manager.GetTimeOfRedoTransaction(), before);
}

// Uses a short name and two long ones, since a string may keep short text inside itself while long
// text needs the heap. Growing from 200 to 300 characters also shows that the old buffer is not
// simply reused.
TEST(UndoManagerTest, ANameSwappedInTheSliceNamesTheNextTransactionWithoutTheHeap)
{
    UndoManager manager(1000, 1);
    std::vector<std::string> log;
    for (const std::string& text : {std::string("Drawbars"), std::string(200, 'N'), std::string(300, 'M')})
    {
        // The copies are made before counting starts, because building a long string calls the
        // heap itself.
        std::string name = text;
        const std::string before = manager.GetUndoDescription();
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
        Testing::StartCountingHeapCalls();
        // Only this call lies between start and stop. The checks come afterwards, as the test
        // framework may allocate when it reports.
        manager.BeginNewTransactionSwappingName(name);
        const long calls = Testing::StopCountingHeapCalls();
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        EXPECT_EQ(calls, 0) << text.size();
        manager.Perform(new ScriptedAction(log, "edit"), "");
        EXPECT_EQ(manager.GetUndoDescription(), text) << "a new transaction, named whole";
        // Since the old name is handed back in the caller's string, its buffer is released at the
        // end of the round, when the thread is no longer marked as the sub-rate thread.
        EXPECT_EQ(name, before) << "the name it replaced comes back";
    }
}

TEST(UndoManagerTest, RegistryOfLiveManagers)
{
    auto* manager = new UndoManager(10, 1);
    EXPECT_TRUE(UndoManager::IsValid(manager));
    EXPECT_TRUE(UndoManager::IsValid(&UndoManager::defaultInstance));
    delete manager;
    // The object is gone, so the answer must come from the address alone, without reading through
    // the pointer.
    EXPECT_FALSE(UndoManager::IsValid(manager));
    EXPECT_FALSE(UndoManager::IsValid(nullptr));
}

TEST(UndoManagerTest, TheGlobalListenerJoinsNewManagers)
{
    CountingListener global;
    // Set only while the manager is constructed. The manager keeps the listener it found then, and
    // clearing the pointer at once keeps managers of later tests from joining a listener that no
    // longer exists.
    UndoManager::globalChangeListener = &global;
    UndoManager manager(10, 1);
    UndoManager::globalChangeListener = nullptr;
    std::vector<std::string> log;
    manager.Perform(new ScriptedAction(log, "x"), "");
    EXPECT_GE(global.calls, 1);
}

// A recorded change finds its target by path when it is undone, not by a kept pointer. With
// nothing at the path the undo fails and the history is emptied.
TEST_F(UndoFixture, ActionsResolveTheirPathEachTime)
{
    a.SetValue(ParameterValue(4), Object::ChangeTypeUser, false);
    owner.RemoveChildObject(0, 1, false); // "a" is gone from its place
    EXPECT_FALSE(manager.Undo());
    EXPECT_TRUE(manager.IsDirty());
    EXPECT_EQ(manager.GetNumTransactions(), 0);

    // A new object standing at the same path is the one undo reaches.
    ValueObject again("a", &descriptor, ParameterValue(9));
    owner.AddChildObject(&again, 0);
    // Drops the dirty state of the failed undo, so the second half starts from a clean history.
    manager.ClearUndoHistory();
    again.SetValue(ParameterValue(10), Object::ChangeTypeUser, false);
    owner.RemoveChildObject(0, 1, false);
    ValueObject rebuilt("a", &descriptor, ParameterValue(10));
    owner.AddChildObject(&rebuilt, 0);
    // The change from 9 to 10 was made on again, but rebuilt now stands at the path and receives
    // the old value 9.
    EXPECT_TRUE(manager.Undo());
    EXPECT_EQ(rebuilt.GetValue(), ParameterValue(9));
}

TEST_F(UndoFixture, DeletedChildrenComeBackOnUndo)
{
    OwningContainer list("list", 10, &descriptor);
    owner.AddChildObject(&list);
    // The setup uses internal changes, which stay out of the history. Otherwise the undo below,
    // which takes back one whole transaction, would undo the values as well.
    list.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal);
    list.GetMutableChildObject(0)->SetValue(ParameterValue(11), Object::ChangeTypeInternal, false);
    list.GetMutableChildObject(1)->SetValue(ParameterValue(22), Object::ChangeTypeInternal, false);
    list.GetMutableChildObject(2)->SetValue(ParameterValue(33), Object::ChangeTypeInternal, false);

    // The arguments are a start index and a count, so the children holding 11 and 22 go and 33
    // moves to index 0.
    EXPECT_TRUE(list.DeleteChildObjects(0, 2, Object::ChangeTypeUser));
    ASSERT_EQ(list.GetNumChildObjects(), 1);
    EXPECT_TRUE(manager.Undo());
    ASSERT_EQ(list.GetNumChildObjects(), 3);
    EXPECT_EQ(list.GetMutableChildObject(0)->GetValue(), ParameterValue(11));
    EXPECT_EQ(list.GetMutableChildObject(1)->GetValue(), ParameterValue(22));
    EXPECT_EQ(list.GetMutableChildObject(2)->GetValue(), ParameterValue(33));
    EXPECT_TRUE(manager.Redo());
    EXPECT_EQ(list.GetNumChildObjects(), 1);
    EXPECT_EQ(list.GetMutableChildObject(0)->GetValue(), ParameterValue(33));
}

// A child that cannot write itself can't be saved alone, so the deletion is recorded through the
// nearest ancestor that can store its whole state, and undo restores that state.
TEST_F(UndoFixture, ChildrenThatCannotSerializeAreSavedThroughTheirStorableAncestor)
{
    // The container stores all of its children's values as one snapshot.
    struct SnapshotContainer : OwningContainer
    {
        using OwningContainer::OwningContainer;
        bool IsStorable() const override { return true; }
        bool WriteToBuffer(std::string* buffer) const override
        {
            buffer->clear();
            // Each value is followed by a comma, the last one too, because the reader takes only
            // text that ends in a comma. Values 5 and 7 give "5,7,".
            for (int i = 0; i < GetNumChildObjects(); ++i)
                buffer->append(std::to_string(GetMutableChildObject(i)->GetValue().GetInt32()) + ",");
            return true;
        }
        bool ReadFromBuffer(const std::string& buffer) override
        {
            std::vector<int> values;
            // For "5,7," the search finds commas at 1 and 3, yields 5 and 7, and stops when
            // nothing follows position 4. An empty buffer gives no values and so an empty
            // container.
            for (std::size_t start = 0, comma; (comma = buffer.find(',', start)) != std::string::npos;
                 start = comma + 1)
                values.push_back(std::stoi(buffer.substr(start, comma - start)));
            // The old children leave first, so the container ends with exactly the stored number
            // instead of adding to what it had.
            RemoveChildObject(0, GetNumChildObjects(), true);
            CreateChildObjectsAt(0, static_cast<int>(values.size()), ChangeTypeInternal);
            for (std::size_t i = 0; i < values.size(); ++i)
                GetMutableChildObject(static_cast<int>(i))
                    ->SetValue(ParameterValue(values[i]), ChangeTypeInternal, false);
            return true;
        }
    };
    struct Mute : ServerObject
    {
        using ServerObject::ServerObject;
    };
    SnapshotContainer list("list", 10, &descriptor);
    owner.AddChildObject(&list);
    list.CreateChildObjectsAt(0, 2, Object::ChangeTypeInternal);
    list.GetMutableChildObject(1)->SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    auto* mute = new Mute("mute"); // cannot write itself
    list.AddChildObject(mute);

    EXPECT_TRUE(list.DeleteChildObjects(1, 2, Object::ChangeTypeUser));
    EXPECT_EQ(list.GetNumChildObjects(), 1);
    EXPECT_TRUE(manager.Undo());
    // The third child was rebuilt from its number in the snapshot, so it is an ordinary child of
    // the container and no longer a Mute.
    ASSERT_EQ(list.GetNumChildObjects(), 3);
    EXPECT_EQ(list.GetMutableChildObject(1)->GetValue(), ParameterValue(7));
}

// Neither the list nor anything above it declares itself storable, so the deletion can't be
// recorded. It goes through all the same, and the false result, the empty history and the dirty
// state tell that it can't be undone.
TEST_F(UndoFixture, DeletingUnserializableChildrenWithoutAStorableAncestorFails)
{
    struct Mute : ServerObject
    {
        using ServerObject::ServerObject;
    };
    struct PlainList : ServerObject
    {
        using ServerObject::ServerObject;
    } list("plain");
    owner.AddChildObject(&list);
    list.AddChildObject(new Mute("m"));
    EXPECT_FALSE(list.DeleteChildObjects(0, 1, Object::ChangeTypeUser));
    EXPECT_EQ(list.GetNumChildObjects(), 0) << "the deletion still happens";
    EXPECT_TRUE(manager.IsDirty());
    EXPECT_FALSE(manager.CanUndo());
}

// Counts its own end, and the thread it ended on.
class WatchedAction : public UndoableAction
{
  public:
    explicit WatchedAction(std::thread::id& endedOn) : mEndedOn(endedOn) {}
    // A default thread id in the test's variable means that the action is still alive. The
    // variable must outlive the action, even when that ends after its manager.
    ~WatchedAction() override { mEndedOn = std::this_thread::get_id(); }
    bool Perform() override { return true; }
    bool Undo() override { return true; }

  private:
    std::thread::id& mEndedOn;
};

TEST(UndoManagerTest, AHistoryClearedInTheSliceIsFreedOnTheBackgroundThreadEvenWhenItsManagerGoesFirst)
{
    // Empties whatever earlier tests left waiting, so that the count of one further down is exact.
    BackgroundDeletion::DeleteScheduled();
    for (const bool managerGoesFirst : {false, true})
    {
        // Declared outside the manager's block because the last action ends after that block has
        // closed.
        std::thread::id endedOn;
        {
            UndoManager manager(1000, 1);
            manager.Perform(new WatchedAction(endedOn), "Edit");
            CountingListener listener;
            // Added after Perform, so the single message counted below comes from the clear alone.
            manager.AddChangeListener(&listener);
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            manager.ClearUndoHistory();
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
            EXPECT_FALSE(manager.CanUndo());
            EXPECT_EQ(listener.calls, 1) << "told at once";
            EXPECT_EQ(endedOn, std::thread::id()) << "the entries wait for the background thread";
            // The listener is declared after the manager and dies before it, so it has to be taken
            // off first.
            manager.RemoveChangeListener(&listener);
            if (!managerGoesFirst)
            {
                std::thread background([] { BackgroundDeletion::DeleteScheduled(); });
                background.join();
                EXPECT_NE(endedOn, std::thread::id());
                EXPECT_NE(endedOn, std::this_thread::get_id()) << "freed by the background thread";
                // The record is free again for the next clear.
                manager.Perform(new WatchedAction(endedOn), "Edit");
                // A second clear after the first batch was freed. Its batch is still waiting when
                // the manager goes, so in this round too the last deletion runs without a manager.
                UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
                manager.ClearUndoHistory();
                UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
            }
        }
        // One batch waits in either round: the only clear when the manager goes first, otherwise
        // the second one. When the manager stays, endedOn was already set by the first action, so
        // this count is what shows that the second clear was handed over.
        std::thread background([] { EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 1u); });
        background.join();
        EXPECT_NE(endedOn, std::thread::id()) << managerGoesFirst;
        EXPECT_NE(endedOn, std::this_thread::get_id()) << managerGoesFirst;
    }
}

} // namespace
} // namespace Quorvane
