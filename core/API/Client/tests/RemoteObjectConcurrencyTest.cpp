// Look-ups racing the last release of the same proxy on other threads.
#include "support/ProxyTestServer.h"

#include <atomic>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using ProxyRaces = ProxyTesting::ProxyTestServer;

TEST_F(ProxyRaces, ALookUpNeverHandsOutAProxyQueuedForDeletion)
{
    // Four threads with 150 rounds make 600 look-ups, the number checked at the end.
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    std::atomic<int> lookUps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // The reference lives for one round. When no other thread holds the proxy, the
                    // end of the round is its last release, and the next look-up has to make a new
                    // one.
                    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
                    if (proxy == nullptr)
                    {
                        ++failures;
                        continue;
                    }
                    ++lookUps;
                    auto* remote = static_cast<RemoteObject*>(proxy.get());
                    // Any of these would betray a proxy already on its way out: releasing,
                    // invalidated, without a reference or without its path. Threads just count
                    // failures, and the main thread judges them after the joins.
                    if (remote->IsReleasing() || !remote->IsInitialized() ||
                        remote->GetObjectReferenceCount() < 1 || proxy->GetFullPath() != "|P|A")
                        ++failures;
                    // Some rounds keep the proxy a little, so that releases
                    // to zero and look-ups overlap.
                    if (round % 3 == 0)
                        std::this_thread::yield();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(lookUps.load(), kThreads * kRounds);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|A"), nullptr) << "every holder let go";
    Sync();
}
} // namespace
} // namespace Quorvane
