// Proxies, the client's registry and remote descriptors against the object
// server on loopback, with the calls the server received counted.
#include "support/ProxyTestServer.h"

#include "API/Client/ParameterDescriptorRemapping.h"
#include "API/Client/RemoteParameterDescriptor.h"
#include "API/Message/ParameterDescriptorMessages.pb.h"
#include "API/Message/ParameterDescriptorMessages.rpcz.h"
#include "API/Message/ServerMessages.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"

namespace Quorvane
{
namespace
{
using namespace ProxyTesting;
using namespace TavuProtocolMessage;

using RemoteObjects = ProxyTestServer;

TEST_F(RemoteObjects, APathLookedUpTwiceCostsOneDigestAndGivesOneProxy)
{
    // The first look-up fetches a digest, and the second is answered from the registry, so the
    // count stays at 1. Both results are the same object, not two proxies with equal content.
    boost::intrusive_ptr<Object> first = client.GetObjectInternal("|P|A");
    boost::intrusive_ptr<Object> second = client.GetObjectInternal("|P|A");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 1);
    EXPECT_EQ(first->GetFullPath(), "|P|A");
    EXPECT_EQ(std::string(first->GetName()), "A");
    // Registration covers path and id alike, so this look-up costs no call, as the unchanged count
    // on the next line confirms.
    EXPECT_EQ(client.GetObjectInternal(first->GetObjectID()), first) << "the id finds it too";
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 1);

    EXPECT_EQ(client.GetObjectInternal(""), nullptr) << "the root is not registered";
    EXPECT_EQ(client.GetObjectInternal("|Missing"), nullptr);
    EXPECT_EQ(client.GetObjectFromDirectory("|Missing"), nullptr);
    EXPECT_EQ(client.GetObjectFromDirectory("|P|A"), first);
}

TEST_F(RemoteObjects, ABatchAsksOnceForTheMissingPathsAndOnceForTheirDescriptors)
{
    std::vector<boost::intrusive_ptr<Object>> out;
    // The output has one slot for each requested path in the order of the request, so the repeated
    // path fills slots 0 and 2 with the same proxy. The missing digests come in one batched call
    // and none singly.
    EXPECT_TRUE(client.GetObjects({"|P|A", "|P|B", "|P|A"}, out));
    ASSERT_EQ(out.size(), 3u);
    ASSERT_NE(out[0], nullptr);
    ASSERT_NE(out[1], nullptr);
    EXPECT_EQ(out[0], out[2]);
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(calls.Count("ObjectService.GetMultipleDigests"), 1);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 0);
    // The descriptors are fetched together as well, before the proxies need them. Without that
    // step each new proxy would ask for its own descriptor, which the zero below rules out.
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetMultipleDigests"), 1);
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetDigest"), 0) << "the proxies found them cached";
    EXPECT_EQ(out[1]->GetParameterDescriptor()->GetMaxValue(), 127);

    std::vector<boost::intrusive_ptr<Object>> again;
    EXPECT_TRUE(client.GetObjects({"|P|B", "|P|A"}, again));
    EXPECT_EQ(again, std::vector<boost::intrusive_ptr<Object>>({out[1], out[0]}));
    EXPECT_EQ(calls.Count("ObjectService.GetMultipleDigests"), 1) << "both registered";

    std::vector<boost::intrusive_ptr<Object>> one;
    // The return value alone does not tell whether the objects exist. One missing path gives
    // false, two missing paths give true, and in both cases the slots hold null. Callers have to
    // look at the slots.
    EXPECT_FALSE(client.GetObjects({"|Nothing"}, one));
    EXPECT_EQ(one, std::vector<boost::intrusive_ptr<Object>>({nullptr}));
    std::vector<boost::intrusive_ptr<Object>> two;
    EXPECT_TRUE(client.GetObjects({"|Nothing", "|Neither"}, two));
    EXPECT_EQ(two, std::vector<boost::intrusive_ptr<Object>>({nullptr, nullptr}));
    std::vector<boost::intrusive_ptr<Object>> none;
    EXPECT_TRUE(client.GetObjects({}, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(RemoteObjects, AWaitingWriteReachesTheServerThoughItsEchoIsStillDue)
{
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxy, nullptr);
    // With polling suspended the client can't hear the notification of its own write, which holds
    // open the moment the test is about.
    client.SetPollingSuspended(true);
    proxy->SetValue(ParameterValue(3), Object::ChangeTypeInternal, true);
    EXPECT_EQ(a.GetValue().GetInt32(), 3);
    // Another client changes it back before this one has heard its echo.
    a.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    // If the proxy still took 3 as on its way and skipped the write, the server would stay at 0. A
    // waiting write must therefore go out whatever the proxy believes is pending.
    proxy->SetValue(ParameterValue(3), Object::ChangeTypeInternal, true);
    EXPECT_EQ(a.GetValue().GetInt32(), 3) << "the write was sent";
    // The backlog is delivered now. The proxy has to end at the server's final 3, not at the 0
    // that came in between.
    client.SetPollingSuspended(false);
    Sync();
    EXPECT_EQ(proxy->GetValue().GetInt32(), 3);
}

TEST_F(RemoteObjects, ARepeatedValueIsSentOnceAndTheNotificationBringsItsText)
{
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxy, nullptr);
    // Keeps the first 5 pending, so the second write meets a value that is on its way but not yet
    // shown by the proxy.
    client.SetPollingSuspended(true);
    proxy->SetValue(ParameterValue(5), Object::ChangeTypeUser, false);
    proxy->SetValue(ParameterValue(5), Object::ChangeTypeUser, false);
    ASSERT_TRUE(WaitFor([&] { return a.GetValue().GetInt32() == 5; })) << "fire-and-forget still arrives";
    EXPECT_EQ(proxy->GetValue().GetInt32(), 0) << "not before the notification";
    client.SetPollingSuspended(false);
    Sync();
    EXPECT_EQ(proxy->GetValue().GetInt32(), 5);
    proxy->SetValue(ParameterValue(5), Object::ChangeTypeUser, false);
    // Three writes of 5 have cost one call: the first was sent, the second matched the pending
    // value and the third matches the value the proxy now holds.
    EXPECT_EQ(calls.Count("ObjectService.SetValue"), 1) << "the current value";
    // A waiting write goes even with the value this copy shows: another
    // client may have changed it, and the caller needs the server to hold it.
    proxy->SetValue(ParameterValue(5), Object::ChangeTypeUser, true);
    EXPECT_EQ(calls.Count("ObjectService.SetValue"), 2);
    proxy->SetValue(ParameterValue(6), Object::ChangeTypeUser, true);
    EXPECT_EQ(calls.Count("ObjectService.SetValue"), 3);
    EXPECT_EQ(a.GetValue().GetInt32(), 6);
    Sync();

    // Conversions are counted relative to this point. The text "6" is at hand without a call
    // because the notification carried it, while 7 is not the current value and has to be asked
    // for.
    const int conversions = calls.Count("ParameterDescriptorService.ConvertValueToText");
    EXPECT_EQ(proxy->ConvertValueToText(proxy->GetValue()), "6");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), conversions) << "from the cache";
    EXPECT_EQ(proxy->ConvertValueToText(ParameterValue(7)), "7");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), conversions + 1);

    // The message names the descriptor the object already has. Even so, the cached text must be
    // discarded, since a reassigned descriptor may word the same value differently.
    ServerPublishMessage reassigned;
    reassigned.set_object_id(proxy->GetObjectID());
    reassigned.mutable_object_value_descriptor_reassigned()->set_value_descriptor_id(
        Proxy(proxy)->GetRemoteDescriptor()->GetRemoteID());
    Publish(reassigned);
    Sync();
    EXPECT_EQ(proxy->ConvertValueToText(proxy->GetValue()), "6");
    // One conversion was for 7 and the second is for the current 6 after the reassignment. The
    // repeat below is served from the cache again and leaves the count alone.
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), conversions + 2)
        << "converted again";
    EXPECT_EQ(proxy->ConvertValueToText(proxy->GetValue()), "6");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), conversions + 2);
}

TEST_F(RemoteObjects, ARenameRekeysTheDescendantsAndTheSameNameChangesNothing)
{
    // Proxies for three levels of one branch, plus a sibling outside it. A rename of the top one
    // has to reach the lower two and leave the sibling as it is.
    boost::intrusive_ptr<Object> proxyX = client.GetObjectInternal("|P|X");
    boost::intrusive_ptr<Object> proxyC = client.GetObjectInternal("|P|X|C");
    boost::intrusive_ptr<Object> proxyD = client.GetObjectInternal("|P|X|C|D");
    boost::intrusive_ptr<Object> proxyE = client.GetObjectInternal("|P|E");
    ASSERT_NE(proxyD, nullptr);
    Testing::RecordingListener listener;
    proxyX->AddListener(&listener);
    x.SetName("Y");
    Sync();
    EXPECT_EQ(std::string(proxyX->GetName()), "Y");
    EXPECT_EQ(listener.events, std::vector<std::string>({"renamed Y"}));
    EXPECT_EQ(proxyC->GetFullPath(), "|P|Y|C");
    EXPECT_EQ(proxyD->GetFullPath(), "|P|Y|C|D");
    // GetObjectWithoutCreating looks at the registry alone, so these lines prove that the keys
    // were moved and not that a fresh proxy was fetched. The old paths must be gone too, or they
    // would go on answering for a name that no longer exists.
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|Y"), proxyX.get());
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|Y|C"), proxyC.get());
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|Y|C|D"), proxyD.get());
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C"), nullptr);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C|D"), nullptr);
    EXPECT_EQ(proxyE->GetFullPath(), "|P|E") << "not below the renamed object";

    ServerPublishMessage same;
    same.set_object_id(proxyX->GetObjectID());
    same.mutable_object_renamed()->set_name("Y");
    Publish(same);
    // A name containing the separator would make paths ambiguous: "|P|Z|C" could be the renamed
    // object or a child of Z. The notification is ignored and the name stays "Y".
    ServerPublishMessage separator;
    separator.set_object_id(proxyX->GetObjectID());
    separator.mutable_object_renamed()->set_name("Z|C");
    Publish(separator);
    Sync();
    EXPECT_EQ(proxyC->GetFullPath(), "|P|Y|C");
    EXPECT_EQ(proxyD->GetFullPath(), "|P|Y|C|D");
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|Y|C"), proxyC.get());
    EXPECT_EQ(std::string(proxyX->GetName()), "Y") << "a name with a separator is no name";
    // The count is taken right before the look-up, so an unchanged number shows that the new deep
    // path was found in the registry.
    const int digests = calls.Count("ObjectService.GetDigest");
    EXPECT_EQ(client.GetObjectInternal("|P|Y|C|D"), proxyD);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), digests);
    // The listener is destroyed before the proxies, because locals go in reverse order, so it has
    // to be taken off first.
    proxyX->RemoveListener(&listener);
}

TEST_F(RemoteObjects, AReplacedChildDropsTheOldSubtreeFromTheRegistry)
{
    boost::intrusive_ptr<Object> proxyX = client.GetObjectInternal("|P|X");
    boost::intrusive_ptr<Object> proxyD = client.GetObjectInternal("|P|X|C|D");
    ASSERT_NE(proxyD, nullptr);
    Object* oldC = proxyX->GetMutableChildObject(0);
    ASSERT_NE(oldC, nullptr);
    Testing::RecordingListener listener;
    proxyX->AddListener(&listener);

    // Same name as the child it replaces, so the paths are equal before and after. Anything still
    // cached by path would lead to the old object.
    ServerObject replacement("C");
    Testing::ValueObject replacementD("D", &percent);
    replacement.AddChildObject(&replacementD);
    ASSERT_TRUE(x.ReplaceChildObject(0, &replacement, false));
    Sync();
    ASSERT_EQ(listener.events.size(), 1u);
    // rfind with position 0 is a prefix test; the rest of the event text is not compared.
    EXPECT_EQ(listener.events[0].rfind("childChanged 0", 0), 0u);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C|D"), nullptr) << "the old subtree is gone";
    Object* newC = proxyX->GetMutableChildObject(0);
    ASSERT_NE(newC, nullptr);
    EXPECT_NE(newC, oldC);
    // Equal paths make the id the proof that the slot now leads to the replacement on the server.
    EXPECT_EQ(newC->GetObjectID(), replacement.GetObjectID());
    EXPECT_EQ(newC->GetParent(), proxyX.get());
    boost::intrusive_ptr<Object> newD = client.GetObjectInternal("|P|X|C|D");
    ASSERT_NE(newD, nullptr);
    EXPECT_NE(newD, proxyD);
    EXPECT_EQ(newD->GetObjectID(), replacementD.GetObjectID());
    EXPECT_TRUE(proxyD->IsInitialized()) << "the old proxy still works for its holders";

    // The original child goes back into its slot before the local replacement is destroyed, and
    // the replacement then gives up its own local child, so neither tree keeps a pointer to an
    // object that has gone.
    ASSERT_TRUE(x.ReplaceChildObject(0, &c, false));
    Sync();
    proxyX->RemoveListener(&listener);
    replacement.RemoveChildObject(0, 1, false);
}

TEST_F(RemoteObjects, ChildrenAreProxiedLazilyAndRearrangedByTheNewPositions)
{
    boost::intrusive_ptr<Object> proxyL = client.GetObjectInternal("|L");
    ASSERT_NE(proxyL, nullptr);
    ASSERT_EQ(proxyL->GetNumChildObjects(), 3);
    // The parent's digest alone tells how many children there are. Proxies for them are fetched on
    // first access, which raises the count to 2, and the slot then keeps the result.
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 1);
    Object* first = proxyL->GetMutableChildObject(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 2);
    EXPECT_EQ(proxyL->GetMutableChildObject(0), first);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 2);
    // Indices just outside 0..2 are answered with null locally and don't cost a call.
    EXPECT_EQ(proxyL->GetMutableChildObject(-1), nullptr);
    EXPECT_EQ(proxyL->GetMutableChildObject(3), nullptr);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 2);
    EXPECT_EQ(first->GetParent(), proxyL.get());

    struct Rearranged : Object::Listener
    {
        void ChildRearranged(Object*, const std::vector<int>& positions) override
        {
            seen.push_back(positions);
        }
        void ChildAdded(Object*, int index, int count) override { added.emplace_back(index, count); }
        std::vector<std::vector<int>> seen;
        std::vector<std::pair<int, int>> added;
    } listener;
    proxyL->AddListener(&listener);
    ServerPublishMessage rearrange;
    rearrange.set_object_id(proxyL->GetObjectID());
    // The number at place i is the new position of child i, not the child to be put at place i.
    // With 2, 0, 1 the first child moves to slot 2, the second to slot 0 and the third to slot 1.
    // Read the other way round, the first slot would hold the third child.
    for (int position : {2, 0, 1})
        rearrange.mutable_object_child_rearranged()->add_index(position);
    Publish(rearrange);
    Sync();
    const std::vector<std::vector<int>> once{{2, 0, 1}};
    ASSERT_EQ(listener.seen, once);
    auto* remote = Proxy(proxyL);
    EXPECT_EQ(remote->GetChildID(0), lb.GetObjectID());
    EXPECT_EQ(remote->GetChildID(1), lc.GetObjectID());
    EXPECT_EQ(remote->GetChildID(2), la.GetObjectID());
    EXPECT_EQ(proxyL->GetMutableChildObject(2), first) << "the proxy moved with its slot";

    // Both ids are already in the list, so the count stays at 3. Listeners are told all the same,
    // with the start index and the number of ids from the message, here 1 and 2.
    ServerPublishMessage added;
    added.set_object_id(proxyL->GetObjectID());
    added.mutable_object_child_added()->set_start_index(1);
    added.mutable_object_child_added()->add_child_object_id(la.GetObjectID());
    added.mutable_object_child_added()->add_child_object_id(lb.GetObjectID());
    Publish(added);
    Sync();
    EXPECT_EQ(proxyL->GetNumChildObjects(), 3) << "present ids add nothing";
    const std::vector<std::pair<int, int>> addedOnce{{1, 2}};
    EXPECT_EQ(listener.added, addedOnce);
    proxyL->RemoveListener(&listener);
}

TEST_F(RemoteObjects, ADeletedObjectIsInvalidatedUnregisteredAndToldOnce)
{
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|E");
    ASSERT_NE(proxy, nullptr);
    // Kept aside because the registry is to be asked for this id after the object has gone.
    const ObjectID id = proxy->GetObjectID();
    Testing::RecordingListener listener;
    proxy->AddListener(&listener);
    ServerPublishMessage deleted;
    deleted.set_object_id(id);
    // The message has no fields to fill in. Calling the mutable accessor is what marks it as
    // present, and without the call there would be no notification of this kind.
    deleted.mutable_object_deleted();
    Publish(deleted);
    // The repeat must find nobody to tell: the proxy was unregistered by the first message, so the
    // listener hears "deleted" once.
    Publish(deleted);
    Sync();
    // The proxy outlives its object as long as someone holds it, but it is no longer initialized
    // and neither its id nor its path leads to it.
    EXPECT_FALSE(proxy->IsInitialized());
    EXPECT_EQ(client.GetObjectWithoutCreating(id), nullptr);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|E"), nullptr);
    EXPECT_EQ(listener.events, std::vector<std::string>({"deleted"}));
    EXPECT_EQ(client.GetNumServerMessageListeners(id), 0u);
}

TEST_F(RemoteObjects, TheLastReleaseUnregistersAtOnceAndDeletesOnTheClientThread)
{
    // Counted relative to this value, so objects registered earlier do not matter.
    const std::size_t registered = client.GetNumRegisteredObjects();
    ObjectID id;
    {
        boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
        ASSERT_NE(proxy, nullptr);
        id = proxy->GetObjectID();
        EXPECT_EQ(client.GetNumRegisteredObjects(), registered + 1);
        // One reference means that the closing brace is the last release. Were the registry to
        // hold one too, the proxy would not be let go there.
        EXPECT_EQ(proxy->GetObjectReferenceCount(), 1);
    }
    // Checked without a Sync on purpose: the proxy has to leave the registry during the release
    // itself, even if its deletion comes later. Otherwise a look-up could still find an object
    // that is about to be deleted.
    EXPECT_EQ(client.GetNumRegisteredObjects(), registered);
    EXPECT_EQ(client.GetObjectWithoutCreating(id), nullptr);
    EXPECT_EQ(client.GetNumServerMessageListeners(id), 0u);
    boost::intrusive_ptr<Object> again = client.GetObjectInternal("|P|A");
    ASSERT_NE(again, nullptr);
    // The first look-up and this one cost a digest each, so the second was not answered by the
    // released proxy.
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 2) << "a new proxy";
}

// A child taken out of its parent without being deleted: its paths may name
// other objects later, so they leave the registry.
TEST_F(RemoteObjects, AChildTakenOutTakesItsPathsOutOfTheRegistry)
{
    boost::intrusive_ptr<Object> d = client.GetObjectInternal("|P|X|C|D");
    boost::intrusive_ptr<Object> proxyA = client.GetObjectInternal("|P|A");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(proxyA, nullptr);
    // The last argument keeps the server object alive, which is needed because it is added back
    // further down. At this point the client has proxies for a grandchild and a sibling but none
    // for the parent.
    p.RemoveChildObject(p.GetIndexOfChildObject(&x), 1, false);
    Sync();
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C|D"), nullptr);
    // This look-up may ask the server, which no longer knows the path either, so null is the right
    // answer and not a stale proxy.
    EXPECT_EQ(client.GetObjectInternal("|P|X|C|D"), nullptr);
    // Without a proxy of the parent its other children go too.
    calls.Reset();
    // Without the parent's proxy the client has no child list from which to tell who left, so it
    // gives up the sibling's path as well. The object still exists, and looking it up again costs
    // one digest.
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|A"), nullptr);
    EXPECT_NE(client.GetObjectInternal("|P|A"), nullptr);
    EXPECT_EQ(calls.Count("ObjectService.GetDigest"), 1);
    p.AddChildObject(&x);
    Sync();

    // With the parent's proxy only the removed child's paths go.
    boost::intrusive_ptr<Object> parent = client.GetObjectInternal("|P");
    // Everything is looked up afresh, because the earlier proxies lost their place in the
    // registry. The difference to the first half is the parent's proxy held here.
    boost::intrusive_ptr<Object> proxyX = client.GetObjectInternal("|P|X");
    d = client.GetObjectInternal("|P|X|C|D");
    proxyA = client.GetObjectInternal("|P|A");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(proxyX, nullptr);
    ASSERT_NE(d, nullptr);
    p.RemoveChildObject(p.GetIndexOfChildObject(&x), 1, false);
    Sync();
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X"), nullptr);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C|D"), nullptr);
    // With the parent's proxy at hand the removed child is known, so the sibling keeps its
    // registration and its proxy.
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|A"), proxyA.get());
    p.AddChildObject(&x);
    Sync();

    // A child replaced in its slot leaves its own path as well as those below.
    proxyX = client.GetObjectInternal("|P|X");
    d = client.GetObjectInternal("|P|X|C|D");
    ASSERT_NE(proxyX, nullptr);
    // The change is only announced and the server's tree stays as it was. Old and new id are both
    // given, and the index is asked from the parent, since adding the child back may have put it
    // in another slot.
    ServerPublishMessage replaced;
    replaced.set_object_id(parent->GetObjectID());
    replaced.mutable_object_child_changed()->set_child_index(p.GetIndexOfChildObject(&x));
    replaced.mutable_object_child_changed()->set_old_child_object_id(proxyX->GetObjectID());
    replaced.mutable_object_child_changed()->set_new_child_object_id(e.GetObjectID());
    Publish(replaced);
    Sync();
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X"), nullptr);
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|X|C|D"), nullptr);
}

TEST_F(RemoteObjects, HostileChildNotificationsLandNowhereWrong)
{
    boost::intrusive_ptr<Object> proxyL = client.GetObjectInternal("|L");
    boost::intrusive_ptr<Object> proxyA = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxyL, nullptr);
    // Held here: the hostile list drops it from its slot.
    const boost::intrusive_ptr<Object> first(proxyL->GetMutableChildObject(0));
    const ObjectID lid = proxyL->GetObjectID();
    // Every message built with this is addressed to the list object. The id is captured by value,
    // so the lambda does not depend on the proxy.
    auto message = [lid]()
    {
        ServerPublishMessage m;
        m.set_object_id(lid);
        return m;
    };
    std::vector<ServerPublishMessage> hostile;
    // The list has three children, so all four values lie outside 0..2, two of them far outside.
    // Neither a change nor a deletion at such an index may touch the list, even where start plus
    // count would reach into it, as with -1 and 2.
    for (int index : {-1, 3, 1000000, INT32_MIN})
    {
        ServerPublishMessage changed = message();
        changed.mutable_object_child_changed()->set_child_index(index);
        changed.mutable_object_child_changed()->set_new_child_object_id(proxyA->GetObjectID());
        hostile.push_back(changed);
        ServerPublishMessage deleted = message();
        deleted.mutable_object_child_deleted()->set_start_index(index);
        deleted.mutable_object_child_deleted()->set_num_objects(2);
        hostile.push_back(deleted);
    }
    ServerPublishMessage unknownChild = message();
    unknownChild.mutable_object_child_changed()->set_child_index(0);
    unknownChild.mutable_object_child_changed()->set_new_child_object_id(123456789);
    hostile.push_back(unknownChild);
    ServerPublishMessage negativeCount = message();
    // A negative count must delete nothing; taken as unsigned it would cover the whole list.
    negativeCount.mutable_object_child_deleted()->set_start_index(0);
    negativeCount.mutable_object_child_deleted()->set_num_objects(-5);
    hostile.push_back(negativeCount);
    ServerPublishMessage rearranged = message();
    // Child 0 goes to slot 2, child 1 has no valid place, child 2 goes to slot 2 as well and wins
    // as the later one. The fourth entry has no child to belong to. Slots 0 and 1 are left empty.
    for (int position : {2, -1, 2, 7})
        rearranged.mutable_object_child_rearranged()->add_index(position);
    hostile.push_back(rearranged);
    ServerPublishMessage added = message();
    // A start index past the end means appending. The same id is given twice, and the second one
    // is already present by then.
    added.mutable_object_child_added()->set_start_index(INT32_MAX);
    added.mutable_object_child_added()->add_child_object_id(proxyA->GetObjectID());
    added.mutable_object_child_added()->add_child_object_id(proxyA->GetObjectID());
    hostile.push_back(added);
    ServerPublishMessage unknownDescriptor;
    unknownDescriptor.set_object_id(proxyA->GetObjectID());
    unknownDescriptor.mutable_object_value_descriptor_reassigned()->set_value_descriptor_id(987654321);
    hostile.push_back(unknownDescriptor);
    for (const ServerPublishMessage& m : hostile)
        Publish(m);
    Sync();

    // The repeated position keeps the later child, the negative one moves
    // nothing; the added id was appended once.
    auto* remote = Proxy(proxyL);
    // Three slots remain from the original list, which shows that no deletion took effect, and the
    // appended id makes four.
    ASSERT_EQ(proxyL->GetNumChildObjects(), 4);
    EXPECT_EQ(remote->GetChildID(0), ObjectID::Null);
    EXPECT_EQ(remote->GetChildID(1), ObjectID::Null);
    EXPECT_EQ(remote->GetChildID(2), lc.GetObjectID());
    EXPECT_EQ(remote->GetChildID(3), proxyA->GetObjectID());
    // An emptied slot gives null although the index is within the count, so callers can't conclude
    // from the count that there is a child.
    EXPECT_EQ(proxyL->GetMutableChildObject(0), nullptr);
    EXPECT_EQ(proxyL->GetMutableChildObject(1), nullptr);
    ASSERT_NE(proxyL->GetMutableChildObject(2), nullptr);
    EXPECT_EQ(proxyL->GetMutableChildObject(2)->GetObjectID(), lc.GetObjectID());
    EXPECT_EQ(first->GetParent(), nullptr) << "out of the list, no longer its child";
    // Losing its slot does not unregister the proxy. Likewise, the object appended to this list
    // keeps the path of its real place in the tree.
    EXPECT_EQ(client.GetObjectWithoutCreating("|L|a"), first.get());
    EXPECT_EQ(client.GetObjectWithoutCreating("|P|A"), proxyA.get());
    EXPECT_EQ(proxyA->GetFullPath(), "|P|A");
    EXPECT_EQ(proxyA->ConvertValueToText(ParameterValue(3)), "Invalid") << "an unknown descriptor";
}

TEST_F(RemoteObjects, AStringListConvertsItsOwnTextsLocallyAndAsksForTheRest)
{
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|Texts");
    ASSERT_NE(proxy, nullptr);
    const ParameterDescriptor* descriptor = proxy->GetParameterDescriptor();
    EXPECT_EQ(descriptor->GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_EQ(descriptor->GetMinValue(), 2);
    EXPECT_EQ(descriptor->GetMaxValue(), 5);
    const int before = calls.Count("ParameterDescriptorService.ConvertValueToText");
    // The list covers the values 2 to 5, and its texts came with the descriptor, so both ends
    // convert without a call.
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(2)), "two");
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(5)), "five");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), before);
    // One below and one above the list. The proxy has no text for them and must not clamp to the
    // nearest entry, so each costs a call and the server words the answer.
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(1)), "out 1");
    EXPECT_EQ(descriptor->ConvertValueToText(ParameterValue(6)), "out 6");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), before + 2);
}

TEST_F(RemoteObjects, ADescriptorChangeRefreshesAndNotifiesEvenWhenTheRefreshFails)
{
    struct Changes : ParameterDescriptor::Listener
    {
        void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++count; }
        int count = 0;
    };
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxy, nullptr);
    std::shared_ptr<RemoteParameterDescriptor> known = Proxy(proxy)->GetRemoteDescriptor();
    // An id the server does not know still gives a descriptor object instead of null. It converts
    // to "Invalid" and accepts no value, so users need no special case for it.
    std::shared_ptr<RemoteParameterDescriptor> unknown =
        RemoteParameterDescriptor::GetRemoteParameterDescriptor(&client, 424242);
    EXPECT_EQ(unknown->ConvertValueToText(ParameterValue(1)), "Invalid") << "answered RESULT_NO_OBJECT";
    EXPECT_FALSE(unknown->IsValidValue(ParameterValue(1)));
    Changes knownChanges;
    Changes unknownChanges;
    known->AddDescriptorListener(&knownChanges);
    unknown->AddDescriptorListener(&unknownChanges);
    // Taken after both descriptors were created, so that just the refreshes are counted.
    const int refreshes = calls.Count("ParameterDescriptorService.GetDigest");
    for (std::int64_t id : {known->GetRemoteID(), std::int64_t(424242)})
    {
        ServerPublishMessage changed;
        changed.set_object_id(id);
        changed.mutable_parameter_descriptor_changed();
        Publish(changed);
    }
    Sync();
    // Listeners hear of the change once for each descriptor. For the unknown one the refresh
    // brings nothing, yet its listener must be told, or it would go on showing what it had. The
    // two extra digests are one attempt for each.
    EXPECT_EQ(knownChanges.count, 1);
    EXPECT_EQ(unknownChanges.count, 1);
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetDigest"), refreshes + 2);
    EXPECT_EQ(known->GetMaxValue(), 100) << "refreshed";
    known->RemoveDescriptorListener(&knownChanges);
    unknown->RemoveDescriptorListener(&unknownChanges);
}

// A descriptor listens and calls through the client that made it, so the
// proxies of two clients never share one.
TEST_F(RemoteObjects, EachClientHasItsOwnDescriptorThatOutlastsTheOthersClose)
{
    struct Changes : ParameterDescriptor::Listener
    {
        void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++count; }
        int count = 0;
    };
    Client other;
    ASSERT_TRUE(other.Connect("other", ObjectServerTesting::Loopback(started->Port()),
                              ObjectServerTesting::Loopback(started->Port() + 1)));
    // The other client looks the object up first, so its descriptor for this id exists before this
    // client asks.
    boost::intrusive_ptr<Object> ofOther = other.GetObjectInternal("|P|A");
    ASSERT_NE(ofOther, nullptr);
    ASSERT_NE(Proxy(ofOther)->GetRemoteDescriptor(), nullptr);
    const std::int64_t id = Proxy(ofOther)->GetRemoteDescriptor()->GetRemoteID();
    std::vector<std::shared_ptr<RemoteParameterDescriptor>> prefetched;
    // One result for an id the other client already has means that the cache is kept per client. A
    // shared cache would report nothing left to fetch.
    RemoteParameterDescriptor::GetUncachedRemoteParameterDescriptors(&client, {id}, prefetched);
    ASSERT_EQ(prefetched.size(), 1u) << "the other client's is not this one's";
    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|A");
    ASSERT_NE(proxy, nullptr);
    std::shared_ptr<RemoteParameterDescriptor> descriptor = Proxy(proxy)->GetRemoteDescriptor();
    // The proxy takes the prefetched descriptor of its own client, and that is a different object
    // from the other client's despite the equal remote id.
    EXPECT_EQ(descriptor.get(), prefetched.front().get());
    EXPECT_NE(descriptor.get(), Proxy(ofOther)->GetRemoteDescriptor().get());
    // The other client is closed and its run finished before the change is published. A descriptor
    // tied to that client would miss the change.
    other.Close();
    ASSERT_TRUE(other.WaitForRunFinished(30000));

    Changes changes;
    descriptor->AddDescriptorListener(&changes);
    ServerPublishMessage changed;
    changed.set_object_id(descriptor->GetRemoteID());
    changed.mutable_parameter_descriptor_changed();
    Publish(changed);
    Sync();
    EXPECT_EQ(changes.count, 1) << "the change came through this client's connection";
    descriptor->RemoveDescriptorListener(&changes);
}

TEST_F(RemoteObjects, APrefetchAsksOnlyForTheUncachedDescriptorsOnce)
{
    // Learns the id through the object service without making a descriptor, so the first object's
    // descriptor is still uncached when the prefetch starts.
    auto descriptorId = [this](const char* path)
    {
        GetParameterDescriptorRequest request;
        request.mutable_object_path()->set_path(path);
        GetParameterDescriptorResponse response;
        client.GetObjectService()->GetParameterDescriptor(request, &response, 5000);
        return response.value_descriptor_id();
    };
    const std::int64_t idA = descriptorId("|P|A");
    const std::int64_t idB = descriptorId("|P|B");
    ASSERT_NE(idA, idB);
    // Puts the second descriptor into the cache and holds on to it, so that the prefetch has one
    // it may skip.
    std::shared_ptr<RemoteParameterDescriptor> cachedB =
        RemoteParameterDescriptor::GetRemoteParameterDescriptor(&client, idB);
    calls.Reset();
    std::vector<std::shared_ptr<RemoteParameterDescriptor>> out;
    // The repeated id is asked for once and the cached one is left out, so three ids give one
    // result. A single look-up afterwards returns that same object without a call of its own.
    RemoteParameterDescriptor::GetUncachedRemoteParameterDescriptors(&client, {idA, idA, idB}, out);
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetMultipleDigests"), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetRemoteID(), idA);
    EXPECT_EQ(RemoteParameterDescriptor::GetRemoteParameterDescriptor(&client, idA), out[0]);
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetDigest"), 0);
    // Both are cached now, so not even an empty request goes out.
    RemoteParameterDescriptor::GetUncachedRemoteParameterDescriptors(&client, {idA, idB}, out);
    EXPECT_EQ(calls.Count("ParameterDescriptorService.GetMultipleDigests"), 1) << "nothing left to ask";
}

TEST_F(RemoteObjects, ARegisteredRemappingPresentsAndSendsValuesInItsOwnRange)
{
    // The class already fixes the kind of transform, so the stored message needs no transform
    // type, unlike with CreateAndRecall.
    auto remapping = std::make_shared<ParameterDescriptorLinearRemapping>();
    TavuProtocolMessage::ParameterDescriptorRemapping stored;
    stored.set_remap_from_descriptor_name("Test");
    stored.mutable_remap_to_descriptor()->set_name("Percent");
    stored.mutable_remap_to_descriptor()->mutable_min_value()->set_int_value(0);
    stored.mutable_remap_to_descriptor()->mutable_max_value()->set_int_value(100);
    remapping->Recall(stored);
    auto list = std::make_shared<ParameterDescriptorRemappingList>();
    list->AddParameterDescriptorRemapping(remapping);
    // Registered before the look-up, so that the proxy is set up with the remapping from the
    // start.
    client.AddParameterDescriptorRemappingList(list);
    b.SetValue(ParameterValue(64), Object::ChangeTypeInternal, true);

    boost::intrusive_ptr<Object> proxy = client.GetObjectInternal("|P|B");
    ASSERT_NE(proxy, nullptr);
    // The server holds 64 in 0..127, which is presented as 64 * 100 / 127 = 50.4, rounded to 50.
    // The descriptor shows the matching upper end of 100 instead of 127.
    EXPECT_EQ(proxy->GetValue().GetInt32(), 50);
    EXPECT_EQ(proxy->GetParameterDescriptor()->GetMaxValue(), 100);
    const int conversions = calls.Count("ParameterDescriptorService.ConvertValueToText");
    // Text for a presented value must come from the remapping. The server would read 42 in its own
    // range, where it means something else.
    EXPECT_EQ(proxy->GetParameterDescriptor()->ConvertValueToText(ParameterValue(42)), "42");
    EXPECT_EQ(calls.Count("ParameterDescriptorService.ConvertValueToText"), conversions)
        << "the remapping's text";
    // The way back gives 30 * 127 / 100 = 38.1, so the server stores 38. The write waits, which
    // lets the server's value be read right after it.
    proxy->SetValue(ParameterValue(30), Object::ChangeTypeUser, true);
    EXPECT_EQ(b.GetValue().GetInt32(), 38);
    client.RemoveParameterDescriptorRemappingList(list);
}
} // namespace
} // namespace Quorvane
