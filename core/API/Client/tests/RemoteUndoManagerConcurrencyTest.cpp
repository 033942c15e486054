/*
 * Checks a client's cached undo mirror while other threads use it. The fixture runs a real object
 * server on loopback with one section that owns an undo history and a value below it. Each write
 * goes out as an RPC, and the resulting undo status comes back on the client's own thread, where
 * listeners are called. One test reads the mirror and churns its listeners during a stream of
 * writes, then compares it with a newly built one. The other drops the last reference while a
 * listener is still inside its callback.
 */
#include <gtest/gtest.h>

#include "ObjectServerTestSupport.h"

#include "API/Client/Client.h"
#include "API/Client/RemoteUndoManager.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "MidiTestSupport.h"
#include "Object/UndoManager.h"
#include "TestObjects.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// Owns the history that the tests expect writes to its child value to land in. GetUndoManager is
// const but hands out a non-const pointer, which is why the member is mutable.
class UndoHistorySection : public ServerObject
{
  public:
    UndoHistorySection() : ServerObject("Section") {}
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    mutable UndoManager undo{100000, 10};
};

struct NotedListener : ChangeListener
{
    void ChangeListenerCallback(ChangeBroadcaster*) override { ++calls; }
    // Atomic because the client thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
};

class RemoteHistoryUnderLoad : public testing::Test
{
  protected:
    RemoteHistoryUnderLoad()
    {
        Server::sServerInstance.store(&server);
        server.AddChildObject(&section);
        section.AddChildObject(&value);
        // The tree is complete before the server starts, so its threads never see it half built.
        started = std::make_unique<StartedServer>(server);
        // Requests use the started port and notifications the next one up. EXPECT is used because
        // a constructor cannot contain a fatal ASSERT.
        EXPECT_TRUE(client.Connect("tester", Loopback(started->Port()), Loopback(started->Port() + 1)));
    }
    ~RemoteHistoryUnderLoad() override
    {
        // The client's thread has to finish before the tree is taken apart. The children are
        // fixture members, so they leave their parents before any of them is destroyed.
        client.Close();
        client.WaitForRunFinished(30000);
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
        Server::sServerInstance.store(nullptr);
    }

    // Writes the value through the object service, as a remote user would, and waits up to 30 s
    // for the answer. True means the server accepted the write, not that the undo status has
    // reached the mirror yet.
    bool SetByUser(int newValue)
    {
        SetValueRequest request;
        request.mutable_object_path()->set_path("|Section|Value");
        request.mutable_value()->set_int_value(newValue);
        SetValueResponse response;
        client.GetObjectService()->SetValue(request, &response, 30000);
        return response.result() == RESULT_OK;
    }

    MidiTest::TestEngineServices engine;
    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    Testing::TestDescriptor descriptor{0, 1000};
    UndoHistorySection section;
    Testing::ValueObject value{"Value", &descriptor};
    // Members are destroyed in reverse order: the client goes first, then the started server, and
    // only then the value, section and server they work on.
    std::unique_ptr<StartedServer> started;
    Client client;
};

// Statuses arrive on the client thread while other threads read the
// mirror, churn its listeners and its cache entry; afterwards the mirror
// agrees with what the server answers.
TEST_F(RemoteHistoryUnderLoad, TheMirrorSettlesOnTheServersStatusWhileListenersComeAndGo)
{
    const std::int64_t id = section.undo.GetUndoManagerID();
    // Holding this reference for the whole test keeps the cache entry alive, so each later lookup
    // of the same id must give this very object.
    std::shared_ptr<RemoteUndoManager> remote = RemoteUndoManager::GetRemoteUndoManager(&client, id);
    NotedListener steady;
    remote->AddChangeListener(&steady);

    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            // The modulo leaves 1 to 150 unchanged, so every write differs from the one before it
            // and stays below the descriptor's 1000.
            for (int i = 1; i <= 150; ++i)
                EXPECT_TRUE(SetByUser(i % 1000));
            // Ends both the churning thread and the reading loop below.
            writing = false;
        });
    std::thread churn(
        [&]
        {
            while (writing.load())
            {
                auto passing = std::make_unique<NotedListener>();
                remote->AddChangeListener(passing.get());
                std::this_thread::yield();
                remote->RemoveChangeListener(passing.get());
                // Deleted at once: a call after the removal would touch freed memory.
                passing.reset();
                std::shared_ptr<RemoteUndoManager> same =
                    RemoteUndoManager::GetRemoteUndoManager(&client, id);
                EXPECT_EQ(same, remote);
            }
        });
    std::size_t longest = 0;
    while (writing.load())
    {
        // Nothing is asserted about these reads, because a new status may arrive between any two
        // of the calls.
        if (remote->CanUndo())
            longest = std::max(longest, remote->GetUndoDescription().size());
        (void)remote->CanRedo();
        (void)remote->IsDirty();
    }
    // Both threads capture locals by reference, so they must end before those locals go out of
    // scope.
    writer.join();
    churn.join();

    // The last write may have returned before its status was applied here; the checkpoint waits
    // for the notifications published so far.
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    // Constructed directly rather than looked up, so it is not the cached object and the
    // comparison is between two separate managers.
    RemoteUndoManager fresh(&client, id);
    // Without this, two managers that both know nothing would also compare equal.
    EXPECT_TRUE(remote->CanUndo());
    EXPECT_EQ(remote->CanUndo(), fresh.CanUndo());
    EXPECT_EQ(remote->GetUndoDescription(), fresh.GetUndoDescription());
    EXPECT_EQ(remote->CanRedo(), fresh.CanRedo());
    EXPECT_EQ(remote->IsDirty(), fresh.IsDirty());
    // Only a lower bound: the test does not require one callback for each of the 150 writes.
    EXPECT_GE(steady.calls.load(), 1);
    // The listener is declared after the manager reference and so is destroyed first; it must be
    // unregistered before that.
    remote->RemoveChangeListener(&steady);
}
// The "Client" thread is inside a delivery to the manager when another
// thread drops the last reference: the manager must outlive the delivery.
TEST_F(RemoteHistoryUnderLoad, AManagerReleasedDuringItsDeliveryOutlivesTheDelivery)
{
    struct HoldingListener : ChangeListener
    {
        void ChangeListenerCallback(ChangeBroadcaster*) override
        {
            // Only the first callback holds the client thread; later ones return at once, so the
            // closing checkpoint is not delayed by them.
            if (entered.exchange(true))
                return;
            // Long enough for an unguarded release to finish meanwhile.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (std::chrono::steady_clock::now() < until && !released.load())
                std::this_thread::yield();
            // Set if the releasing thread got past its reset while this callback was still
            // running.
            releasedDuringTheCall = released.load();
        }
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
        std::atomic<bool> releasedDuringTheCall{false};
    } holding;

    std::shared_ptr<RemoteUndoManager> remote =
        RemoteUndoManager::GetRemoteUndoManager(&client, section.undo.GetUndoManagerID());
    remote->AddChangeListener(&holding);
    ASSERT_TRUE(SetByUser(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until the client thread is really inside the callback, since a release before that
    // would not overlap the delivery.
    while (!holding.entered.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(holding.entered.load());

    std::thread releaser(
        [&]
        {
            remote.reset();
            // Reached only once reset has returned. If reset waits for the delivery, the listener
            // spins its full second, records false and returns, and only then is this set.
            holding.released = true;
        });
    releaser.join();
    EXPECT_FALSE(holding.releasedDuringTheCall.load());
    EXPECT_TRUE(client.MakeCheckpoint(30000)) << "the client thread went on";
}

} // namespace
} // namespace Quorvane
