// Proxy writes around the client's close and its next connect.
#include "support/ProxyTestServer.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using WritesAroundClose = ProxyTesting::ProxyTestServer;

// The earlier run must have finished before Connect is called again, so this waits up to 30
// seconds for it. A failed assertion leaves just this helper, so the racing test still gets to
// join its threads.
void Reconnect(Client& client, int port)
{
    ASSERT_TRUE(client.WaitForRunFinished(30000));
    ASSERT_TRUE(client.Connect("tester", ObjectServerTesting::Loopback(port),
                               ObjectServerTesting::Loopback(port + 1)));
}

TEST_F(WritesAroundClose, AWriteAfterCloseIsDroppedAndSentWhenAskedForAgainOnceConnected)
{
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxy, nullptr);
    // Fetched before the close, because afterwards the client hands out none. The test needs it to
    // ask the server what arrived.
    TavuProtocolMessage::ObjectService_Stub* old = client.GetObjectService();
    ASSERT_NE(old, nullptr);

    client.Close();
    EXPECT_FALSE(client.AcceptsCalls());
    EXPECT_EQ(client.GetObjectService(), nullptr) << "no service is handed out once a close was asked for";
    proxy->SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(client.WaitForRunFinished(30000));

    // A write that went out would show as a call.
    TavuProtocolMessage::GetIDRequest request;
    request.set_object_path("|P|A");
    TavuProtocolMessage::GetIDResponse response;
    // A round trip to the server before counting, so that the zero is not read too early.
    old->GetID(request, &response, 30000);
    EXPECT_EQ(calls.Count("ObjectService.SetValue"), 0);
    EXPECT_NE(ProxyTesting::ServerIntValue(*old, "|P|A"), 7);

    Reconnect(client, started->Port());
    // The stub handed out before stays usable after the connect replaced it.
    TavuProtocolMessage::GetIDResponse again;
    old->GetID(request, &again, 30000);
    EXPECT_EQ(again.object_id(), response.object_id());

    // The dropped value did not count as on its way: asked for again, it is
    // sent, and lands in its own time.
    proxy->SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    ASSERT_NE(client.GetObjectService(), nullptr);
    // The write does not wait, so the server's value is polled. The deadline turns a lost write
    // into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ProxyTesting::ServerIntValue(*client.GetObjectService(), "|P|A") != 7 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ProxyTesting::ServerIntValue(*client.GetObjectService(), "|P|A"), 7);
}

TEST_F(WritesAroundClose, WritesRacingCloseAndConnectNeverUseAReplacedChannel)
{
    boost::intrusive_ptr<Object> first = client.GetObjectInternal("|P|A");
    boost::intrusive_ptr<Object> second = client.GetObjectInternal("|P|B");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    // The threads get raw pointers; the two references above keep the proxies alive until after
    // the joins.
    for (Object* target : {first.get(), second.get()})
        writers.emplace_back(
            [&stop, target]
            {
                // Every seventh write waits for the server, so both blocking and fire-and-forget
                // writes meet the close.
                for (int i = 0; !stop.load(); ++i)
                    target->SetValue(ParameterValue(i % 100), Object::ChangeTypeInternal, i % 7 == 0);
            });
    for (int round = 0; round < 8; ++round)
    {
        client.Close();
        Reconnect(client, started->Port());
    }
    // Must come before the joins, since the writers loop until they see it.
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_TRUE(client.IsConnected());
}
} // namespace
} // namespace Quorvane
