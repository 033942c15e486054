// The undo service over loopback TCP: histories named by identifier, 0 the
// default one, changed where the sub-rate thread runs and published.
#include "ObjectServerTestSupport.h"

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/UndoMessages.pb.h"
#include "API/Message/UndoMessages.rpcz.h"
#include "API/Message/UndoStatus.pb.h"
#include "API/ObjectServer/SubRateNotificationQueue.h"
#include "HeapCallCounter.h"
#include "Object/UndoManager.h"
#include "Object/tests/support/CountingSubRateTasks.h"
#include "TestObjects.h"
#include "Util/BackgroundDeletion.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using Testing::CountingSubRateTasks;
using namespace TavuProtocolMessage;

// A section with a history of its own.
class UndoSvcSection : public ServerObject
{
  public:
    UndoSvcSection() : ServerObject("Section") {}
    // Gives the objects below the section this history: a user's change to the value is recorded
    // here and not in the default manager.
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    // Mutable because the const getter above hands out a pointer through which the history is
    // changed.
    mutable UndoManager undo{1000, 10};
};

// A started server with one section and one value in it, reached through real client stubs.
// Requests go over loopback, while the tests also look at the value, the section's history and the
// published messages directly.
class UndoService : public testing::Test
{
  protected:
    UndoService()
    {
        Server::sServerInstance.store(&server);
        // These two calls make the path "|Section|Value" that SetByUser sends.
        server.AddChildObject(&section);
        section.AddChildObject(&value);
        undo = std::make_unique<UndoService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
        objects = std::make_unique<ObjectService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
        // Takes away what the start and the new objects published, so that a test sees only its
        // own messages.
        started.PublishedSoFar();
    }
    ~UndoService() override
    {
        // Section and value are members of the fixture, so their parents must let go of them
        // without deleting them, before the members are destroyed.
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
        Server::sServerInstance.store(nullptr);
    }

    // Changes the value as a client would, through the object service, which is what gets it
    // recorded for undo. The call waits for the reply, so the history can be looked at once it
    // returns.
    void SetByUser(int value)
    {
        SetValueRequest request;
        request.mutable_object_path()->set_path("|Section|Value");
        request.mutable_value()->set_int_value(value);
        SetValueResponse response;
        objects->SetValue(request, &response, 5000);
    }
    UndoResponse Undo(int64_t id)
    {
        UndoRequest request;
        request.set_undo_manager_id(id);
        UndoResponse response;
        undo->Undo(request, &response, 5000);
        return response;
    }
    // Takes all messages published since the last look and drops those that are no undo status. A
    // test that needs the order among different messages has to use PublishedSoFar itself.
    std::vector<ServerPublishMessage> StatusChanges()
    {
        std::vector<ServerPublishMessage> changes;
        for (const ServerPublishMessage& message : started.PublishedSoFar())
            if (message.has_undo_status_changed())
                changes.push_back(message);
        return changes;
    }

    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    Testing::TestDescriptor descriptor{0, 100};
    UndoSvcSection section;
    Testing::ValueObject value{"Value", &descriptor};
    // Declared after the server and its objects, so it is destroyed before them. The stubs come
    // after it and go first, as their channels were made by its client application.
    StartedServer started{server};
    std::unique_ptr<UndoService_Stub> undo;
    std::unique_ptr<ObjectService_Stub> objects;
};

// One change taken through the whole round: 0 to 30, undone to 0, a second undo refused, redone to
// 30.
TEST_F(UndoService, AUserChangeIsUndoneAndItsStatusPublishedUnderTheManagersIdentifier)
{
    const int64_t id = section.undo.GetUndoManagerID();
    SetByUser(30);
    std::vector<ServerPublishMessage> changes = StatusChanges();
    ASSERT_FALSE(changes.empty());
    // The last message counts, as one change may publish more than one status. The manager's
    // identifier travels in object_id.
    EXPECT_EQ(changes.back().object_id(), id);
    EXPECT_TRUE(changes.back().undo_status_changed().status().can_undo());

    GetStatusRequest status;
    status.set_undo_manager_id(id);
    GetStatusResponse read;
    undo->GetStatus(status, &read, 5000);
    EXPECT_EQ(read.result(), RESULT_OK);
    EXPECT_TRUE(read.status().can_undo());
    EXPECT_FALSE(read.status().can_redo());

    EXPECT_EQ(Undo(id).result(), RESULT_OK);
    EXPECT_EQ(value.GetValue().GetInt32(), 0) << "the value is back";
    // The earlier messages were taken before the undo, so these stem from it; finding them right
    // after the reply shows that they were sent ahead of it.
    changes = StatusChanges();
    ASSERT_FALSE(changes.empty()) << "published before the reply";
    EXPECT_TRUE(changes.back().undo_status_changed().status().can_redo());

    // The only change is already undone, so this is refused, publishes no status and leaves the
    // redo below possible.
    EXPECT_EQ(Undo(id).result(), RESULT_GENERIC_FAILURE) << "nothing left to undo";
    EXPECT_TRUE(StatusChanges().empty());
    RedoRequest redo;
    redo.set_undo_manager_id(id);
    RedoResponse redone;
    undo->Redo(redo, &redone, 5000);
    EXPECT_EQ(redone.result(), RESULT_OK);
    EXPECT_EQ(value.GetValue().GetInt32(), 30);
}

TEST_F(UndoService, UnknownAndDestroyedManagersAreNoObjectAndZeroIsTheDefault)
{
    // The identifier of a manager that did exist but ends with this block, so looking it up must
    // find nothing any more.
    int64_t goneId = 0;
    {
        UndoManager gone(10, 1);
        goneId = gone.GetUndoManagerID();
    }
    // A destroyed manager, a number far beyond those handed out and a negative one get the same
    // answer, and the reply then has no status at all, not an empty one.
    for (const int64_t id : {goneId, int64_t{1} << 40, int64_t{-1}})
    {
        EXPECT_EQ(Undo(id).result(), RESULT_NO_OBJECT) << id;
        GetStatusRequest status;
        status.set_undo_manager_id(id);
        GetStatusResponse read;
        undo->GetStatus(status, &read, 5000);
        EXPECT_EQ(read.result(), RESULT_NO_OBJECT) << id;
        EXPECT_FALSE(read.has_status()) << id;
    }

    // The default manager is shared by the whole process, so it is emptied first of what other
    // tests may have left.
    UndoManager::defaultInstance.ClearUndoHistory();
    UndoRequest current;
    current.set_current_transaction_only(true);
    UndoResponse response;
    undo->Undo(current, &response, 5000);
    // Without an identifier the request carries 0. A generic failure, and not RESULT_NO_OBJECT,
    // shows that a manager was found and had nothing to undo.
    EXPECT_EQ(response.result(), RESULT_GENERIC_FAILURE) << "the default manager, empty";
    BeginNewTransactionRequest begin;
    BeginNewTransactionResponse begun;
    undo->BeginNewTransaction(begin, &begun, 5000);
    EXPECT_EQ(begun.result(), RESULT_OK);
    // Clearing succeeds with nothing to clear, unlike an undo with nothing to undo.
    ClearFutureTransactionsResponse cleared;
    undo->ClearFutureTransactions(ClearFutureTransactionsRequest(), &cleared, 5000);
    EXPECT_EQ(cleared.result(), RESULT_OK);
    ClearUndoHistoryResponse history;
    undo->ClearUndoHistory(ClearUndoHistoryRequest(), &history, 5000);
    EXPECT_EQ(history.result(), RESULT_OK);
}
// The reply's fields are filled in the slice into the room the worker made:
// no heap call there, whatever the texts, and the reply as the history is.
TEST_F(UndoService, AStatusIsReadInTheSliceWithoutTheHeap)
{
    const int64_t id = section.undo.GetUndoManagerID();
    // Three times the length a short string may have, so it cannot be carried in place.
    const std::string longer(ParameterValue::kMaxShortStringLength * 3, 'L');
    struct Case
    {
        const char* what;
        std::string transaction;
        bool undoneOnce;
    };
    const Case cases[] = {
        {"a short description", "Drawbars", false},
        {"a description too long to go in place", longer, false},
        {"one to redo", longer, true},
    };
    // Counts up so that each case sets a value the object does not have yet (41, 42, 43) and so
    // makes an entry in the history.
    int next = 40;
    for (const Case& c : cases)
    {
        section.undo.ClearUndoHistory();
        section.undo.BeginNewTransaction(c.transaction);
        SetByUser(++next);
        // Undoing moves the one transaction over to the redo side, where its description must be
        // reported instead.
        if (c.undoneOnce)
            ASSERT_EQ(Undo(id).result(), RESULT_OK) << c.what;

        // Installed around the one GetStatus call only, so the counts leave out the requests that
        // prepared the case.
        CountingSubRateTasks tasks;
        SubRateTasks::SetInstance(&tasks);
        GetStatusRequest request;
        request.set_undo_manager_id(id);
        GetStatusResponse read;
        undo->GetStatus(request, &read, 5000);
        // The counter lives on this stack frame and must be taken out before the case ends.
        SubRateTasks::SetInstance(nullptr);

        EXPECT_EQ(tasks.runs, 1) << c.what;
        EXPECT_EQ(tasks.heapCalls, 0) << c.what;
        EXPECT_EQ(read.result(), RESULT_OK) << c.what;
        // Just one transaction exists, so exactly one of undo and redo is possible, and the other
        // side's description is empty.
        EXPECT_EQ(read.status().can_undo(), !c.undoneOnce) << c.what;
        EXPECT_EQ(read.status().undo_description(), c.undoneOnce ? "" : c.transaction) << c.what;
        EXPECT_EQ(read.status().can_redo(), c.undoneOnce) << c.what;
        EXPECT_EQ(read.status().redo_description(), c.undoneOnce ? c.transaction : "") << c.what;
        EXPECT_EQ(read.status().is_dirty(), section.undo.IsDirty()) << c.what;
    }
    section.undo.ClearUndoHistory();
}

// Each step runs in the slice without the heap; its answer, the value and
// the history stay as they were, and what the step drops is freed off the
// slice.
TEST_F(UndoService, UndoRedoAndClearingTheFutureRunInTheSliceWithoutTheHeap)
{
    const int64_t id = section.undo.GetUndoManagerID();
    const std::string longer(ParameterValue::kMaxShortStringLength * 3, 'L');
    enum class Step
    {
        Undo,
        UndoCurrentOnly,
        Redo,
        ClearFuture
    };
    struct Case
    {
        const char* what;
        Step step;
        std::string transaction;
        bool undoneBefore;
        QueryResult result;
        int valueAfter;
        bool canUndoAfter;
        bool canRedoAfter;
        // How many scheduled deletions the step leaves behind. Undo and redo only move the entry
        // between the two sides; clearing a future that exists drops it, which makes one.
        std::size_t freedOffTheSlice;
    };
    const Case cases[] = {
        {"undo", Step::Undo, "Drawbars", false, RESULT_OK, 1, false, true, 0},
        {"undo of a long description", Step::Undo, longer, false, RESULT_OK, 1, false, true, 0},
        {"undo of the current transaction", Step::UndoCurrentOnly, "Drawbars", false, RESULT_OK, 1, false,
         true, 0},
        {"undo with nothing to undo", Step::Undo, "Drawbars", true, RESULT_GENERIC_FAILURE, 1, false, true,
         0},
        {"redo", Step::Redo, longer, true, RESULT_OK, 2, true, false, 0},
        {"redo with nothing to redo", Step::Redo, "Drawbars", false, RESULT_GENERIC_FAILURE, 2, true, false,
         0},
        {"the future cleared", Step::ClearFuture, longer, true, RESULT_OK, 1, false, false, 1},
        {"no future to clear", Step::ClearFuture, "Drawbars", false, RESULT_OK, 2, true, false, 0},
    };
    for (const Case& c : cases)
    {
        section.undo.ClearUndoHistory();
        SetByUser(1);
        // Cleared again so that the change to 1 is no longer in the history: 1 is the ground
        // value, and the change to 2 is the only thing to undo. An undo therefore gives 1, a redo
        // 2, and a refused step leaves what was there.
        section.undo.ClearUndoHistory();
        section.undo.BeginNewTransaction(c.transaction);
        SetByUser(2);
        if (c.undoneBefore)
            ASSERT_EQ(Undo(id).result(), RESULT_OK) << c.what;
        // Frees what the preparation scheduled, so that the count taken at the end belongs to the
        // step alone.
        BackgroundDeletion::DeleteScheduled();
        started.PublishedSoFar();

        CountingSubRateTasks tasks;
        SubRateTasks::SetInstance(&tasks);
        QueryResult result = RESULT_OK;
        switch (c.step)
        {
        case Step::Undo:
        // Both kinds of undo send the same request apart from the flag. With a single transaction
        // in the history they must have the same effect.
        case Step::UndoCurrentOnly:
        {
            UndoRequest request;
            request.set_undo_manager_id(id);
            request.set_current_transaction_only(c.step == Step::UndoCurrentOnly);
            UndoResponse response;
            undo->Undo(request, &response, 5000);
            result = response.result();
            break;
        }
        case Step::Redo:
        {
            RedoRequest request;
            request.set_undo_manager_id(id);
            RedoResponse response;
            undo->Redo(request, &response, 5000);
            result = response.result();
            break;
        }
        case Step::ClearFuture:
        {
            ClearFutureTransactionsRequest request;
            request.set_undo_manager_id(id);
            ClearFutureTransactionsResponse response;
            undo->ClearFutureTransactions(request, &response, 5000);
            result = response.result();
            break;
        }
        }
        SubRateTasks::SetInstance(nullptr);

        // One run means the whole request was handled in a single slice, refused steps included.
        EXPECT_EQ(tasks.runs, 1) << c.what;
        EXPECT_EQ(tasks.heapCalls, 0) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(value.GetValue().GetInt32(), c.valueAfter) << c.what;
        EXPECT_EQ(section.undo.CanUndo(), c.canUndoAfter) << c.what;
        EXPECT_EQ(section.undo.CanRedo(), c.canRedoAfter) << c.what;
        EXPECT_EQ(section.undo.GetRedoDescription(), c.canRedoAfter ? c.transaction : "") << c.what;
        // DeleteScheduled frees what is waiting and tells how many there were, so this both checks
        // the step and empties the list.
        EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), c.freedOffTheSlice) << c.what;
    }
    section.undo.ClearUndoHistory();
}

// Runs the step on this thread as the slice; the heap calls it made.
template <class Step> long InTheSlice(Step step)
{
    // Makes this thread count as the sub-rate thread while the step runs. Setting and resetting it
    // lie outside the counted stretch, and the step has to return normally for the reset to be
    // reached.
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    Testing::StartCountingHeapCalls();
    step();
    const long calls = Testing::StopCountingHeapCalls();
    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
    return calls;
}

// Here the history is changed directly on the test's thread, standing in for the slice, and not by
// a request. The value's change and the undo status must come out in the order they were raised.
TEST_F(UndoService, AHistoryChangedInTheSliceIsAnnouncedInOrderWithoutTheHeap)
{
    const int64_t id = section.undo.GetUndoManagerID();
    const std::string longest(ParameterValue::kMaxShortStringLength, 'L');
    // One character more than the limit, next to a text exactly as long as it: the two sides of
    // the change from carrying in place to the other way.
    const std::string tooLong(ParameterValue::kMaxShortStringLength + 1, 'X');
    const std::string veryLong(4000, 'V');
    // Larger than the ring carries: published at once.
    const std::string beyondTheRing(SubRateNotificationQueue::kTextCapacity, 'B');
    struct Case
    {
        const char* what;
        std::string transaction;
        bool clearHistory;
        bool heapFree;
    };
    const Case cases[] = {
        {"history kept", "Drawbars", false, true},
        {"history cleared", "Drawbars", true, true},
        {"the longest description carried in place", longest, false, true},
        {"a longer description", tooLong, false, true},
        {"a description of 4000 characters", veryLong, false, true},
        {"a description larger than the text ring", beyondTheRing, false, false},
    };
    // Each case uses up two values, one set by the user and one in the slice: 11 and 12 in the
    // first, 21 and 22 in the sixth.
    int next = 10;
    for (const Case& c : cases)
    {
        section.undo.BeginNewTransaction(c.transaction);
        SetByUser(++next);
        ASSERT_TRUE(section.undo.CanUndo()) << c.what;
        // Empties both the waiting deletions and the published messages, so that what is found
        // below comes from the slice.
        BackgroundDeletion::DeleteScheduled();
        started.PublishedSoFar();

        const long calls = InTheSlice(
            [&]
            {
                // An object change raised just before: the two leave in order.
                value.SetValue(ParameterValue(++next), Object::ChangeTypeInternal, false);
                // Both branches make the manager announce its status. Clearing a future that is
                // empty changes nothing in the history, so the description must still be the
                // transaction's.
                if (c.clearHistory)
                    section.undo.ClearUndoHistory();
                else
                    section.undo.ClearFutureTransactions();
            });
        // The text larger than the ring is allowed its heap calls; only its message is checked.
        if (c.heapFree)
            EXPECT_EQ(calls, 0) << c.what;
        if (c.clearHistory)
            EXPECT_EQ(BackgroundDeletion::DeleteScheduled(), 1u)
                << "the cleared entries, freed off the slice";

        // Taken once and searched twice: a second call would no longer find these messages, and
        // the positions can only be compared within one list.
        const std::vector<ServerPublishMessage> published = started.PublishedSoFar();
        auto changed = std::find_if(published.begin(), published.end(),
                                    [&](const ServerPublishMessage& m) {
                                        return m.has_object_value_changed() &&
                                               m.object_id() == value.GetObjectID().GetValue();
                                    });
        auto status = std::find_if(published.begin(), published.end(),
                                   [](const ServerPublishMessage& m) { return m.has_undo_status_changed(); });
        ASSERT_NE(status, published.end()) << c.what;
        // This also fails if the value's change is missing: its position is then the size of the
        // list, which is not below any status found in it.
        EXPECT_LT(changed - published.begin(), status - published.begin()) << c.what << ": in order";
        EXPECT_EQ(status->object_id(), id) << c.what;
        const UndoStatus& got = status->undo_status_changed().status();
        // The change made inside the slice is internal and adds no entry, so the user's
        // transaction is still the one to undo unless the history was cleared.
        EXPECT_EQ(got.can_undo(), !c.clearHistory) << c.what;
        EXPECT_EQ(got.undo_description(), c.clearHistory ? std::string() : c.transaction) << c.what;
        EXPECT_FALSE(got.can_redo()) << c.what;
        EXPECT_EQ(got.redo_description(), "") << c.what;
        EXPECT_EQ(got.is_dirty(), !c.clearHistory) << c.what;
    }
}
} // namespace
} // namespace Quorvane
