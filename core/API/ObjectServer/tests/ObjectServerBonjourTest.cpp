/*
 * Tests how the server announces itself over DNS service discovery. The first test swaps in a
 * recorder and counts registrations and withdrawals; the other two use the real library and adapt
 * to whether a daemon answers, which a probe registration finds out.
 */
#include "DnsSdRecorder.h"
#include "ObjectServerTestSupport.h"

#include <arpa/inet.h>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using BonjourTesting::DnsSdRecorder;

TEST(ObjectServerBonjour, PublishesWhenAskedAndRenamingRegistersAgain)
{
    DnsSdRecorder library;
    {
        Server server("_quorvane._tcp");
        // This name is not kept for later: the registration below carries the name given to Start.
        server.Rename("Early");
        const int port = FreePortPair();
        ASSERT_TRUE(server.Start(port, "Name", true));
        EXPECT_EQ(server.GetApiPort(), port);
        std::vector<BonjourTesting::Registration> registrations = library.Registrations();
        ASSERT_EQ(registrations.size(), 1u) << "renaming before a registration registers nothing";
        EXPECT_EQ(registrations[0].name, "Name");
        // DNS-SD takes the port in network byte order, hence the htons on the expected side.
        EXPECT_EQ(registrations[0].port, htons(static_cast<uint16_t>(port)));

        server.Rename("Other");
        // Fetched again because the vector is a snapshot; registrations[0] is still the first
        // registration, whose ref is compared below.
        registrations = library.Registrations();
        ASSERT_EQ(registrations.size(), 2u);
        EXPECT_EQ(registrations[1].name, "Other");
        // The withdrawal may finish after Rename has returned, so the test waits for it.
        EXPECT_TRUE(library.WaitUntil([&] { return library.Deallocated().size() == 1; }));
        EXPECT_EQ(library.Deallocated()[0], registrations[0].ref) << "the old registration ended";

        server.Stop();
        EXPECT_FALSE(server.HasBonjourService());
        EXPECT_TRUE(library.WaitUntil([&] { return library.Deallocated().size() == 2; }))
            << "stopping withdraws it";
    }
    // The flag serves twice: false starts a reachable server without asking for publication, true
    // asks for it on a local-only server. Neither may register.
    for (const bool localOnly : {false, true})
    {
        Server server("_quorvane._tcp");
        server.SetLocalOnly(localOnly);
        ASSERT_TRUE(server.Start(FreePortPair(), "Quiet", localOnly));
        server.Rename("Still Quiet");
        EXPECT_FALSE(server.HasBonjourService())
            << (localOnly ? "local endpoints are not announced" : "started without publication");
    }
    // Still the two from the first server, so neither quiet server nor its rename reached the
    // library.
    EXPECT_EQ(library.Registrations().size(), 2u);
}

TEST(ObjectServerBonjour, WithoutADaemonTheServerSaysSoAndServesOn)
{
    // The real library: CI runs no mDNS daemon.
    Bonjour::SetDnsSdCalls(nullptr);
    Server server("_quorvane._tcp");
    const int port = FreePortPair();
    // Capture has to begin before Start, since the complaint is printed while the server starts.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(server.Start(port, "Name", true));
    const std::string errors = testing::internal::GetCapturedStderr();
    DNSServiceRef probe = nullptr;
    // The probe decides what to expect: with a daemon present the error text is not required,
    // without one it must appear.
    const bool daemon = DNSServiceRegister(&probe, 0, 0, "probe", "_quorvane-probe._tcp", "local", "",
                                           htons(1), 0, nullptr, nullptr, nullptr) == kDNSServiceErr_NoError;
    if (daemon)
        DNSServiceRefDeallocate(probe);
    else
        EXPECT_NE(errors.find("mDNS service is not available.\n"), std::string::npos) << errors;

    rpcz::application::options options;
    options.connection_manager_threads = 1;
    options.zeromq_context = API::GetZeroMQContext();
    rpcz::application client(options);
    TavuProtocolMessage::ClientService_Stub stub(client.create_rpc_channel(Loopback(port)), true);
    TavuProtocolMessage::ClientAddResponse added;
    // A working rpc shows that the failed announcement did not stop the server; the first client
    // to register gets identifier 1.
    stub.Add(TavuProtocolMessage::ClientAddRequest(), &added, 5000);
    EXPECT_EQ(added.client_id(), 1) << "the server serves on";
}

TEST(ObjectServerBonjour, AReachableDaemonShowsTheServiceToBrowsers)
{
    Bonjour::SetDnsSdCalls(nullptr);
    DNSServiceRef probe = nullptr;
    // Without a daemon to register with, or the tool to browse with, there is nothing to observe,
    // so the test is skipped.
    if (DNSServiceRegister(&probe, 0, 0, "probe", "_quorvane-probe._tcp", "local", "", htons(1), 0, nullptr,
                           nullptr, nullptr) != kDNSServiceErr_NoError ||
        std::system("command -v avahi-browse >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mDNS daemon or avahi-browse here";
    DNSServiceRefDeallocate(probe);
    Server server("_quorvane._tcp");
    const int port = FreePortPair();
    ASSERT_TRUE(server.Start(port, "Quorvane Browse Check", true));
    // Browsed again until the daemon resolves the announcement (bounded).
    const std::string resolved = ";Quorvane Browse Check;_quorvane._tcp;local;";
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do
    {
        // The options resolve each service, print parsable lines and exit once the known entries
        // are listed, so reading to the end of the pipe terminates.
        FILE* browse = ::popen("avahi-browse -rpt _quorvane._tcp 2>/dev/null", "r");
        ASSERT_NE(browse, nullptr);
        output.clear();
        char line[512];
        // A line longer than the buffer arrives in pieces, which the append joins again.
        while (std::fgets(line, sizeof line, browse) != nullptr)
            output += line;
        ::pclose(browse);
    } while ((output.find("=;") == std::string::npos || output.find(resolved) == std::string::npos) &&
             std::chrono::steady_clock::now() < deadline);
    // "=;interface;protocol;name;type;domain;host;address;port;txt"
    EXPECT_NE(output.find("=;"), std::string::npos) << output;
    EXPECT_NE(output.find(resolved), std::string::npos) << output;
    // The semicolons on both sides make the whole field match, so port 4000 is not found inside
    // 14000.
    EXPECT_NE(output.find(";" + std::to_string(port) + ";"), std::string::npos) << output;
}
} // namespace
} // namespace Quorvane
