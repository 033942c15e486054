/*
 * Runs a ChangeBroadcaster from several threads at once to pin down what removal guarantees. One
 * test adds and removes short-lived listeners while two threads keep sending; the other lets a
 * listener remove itself during a call while a second thread adds it back. The listeners count
 * their calls in atomics, which the tests read from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Object/ChangeBroadcaster.h"

namespace Quorvane
{
namespace
{
// Deleted by its owner right after it is removed: a call that outlives the
// removal touches freed memory, which the sanitizers report.
struct OwnedListener : ChangeListener
{
    void ChangeListenerCallback(ChangeBroadcaster*) override
    {
        ++calls;
        if (removed.load())
            ++callsAfterRemoval;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    int callsAfterRemoval = 0;
};

struct SelfRemovingListener : ChangeListener
{
    void ChangeListenerCallback(ChangeBroadcaster* source) override
    {
        ++calls;
        source->RemoveChangeListener(this);
    }
    std::atomic<int> calls{0};
};

TEST(ChangeBroadcasterThreads, ARemovedListenerIsNeverCalledAgainWhileOthersSend)
{
    ChangeBroadcaster broadcaster;
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s)
        senders.emplace_back(
            [&]
            {
                while (!stop.load())
                    broadcaster.SendChangeMessage();
            });

    int afterRemoval = 0;
    int called = 0;
    for (int round = 0; round < 2000; ++round)
    {
        auto listener = std::make_unique<OwnedListener>();
        broadcaster.AddChangeListener(listener.get());
        // Every 50th round waits until a sender has reached the listener. Rounds 0, 50, up to 1950
        // make 40 such rounds, hence the minimum of 40 below; the other rounds remove at a random
        // moment.
        while (round % 50 == 0 && listener->calls.load() == 0)
            std::this_thread::yield();
        broadcaster.RemoveChangeListener(listener.get());
        listener->removed = true;
        called += listener->calls.load() > 0 ? 1 : 0;
        std::this_thread::yield();
        afterRemoval += listener->callsAfterRemoval;
        listener.reset();
    }
    stop = true;
    for (std::thread& sender : senders)
        sender.join();

    EXPECT_EQ(afterRemoval, 0);
    EXPECT_GE(called, 40) << "the senders reached the listeners";
    EXPECT_EQ(broadcaster.GetNumChangeListeners(), 0);
}

TEST(ChangeBroadcasterThreads, AListenerMayRemoveItselfWhileAnotherThreadAddsListeners)
{
    ChangeBroadcaster broadcaster;
    SelfRemovingListener self;
    OwnedListener steady;
    broadcaster.AddChangeListener(&self);
    broadcaster.AddChangeListener(&steady);

    std::thread adder(
        [&]
        {
            for (int i = 0; i < 500; ++i)
            {
                broadcaster.AddChangeListener(&self);
                broadcaster.AddChangeListener(&self); // kept once
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 2000; ++i)
        broadcaster.SendChangeMessage();
    adder.join();
    // The adder may have put `self` back after the last send of the loop. With that thread joined,
    // this send makes it remove itself for good, and brings the calls of `steady` to 2000 + 1.
    broadcaster.SendChangeMessage();

    EXPECT_FALSE(broadcaster.HasChangeListener(&self));
    EXPECT_TRUE(broadcaster.HasChangeListener(&steady));
    EXPECT_EQ(steady.calls.load(), 2001) << "a removal during a call skips no later listener";
    EXPECT_GE(self.calls.load(), 1);
}
} // namespace
} // namespace Quorvane
