/*
 * Checks the object server from its notification ring up to its rpc services: start and stop,
 * object addressing, change notifications, notes and file listings. Fixtures build a small object
 * tree, and StartedServer supplies an rpc client and a view of the published messages. An object
 * has to be resolved, for instance by GetMutableObject, before its changes are published.
 * PublishedSoFar hands over what has been published since it was last asked, so tests call it once
 * to discard set-up traffic and again to read what they caused.
 */
#include "ObjectServerTestSupport.h"

#include "API/Message/EventMessages.pb.h"
#include "API/Message/EventMessages.rpcz.h"
#include "API/Message/FileSystemMessages.pb.h"
#include "API/Message/FileSystemMessages.rpcz.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/ObjectServer/ParameterDescriptorServiceImpl.h"
#include "API/ObjectServer/ServiceUtil.h"
#include "API/ObjectServer/SubRateNotificationQueue.h"
#include "API/Rpc.h"
#include "MIDI/EventManager.h"
#include "MidiTestSupport.h"
#include "SystemServices/FileSystem.h"
#include "TestObjects.h"
#include "Util/UniqueLockIfNotSubrate.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;
using Testing::TestDescriptor;
using Testing::ValueObject;

// The identity of the program's server, on a server of the tests' own.
class ProductServer : public Server
{
  public:
    ProductServer() : Server("_quorvane._tcp") {}
    std::string GetProductName() const override { return "Quorvane Development"; }
    int GetProductVersionMajor() const override { return 1; }
};

// An object that stands for another.
class StandInObject : public ServerObject
{
  public:
    StandInObject(const char* name, Object* target) : ServerObject(name), mTarget(target) {}
    boost::intrusive_ptr<Object> ResolveAlias() override { return boost::intrusive_ptr<Object>(mTarget); }

  private:
    Object* mTarget;
};

TEST(SubRateNotificationQueue, ADrainEndsAtWhatWasQueuedWhenItBegan)
{
    // Static storage keeps the ring off the test's stack.
    static SubRateNotificationQueue queue;
    SubRateNotificationQueue::Record record;
    record.kind = SubRateNotificationQueue::Kind::Renamed;
    for (int i = 0; i < 4; ++i)
    {
        record.objectId = i;
        ASSERT_TRUE(queue.Push(record));
    }
    // Every record handled brings another, as a sub-rate thread that never
    // pauses would: the drain still ends, in order.
    std::vector<int64_t> seen;
    // The handler pushes one record for each it is given. Were the end read afresh on every step,
    // this drain would never finish; with the end fixed at the start it handles 0 to 3 and returns
    // 4.
    EXPECT_EQ(queue.Drain(
                  [&](const SubRateNotificationQueue::Record& handled)
                  {
                      seen.push_back(handled.objectId);
                      record.objectId = handled.objectId + 100;
                      queue.Push(record);
                  }),
              4);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3}));
    seen.clear();
    // The records pushed during the first drain were kept, in order, for this one: 100 to 103.
    EXPECT_EQ(queue.Drain([&](const SubRateNotificationQueue::Record& handled)
                          { seen.push_back(handled.objectId); }),
              4);
    EXPECT_EQ(seen, (std::vector<int64_t>{100, 101, 102, 103}));
    EXPECT_TRUE(queue.IsEmpty());
}

// A round of pushes wakes once; pushes whose waiter drains after them wake
// nobody, and the first push after such a task wakes as before.
TEST(SubRateNotificationQueue, PushesWakeOncePerRoundAndNotForAWaiterThatDrains)
{
    static SubRateNotificationQueue queue;
    static int wakes = 0;
    // The wake function is a plain pointer with a context argument, so the counter is static and
    // no lambda capture is needed.
    queue.SetWake([](void*) { ++wakes; }, nullptr);
    const auto push = [](int64_t id) { ASSERT_TRUE(queue.PushValueChanged(id, ParameterValue(1))); };
    const auto drain = [] { return queue.Drain([](const SubRateNotificationQueue::Record&) {}); };

    push(1);
    push(2);
    EXPECT_EQ(wakes, 1) << "one wake a round";
    EXPECT_EQ(drain(), 2);
    {
        // While this object lives, pushes on its thread count on a waiter that will drain, so they
        // do not wake.
        const SubRateNotificationQueue::DrainedByWaiter drained;
        push(3);
        {
            // Leaving the nested scope must not end the outer one; push(5) after it is still
            // silent.
            const SubRateNotificationQueue::DrainedByWaiter nested;
            push(4);
        }
        push(5);
    }
    EXPECT_EQ(wakes, 1) << "the waiter drains what its task pushed";
    push(6);
    EXPECT_EQ(wakes, 2) << "a push outside the task wakes";
    // The silent pushes 3, 4 and 5 were queued all the same and come out together with 6.
    EXPECT_EQ(drain(), 4);
    {
        const SubRateNotificationQueue::DrainedByWaiter drained;
        push(7);
    }
    // The last push was silent as well, yet its record is there to be drained.
    EXPECT_EQ(drain(), 1);
    EXPECT_EQ(wakes, 2);
}

TEST(SubRateNotificationQueue, LongTextsGoRoundTheTextRingInOrderAndWaitForRoom)
{
    static SubRateNotificationQueue queue;
    SubRateNotificationQueue::Record record;
    record.kind = SubRateNotificationQueue::Kind::UndoStatusChanged;
    // The two lengths always add up to 15000, for instance 10003 and 4997 for 3, while the letters
    // change with the number. Text read from the wrong place would therefore differ.
    const auto texts = [](int i)
    { return std::make_pair(std::string(10000 + i, char('a' + i)), std::string(5000 - i, char('A' + i))); };
    const auto drained = [&]
    {
        std::vector<std::pair<std::string, std::string>> seen;
        queue.Drain(
            [&](const SubRateNotificationQueue::Record& handled)
            {
                // TextAt moves the position past the text it returns, so the second call finds the
                // redo text. Afterwards the position must equal the start plus the record's byte
                // count.
                uint32_t at = handled.textStart;
                std::string undo = queue.TextAt(at);
                seen.emplace_back(undo, queue.TextAt(at));
                EXPECT_EQ(at, handled.textStart + handled.textBytes);
            });
        return seen;
    };
    // Two fill the ring but for a third; each drain makes room again, and
    // the later ones wrap.
    int next = 0;
    for (int round = 0; round < 4; ++round)
    {
        std::vector<std::pair<std::string, std::string>> pushed;
        for (int i = 0; i < 2; ++i, ++next)
        {
            pushed.push_back(texts(next));
            ASSERT_TRUE(
                queue.PushWithTexts(record, pushed.back().first.c_str(), pushed.back().second.c_str()))
                << next;
        }
        // With 30000 characters queued, a further text of just over 10000 finds no room, and the
        // refused push must leave the two queued records untouched.
        EXPECT_FALSE(queue.PushWithTexts(record, texts(next).first.c_str(), "")) << "no room";
        EXPECT_EQ(drained(), pushed) << round;
    }
    // With its terminator this text needs one byte more than the whole ring, so it is refused even
    // though the ring is empty.
    const std::string tooLong(SubRateNotificationQueue::kTextCapacity, 'x');
    EXPECT_FALSE(queue.PushWithTexts(record, tooLong.c_str(), "")) << "larger than the ring";
    // Empty texts are still texts: the record is queued and gives back two empty strings.
    EXPECT_TRUE(queue.PushWithTexts(record, "", ""));
    EXPECT_EQ(drained(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    EXPECT_TRUE(queue.IsEmpty());
}

// A value change written into a slot another kind used before carries none
// of its fields, and a long text is left to be read when sent.
TEST(SubRateNotificationQueue, AValueChangeTakesOverItsSlotWhole)
{
    static SubRateNotificationQueue queue;
    // Fields a value change does not use get odd values here, so that a leftover would be noticed
    // when the slots are used again.
    SubRateNotificationQueue::Record used;
    used.kind = SubRateNotificationQueue::Kind::UndoStatusChanged;
    used.flag = true;
    used.index = 7;
    used.count = 3;
    used.newChildId = 11;
    used.oldChildId = 12;
    used.canRedo = true;
    // Fills every slot, so the pushes after the drain are bound to land in used ones.
    for (uint32_t i = 0; i < SubRateNotificationQueue::kCapacity; ++i)
        ASSERT_TRUE(queue.PushWithTexts(used, "u", "r"));
    EXPECT_FALSE(queue.PushValueChanged(1, ParameterValue(5))) << "the ring is full";
    queue.Drain([](const SubRateNotificationQueue::Record&) {});

    // One character over the limit for a value held in place, the shortest text that takes the
    // long route.
    const std::string longText(ParameterValue::kMaxShortStringLength + 1, 'x');
    ASSERT_TRUE(queue.PushValueChanged(1, ParameterValue(5)));
    ASSERT_TRUE(queue.PushValueChanged(2, ParameterValue(longText)));
    std::vector<SubRateNotificationQueue::Record> seen;
    queue.Drain([&](const SubRateNotificationQueue::Record& record) { seen.push_back(record); });
    ASSERT_EQ(seen.size(), 2u);
    for (const SubRateNotificationQueue::Record& record : seen)
    {
        EXPECT_EQ(record.kind, SubRateNotificationQueue::Kind::ValueChanged);
        EXPECT_FALSE(record.flag);
        EXPECT_EQ(record.index, 0);
        EXPECT_EQ(record.count, 0);
        EXPECT_EQ(record.newChildId, 0);
        EXPECT_EQ(record.oldChildId, 0);
        EXPECT_EQ(record.idStart, SubRateNotificationQueue::kNoIds);
        EXPECT_EQ(record.textStart, SubRateNotificationQueue::kNoText);
        EXPECT_FALSE(record.canRedo);
    }
    EXPECT_EQ(seen[0].objectId, 1);
    EXPECT_TRUE(seen[0].hasValue);
    EXPECT_EQ(seen[0].value, ParameterValue(5));
    EXPECT_EQ(seen[1].objectId, 2);
    // The long text was not copied into the record: the record has no value, and the sender has to
    // read it from the object.
    EXPECT_FALSE(seen[1].hasValue);
    EXPECT_TRUE(seen[1].value.IsNull());
    // The one refused value change is counted; draining does not reset the counter.
    EXPECT_EQ(queue.GetNumberOfDropped(), 1u);
    EXPECT_TRUE(queue.PushWithTexts(used, "u", "r")) << "the text ring was emptied with its records";
}

// Runs the body on a thread that counts as the sub-rate thread.
template <class Body> void OnMarkedSubRateThread(Body body)
{
    std::thread thread(
        [&]
        {
            // Set by the thread itself, since the mark is its own pthread identifier.
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
            body();
            // Cleared before the thread ends, because the system may give the same identifier to a
            // later thread, which would then count as the sub-rate thread.
            UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        });
    // Joining here means the body has finished when the helper returns, so a body may capture the
    // caller's locals by reference.
    thread.join();
}

TEST(ObjectServerLifecycle, IdentifiesRegistersAndRecordsAQuit)
{
    Server plain("_quorvane._tcp");
    {
        // The inner scope ends the first session before the second server starts. A plain Server
        // identifies itself with an empty name and version 0.
        StartedServer started(plain);
        ClientIdentifyServerResponse identity;
        started.Client().IdentifyServer(ClientIdentifyServerRequest(), &identity, 5000);
        EXPECT_EQ(identity.product_name(), "");
        EXPECT_EQ(identity.version_major(), 0);
    }
    ProductServer server;
    StartedServer started(server);
    EXPECT_TRUE(server.IsRunning());
    ClientIdentifyServerResponse identity;
    started.Client().IdentifyServer(ClientIdentifyServerRequest(), &identity, 5000);
    EXPECT_EQ(identity.result(), RESULT_OK);
    EXPECT_EQ(identity.product_name(), "Quorvane Development");
    EXPECT_EQ(identity.version_major(), 1);
    // ProductServer overrides the name and the major version, so the minor version comes from the
    // base.
    EXPECT_EQ(identity.version_minor(), 0);

    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
    {
        ClientAddRequest request;
        request.set_name("tool");
        ClientAddResponse response;
        started.Client().Add(request, &response, 5000);
        ids.push_back(response.client_id());
    }
    // Identifiers count up from 1, even for clients that give the same name.
    EXPECT_EQ(ids, std::vector<int>({1, 2, 3}));
    ClientRemoveRequest remove;
    // No client was given this identifier, and removing it still answers RESULT_OK.
    remove.set_client_id(-1);
    ClientRemoveResponse removed;
    started.Client().Remove(remove, &removed, 5000);
    EXPECT_EQ(removed.result(), RESULT_OK);

    EXPECT_FALSE(server.IsQuitRequested());
    ServerQuitResponse quit;
    started.Client().Quit(ServerQuitRequest(), &quit, 5000);
    EXPECT_EQ(quit.result(), RESULT_OK);
    // The quit is recorded as a request for the program to read; the call itself is answered
    // normally.
    EXPECT_TRUE(server.IsQuitRequested());
}

TEST(ObjectServerLifecycle, PingsUntilStoppedThenSaysItQuitsOnceAndPublishesNothing)
{
    Server server("_quorvane._tcp");
    StartedServer started(server);
    // Waits up to six seconds and stops at the first ping, which is then the last message in the
    // list.
    const std::vector<ServerPublishMessage> seen = started.Notifications().Until(
        [](const ServerPublishMessage& m) { return m.has_server_ping(); }, 6000);
    ASSERT_FALSE(seen.empty());
    const ServerPublishMessage& ping = seen.back();
    ASSERT_TRUE(ping.has_server_ping());
    // Messages about the server as a whole go out under the broadcast identifier 1 and not under
    // an object's own.
    EXPECT_EQ(ping.object_id(), 1);
    EXPECT_EQ(ping.ByteSizeLong(), ServerPublishMessage(ping).ByteSizeLong());

    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    // The port reads 0 again once the server is stopped, as on one that never started.
    EXPECT_EQ(server.GetApiPort(), 0);
    EXPECT_TRUE(Server::sIsShuttingDown.load());
    // A message published after Stop has to be swallowed; the loop below would see its checkpoint
    // otherwise.
    ServerPublishMessage late;
    late.set_object_id(1);
    late.mutable_checkpoint()->set_checkpoint_id(77);
    server.PublishMessage(late);
    int quitting = 0;
    // Reads until nothing has arrived for half a second, which takes in the farewell and any stray
    // message.
    while (std::optional<ServerPublishMessage> message = started.Notifications().Next(500))
    {
        EXPECT_FALSE(message->has_checkpoint()) << "nothing is sent once stopped";
        if (message->has_server_quitting())
        {
            ++quitting;
            EXPECT_EQ(message->object_id(), 1);
        }
    }
    EXPECT_EQ(quitting, 1);
    // A second Stop, and one on a server that was never started, must both do no harm.
    server.Stop();

    Server never("_quorvane._tcp");
    never.Stop();
    EXPECT_FALSE(never.IsRunning());
    EXPECT_EQ(never.GetApiPort(), 0);
}

TEST(ObjectServerLifecycle, RpcsNotServedAnswerAsTheirGeneratedBases)
{
    Server server("_quorvane._tcp");
    StartedServer started(server);
    ObjectService_Stub objects(started.ClientApplication().create_rpc_channel(Loopback(started.Port())),
                               true);
    // The server leaves HasValue to the generated base class, so the stub throws an rpc error and
    // fills no response. Returning normally is the failure here.
    HasValueResponse response;
    try
    {
        objects.HasValue(HasValueRequest(), &response, 5000);
        ADD_FAILURE() << "HasValue answered";
    }
    catch (const rpcz::rpc_error& error)
    {
        EXPECT_EQ(error.get_application_error_code(), -5);
        EXPECT_EQ(error.get_error_message(), "Method HasValue() not implemented.");
    }
}

class ObjectAddressing : public testing::Test
{
  protected:
    ObjectAddressing()
    {
        server.AddChildObject(&section);
        section.AddChildObject(&value);
        section.AddChildObject(&standIn);
    }
    // Runs before the members are destroyed, and those go in reverse order, children ahead of
    // their parents; the tree is taken apart first so that no parent holds a dead child.
    ~ObjectAddressing() override
    {
        section.RemoveChildObject(0, section.GetNumChildObjects(), false);
        server.RemoveChildObject(0, server.GetNumChildObjects(), false);
    }

    static ObjectPath ById(int64_t id)
    {
        ObjectPath path;
        path.set_id(id);
        return path;
    }
    static ObjectPath ByPath(const std::string& text)
    {
        ObjectPath path;
        path.set_path(text);
        return path;
    }

    Server server{"_quorvane._tcp"};
    ServerObject section{"Section"};
    // Declared before the value that points to it, so that it is destroyed after it.
    TestDescriptor descriptor{0, 100};
    ValueObject value{"Value", &descriptor};
    ServerObject target{"Target"};
    StandInObject standIn{"Stand-In", &target};
};

TEST_F(ObjectAddressing, PathsAndIdentifiersNameLiveObjectsOnly)
{
    // A table of addresses and the object each has to name. In the stepping case, the path goes
    // down to Value, back up to Section and down to Value again. The case with bit 40 set would
    // still find Value if the identifier were cut to 32 bits.
    const struct
    {
        ObjectPath path;
        Object* expected;
        const char* what;
    } cases[] = {
        {ByPath(""), &server, "an empty path names the root"},
        {ByPath("|"), &server, "a lone separator names the root"},
        {ByPath("||"), &server, "empty steps are skipped"},
        {ByPath("|Section|Value"), &value, "a full path"},
        {ByPath("Section|Value"), &value, "the leading separator is optional"},
        {ByPath("|Section|Value|..|Value"), &value, ".. steps up"},
        {ByPath("|Section|Missing"), nullptr, "a missing step"},
        {ByPath("|Section|Stand-In"), &target, "an alias resolves to its target"},
        {ObjectPath(), nullptr, "neither alternative"},
        {ById(value.GetObjectID().GetValue()), &value, "an identifier"},
        {ById(value.GetObjectID().GetValue() | (int64_t{1} << 40)), nullptr, "all 64 bits count"},
        {ById(0), nullptr, "the null identifier"},
        {ById(1), nullptr, "the broadcast identifier"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceUtil::ResolveObjectPath(server, c.path).get(), c.expected) << c.what;

    int64_t staleId = 0;
    {
        // The identifier is taken while the object lives and looked up again once the scope has
        // destroyed it.
        ServerObject gone("Gone");
        staleId = gone.GetObjectID().GetValue();
        EXPECT_NE(ServiceUtil::FindLiveObject(staleId), nullptr);
    }
    EXPECT_EQ(ServiceUtil::FindLiveObject(staleId), nullptr) << "a stale identifier names nothing";
}

TEST_F(ObjectAddressing, NamingAnObjectPublishesItAndItsAncestorsOnly)
{
    // Section exists and only the last step is missing, so this shows that ancestors are marked
    // after the whole path has resolved, not along the way.
    EXPECT_EQ(ServiceUtil::ResolveObjectPath(server, ByPath("|Section|Missing")), nullptr);
    EXPECT_FALSE(section.IsPublishingEnabled()) << "a failed resolution marks nothing";
    EXPECT_FALSE(server.IsPublishingEnabled());

    ServiceUtil::ResolveObjectPath(server, ById(value.GetObjectID().GetValue()));
    EXPECT_TRUE(value.IsPublishingEnabled());
    EXPECT_TRUE(section.IsPublishingEnabled());
    EXPECT_TRUE(server.IsPublishingEnabled());
    EXPECT_FALSE(standIn.IsPublishingEnabled());

    // Asking for the alias marks its target, although that target has no place in the tree.
    EXPECT_EQ(server.GetObjectFromDirectory("|Section|Stand-In").get(), &target);
    EXPECT_TRUE(target.IsPublishingEnabled()) << "the target is what clients see";
}

class ObjectServerNotifications : public ObjectAddressing
{
  protected:
    // As a member of the derived fixture it starts after the base has built the tree and ends
    // before the base takes it apart.
    StartedServer started{server};
};

TEST_F(ObjectServerNotifications, OnlyResolvedObjectsTellTheirChanges)
{
    // The value changes while publishing is off, and the change is not made up for later:
    // resolving the object below brings the 7 and not the 5.
    value.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(started.PublishedSoFar().empty()) << "an object no client named is silent";

    ASSERT_EQ(server.GetMutableObject("|Section|Value"), &value);
    value.SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
    std::vector<ServerPublishMessage> changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].object_id(), value.GetObjectID().GetValue());
    ASSERT_TRUE(changes[0].has_object_value_changed());
    EXPECT_EQ(changes[0].object_value_changed().value().int_value(), 7);
    // The message holds the number and its text form, both taken from the same change.
    EXPECT_EQ(changes[0].object_value_changed().value_as_text(), "7");

    // Three children at 2 of a published parent: one message, three ids.
    ServerObject a("a"), b("b"), c("c"), d("d"), e("e");
    Object* first[] = {&a, &b};
    // Section is emptied so that the indices are known: a and b take 0 and 1, and the next three
    // start at 2.
    section.RemoveChildObject(0, section.GetNumChildObjects(), false);
    section.AddChildObjects(first, 2, -1);
    // Discards the removal and the first addition, so the list below holds the second addition
    // alone.
    started.PublishedSoFar();
    Object* more[] = {&c, &d, &e};
    section.AddChildObjects(more, 3, 2);
    changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_TRUE(changes[0].has_object_child_added());
    EXPECT_EQ(changes[0].object_id(), section.GetObjectID().GetValue());
    EXPECT_EQ(changes[0].object_child_added().start_index(), 2);
    EXPECT_EQ(std::vector<int64_t>(changes[0].object_child_added().child_object_id().begin(),
                                   changes[0].object_child_added().child_object_id().end()),
              std::vector<int64_t>(
                  {c.GetObjectID().GetValue(), d.GetObjectID().GetValue(), e.GetObjectID().GetValue()}));

    // Removing two neighbours is one message with a start and a count, and the rename follows it
    // in the order of the calls.
    section.RemoveChildObject(0, 2, false);
    section.SetName("Renamed");
    changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].object_child_deleted().start_index(), 0);
    EXPECT_EQ(changes[0].object_child_deleted().num_objects(), 2);
    EXPECT_EQ(changes[1].object_renamed().name(), "Renamed");
    // The remaining children are locals of this test and have to leave before they are destroyed;
    // afterwards the fixture's own children and name are put back.
    section.RemoveChildObject(0, section.GetNumChildObjects(), false);
    section.SetName("Section");
    section.AddChildObject(&value);
    section.AddChildObject(&standIn);

    // An object that dies tells its own identifier.
    auto* doomed = new ServerObject("Doomed");
    server.AddChildObject(doomed);
    server.GetMutableObject("|Doomed");
    // Read before the delete, since the identifier is needed after the object is gone.
    const int64_t doomedId = doomed->GetObjectID().GetValue();
    started.PublishedSoFar();
    // Deleted while still in the tree, so the destructor has to detach it. The parent's message
    // comes first, and the object's own follows while its identifier can still be told.
    delete doomed;
    changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].has_object_child_deleted()) << "it leaves its parent first";
    EXPECT_TRUE(changes[1].has_object_deleted());
    EXPECT_EQ(changes[1].object_id(), doomedId);

    server.Stop();
    // The object is still marked as published here, so silence must come from the stopped server.
    value.SetValue(ParameterValue(9), Object::ChangeTypeInternal, false);
    while (std::optional<ServerPublishMessage> message = started.Notifications().Next(300))
        EXPECT_FALSE(message->has_object_value_changed()) << "nothing after Stop";
}

TEST_F(ObjectServerNotifications, SubRateChangesLeaveInOrderAndNeverAfterACheckpoint)
{
    server.GetMutableObject("|Section|Value");
    // Empties the stream first, so the count of five below covers the marked thread's changes
    // alone.
    started.PublishedSoFar();
    ServerObject x("x"), y("y");
    OnMarkedSubRateThread(
        [&]
        {
            // Sets 11, 12 and 13 in quick succession. If the values were read when the messages
            // are built, all three would say 13.
            for (int i = 1; i <= 3; ++i)
                value.SetValue(ParameterValue(10 + i), Object::ChangeTypeInternal, false);
            Object* added[] = {&x, &y};
            // Two children added in one call make one record, which therefore has to carry a list
            // of identifiers through the ring.
            section.AddChildObjects(added, 2, 0);
            section.SetEnabled(false);
        });
    // The checkpoint drains what the slice queued before it is sent.
    const std::vector<ServerPublishMessage> changes = started.PublishedSoFar();
    // Three values, one addition and one enablement change: nothing is merged and nothing is late.
    ASSERT_EQ(changes.size(), 5u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(changes[i].object_value_changed().value().int_value(), 11 + i)
            << "each value as it was set";
        EXPECT_EQ(changes[i].object_value_changed().value_as_text(), std::to_string(11 + i));
    }
    ASSERT_TRUE(changes[3].has_object_child_added());
    EXPECT_EQ(changes[3].object_child_added().child_object_id_size(), 2);
    EXPECT_EQ(changes[3].object_child_added().child_object_id(0), x.GetObjectID().GetValue());
    EXPECT_FALSE(changes[4].object_enablement_changed().enabled());
    EXPECT_TRUE(server.GetNotificationQueue().IsEmpty());
    // The two locals sit at the front, where they were inserted, and are detached before they die.
    section.RemoveChildObject(0, 2, false);
    section.SetEnabled(true);
}

TEST_F(ObjectServerNotifications, EveryKindOfChangeCarriesWhatItSays)
{
    server.GetMutableObject("|Section|Value");
    ServerObject a("a"), b("b"), replacement("r");
    Object* children[] = {&a, &b};
    section.AddChildObjects(children, 2, -1);
    started.PublishedSoFar();

    section.RearrangeChildObjects({1, 0, 3, 2}, Object::ChangeTypeInternal);
    section.ReplaceChildObject(0, &replacement, false);
    section.NotifyObjectDatabaseIdChanged();
    std::vector<ServerPublishMessage> changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(std::vector<int>(changes[0].object_child_rearranged().index().begin(),
                               changes[0].object_child_rearranged().index().end()),
              std::vector<int>({1, 0, 3, 2}));
    ASSERT_TRUE(changes[1].has_object_child_changed());
    EXPECT_EQ(changes[1].object_child_changed().child_index(), 0);
    EXPECT_EQ(changes[1].object_child_changed().new_child_object_id(), replacement.GetObjectID().GetValue());
    ASSERT_TRUE(changes[2].has_object_database_id_changed());
    // Fields at their default take no bytes in the message, so the body is empty while its
    // presence still tells which kind of change it was.
    EXPECT_EQ(changes[2].object_database_id_changed().ByteSizeLong(), 0u) << "row 0 and no copy: no fields";
    // Takes out the replacement and the locals as well, then restores the fixture's two children
    // in their first order.
    section.RemoveChildObject(0, section.GetNumChildObjects(), false);
    section.AddChildObject(&value);
    section.AddChildObject(&standIn);
}

TEST_F(ObjectServerNotifications, DescriptorChangesReachClientsOnlyOnceTheyGotItsIdentifier)
{
    server.GetMutableObject("|Section|Value");
    started.PublishedSoFar();
    // Publishing of the value is on, but its descriptor has not been given an identifier that a
    // client could recognise.
    descriptor.NotifyDescriptorChanged();
    EXPECT_TRUE(started.PublishedSoFar().empty()) << "a descriptor no client knows is silent";

    // Announcing the descriptor's identifier counts as handing it out, so from here on its changes
    // are published.
    value.NotifyObjectValueDescriptorReassigned();
    std::vector<ServerPublishMessage> changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 1u);
    const int64_t id = changes[0].object_value_descriptor_reassigned().value_descriptor_id();
    // 0 is the null identifier and 1 the broadcast one, so a descriptor has to get a higher
    // number.
    EXPECT_GT(id, 1);
    EXPECT_EQ(id, ParameterDescriptorServiceImpl::GetRequestedDescriptorID(&descriptor));

    descriptor.NotifyDescriptorChanged();
    changes = started.PublishedSoFar();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].has_parameter_descriptor_changed());
    EXPECT_EQ(changes[0].object_id(), id);

    // Lives on the heap so that it can die within the test, after its identifier was handed out.
    auto* passing = new TestDescriptor(0, 1);
    const int64_t passingId = ParameterDescriptorServiceImpl::RequestDescriptorID(passing);
    EXPECT_NE(passingId, id);
    EXPECT_EQ(ParameterDescriptorServiceImpl::RequestDescriptorID(passing), passingId) << "handed out once";
    delete passing;
    // The lookup returns a bare pointer into a shared table, so the lock is held around it.
    MutexLock<Mutex> lock(ParameterDescriptorServiceImpl::sRequestedDescriptorMutex);
    EXPECT_EQ(ParameterDescriptorServiceImpl::GetDescriptorByID(passingId), nullptr)
        << "a destroyed descriptor's identifier names none";
}

TEST(ObjectServerServices, NotesAndRawMidiReachTheEventManagerInput)
{
    // Declared before the server, like the event manager below, so both outlive the services that
    // use them.
    MidiTest::TestEngineServices engine;
    MidiTest::RecordingListener listener;
    engine.internalGroup.AddListener(&listener);
    EventManager events;
    Server server("_quorvane._tcp");
    // The targets are set before the server starts, so no request can arrive without them; this
    // test needs no file system.
    server.SetServiceTargets(&events, nullptr);
    StartedServer started(server);
    EventService_Stub stub(started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);

    // Out-of-range numbers are fitted to MIDI bytes. Note 130 keeps its low seven bits and becomes
    // 2. Velocity 300 is cut to eight bits, giving 44, which is 2C in hexadecimal.
    NoteOnRequest on;
    on.set_channel(0);
    on.set_note(130);
    on.set_velocity(300);
    NoteOnResponse onAnswer;
    stub.NoteOn(on, &onAnswer, 5000);
    EXPECT_EQ(onAnswer.result(), RESULT_OK);
    NoteOffRequest off;
    // Channel 17 is limited to 15, hence 8F, since wrapping would have given 81. Velocity -1
    // becomes 255 in eight bits and is then limited to 127, or 7F.
    off.set_channel(17);
    off.set_note(60);
    off.set_velocity(-1);
    NoteOffResponse offAnswer;
    stub.NoteOff(off, &offAnswer, 5000);
    NoteOnRequest loud;
    // Channel -3 is raised to 0. Velocity 200 fits in eight bits but not in seven, and is limited
    // to 127 instead of wrapping to 72.
    loud.set_channel(-3);
    loud.set_note(60);
    loud.set_velocity(200);
    stub.NoteOn(loud, &onAnswer, 5000);

    // The first message is accepted. The others are refused: one is empty, one starts a system
    // exclusive message that has no end, and one is a byte longer than the limit.
    const struct
    {
        std::string bytes;
        QueryResult result;
    } raw[] = {
        {std::string("\xB0\x07\x40", 3), RESULT_OK},
        {std::string(), RESULT_WRONG_PARAMETER},
        {std::string("\xF0\x01", 2), RESULT_WRONG_PARAMETER},
        {std::string(static_cast<std::size_t>(EventManager::kMaxRawMessageBytes) + 1, '\x01'),
         RESULT_WRONG_PARAMETER},
    };
    for (const auto& c : raw)
    {
        RawMidiMessageRequest request;
        request.set_midi_message(c.bytes);
        RawMidiMessageResponse response;
        stub.RawMidiMessage(request, &response, 5000);
        EXPECT_EQ(response.result(), c.result) << c.bytes.size() << " bytes";
    }
    // Three notes and the one accepted raw message make four; a refused message that got through
    // would spoil the exact list below.
    ASSERT_TRUE(listener.WaitFor(4));
    EXPECT_EQ(listener.Received(),
              std::vector<std::string>({"90 02 2C", "8F 3C 7F", "90 3C 7F", "B0 07 40"}));
    for (const std::string& source : listener.Sources())
        EXPECT_EQ(source, "Event Manager");
    // The listener was declared after the engine and is destroyed first, so it must not stay
    // registered.
    engine.internalGroup.RemoveListener(&listener);
}

class ObjectServerFiles : public testing::Test
{
  protected:
    // Builds a folder X/A with a file b below the external root, and two links that must not be
    // followed: Out leads outside the root, and Loop leads from X/A back up to the root, where a
    // careless recursion would start over.
    ObjectServerFiles()
    {
        std::filesystem::create_directories(external / "X" / "A");
        std::ofstream(external / "X" / "A" / "b").close();
        std::filesystem::create_directories(outside);
        std::filesystem::create_symlink(outside, external / "Out");
        std::filesystem::create_directory_symlink("../..", external / "X" / "A" / "Loop");
        // Set before the server starts, as the file service needs it from the first request.
        server.SetServiceTargets(nullptr, &fileSystem);
        started = std::make_unique<StartedServer>(server);
        stub = std::make_unique<FileSystemService_Stub>(
            started->ClientApplication().create_rpc_channel(Loopback(started->Port())), true);
    }

    GetFileListResponse List(const std::string& path, bool recurse)
    {
        GetFileListRequest request;
        request.set_folder_path(path);
        request.set_recurse_directories(recurse);
        GetFileListResponse response;
        stub->GetFileList(request, &response, 5000);
        return response;
    }

    // Removed last, after everything that uses it.
    Testing::TemporaryFolder scratch{"quorvane-files"};
    std::filesystem::path folder = scratch.Path();
    std::filesystem::path external = folder / "FileSystem" / "External";
    std::filesystem::path outside = folder / "Elsewhere";
    // The trailing slash makes Poco read the last part as a folder and not as a file name.
    FileSystem fileSystem{Poco::Path((folder / "FileSystem").string() + "/")};
    Server server{"_quorvane._tcp"};
    // Declared after the server and before the stub, so the stub goes first and the session ends
    // while the server still exists.
    std::unique_ptr<StartedServer> started;
    std::unique_ptr<FileSystemService_Stub> stub;
};

TEST_F(ObjectServerFiles, ListsNestedFoldersBelowTheExternalRootOnly)
{
    GetExternalRootPathResponse root;
    stub->GetExternalRootPath(GetExternalRootPathRequest(), &root, 5000);
    EXPECT_EQ(root.result(), RESULT_OK);
    // Both sides are resolved because the temporary folder may itself lie behind a link. The weak
    // form accepts a path that does not exist, so a wrong answer fails the comparison and does not
    // throw.
    EXPECT_EQ(std::filesystem::weakly_canonical(root.root_path()), std::filesystem::canonical(external));

    // Listed names are full resolved paths, so the expected ones start from the resolved folder.
    const std::string x = std::filesystem::canonical(external / "X").string();
    // A relative folder is taken from the external root, not from the process's working folder.
    GetFileListResponse deep = List("X", true);
    ASSERT_EQ(deep.result(), RESULT_OK);
    ASSERT_EQ(deep.file_node_size(), 1);
    EXPECT_EQ(deep.file_node(0).name(), x + "/A");
    EXPECT_TRUE(deep.file_node(0).is_folder());
    // Folder A holds both b and Loop, and b alone is listed.
    ASSERT_EQ(deep.file_node(0).child_node_size(), 1) << "the link back up is not followed";
    EXPECT_EQ(deep.file_node(0).child_node(0).name(), x + "/A/b");
    EXPECT_FALSE(deep.file_node(0).child_node(0).is_folder());

    GetFileListResponse flat = List(x, false);
    ASSERT_EQ(flat.result(), RESULT_OK) << "an absolute path below the root";
    ASSERT_EQ(flat.file_node_size(), 1);
    // Without recursion folder A is still listed, but its contents are left out.
    EXPECT_EQ(flat.file_node(0).child_node_size(), 0);

    // These are a file, a missing folder, two climbs above the root, a link leading out of it and
    // two absolute paths elsewhere. The link is the case that comparing the text of the path alone
    // would let through.
    for (const std::string& bad :
         {std::string("X/A/b"), std::string("missing"), std::string("../Internal"), std::string("X/../.."),
          std::string("Out"), outside.string(), std::string("/etc")})
    {
        GetFileListResponse refused = List(bad, true);
        EXPECT_EQ(refused.result(), RESULT_FILE_IO_ERROR) << bad;
        // A refusal carries no partial listing along with its error.
        EXPECT_EQ(refused.file_node_size(), 0) << bad;
    }

    SynchronizeResponse synced;
    stub->Synchronize(SynchronizeRequest(), &synced, 5000);
    EXPECT_EQ(synced.result(), RESULT_OK);
}

struct ThrowingService
{
    void DoThrow(const ClientAddRequest&, ClientAddResponse& response)
    {
        // Set before the throw, to show that the error reply keeps what the handler had already
        // filled in.
        response.set_client_id(4);
        throw std::runtime_error("broken");
    }
};

// Stands for a sub-rate queue that accepts no task, so the hand-off fails before the handler can
// run.
class RefusingTasks : public SubRateTasks
{
  public:
    bool Push(const Task&, bool) override { return false; }
    bool PushAndWaitForExecution(const Task&) override { return false; }
};

TEST(ObjectServerServices, FailuresOfAHandlerOrTheHandOffAnswerGenericFailure)
{
    ThrowingService service;
    auto* channel = new RecordingChannel;
    // The test's own reference keeps the channel, and the bytes it recorded, alive after the reply
    // at the end of the scope is gone.
    channel->add_reference();
    {
        rpcz::reply<ClientAddResponse> reply(channel);
        // Runs on the calling thread, so an exception that was not caught inside would end this
        // test.
        ServiceUtil::ExecuteInCurrentThread(&service, &ThrowingService::DoThrow, ClientAddRequest(), reply);
    }
    ClientAddResponse answered;
    ASSERT_TRUE(answered.ParseFromString(channel->sent));
    EXPECT_EQ(answered.result(), RESULT_GENERIC_FAILURE);
    EXPECT_EQ(answered.client_id(), 4) << "what was filled in is sent";
    channel->release_reference();

    RefusingTasks refusing;
    // Replaces the queue for the whole process, so it is reset below before the local object goes
    // out of scope.
    SubRateTasks::SetInstance(&refusing);
    bool ran = false;
    struct Recording
    {
        // A local struct cannot use the function's variables, so the flag is reached through a
        // pointer.
        bool* ran;
        void DoRun(const ClientAddRequest&, ClientAddResponse&) { *ran = true; }
    } recording{&ran};
    auto* refused = new RecordingChannel;
    refused->add_reference();
    {
        rpcz::reply<ClientAddResponse> reply(refused);
        ServiceUtil::ExecuteInSubrateThread(&recording, &Recording::DoRun, ClientAddRequest(), reply);
    }
    SubRateTasks::SetInstance(nullptr);
    // The refused task must not run on the calling thread instead, as the handler expects the
    // sub-rate thread.
    EXPECT_FALSE(ran);
    // Parsing replaces the content left from the first reply, so the result checked here belongs
    // to the refused call.
    ASSERT_TRUE(answered.ParseFromString(refused->sent));
    EXPECT_EQ(answered.result(), RESULT_GENERIC_FAILURE) << "a shut queue is no success";
    refused->release_reference();
}
} // namespace
} // namespace Quorvane
