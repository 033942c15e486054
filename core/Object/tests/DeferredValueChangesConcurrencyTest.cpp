/*
 * Checks when and on which thread value changes reach listeners if the change is made on the
 * sub-rate thread. Listeners that ask to be notified off that thread, and the global publisher,
 * are served through the DeferredValueChanges queue, while other listeners are called at once. The
 * tests let a short-lived thread pose as the sub-rate thread, then call Deliver and compare call
 * counts and queue length. Server and global listener are process-wide, so the tests unset them
 * before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Object/DeferredValueChanges.h"
#include "TestObjects.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{
using namespace Testing;

// Counts its calls, and separately those that arrive on the sub-rate thread. The counters are
// atomic because calls come from the posing thread, the serving thread and the test's own thread.
struct CountingListener : Object::Listener
{
    explicit CountingListener(bool io) : io(io) {}
    void ObjectValueChanged(Object*) override
    {
        ++calls;
        onSubRate += UniqueLockIfNotSubrateSupport::IsSubrateThread() ? 1 : 0;
    }
    bool IsNotifiedOffTheSubRateThread() const override { return io; }
    bool io;
    std::atomic<int> calls{0};
    std::atomic<int> onSubRate{0};
};

std::atomic<int> sWakes{0};
void CountWake()
{
    ++sWakes;
}

// Runs the body on a thread that counts as the sub-rate thread.
template <class Body> void OnSubRateThread(Body body)
{
    std::thread thread(
        [&]
        {
            // Set from inside the new thread, since pthread_self names the caller. The id is
            // cleared before the thread ends, because the system may reuse it for a later thread,
            // which would then pass for the sub-rate one.
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            body();
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        });
    thread.join();
}

TEST(DeferredValueChanges, SubRateChangesReachIoListenersOnTheServingThreadOnly)
{
    TestDescriptor descriptor(0, 1000);
    ValueObject value("v", &descriptor);
    CountingListener plain(false);
    CountingListener io(true);
    CountingListener publisher(false);
    value.AddListener(&plain);
    value.AddListener(&io);
    Object::sGlobalListener.store(&publisher);
    value.EnablePublishingForObject();
    DeferredValueChanges::SetServer(&CountWake);
    sWakes = 0;

    OnSubRateThread(
        [&]
        {
            for (int i = 1; i <= 10; ++i)
                value.SetValue(ParameterValue(i), Object::ChangeTypeInternal, false);
        });
    EXPECT_EQ(plain.calls, 10) << "other listeners hear at once";
    EXPECT_EQ(plain.onSubRate, 10);
    EXPECT_EQ(io.calls, 0) << "nothing that does I/O ran on the slice";
    EXPECT_EQ(publisher.calls, 0);
    EXPECT_EQ(sWakes, 1) << "one wake-up per round";
    // Ten changes times two deferred receivers, io and publisher, make twenty entries.
    EXPECT_EQ(DeferredValueChanges::GetNumberOfQueued(), 20u);

    // The serving thread delivers them.
    std::thread server([] { EXPECT_EQ(DeferredValueChanges::Deliver(), 20); });
    server.join();
    EXPECT_EQ(io.calls, 10);
    EXPECT_EQ(publisher.calls, 10);
    EXPECT_EQ(io.onSubRate, 0);

    // A change of an object that died, or for a listener that left, is dropped.
    auto* gone = new ValueObject("gone", &descriptor);
    gone->AddListener(&io);
    OnSubRateThread(
        [&]
        {
            gone->SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
            value.SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
        });
    // Changes of both objects are queued by now. Deleting one object and detaching the receivers
    // of the other leaves nobody to notify, so Deliver returns zero.
    delete gone;
    value.RemoveListener(&io);
    Object::sGlobalListener.store(nullptr);
    EXPECT_EQ(DeferredValueChanges::Deliver(), 0);
    EXPECT_EQ(io.calls, 10);

    // Off the sub-rate thread, or without a server, everyone hears at once.
    value.AddListener(&io);
    value.SetValue(ParameterValue(8), Object::ChangeTypeInternal, false);
    EXPECT_EQ(io.calls, 11);
    DeferredValueChanges::SetServer(nullptr);
    OnSubRateThread([&] { value.SetValue(ParameterValue(9), Object::ChangeTypeInternal, false); });
    EXPECT_EQ(io.calls, 12);
    EXPECT_EQ(DeferredValueChanges::GetNumberOfQueued(), 0u);
    value.RemoveListener(&io);
    value.RemoveListener(&plain);
}

// A listener that queues a change for every one it hears, as a sub-rate
// thread that never pauses would.
struct RequeueingListener : Object::Listener
{
    void ObjectValueChanged(Object* object) override
    {
        ++calls;
        // Runs while Deliver works through the queue, so a Deliver that went on until the queue
        // was empty would never return.
        DeferredValueChanges::Push(object->GetObjectID(), this);
    }
    bool IsNotifiedOffTheSubRateThread() const override { return true; }
    int calls = 0;
};

TEST(DeferredValueChanges, ADeliveryEndsAtWhatWasQueuedWhenItBegan)
{
    TestDescriptor descriptor(0, 1000);
    ValueObject value("v", &descriptor);
    RequeueingListener listener;
    value.AddListener(&listener);
    DeferredValueChanges::SetServer(&CountWake);
    OnSubRateThread(
        [&]
        {
            for (int i = 1; i <= 3; ++i)
                value.SetValue(ParameterValue(i), Object::ChangeTypeInternal, false);
        });
    EXPECT_EQ(DeferredValueChanges::Deliver(), 3);
    EXPECT_EQ(DeferredValueChanges::GetNumberOfQueued(), 3u)
        << "what came meanwhile waits for the next round";
    EXPECT_EQ(DeferredValueChanges::Deliver(), 3);
    value.RemoveListener(&listener);
    // The second delivery queued three entries again; with the listener removed they are dropped
    // and not counted.
    EXPECT_EQ(DeferredValueChanges::Deliver(), 0);
    DeferredValueChanges::SetServer(nullptr);
}
} // namespace
} // namespace Quorvane
