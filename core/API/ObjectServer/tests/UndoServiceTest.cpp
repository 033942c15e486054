// The undo service over loopback TCP: histories named by identifier, 0 the
// default one, changed where the sub-rate thread runs and published.
#include "ObjectServerTestSupport.h"

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/UndoMessages.pb.h"
#include "API/Message/UndoMessages.rpcz.h"
#include "Object/UndoManager.h"
#include "TestObjects.h"

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// A section with a history of its own.
class UndoSvcSection : public ServerObject
{
  public:
    UndoSvcSection() : ServerObject("Section") {}
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    mutable UndoManager undo{1000, 10};
};

class UndoService : public testing::Test
{
  protected:
    UndoService()
    {
        Server::sServerInstance.store(&server);
        server.AddChildObject(&section);
        section.AddChildObject(&value);
        undo = std::make_unique<UndoService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
        objects = std::make_unique<ObjectService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
        started.PublishedSoFar();
    }
    ~UndoService() override
    {
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
        Server::sServerInstance.store(nullptr);
    }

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
    StartedServer started{server};
    std::unique_ptr<UndoService_Stub> undo;
    std::unique_ptr<ObjectService_Stub> objects;
};

TEST_F(UndoService, AUserChangeIsUndoneAndItsStatusPublishedUnderTheManagersIdentifier)
{
    const int64_t id = section.undo.GetUndoManagerID();
    SetByUser(30);
    std::vector<ServerPublishMessage> changes = StatusChanges();
    ASSERT_FALSE(changes.empty());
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
    changes = StatusChanges();
    ASSERT_FALSE(changes.empty()) << "published before the reply";
    EXPECT_TRUE(changes.back().undo_status_changed().status().can_redo());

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
    int64_t goneId = 0;
    {
        UndoManager gone(10, 1);
        goneId = gone.GetUndoManagerID();
    }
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

    UndoManager::defaultInstance.ClearUndoHistory();
    UndoRequest current;
    current.set_current_transaction_only(true);
    UndoResponse response;
    undo->Undo(current, &response, 5000);
    EXPECT_EQ(response.result(), RESULT_GENERIC_FAILURE) << "the default manager, empty";
    BeginNewTransactionRequest begin;
    BeginNewTransactionResponse begun;
    undo->BeginNewTransaction(begin, &begun, 5000);
    EXPECT_EQ(begun.result(), RESULT_OK);
    ClearFutureTransactionsResponse cleared;
    undo->ClearFutureTransactions(ClearFutureTransactionsRequest(), &cleared, 5000);
    EXPECT_EQ(cleared.result(), RESULT_OK);
    ClearUndoHistoryResponse history;
    undo->ClearUndoHistory(ClearUndoHistoryRequest(), &history, 5000);
    EXPECT_EQ(history.result(), RESULT_OK);
}
} // namespace
} // namespace Quorvane
