// The client against the object server itself on loopback: notes, files,
// the mixer feedback and the undo histories.
#include "ObjectServerTestSupport.h"

#include "API/Client/Client.h"
#include "API/Client/RemoteEventManager.h"
#include "API/Client/RemoteFileSystem.h"
#include "API/Client/RemotePerformanceMixerFeedback.h"
#include "API/Client/RemoteUndoManager.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "MIDI/EventManager.h"
#include "MidiTestSupport.h"
#include "Object/UndoManager.h"
#include "SystemServices/FileSystem.h"
#include "TestObjects.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// Gives the objects below it an undo history of their own, so the tests can follow one manager's
// id without touching the default one.
class ClientOfServerSection : public ServerObject
{
  public:
    ClientOfServerSection() : ServerObject("Section") {}
    UndoManagerBase* GetUndoManager() const override { return &undo; }
    // Mutable because GetUndoManager is const but hands out a pointer through which the history
    // changes.
    mutable UndoManager undo{1000, 10};
};

class CountingChangeListener : public ChangeListener
{
  public:
    void ChangeListenerCallback(ChangeBroadcaster* /*source*/) override { ++calls; }
    // Counted on the client thread.
    std::atomic<int> calls{0};
};

class ClientOfServer : public testing::Test
{
  protected:
    ClientOfServer()
    {
        // The resulting tree is X with the folder A and the file c, and A with the file b; the
        // listing test counts on these entries.
        std::filesystem::create_directories(external / "X" / "A");
        std::ofstream(external / "X" / "A" / "b").close();
        std::ofstream(external / "X" / "c").close();
        // Undone in the destructor, since the server is a member and the global pointer must not
        // outlast it.
        Server::sServerInstance.store(&server);
        server.AddChildObject(&section);
        section.AddChildObject(&value);
        server.SetServiceTargets(&events, &fileSystem);
        started = std::make_unique<StartedServer>(server);
        // The calls go to the started port and the published messages come from the one after it.
        EXPECT_TRUE(client.Connect("tester", Loopback(started->Port()), Loopback(started->Port() + 1)));
    }
    ~ClientOfServer() override
    {
        // The client's run must end before the object tree is taken apart. The children are then
        // detached, because section and value are members and not the tree's to outlive.
        client.Close();
        client.WaitForRunFinished(30000);
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
        Server::sServerInstance.store(nullptr);
    }

    // Sets the value through the object service as a user's client would, so the change lands in
    // the section's undo history. It returns after the server has answered, but the new undo
    // status may still be on its way.
    void SetByUser(int newValue)
    {
        SetValueRequest request;
        request.mutable_object_path()->set_path("|Section|Value");
        request.mutable_value()->set_int_value(newValue);
        SetValueResponse response;
        client.GetObjectService()->SetValue(request, &response, 5000);
        EXPECT_EQ(response.result(), RESULT_OK);
    }

    // Members are destroyed in reverse order: the client goes first, then the running server, then
    // the objects, and the folder last, when the file system no longer needs it.
    Testing::TemporaryFolder scratch{"quorvane-client"};
    std::filesystem::path external = scratch / "FileSystem/External";
    FileSystem fileSystem{Poco::Path(scratch / "FileSystem/")};
    MidiTest::TestEngineServices engine;
    EventManager events;
    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    Testing::TestDescriptor descriptor{0, 100};
    ClientOfServerSection section;
    Testing::ValueObject value{"Value", &descriptor};
    std::unique_ptr<StartedServer> started;
    Client client;
};

TEST_F(ClientOfServer, NotesArriveAtTheEventManagersInput)
{
    MidiTest::RecordingListener listener;
    engine.internalGroup.AddListener(&listener);
    client.GetRemoteEventManager().NoteOn(1, 60, 100);
    client.GetRemoteEventManager().NoteOff(1, 60, 0);
    // The length is passed because MIDI data may contain zero bytes.
    EXPECT_TRUE(client.GetRemoteEventManager().RawMidiMessage("\xB0\x07\x40", 3));
    EXPECT_FALSE(client.GetRemoteEventManager().RawMidiMessage("", 0)) << "the server refuses it";
    ASSERT_TRUE(listener.WaitFor(3));
    // 60 is 3C and 100 is 64 in hex, and channel 1 becomes the low digit 0 of the status byte:
    // NoteOn(1, 60, 100) gives 90 3C 64. The refused empty message adds no fourth entry.
    EXPECT_EQ(listener.Received(), std::vector<std::string>({"90 3C 64", "80 3C 00", "B0 07 40"}));
    // The listener is a local of this test, so the group must let go of it before it is destroyed.
    engine.internalGroup.RemoveListener(&listener);
}

TEST_F(ClientOfServer, ListingsAppendAndAnUnknownFolderLeavesTheNodes)
{
    RemoteFileSystem& files = client.GetRemoteFileSystem();
    // Both sides are resolved first, since a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(std::filesystem::weakly_canonical(files.GetExternalRootPath().toString()),
              std::filesystem::canonical(external));
    std::vector<FileNode> nodes;
    ASSERT_TRUE(files.GetFileList(Poco::Path("X"), nodes, true));
    // A and c are at the top level; b is counted only as a child of A.
    ASSERT_EQ(nodes.size(), 2u);
    const auto folder =
        std::find_if(nodes.begin(), nodes.end(), [](const FileNode& n) { return n.isDirectory; });
    ASSERT_NE(folder, nodes.end());
    ASSERT_EQ(folder->children.size(), 1u);
    EXPECT_EQ(std::filesystem::path(folder->children[0].path).filename(), "b");
    ASSERT_TRUE(files.GetFileList(Poco::Path("X"), nodes, false));
    // The call adds to the vector without clearing it: 2 entries from the first listing and 2 from
    // the second. A caller who wants a fresh list must clear it.
    EXPECT_EQ(nodes.size(), 4u) << "the second listing follows the first";

    // A failed listing must leave the vector as it was, so the count stays at 4.
    EXPECT_FALSE(files.GetFileList(Poco::Path("Missing"), nodes, true));
    EXPECT_EQ(nodes.size(), 4u);

    std::vector<FileNode> folders;
    ASSERT_TRUE(files.GetFolderList(Poco::Path("X"), folders, true));
    // Only A is a folder; the file c is filtered out even at the top level.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].isDirectory);
    EXPECT_TRUE(folders[0].children.empty()) << "b is a file";
    EXPECT_TRUE(files.Synchronize());
}

TEST_F(ClientOfServer, PublishedMixerFeedbackWithoutIdsReachesTheListeners)
{
    struct Recorder : RemotePerformanceMixerFeedback::Listener
    {
        void MixerFeedbackReceived(std::vector<ObjectID> ids) override { sizes.push_back(ids.size()); }
        std::vector<std::size_t> sizes;
    } recorder;
    ASSERT_NE(client.GetPerformanceMixerFeedback(), nullptr);
    client.GetPerformanceMixerFeedback()->AddListener(&recorder);
    ServerPublishMessage message;
    message.set_object_id(ObjectID::ServerBroadcast);
    // Merely calling the accessor makes the field present, with no ids in it.
    message.mutable_performance_mixer_feedback();
    server.PublishMessage(message);
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    // One entry of 0 means one call with an empty list; an empty vector would mean that the
    // listener was never called.
    EXPECT_EQ(recorder.sizes, std::vector<std::size_t>({0}));
}

TEST_F(ClientOfServer, TheRemoteManagerMirrorsTheHistoryOnceItsStatusIsPublished)
{
    const std::int64_t id = section.undo.GetUndoManagerID();
    std::shared_ptr<RemoteUndoManager> remote = RemoteUndoManager::GetRemoteUndoManager(&client, id);
    EXPECT_FALSE(remote->CanUndo());
    CountingChangeListener listener;
    remote->AddChangeListener(&listener);

    SetByUser(30);
    // The checkpoint is published after the status change, so once it arrives the remote manager
    // has been updated.
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_TRUE(remote->CanUndo());
    // A lower bound, since one change may publish its status more than once.
    EXPECT_GE(listener.calls, 1);

    // Nothing is applied meanwhile: the reply alone changes no cache.
    client.SetPollingSuspended(true);
    EXPECT_TRUE(remote->Undo());
    // Back to the value from before SetByUser: the server has done the undo although the client
    // has not heard of it yet.
    EXPECT_EQ(value.GetValue().GetInt32(), 0);
    EXPECT_TRUE(remote->CanUndo()) << "until the notification arrives";
    client.SetPollingSuspended(false);
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_FALSE(remote->CanUndo());
    EXPECT_TRUE(remote->CanRedo());

    const int before = listener.calls;
    // The single change is already undone, so the server refuses. The copy still offers a redo, as
    // a refusal alters nothing.
    EXPECT_FALSE(remote->Undo()) << "an empty history";
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_EQ(listener.calls, before) << "nothing published";

    EXPECT_TRUE(remote->Redo());
    EXPECT_EQ(value.GetValue().GetInt32(), 30);
    remote->RemoveChangeListener(&listener);
}

TEST_F(ClientOfServer, ManagersAreSharedPerIdAndLeaveTheCacheWithTheirLastHolder)
{
    const std::int64_t id = section.undo.GetUndoManagerID();
    // Other tests may have left entries in the process-wide map, so the counts below are relative
    // to this one.
    const std::size_t cached = RemoteUndoManager::GetNumberOfCachedManagers();
    std::shared_ptr<RemoteUndoManager> first = RemoteUndoManager::GetRemoteUndoManager(&client, id);
    std::shared_ptr<RemoteUndoManager> second = RemoteUndoManager::GetRemoteUndoManager(&client, id);
    EXPECT_EQ(first, second);
    EXPECT_EQ(RemoteUndoManager::GetNumberOfCachedManagers(), cached + 1);
    first.reset();
    // The second pointer still holds the manager, so its entry stays.
    EXPECT_EQ(RemoteUndoManager::GetNumberOfCachedManagers(), cached + 1);
    second.reset();
    EXPECT_EQ(RemoteUndoManager::GetNumberOfCachedManagers(), cached);
    // The destructor must also have taken the manager off the client, or the next status would go
    // to a destroyed object.
    EXPECT_EQ(client.GetNumServerMessageListeners(id), 0u);
}

// A manager made through one client listens and calls through it: handed to
// the proxies of another, it would go deaf with the first's close and be
// left pointing at it once that client is gone.
TEST_F(ClientOfServer, EachClientHasItsOwnManagerThatOutlastsTheOthersClose)
{
    const std::int64_t id = section.undo.GetUndoManagerID();
    // Declared before the shared pointers, so its manager is destroyed first; that destructor
    // still calls this client.
    Client other;
    ASSERT_TRUE(other.Connect("other", Loopback(started->Port()), Loopback(started->Port() + 1)));
    std::shared_ptr<RemoteUndoManager> ofOther = RemoteUndoManager::GetRemoteUndoManager(&other, id);
    std::shared_ptr<RemoteUndoManager> remote = RemoteUndoManager::GetRemoteUndoManager(&client, id);
    // Same id, different client: the key holds both, so the second request does not find the first
    // manager.
    EXPECT_NE(remote.get(), ofOther.get());
    EXPECT_EQ(RemoteUndoManager::GetRemoteUndoManager(&other, id).get(), ofOther.get());
    other.Close();
    // Only after the other client's run has ended does the rest prove that this manager needs
    // nothing from it.
    ASSERT_TRUE(other.WaitForRunFinished(30000));

    SetByUser(30);
    ASSERT_TRUE(client.MakeCheckpoint(30000));
    EXPECT_TRUE(remote->CanUndo()) << "the status came through this client's connection";
    EXPECT_TRUE(remote->Undo()) << "sent through this client";
    EXPECT_EQ(value.GetValue().GetInt32(), 0);
}

TEST_F(ClientOfServer, UnknownManagersKeepTheInitialStatusAndZeroIsTheDefault)
{
    std::int64_t goneId = 0;
    {
        UndoManager gone(10, 1);
        // The id is taken from a manager that ends with this block, so the server no longer knows
        // it when the remote one asks.
        goneId = gone.GetUndoManagerID();
    }
    // The status request brings no usable status, so the getters show the member defaults, and the
    // operations are refused instead of failing loudly.
    RemoteUndoManager gone(&client, goneId);
    EXPECT_FALSE(gone.CanUndo());
    EXPECT_FALSE(gone.CanRedo());
    EXPECT_FALSE(gone.IsDirty());
    EXPECT_EQ(gone.GetUndoDescription(), "");
    EXPECT_FALSE(gone.Undo());
    EXPECT_FALSE(gone.Redo());

    // The default manager is shared by the whole process; clearing it makes the refusal below
    // certain whatever ran before.
    UndoManager::defaultInstance.ClearUndoHistory();
    RemoteUndoManager defaults(&client, 0);
    EXPECT_FALSE(defaults.UndoCurrentTransactionOnly());
    // These three return nothing, so the test checks only that they get through for id 0 and leave
    // nothing to undo.
    defaults.BeginNewTransaction("");
    defaults.ClearFutureTransactions();
    defaults.ClearUndoHistory();
    EXPECT_FALSE(defaults.CanUndo());
}

// Asks for the product it is told.
class ChoosyClient : public Client
{
  public:
    // Reads the member at each call, so the test can change the required product between two
    // attempts of the same object.
    std::string GetRequiredProductName() const override { return required; }
    std::string required = "Another Product";
};

// A relaunched panel app connects again after a refused connect.
TEST_F(ClientOfServer, ConnectsAfterRefusedConnects)
{
    ChoosyClient other;
    const std::string rpc = Loopback(started->Port());
    const std::string publish = Loopback(started->Port() + 1);
    EXPECT_FALSE(other.Connect("refused", rpc, publish));
    EXPECT_FALSE(other.IsConnected());
    // The second refusal shows that a failed attempt leaves nothing behind that would block or
    // alter the next one.
    EXPECT_FALSE(other.Connect("refused again", rpc, publish));
    // Taken from the server itself, so the same client object now passes the product check that
    // refused it twice.
    other.required = server.GetProductName();
    ASSERT_TRUE(other.Connect("accepted", rpc, publish));
    EXPECT_TRUE(other.IsConnected());
    EXPECT_GT(other.GetClientID(), 0);
    other.Close();
    // The client is local to the test, so its run is ended here, before it goes out of scope.
    EXPECT_TRUE(other.WaitForRunFinished(30000));
}
} // namespace
} // namespace Quorvane
