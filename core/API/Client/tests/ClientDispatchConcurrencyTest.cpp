/*
 * Tests how a client hands published messages to its listeners on its own thread, and how
 * checkpoints and closing behave alongside. The fixture connects a client to a scripted server:
 * Publish sends a message through that server, and Sync makes a checkpoint, after which everything
 * published earlier has been delivered. Assertions about listener calls therefore follow a Sync or
 * the end of the client's run. The last tests use clients that never connect.
 */
#include "support/FakeServer.h"

#include "API/Client/QDMClient.h"
#include "API/Client/RemotePerformanceMixerFeedback.h"
#include "API/Message/ServerMessages.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>

namespace Quorvane::ClientTesting
{
namespace
{
using TavuProtocolMessage::ServerPublishMessage;

// A rename serves as the sample message because its name lets a listener tell one delivery from
// the next.
ServerPublishMessage Renamed(std::int64_t id, const std::string& name)
{
    ServerPublishMessage message;
    message.set_object_id(id);
    message.mutable_object_renamed()->set_name(name);
    return message;
}

// Counts its calls and runs what the test gives it on the client thread.
class CountingListener : public ServerMessageListener
{
  public:
    void ServerMessageReceived(const ServerPublishMessage& message) override
    {
        ++calls;
        lastName = message.object_renamed().name();
        // Runs after the count and name are stored, so a callback that removes listeners or makes
        // a nested checkpoint finds this delivery already recorded.
        if (onCall)
            onCall();
    }
    std::atomic<int> calls{0};
    // Not atomic, unlike the count: read it only after a Sync, when the client thread is done with
    // the delivery.
    std::string lastName;
    std::function<void()> onCall;
};

class ClientDispatch : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        ASSERT_TRUE(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()));
    }
    // Hex keeps the serialized bytes, which may include line breaks and zeros, intact inside a
    // text command.
    void Publish(const ServerPublishMessage& message) { server.Command("publish " + MessageHex(message)); }
    // Everything published before has been delivered.
    void Sync() { ASSERT_TRUE(client.MakeCheckpoint(30000)); }

    // Declared before the client, so the client is destroyed first, while its server still exists.
    FakeServer server;
    ProductClient client;
};

// Removal during a delivery must neither skip the second listener nor leave an empty slot in the
// list. After "a" both have one call; after "b" only the second has gone up, to 2.
TEST_F(ClientDispatch, AListenerRemovingItselfIsNotCalledAgainAndLaterOnesAre)
{
    CountingListener first;
    CountingListener second;
    first.onCall = [&] { client.RemoveServerMessageListener(5, &first); };
    client.AddServerMessageListener(5, &first);
    client.AddServerMessageListener(5, &second);
    EXPECT_EQ(client.GetNumServerMessageListeners(5), 2u);
    Publish(Renamed(5, "a"));
    Sync();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(client.GetNumServerMessageListeners(5), 1u) << "no null slot is left";
    Publish(Renamed(5, "b"));
    Sync();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    client.RemoveServerMessageListener(5, &second);
    EXPECT_EQ(client.GetNumServerMessageListeners(5), 0u);
}

TEST_F(ClientDispatch, AListenerAddedDuringADeliveryHearsFromTheNextMessageOn)
{
    CountingListener adder;
    CountingListener added;
    // Runs again for "b" and adds the same listener once more; its count of 1 after that message
    // shows that it was called just once.
    adder.onCall = [&] { client.AddServerMessageListener(5, &added); };
    client.AddServerMessageListener(5, &adder);
    Publish(Renamed(5, "a"));
    Sync();
    EXPECT_EQ(added.calls, 0);
    Publish(Renamed(5, "b"));
    Sync();
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(added.lastName, "b");
    EXPECT_EQ(adder.calls, 2);
}

TEST_F(ClientDispatch, MessagesReachOnlyTheirObjectsListenersAndCheckpointsNobody)
{
    CountingListener broadcast;
    CountingListener other;
    client.AddServerMessageListener(ObjectID::ServerBroadcast, &broadcast);
    client.AddServerMessageListener(78, &other);
    // No listener is registered for 77; the one for 78 must not hear this message.
    Publish(Renamed(77, "nobody"));
    ServerPublishMessage stray;
    stray.set_object_id(ObjectID::ServerBroadcast);
    // No client asked for this number, so it releases no waiter, and the broadcast listener must
    // not see it either.
    stray.mutable_checkpoint()->set_checkpoint_id(424242);
    Publish(stray);
    server.Command("garbage");
    // A successful checkpoint after the stray message and the garbage shows that the client thread
    // survived both.
    Sync();
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(broadcast.calls, 0) << "neither pings nor checkpoints reach listeners";
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(ClientDispatch, CheckpointsFromTwoThreadsEachGetTheirOwn)
{
    // Both calls are started asynchronously, so that they can overlap. If they shared a number,
    // the set below would hold one entry instead of two.
    auto one = std::async(std::launch::async, [&] { return client.MakeCheckpoint(1000); });
    auto two = std::async(std::launch::async, [&] { return client.MakeCheckpoint(1000); });
    EXPECT_TRUE(one.get());
    EXPECT_TRUE(two.get());
    std::set<std::string> numbers;
    for (int i = 0; i < 2; ++i)
        numbers.insert(server.WaitForLine("CHECKPOINT "));
    EXPECT_EQ(numbers.size(), 2u);
    // An empty string would mean that WaitForLine saw no checkpoint line, and it would otherwise
    // count as one of the two entries.
    EXPECT_EQ(numbers.count(""), 0u);
}

TEST_F(ClientDispatch, ACheckpointWaiterIsReleasedWithFalseWhenTheConnectionCloses)
{
    server.Command("hold on");
    // Waiting for the report ensures that the server has taken the hold before the checkpoint is
    // sent.
    server.Report();
    // The 120 s limit is twice the 60 s allowed below, so a release in time comes from the close
    // and not from the checkpoint's own timeout.
    auto waiting = std::async(std::launch::async, [&] { return client.MakeCheckpoint(120000); });
    ASSERT_FALSE(server.WaitForLine("CHECKPOINT ").empty());
    server.Command("quitting");
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.WaitForRunFinished(30000));
}

// The listener runs on the client thread, so its checkpoint cannot rely on that thread's outer
// loop. The nested wait must notice that the server is quitting, return false, and let the outer
// polling stop as well.
TEST_F(ClientDispatch, ACheckpointNestedInAListenerWhoseCycleClosesStopsThePolling)
{
    CountingListener nesting;
    // -1 means the listener never ran, which keeps that case apart from a checkpoint that returned
    // false (0).
    std::atomic<int> nestedResult{-1};
    nesting.onCall = [&]
    {
        server.Command("quitting");
        // Waits until the server has acted on the command, so the checkpoint starts with the
        // quitting message already sent.
        server.WaitForLine("QUITTING");
        nestedResult = client.MakeCheckpoint(30000) ? 1 : 0;
    };
    client.AddServerMessageListener(5, &nesting);
    Publish(Renamed(5, "a"));
    ASSERT_TRUE(client.WaitForRunFinished(60000));
    EXPECT_EQ(nestedResult, 0);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(server.Report().first, 0) << "a quitting server is not told";
}

TEST_F(ClientDispatch, QuittingClosesAtOnceWithoutRemove)
{
    server.Command("quitting");
    ASSERT_TRUE(client.WaitForRunFinished(30000));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetClientID(), -1);
    EXPECT_EQ(server.Report().first, 0);
}

TEST_F(ClientDispatch, TwoClosesSendOneRemove)
{
    client.Close();
    // Comes before waiting for the run to end, so it may meet a close still in progress; the
    // server must count one Remove all the same.
    client.Close();
    ASSERT_TRUE(client.WaitForRunFinished(30000));
    EXPECT_FALSE(client.IsConnected());
    // 7 is the client id that this server gave out in reply to Add.
    EXPECT_EQ(server.WaitForLine("REMOVE "), "REMOVE 7");
    EXPECT_EQ(server.Report().first, 1);
    client.Close(); // closed: nothing happens

    ASSERT_TRUE(client.Connect("again", server.RpcEndpoint(), server.PublishEndpoint()))
        << "a closed client connects again";
    EXPECT_TRUE(client.MakeCheckpoint(30000));
}

// An empty id list is news too: it tells listeners that no object gives feedback any more, so it
// must not be dropped as an empty message.
TEST_F(ClientDispatch, MixerFeedbackWithoutIdsStillReachesEveryListener)
{
    struct Recorder : RemotePerformanceMixerFeedback::Listener
    {
        void MixerFeedbackReceived(std::vector<ObjectID> ids) override { lists.push_back(ids); }
        std::vector<std::vector<ObjectID>> lists;
    } a, b;
    RemotePerformanceMixerFeedback* feedback = client.GetPerformanceMixerFeedback();
    ASSERT_NE(feedback, nullptr);
    feedback->AddListener(&a);
    feedback->AddListener(&b);
    ServerPublishMessage message;
    message.set_object_id(ObjectID::ServerBroadcast);
    message.mutable_performance_mixer_feedback()->add_feedback_object_id(40);
    message.mutable_performance_mixer_feedback()->add_feedback_object_id(41);
    Publish(message);
    // Only the ids are cleared. The mutable accessor keeps the feedback field itself present, so
    // the message is still recognised as mixer feedback.
    message.mutable_performance_mixer_feedback()->clear_feedback_object_id();
    Publish(message);
    Sync();
    // One list per message and in order: first both ids, then none.
    const std::vector<std::vector<ObjectID>> expected = {{40, 41}, {}};
    // Compares plain integers, so a mismatch prints as readable numbers.
    auto values = [](const std::vector<std::vector<ObjectID>>& lists)
    {
        std::vector<std::vector<std::int64_t>> out;
        for (const auto& list : lists)
            out.emplace_back(list.begin(), list.end());
        return out;
    };
    EXPECT_EQ(values(a.lists), values(expected));
    EXPECT_EQ(values(b.lists), values(expected));
    // The stored ids follow the latest message, which had none.
    EXPECT_TRUE(feedback->GetFeedbackObjectIds().empty());
}

TEST(ClientUnconnected, CloseDoesNothingAndListenersAreNotKept)
{
    ProductClient client;
    client.Close();
    CountingListener listener;
    client.AddServerMessageListener(5, &listener);
    // Without a connection the listener is not stored, so the local object leaves no pointer
    // behind in the client.
    EXPECT_EQ(client.GetNumServerMessageListeners(5), 0u);
    EXPECT_FALSE(client.MakeCheckpoint(10));
    EXPECT_FALSE(client.WriteGlobalSettings());
    // With no run ever started there is nothing to wait for, so even a timeout of 0 succeeds.
    EXPECT_TRUE(client.WaitForRunFinished(0));
}

TEST(InProcessClient, CurrentProgramAddressAndTheSingletonAfterItsDeletion)
{
    EXPECT_EQ(QDMClient::GetCurrentProgramAddress(3), "|Current Performance|Tracks|3|Program");
    // The number is inserted as it is; a negative track is not rejected.
    EXPECT_EQ(QDMClient::GetCurrentProgramAddress(-1), "|Current Performance|Tracks|-1|Program");
    QDMClient* client = QDMClient::GetInstance();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(QDMClient::GetInstance(), client);
    EXPECT_EQ(client->GetRequiredProductName(), "Quorvane Development");
    EXPECT_EQ(client->GetRequiredProductVersionMajor(), 1);
    EXPECT_FALSE(client->IsConnected());
    // After this the singleton is not made again: both getters return null for the rest of the
    // process, so a later test cannot use it.
    delete client;
    EXPECT_EQ(QDMClient::GetInstance(), nullptr);
    EXPECT_EQ(QDMClient::GetInstanceWithoutCreating(), nullptr);
}
} // namespace
} // namespace Quorvane::ClientTesting
