// "--quit" reaches a running instance over its API port; without one it
// gives up once the identify call's deadline has passed.
#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

namespace Quorvane::Testing
{
namespace
{
// True when nothing holds the TCP port on any interface.
bool PortIsFree(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return free;
}

// Two neighbouring ports that were free a moment ago.
int FreeKeltrixPortPair()
{
    for (int port = 20000 + (::getpid() % 2000) * 2; port < 65000; port += 2)
        if (PortIsFree(port) && PortIsFree(port + 1))
            return port;
    return 0;
}

TEST(KeltrixQuit, WithoutARunningInstanceItCannotConnect)
{
    RunFolder folder;
    std::vector<std::pair<std::vector<std::string>, int>> cases;
    // The default port only when no instance of somebody else listens there.
    if (PortIsFree(10000) && PortIsFree(10001))
        cases.push_back({{"--quit"}, 10000});
    const int port = FreeKeltrixPortPair();
    ASSERT_NE(port, 0);
    cases.push_back({{"--quit", std::to_string(port)}, port});
    for (const auto& [arguments, expectedPort] : cases)
    {
        SCOPED_TRACE(expectedPort);
        const Result result = RunKeltrix(folder, arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "Cannot connect to the server listening to the port " +
                                  std::to_string(expectedPort) + "\n");
    }
}

TEST(KeltrixQuit, ARunningInstanceShutsDownAndBothExitWithZero)
{
    RunFolder folder;
    std::unique_ptr<KeltrixProcess> instance;
    int port = 0;
    // Another program may take the port between the probe and the bind.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        port = FreeKeltrixPortPair();
        ASSERT_NE(port, 0);
        instance = std::make_unique<KeltrixProcess>(
            folder, std::vector<std::string>{KELTRIX_DSP_PROGRAM, "omni", std::to_string(port)},
            std::vector<std::string>{"QUORVANE_SERVER_LOCAL_ONLY=1"});
        ASSERT_TRUE(instance->Started());
        if (instance->WaitForOutput("Initialized CPU Info.", 120000))
            break;
        instance.reset();
    }
    ASSERT_NE(instance, nullptr);

    const Result quit = RunKeltrix(folder, {"--quit", std::to_string(port)});
    EXPECT_EQ(quit.exitCode, 0) << quit.out << quit.err;
    EXPECT_EQ(quit.out.find("Cannot connect"), std::string::npos) << quit.out;
    EXPECT_EQ(instance->Wait(), 0);
    EXPECT_NE(instance->Out().find("Shutting down..."), std::string::npos) << instance->Out();
}
} // namespace
} // namespace Quorvane::Testing
