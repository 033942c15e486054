// Quick writes of one client, sent without waiting, while another client
// keeps the server's request threads busy.
#include "support/ProxyTestServer.h"

#include <atomic>
#include <thread>

namespace Quorvane
{
namespace
{
using WriteOrder = ProxyTesting::ProxyTestServer;

TEST_F(WriteOrder, TheLastValueSentWithoutWaitingIsTheOneTheServerKeeps)
{
    constexpr int kRounds = 60;
    constexpr int kWritesPerRound = 24;

    Client other;
    ASSERT_TRUE(other.Connect("other", ObjectServerTesting::Loopback(started->Port()),
                              ObjectServerTesting::Loopback(started->Port() + 1)));
    std::atomic<bool> stop{false};
    std::thread load(
        [&]
        {
            boost::intrusive_ptr<Object> proxy = other.GetObjectInternal("|P|A");
            for (int i = 0; proxy != nullptr && !stop.load(); ++i)
            {
                proxy->SetValue(ParameterValue(i % 100), Object::ChangeTypeInternal, i % 2 == 0);
                other.GetObjectID("|P|X");
            }
        });

    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|B");
    ASSERT_NE(proxy, nullptr);
    int wrongRounds = 0; // the first wrong round, counted from 1
    for (int round = 0; round < kRounds; ++round)
    {
        // Increasing values; each round starts below where the last ended.
        const int first = 1 + (round % 2) * 60;
        const int last = first + kWritesPerRound - 1;
        for (int value = first; value <= last; ++value)
            proxy->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
        // Read through the channel the writes took: once they were applied.
        if (ProxyTesting::ServerIntValue(*client.GetObjectService(), "|P|B") != last)
        {
            wrongRounds = round + 1;
            break;
        }
    }
    stop = true;
    load.join();
    other.Close();
    other.WaitForRunFinished(30000);
    EXPECT_EQ(wrongRounds, 0) << "the round in which an older write landed last";
}
} // namespace
} // namespace Quorvane
