/*
 * Pins down what RemoveAndWait waits for. In one test a notifier thread is held inside a
 * listener's call while a second thread removes that listener: the list must drop it at once, yet
 * the removal may return only after the call has been released and ended. In the other test the
 * listener removes itself from within its own call, where waiting for that call to end would never
 * finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Util/ListenerList.h"
#include "Util/tests/support/HeldGate.h"

namespace Quorvane
{
namespace
{
// A listener whose call holds until released.
struct HeldListener : Testing::HeldGate
{
    void Hear() { Hold(); }
};

TEST(ListenerListConcurrency, RemoveAndWaitReturnsOnlyOnceACallInFlightEnded)
{
    ListenerList<HeldListener> list;
    HeldListener held;
    list.Add(&held);
    std::thread notifier([&] { list.Notify([](HeldListener* l) { l->Hear(); }); });
    ASSERT_TRUE(held.WaitEntered());

    std::atomic<bool> removed{false};
    std::thread remover(
        [&]
        {
            list.RemoveAndWait(&held);
            removed = true;
        });
    // The removal itself is immediate; only the wait is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (list.Contains(&held) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(list.Contains(&held));
    // Gives a removal that skipped the wait time to set the flag, which it does right after
    // returning.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed.load()) << "returned while the call was still running";

    held.Release();
    remover.join();
    notifier.join();
    EXPECT_TRUE(removed.load());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ListenerListConcurrency, AListenerRemovingItselfWhileNotifiedDoesNotWaitForItself)
{
    ListenerList<int> list;
    int self = 0;
    int calls = 0;
    list.Add(&self);
    list.Notify(
        [&](int* listener)
        {
            ++calls;
            list.RemoveAndWait(listener);
        });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(list.IsEmpty());
}
} // namespace
} // namespace Quorvane
