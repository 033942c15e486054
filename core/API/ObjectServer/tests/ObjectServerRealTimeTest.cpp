// The sub-rate hand-off on a real sub-rate thread, paced at 750 Hz by the
// DSP stand-in.
#include "ObjectServerTestSupport.h"
#include "SubRateDspFixture.h"

#include "API/ObjectServer/ServiceUtil.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// Boots the engine with a running sub-rate thread and starts a server holding one published
// container. The container is resolved during set-up, so that children added to it are announced
// to clients.
class SubRateHandOff : public Testing::SubRateWithDsp
{
  protected:
    void SetUp() override
    {
        Boot(false);
        engine->StartSubRate();
        server.AddChildObject(&container);
        Server::sServerInstance.store(&server);
        started = std::make_unique<StartedServer>(server);
        server.GetMutableObject("|Container");
        // Discards what the set-up published, leaving the test its own messages to read.
        started->PublishedSoFar();
    }
    void TearDown() override
    {
        // The client side goes first, then the server stops, and the objects are detached before
        // the engine is torn down.
        started.reset();
        server.Stop();
        Server::sServerInstance.store(nullptr);
        container.RemoveChildObject(0, container.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
        Testing::SubRateWithDsp::TearDown();
    }

    Server server{"_quorvane._tcp"};
    ServerObject container{"Container"};
    std::unique_ptr<StartedServer> started;
};

// Adds three children where the request runs.
struct ChildAdder
{
    void DoAdd(const ClientAddRequest&, ClientAddResponse& response)
    {
        // Recorded inside the handler, as this is the thread the test wants to know about.
        ranOnSubRate = UniqueLockIfNotSubrateSupport::IsSubrateThread();
        Object* list[] = {&a, &b, &c};
        container->AddChildObjects(list, 3, -1);
        response.set_client_id(3);
    }
    ServerObject* container;
    ServerObject a{"a"}, b{"b"}, c{"c"};
    bool ranOnSubRate = false;
};

TEST_F(SubRateHandOff, TheTaskRunsInASliceAndItsNotificationsLeaveBeforeItsReply)
{
    ChildAdder adder{&container};
    auto* channel = new RecordingChannel;
    // An extra reference keeps the channel readable after the reply has let go of it.
    channel->add_reference();
    bool queueEmptyAtReply = false;
    // Looks at the queue at the moment of sending; a check after the call could not tell which
    // came first.
    channel->onSend = [&] { queueEmptyAtReply = server.GetNotificationQueue().IsEmpty(); };
    {
        rpcz::reply<ClientAddResponse> reply(channel);
        ServiceUtil::ExecuteInSubrateThread(&adder, &ChildAdder::DoAdd, ClientAddRequest(), reply);
    }
    EXPECT_TRUE(adder.ranOnSubRate) << "the running sub-rate thread took the task";
    EXPECT_TRUE(queueEmptyAtReply) << "nothing the task raised was still queued";
    ClientAddResponse answered;
    ASSERT_TRUE(answered.ParseFromString(channel->sent));
    EXPECT_EQ(answered.client_id(), 3);
    channel->release_reference();

    const std::vector<ServerPublishMessage> changes = started->PublishedSoFar();
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_TRUE(changes[0].has_object_child_added());
    // Index 2 is the last of the three children, so the single message carried the whole list in
    // order.
    EXPECT_EQ(changes[0].object_child_added().child_object_id(2), adder.c.GetObjectID().GetValue());
    // The children belong to the local adder, while the container outlives it.
    container.RemoveChildObject(0, 3, false);
}
} // namespace
} // namespace Quorvane
