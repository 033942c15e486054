// "--quit" reaches a running instance over its API port; without one it
// gives up once the identify call's deadline has passed.
#include "KeltrixProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane::Testing
{
namespace
{
constexpr int kFirstPort = 20000;

TEST(KeltrixQuit, WithoutARunningInstanceItCannotConnect)
{
    RunFolder folder;
    std::vector<std::pair<std::vector<std::string>, int>> cases;
    // The default port only when no instance of somebody else listens there.
    if (PortIsFree(10000) && PortIsFree(10001))
        cases.push_back({{"--quit"}, 10000});
    const int port = FreePortPairFrom(kFirstPort);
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
    int port = 0;
    const std::unique_ptr<KeltrixProcess> instance = StartServingKeltrix(folder, kFirstPort, port);
    ASSERT_NE(instance, nullptr);

    const Result quit = RunKeltrix(folder, {"--quit", std::to_string(port)});
    EXPECT_EQ(quit.exitCode, 0) << quit.out << quit.err;
    EXPECT_EQ(quit.out.find("Cannot connect"), std::string::npos) << quit.out;
    EXPECT_EQ(instance->Wait(), 0);
    EXPECT_NE(instance->Out().find("Shutting down..."), std::string::npos) << instance->Out();
}
} // namespace
} // namespace Quorvane::Testing
