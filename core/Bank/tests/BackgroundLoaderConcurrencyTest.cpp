/*
 * Drives the singleton background loader with pool objects whose loads can be held open, so that
 * queueing, cancelling and failing are observed at known moments. The fixture starts the loader
 * before each test and shuts it down afterwards. The queue tests park the loader thread inside a
 * blocker's load, add requests, read a snapshot of the queue and then let the thread go on. An
 * item and the thread loading it meet over the item's mutex and condition variable; the outcome is
 * read back from the object's status and its load counter.
 */
#include "Bank/BackgroundLoader.h"
#include "Bank/Performance.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SstManager.h"
#include "Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace Quorvane
{
namespace
{
// A pool object whose load can be held open, fail, or throw.
class Item : public PoolObject
{
  public:
    // Runs on the loader thread for queued requests and on the caller's own thread for immediate
    // ones. It reports its entry, waits while held, and then answers with the behaviour's status,
    // or with success if no behaviour is set.
    Status DoBackgroundLoad(bool* cancel) override
    {
        ++loads;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Stays true once set, so WaitUntilEntered marks only the first entry into a load, not
            // a later retry.
            entered = true;
            changed.notify_all();
            // A held load ends by Release or by the cancel flag. Raising that flag does not signal
            // this condition variable, so a cancelled load notices it only after a wake-up such as
            // Poke. With a null flag only Release helps.
            changed.wait(lock,
                         [this, cancel] {
                             return !held || (cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_ACQUIRE));
                         });
        }
        // Called after the lock is gone, with the number of the attempt starting at 1.
        if (behaviour)
            return behaviour(loads.load());
        return StatusLoaded;
    }
    // Must come before the load is requested, otherwise the load may run straight through.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    void WaitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    // Wakes a held load so that it looks at its cancel flag again.
    void Poke() { changed.notify_all(); }

    // Atomic because the loading thread counts while the test thread reads.
    std::atomic<int> loads{0};
    // Read without the mutex during a load, so it has to be set before the request is made.
    std::function<Status(int)> behaviour;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool entered = false;
};

class BackgroundLoaderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        loader = BackgroundLoader::GetInstance();
        ASSERT_NE(loader, nullptr);
        loader->Initialize();
        ASSERT_EQ(PoolLoader::GetInstance(), loader);
    }
    void TearDown() override { loader->Shutdown(); }

    // Keeps the loader thread busy, so that later requests stay queued.
    void Occupy()
    {
        // The order matters: hold first, then request, then wait for the entry. Once the load has
        // begun, the blocker is no longer part of the queue that the tests read, so their sizes
        // and indexes count only their own items.
        blocker.Hold();
        loader->AddLoadRequest(&blocker, PoolLoader::LoadPriority1);
        blocker.WaitUntilEntered();
    }
    void Free()
    {
        // The wait makes sure the blocker's load has really ended before the test goes on.
        blocker.Release();
        WaitForStatus(blocker, PoolObject::StatusLoaded);
    }
    static void WaitForStatus(PoolObject& object, PoolObject::Status status)
    {
        // Polls up to 5000 times with a sleep of 1 ms, so a status that does not arrive fails
        // after about five seconds at the earliest instead of hanging the test.
        for (int i = 0; i < 5000 && object.GetStatus() != status; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(object.GetStatus(), status);
    }

    BackgroundLoader* loader = nullptr;
    // A member and not a local of Occupy, because the loader thread still uses it after Occupy
    // returns. It is destroyed only after TearDown has shut the loader down.
    Item blocker;
};

TEST_F(BackgroundLoaderTest, CountsRepeatedRequestsAndCancelsOneAtATime)
{
    Occupy();
    Item item;
    // Two requests for one object share a single queue entry with count 2. Each cancel with false
    // takes one count away, and the entry goes when the count reaches 0.
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    BackgroundLoader::Queue queue = loader->GetQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].object, &item);
    EXPECT_EQ(queue[0].count, 2);

    loader->CancelLoadRequest(&item, false);
    queue = loader->GetQueue();
    ASSERT_EQ(queue.size(), 1u) << "the other caller still wants it";
    EXPECT_EQ(queue[0].count, 1);
    loader->CancelLoadRequest(&item, false);
    EXPECT_TRUE(loader->GetQueue().empty());

    loader->AddLoadRequest(&item, PoolLoader::LoadPriority0);
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority0);
    loader->CancelLoadRequest(&item, true);
    EXPECT_TRUE(loader->GetQueue().empty()) << "cancelling all drops every count";
    // The thread now finds an empty queue, so a load counter of 0 shows that the cancelled
    // requests left nothing behind.
    Free();
    EXPECT_EQ(item.loads, 0);
}

TEST_F(BackgroundLoaderTest, HighPriorityMovesToTheFrontWithOneMoreCount)
{
    Occupy();
    Item first, second;
    loader->AddLoadRequest(&first, PoolLoader::LoadPriority1);
    loader->AddLoadRequest(&second, PoolLoader::LoadPriority0);
    // The second item waits behind the first with one count. The repeat at LoadPriority2 moves it
    // to index 0, raises its priority and makes its count 2, which pushes the first item to index
    // 1.
    loader->AddLoadRequest(&second, PoolLoader::LoadPriority2);
    BackgroundLoader::Queue queue = loader->GetQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].object, &second);
    EXPECT_EQ(queue[0].priority, PoolLoader::LoadPriority2);
    EXPECT_EQ(queue[0].count, 2);
    EXPECT_EQ(queue[1].object, &first);

    loader->AddLoadRequest(&first, PoolLoader::LoadPriority0);
    queue = loader->GetQueue();
    EXPECT_EQ(queue[1].count, 2) << "a normal repeat keeps its place and priority";
    EXPECT_EQ(queue[1].priority, PoolLoader::LoadPriority1);

    Free();
    WaitForStatus(first, PoolObject::StatusLoaded);
    WaitForStatus(second, PoolObject::StatusLoaded);
    // Both entries had count 2, yet each object is loaded once: the count tracks callers, not
    // loads.
    EXPECT_EQ(first.loads, 1);
    EXPECT_EQ(second.loads, 1);
}

TEST_F(BackgroundLoaderTest, PriorityFourAndLoadedObjectsNeverLoad)
{
    Item item;
    loader->AddLoadRequest(&item, PoolLoader::LoadPriorityNone);
    EXPECT_TRUE(loader->GetQueue().empty());
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusNotLoaded);

    loader->AddLoadRequest(&item, PoolLoader::LoadPriority3);
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusLoaded) << "immediate loads on the caller's thread";
    // Once the object is loaded, neither an immediate nor a queued request loads it again, so the
    // counter stays at 1.
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority3);
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    EXPECT_EQ(item.loads, 1);
    EXPECT_TRUE(loader->GetQueue().empty());
}

TEST_F(BackgroundLoaderTest, RequestsWhileStoppedDoNothing)
{
    loader->Shutdown();
    Item item;
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority3);
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    EXPECT_EQ(item.loads, 0);
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusNotLoaded);
    EXPECT_TRUE(loader->GetQueue().empty());
    // Starting again serves new requests for the same item, and it leaves the loader running for
    // TearDown to shut down.
    loader->Initialize();
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    WaitForStatus(item, PoolObject::StatusLoaded);
}

TEST_F(BackgroundLoaderTest, TwoImmediateCallersLoadOnce)
{
    Item item;
    item.Hold();
    // Needs its own thread, because an immediate request does not return while the item is held.
    std::thread first([&] { loader->AddLoadRequest(&item, PoolLoader::LoadPriority3); });
    item.WaitUntilEntered();
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusLoading);
    std::atomic<bool> secondReturned{false};
    std::thread second(
        [&]
        {
            loader->AddLoadRequest(&item, PoolLoader::LoadPriority3);
            secondReturned = true;
        });
    // Gives the second caller time to return early if it did not wait for the running load.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(secondReturned) << "the second caller waits for the first one's load";
    item.Release();
    first.join();
    second.join();
    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(item.loads, 1);
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusLoaded);
}

TEST_F(BackgroundLoaderTest, CancellingTheRunningLoadWaitsForItsEnd)
{
    Item item;
    item.Hold();
    // The answer differs from the default success, so the status checked below can only come from
    // the cancelled load's own routine.
    item.behaviour = [](int) { return PoolObject::StatusNotLoaded; };
    loader->AddLoadRequest(&item, PoolLoader::LoadPriority1);
    item.WaitUntilEntered();
    EXPECT_EQ(loader->GetObjectBeingLoaded(), &item);
    // The cancel blocks the test thread until the load ends, while the held load looks at its flag
    // only when woken. This helper keeps waking it and stops once the loader reports another
    // object or none.
    std::thread poke(
        [&]
        {
            while (loader->GetObjectBeingLoaded() == &item)
            {
                item.Poke();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    loader->CancelLoadRequest(&item, true);
    EXPECT_EQ(loader->GetObjectBeingLoaded(), nullptr) << "the cancel returns only once the load ended";
    EXPECT_EQ(item.GetStatus(), PoolObject::StatusNotLoaded)
        << "a cancelled load keeps what its routine answers";
    // The helper uses the item, so it has to end before the item goes out of scope.
    poke.join();
    item.Release();
}

TEST_F(BackgroundLoaderTest, ThrowingLoadsEndAsFailuresAndTheThreadGoesOn)
{
    struct Case
    {
        std::function<PoolObject::Status(int)> behaviour;
        PoolObject::Status expected;
    };
    // An ordinary exception becomes a failed load and std::bad_alloc becomes lack of memory.
    // StatusLoading is no valid end of a load and also counts as failed, while an answered failure
    // passes through unchanged.
    const Case cases[] = {
        {[](int) -> PoolObject::Status { throw std::runtime_error("unreadable"); },
         PoolObject::StatusLoadFailed},
        {[](int) -> PoolObject::Status { throw std::bad_alloc(); }, PoolObject::StatusOutOfMemory},
        {[](int) { return PoolObject::StatusLoading; }, PoolObject::StatusLoadFailed},
        {[](int) { return PoolObject::StatusLoadFailed; }, PoolObject::StatusLoadFailed},
    };
    // Each case runs once through the queue and once on the caller's thread, and both paths must
    // end in the same status.
    for (const Case& c : cases)
    {
        Item queued;
        queued.behaviour = c.behaviour;
        loader->AddLoadRequest(&queued, PoolLoader::LoadPriority1);
        WaitForStatus(queued, c.expected);

        Item immediate;
        immediate.behaviour = c.behaviour;
        loader->AddLoadRequest(&immediate, PoolLoader::LoadPriority3);
        EXPECT_EQ(immediate.GetStatus(), c.expected);
    }
    // An ordinary item still loads, so the loader thread has survived all the failing cases.
    Item after;
    loader->AddLoadRequest(&after, PoolLoader::LoadPriority1);
    WaitForStatus(after, PoolObject::StatusLoaded);
}

TEST_F(BackgroundLoaderTest, LackOfMemoryStealsTheDyingPerformanceAndRetries)
{
    // Declared before the host, so it is destroyed after it; the inner scope below likewise ends
    // the performance and the items while the host still exists.
    Testing::TempPlatformRoot root;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    host->GetWorkingParams().Initialize();
    SstManager* sounds = SstManager::GetInstance();
    {
        Performance dying("Dying");
        dying.Activate(0, true);
        dying.StartDying();
        ASSERT_TRUE(sounds->HasDyingObjects());

        // Memory is short until the dying sound is stolen.
        Item item;
        // The first attempt sees the dying performance and reports lack of memory. The immediate
        // request then steals it and tries again, and the second attempt succeeds, hence two
        // loads.
        item.behaviour = [sounds](int)
        { return sounds->HasDyingObjects() ? PoolObject::StatusOutOfMemory : PoolObject::StatusLoaded; };
        loader->AddLoadRequest(&item, PoolLoader::LoadPriority3);
        EXPECT_EQ(item.GetStatus(), PoolObject::StatusLoaded);
        EXPECT_EQ(item.loads, 2);
        EXPECT_FALSE(sounds->HasDyingObjects());
        EXPECT_TRUE(dying.IsStolen());

        // A normal request does not steal: its shortage is final.
        dying.Activate(0, false);
        dying.StartDying();
        Item normal;
        normal.behaviour = item.behaviour;
        loader->AddLoadRequest(&normal, PoolLoader::LoadPriority1);
        WaitForStatus(normal, PoolObject::StatusOutOfMemory);
        EXPECT_EQ(normal.loads, 1);
        EXPECT_TRUE(sounds->HasDyingObjects());
        // The normal request left the performance dying, so it is deactivated here before it is
        // destroyed.
        dying.Deactivate();
    }
}

} // namespace
} // namespace Quorvane
