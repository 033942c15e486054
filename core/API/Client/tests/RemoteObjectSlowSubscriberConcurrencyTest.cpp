// A client that stops reading while values change as fast as they can
// catches up with every notification once it reads again.
#include "support/ProxyTestServer.h"

namespace Quorvane
{
namespace
{
using SlowSubscriber = ProxyTesting::ProxyTestServer;

// Far more notifications than the socket buffers of both ends hold, so that
// a send or receive limit anywhere would drop some.
constexpr int kChanges = 400000;

TEST_F(SlowSubscriber, EndsWithTheServersValuesAfterAFloodItDidNotRead)
{
    boost::intrusive_ptr<Object> proxyA = client.GetObjectInternal("|P|A");
    boost::intrusive_ptr<Object> proxyB = client.GetObjectInternal("|P|B");
    ASSERT_NE(proxyA, nullptr);
    ASSERT_NE(proxyB, nullptr);
    Sync();
    client.SetPollingSuspended(true);
    // The last changes are the ones a full queue drops first, and their
    // values come only at the end.
    for (int i = 0; i < kChanges; ++i)
    {
        a.SetValue(ParameterValue(i % 41), Object::ChangeTypeInternal, false);
        b.SetValue(ParameterValue((i * 7) % 100), Object::ChangeTypeInternal, false);
    }
    a.SetValue(ParameterValue(100), Object::ChangeTypeInternal, false);
    b.SetValue(ParameterValue(127), Object::ChangeTypeInternal, false);
    client.SetPollingSuspended(false);
    EXPECT_TRUE(ProxyTesting::WaitFor(
        [&] { return proxyA->GetValue().GetInt32() == 100 && proxyB->GetValue().GetInt32() == 127; }, 60000))
        << "the mirror holds " << proxyA->GetValue().GetInt32() << " and " << proxyB->GetValue().GetInt32();
    Sync();
    EXPECT_EQ(proxyA->GetValue().GetInt32(), a.GetValue().GetInt32());
    EXPECT_EQ(proxyB->GetValue().GetInt32(), b.GetValue().GetInt32());
}
} // namespace
} // namespace Quorvane
