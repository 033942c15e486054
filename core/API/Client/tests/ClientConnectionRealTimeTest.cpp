// Paced by the client's 2 s poll cycle: server loss and suspended polling.
#include "support/FakeServer.h"

#include "API/Client/RemoteEventManager.h"
#include "API/Client/RemoteFileSystem.h"
#include "API/Client/RemoteUndoManager.h"
#include "API/Message/ServerMessages.pb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Quorvane::ClientTesting
{
namespace
{
// Each case starts its own server, so the Add counts do not mix. A wrong product or major version
// must be noticed before Add is sent (0 adds), while a refused Add or a client id of 0 shows only
// in its reply (1 add).
TEST(ClientConnection, ProductNameAndMajorVersionDecideAndAddMustGiveAnId)
{
    const struct
    {
        const char* name;
        FakeServerOptions options;
        bool connects;
        int adds;
    } cases[] = {
        {"1.7 is accepted", {"Quorvane Development", 1, 7, 0, 7}, true, 1},
        {"another product", {"Other Product", 1, 0, 0, 7}, false, 0},
        {"major version 2", {"Quorvane Development", 2, 0, 0, 7}, false, 0},
        {"Add refused", {"Quorvane Development", 1, 0, 7, 7}, false, 1},
        {"client id 0", {"Quorvane Development", 1, 0, 0, 0}, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeServer server(c.options);
        ASSERT_TRUE(server.Started());
        ProductClient client;
        EXPECT_EQ(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()), c.connects);
        EXPECT_EQ(client.IsConnected(), c.connects);
        if (c.connects)
        {
            // The id is the last number of the case's options, handed out by Add.
            EXPECT_EQ(client.GetClientID(), 7);
            EXPECT_EQ(server.WaitForLine("ADD "), "ADD tester");
        }
        // The second number of the report counts the Add calls; the first, used in other tests,
        // counts the Remove calls.
        EXPECT_EQ(server.Report().second, c.adds);
    }
}

// With the pings off nothing arrives, so each poll cycle ends empty and raises the missed count.
// The client stays connected at three and gives up at the fourth, without sending Remove.
TEST(ClientConnection, SilentServerIsLostAfterTheFourthEmptyCycleWithoutRemove)
{
    FakeServer server;
    ProductClient client;
    ASSERT_TRUE(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()));
    server.Command("pings off");
    // Three silent cycles are tolerated.
    ASSERT_TRUE(WaitUntil([&] { return client.GetMissedPolls() >= 3 || !client.IsConnected(); }, 60000));
    EXPECT_TRUE(client.IsConnected() || client.GetMissedPolls() >= 3);
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }, 60000));
    EXPECT_GE(client.GetMissedPolls(), 4);
    // The client id is read only after the run has ended, when it must be back at -1.
    EXPECT_TRUE(client.WaitForRunFinished(30000));
    EXPECT_EQ(client.GetClientID(), -1);
    EXPECT_EQ(server.Report().first, 0) << "a lost server is not told";
}

TEST(ClientConnection, SuspendedPollingSleepsAndCountsNoMissedPolls)
{
    FakeServer server;
    ProductClient client;
    ASSERT_TRUE(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()));
    // Suspended before the pings stop, so that no silent cycle can be counted in between.
    client.SetPollingSuspended(true);
    server.Command("pings off");
    // Longer than the four silent cycles that would lose the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * Client::kPollTimeoutMs + 2000));
    // With the 2 s cycle the sleep lasts 4 * 2000 + 2000 = 10000 ms, one cycle more than a polling
    // client would survive.
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetMissedPolls(), 0);
    server.Command("pings on");
    client.SetPollingSuspended(false);
    // A checkpoint succeeds only when its message comes back through the publish link, so true
    // proves that polling has resumed.
    EXPECT_TRUE(client.MakeCheckpoint(30000)) << "the thread polls again";
    EXPECT_TRUE(client.IsConnected());
}

// A frame that cannot be parsed still shows that the server is alive, so it must reset the missed
// count.
TEST(ClientConnection, UnreadableFramesCountAsReceived)
{
    FakeServer server;
    ProductClient client;
    ASSERT_TRUE(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()));
    server.Command("pings off");
    // At least one miss has to be counted first, or the return to 0 below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return client.GetMissedPolls() >= 1; }, 60000));
    server.Command("garbage");
    EXPECT_TRUE(WaitUntil([&] { return client.GetMissedPolls() == 0; }, 30000));
    server.Command("pings on");
    EXPECT_TRUE(client.IsConnected());

    // Past the size limit the frame never arrives: ZeroMQ drops it with the
    // link. Either the link comes back and later messages are heard, or
    // the silence closes the client as a lost server; memory stays bounded.
    server.Command("oversized");
    bool heard = false;
    // Up to 20 checkpoints of 2 s each, about 40 s, give the link time to return; the loop ends
    // early when one is heard or the client closes.
    for (int attempt = 0; attempt < 20 && !heard && client.IsConnected(); ++attempt)
        heard = client.MakeCheckpoint(2000);
    if (!heard)
    {
        EXPECT_TRUE(client.WaitForRunFinished(30000));
        EXPECT_EQ(server.Report().first, 0);
    }
}

TEST(ClientConnection, AServerThatNeverAnswersEndsEachCallAtItsDeadline)
{
    FakeServer server;
    ProductClient client;
    ASSERT_TRUE(client.Connect("tester", server.RpcEndpoint(), server.PublishEndpoint()));
    server.Command("silent on");
    server.Report(); // the command was taken
    // Three calls follow, and the lower bound expects each to use up a whole default deadline, the
    // checkpoint included, although its own argument is 1000.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetObjectID("|System Preferences"), ObjectID::Null);
    EXPECT_FALSE(client.WriteGlobalSettings());
    EXPECT_FALSE(client.MakeCheckpoint(1000));
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(3 * Client::kDefaultDeadlineMs));
    EXPECT_TRUE(client.IsConnected()) << "pings keep the connection";

    // Connecting needs answers, not just pings, so a second client fails where the first stays
    // connected.
    ProductClient late;
    EXPECT_FALSE(late.Connect("late", server.RpcEndpoint(), server.PublishEndpoint()));
    EXPECT_FALSE(late.IsConnected());
}
TEST(ClientConnection, AgainstASilentServerEveryCallEndsAtItsDeadline)
{
    FakeServer server;
    const std::string rpc = server.RpcEndpoint();
    const std::string publish = server.PublishEndpoint();
    server.Command("silent on");
    server.Report();
    ProductClient client;
    EXPECT_FALSE(client.Connect("tester", rpc, publish)) << "the identify call's deadline passed";
    EXPECT_FALSE(client.IsConnected());
    // Returns nothing to check: the test only needs the call to end on a client that never
    // connected.
    client.GetRemoteEventManager().NoteOn(1, 60, 100);
    // Constructed directly, so it bypasses the shared map. No status can be fetched, which leaves
    // CanUndo at its default of false.
    RemoteUndoManager remote(&client, 5);
    EXPECT_FALSE(remote.CanUndo());
    EXPECT_FALSE(remote.Undo());
}
} // namespace
} // namespace Quorvane::ClientTesting
