// A client's write waits for a sub-rate thread that no longer ticks, as
// with a dead DSP, while the same client's later calls queue behind it.
#include "support/ProxyTestServer.h"

#include "Object/SubRateTasks.h"
#include "Util/TaskQueue.h"

#include <atomic>
#include <thread>

namespace Quorvane
{
namespace
{
// Counts as working, yet no thread serves it.
class StalledSubRate : public SubRateTasks, public TaskQueue::Owner
{
  public:
    StalledSubRate() { SubRateTasks::SetInstance(this); }
    ~StalledSubRate() override
    {
        SubRateTasks::SetInstance(nullptr);
        queue.Shutdown(0);
    }
    bool Push(const Task& task, bool runInCallerWhenIdle) override
    {
        return queue.Push(task, runInCallerWhenIdle);
    }
    bool PushAndWaitForExecution(const Task& task) override { return queue.PushAndWaitForExecution(task); }
    bool IsTaskThreadWorking(const TaskQueue&) override { return true; }
    bool IsCurrentlyInTaskThread(const TaskQueue&) override { return false; }

    TaskQueue queue{this};
};

using StalledSubRateClients = ProxyTesting::ProxyTestServer;

TEST_F(StalledSubRateClients, OnceTheDspEndedAWaitingWriteHoldsUpNoCallOfItsClientOrOthers)
{
    Client other;
    ASSERT_TRUE(other.Connect("other", ObjectServerTesting::Loopback(started->Port()),
                              ObjectServerTesting::Loopback(started->Port() + 1)));
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|B");
    ASSERT_NE(proxy, nullptr);
    const ParameterValue before = b.GetValue();
    StalledSubRate subRate;
    proxy->SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(ProxyTesting::WaitFor([&] { return subRate.queue.GetNumberOfTasks() == 1; }));

    // The client's lookup comes after its write and waits for it.
    std::atomic<bool> answered{false};
    TavuProtocolMessage::GetIDResponse found;
    std::thread lookup(
        [&]
        {
            TavuProtocolMessage::GetIDRequest request;
            request.set_object_path("|P|X");
            try
            {
                client.GetObjectService()->GetID(request, &found, 60000);
            }
            catch (const rpcz::rpc_error&)
            {
            }
            answered = true;
        });
    // Another client is served meanwhile.
    const ObjectID x = other.GetObjectID("|P|X");
    EXPECT_NE(x, ObjectID::Null);
    EXPECT_FALSE(answered) << "a call of one client went ahead of its earlier write";

    // The engine learns that the DSP ended.
    subRate.queue.RefuseWaits();
    const bool released = ProxyTesting::WaitFor([&] { return answered.load(); });
    if (!released)
        subRate.queue.Shutdown(0);
    lookup.join();
    EXPECT_TRUE(released) << "the lookup stayed behind the waiting write";
    EXPECT_EQ(found.result(), TavuProtocolMessage::RESULT_OK);
    EXPECT_EQ(ObjectID(found.object_id()), x);
    EXPECT_EQ(b.GetValue(), before) << "the refused write ran";

    // Later writes are refused at once and hold nothing up.
    proxy->SetValue(ParameterValue(9), Object::ChangeTypeInternal, false);
    EXPECT_EQ(client.GetObjectID("|P|X"), x);
    EXPECT_EQ(subRate.queue.GetNumberOfTasks(), 0u);
    EXPECT_EQ(b.GetValue(), before);
    other.Close();
    other.WaitForRunFinished(30000);
}
} // namespace
} // namespace Quorvane
