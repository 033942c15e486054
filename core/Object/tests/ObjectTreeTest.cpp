/*
 * Exercises the object tree: how a value change travels to an object's own listeners and then to
 * the global one, and how parents find, add and drop children. Most listeners here write strings
 * into a log, which is compared whole, so a missing call, an extra one and a wrong order all show.
 * The global listener is static state, so a scope object installs it and clears it again. Where
 * code has to run on the sub-rate thread or without the heap, the test changes the thread's role
 * or counts heap calls around just that step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include <boost/thread/exceptions.hpp>

#include "HeapCallCounter.h"
#include "Object/DirtyFlag.h"
#include "Object/ListenerRoom.h"
#include "TestObjects.h"
#include "Util/Mutex.h"
#include "Util/UniqueLockIfNotSubrate.h"

namespace Quorvane
{
namespace
{

using Testing::RecordingListener;
using Testing::TestDescriptor;
using Testing::ValueObject;

// Calls a hook during ObjectValueChanged and records its own calls.
class HookListener : public Object::Listener
{
  public:
    // The log is held by reference and shared by several listeners, which is what makes their
    // relative order visible; it has to outlive them.
    HookListener(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
    void ObjectValueChanged(Object* object) override
    {
        // Logged before the hook runs, so a call still shows when the hook removes this very
        // listener.
        mLog.push_back(mName);
        if (onChange)
            onChange(object);
    }
    std::function<void(Object*)> onChange;

  private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// Installs a global listener for the length of a scope. The destructor sets the pointer to null
// and does not bring back an earlier listener, so two of these must not be nested.
class GlobalListenerScope
{
  public:
    explicit GlobalListenerScope(Object::Listener* listener) { Object::sGlobalListener = listener; }
    ~GlobalListenerScope() { Object::sGlobalListener = nullptr; }
};

TEST(ObjectTreeTest, ListenerRemovingItselfIsNotCalledAgainAndTheVectorIsCompacted)
{
    TestDescriptor descriptor(0, 100);
    ValueObject object("v", &descriptor);
    std::vector<std::string> log;
    HookListener a(log, "a"), b(log, "b"), c(log, "c");
    // The removal happens while the object is walking its listeners. The walk must neither skip c,
    // which comes after b, nor trip over the vacated place.
    b.onChange = [&b](Object* o) { o->RemoveListener(&b); };
    object.AddListener(&a);
    object.AddListener(&b);
    object.AddListener(&c);

    object.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    // Once the walk is over, the place b held is gone too: two entries remain, not three with an
    // empty one.
    EXPECT_EQ(object.GetNumListenerEntries(), 2u);

    log.clear();
    object.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST(ObjectTreeTest, ListenerAddedDuringNotificationHearsTheNextOne)
{
    TestDescriptor descriptor(0, 100);
    ValueObject object("v", &descriptor);
    std::vector<std::string> log;
    HookListener first(log, "first"), late(log, "late");
    // The hook runs on both changes, so the second one tries to add a listener that is already
    // there; it is still heard just once.
    first.onChange = [&late](Object* o) { o->AddListener(&late); };
    object.AddListener(&first);
    object.AddListener(&first); // a second registration is ignored

    object.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    log.clear();
    object.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST(ObjectTreeTest, GlobalListenerHearsOnlyPublishedObjectsAndLast)
{
    TestDescriptor descriptor(0, 100);
    ServerObject root("");
    ServerObject middle("m");
    ValueObject leaf("v", &descriptor);
    root.AddChildObject(&middle);
    middle.AddChildObject(&leaf);

    std::vector<std::string> log;
    HookListener own(log, "own"), global(log, "global");
    GlobalListenerScope scope(&global);
    // The same listener sits on the parent as well, yet the log below shows a single "own": a
    // value change is not passed up to the listeners of the parent.
    middle.AddListener(&own);
    leaf.AddListener(&own);

    leaf.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"own"}));

    leaf.EnablePublishingForObject(); // publishes its ancestors as well
    EXPECT_TRUE(middle.IsPublishingEnabled());
    EXPECT_TRUE(root.IsPublishingEnabled());
    log.clear();
    leaf.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_EQ(log, (std::vector<std::string>{"own", "global"}));
    middle.RemoveListener(&own);
    leaf.RemoveListener(&own);
}

// Logs its calls. One that passes over a value about to change is still
// called with it while another listener of the object hears it (its own
// override does nothing then); the log shows whether the object was walked.
class AboutToChangeListener : public Object::Listener
{
  public:
    // The choice goes to the base constructor, so it is settled before the listener is added to an
    // object.
    AboutToChangeListener(std::vector<std::string>& log, std::string name, bool passesOver)
        : Object::Listener(passesOver ? AboutToChange::PassesOver : AboutToChange::Hears), mLog(log),
          mName(std::move(name))
    {
    }
    void ObjectValueAboutToChange(Object*) override { mLog.push_back(mName + " about"); }
    void ObjectValueChanged(Object*) override { mLog.push_back(mName); }

  private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// A global listener that carries sub-rate changes off the slice itself.
class DeferringGlobalListener : public HookListener
{
  public:
    using HookListener::HookListener;
    // With this, the test below expects the call in its log by the time the sub-rate thread has
    // ended.
    bool DefersSubRateNotificationsItself() const override { return true; }
};

// A published value under a root, its listeners let go when it goes.
struct PublishedValue
{
    PublishedValue()
    {
        root.AddChildObject(&object);
        object.EnablePublishingForObject();
    }
    // The listeners outlive this object and serve the next case again, so they are taken off
    // first. The value is a member, so the root detaches it without deleting it.
    ~PublishedValue()
    {
        object.RemoveAllListeners();
        root.RemoveChildObject(0, 1, false);
    }
    // Declared ahead of the object that points to it, so it is destroyed after it.
    TestDescriptor descriptor{0, 100};
    ServerObject root{""};
    ValueObject object{"v", &descriptor};
};

using ListenerStep = std::function<void(Object&)>;

// An object that tells nobody of a value about to change still tells every
// listener that hears it, however the listeners came and went, and still
// tells all of the change itself.
TEST(ObjectTreeTest, ValueAboutToChangeReachesEveryListenerThatHearsIt)
{
    std::vector<std::string> log;
    AboutToChangeListener hearer(log, "hearer", false), passer(log, "passer", true);
    // Both log under the same name, so the two global cases differ just in whether the "about"
    // calls appear.
    AboutToChangeListener globalHearer(log, "global", false), globalPasser(log, "global", true);
    // Optional because the global listener is installed by a step in the middle of a case and has
    // to go again before the next one.
    std::optional<GlobalListenerScope> global;
    const ListenerStep addHearer = [&](Object& o) { o.AddListener(&hearer); };
    const ListenerStep addPasser = [&](Object& o) { o.AddListener(&passer); };
    const ListenerStep removeHearer = [&](Object& o) { o.RemoveListener(&hearer); };
    const ListenerStep removePasser = [&](Object& o) { o.RemoveListener(&passer); };
    const ListenerStep removeAll = [](Object& o) { o.RemoveAllListeners(); };
    const ListenerStep hearingGlobal = [&](Object&) { global.emplace(&globalHearer); };
    const ListenerStep passingGlobal = [&](Object&) { global.emplace(&globalPasser); };
    struct Case
    {
        const char* name;
        std::vector<ListenerStep> steps;
        std::vector<std::string> expected;
    };
    // The "about" calls all come before the change itself is told. One hearer is enough to have
    // the object walked, so a passer beside it logs "about" as well. The cases that remove a
    // listener twice check that the second removal changes nothing: the remaining or returning
    // hearer must still be told.
    const std::vector<Case> cases = {
        {"nobody", {}, {}},
        {"a passer alone", {addPasser}, {"passer"}},
        {"a hearer beside a passer",
         {addPasser, addHearer},
         {"passer about", "hearer about", "passer", "hearer"}},
        {"the hearer gone", {addHearer, addPasser, removeHearer}, {"passer"}},
        {"the passer gone", {addPasser, addHearer, removePasser}, {"hearer about", "hearer"}},
        {"a passer removed twice",
         {addHearer, addPasser, removePasser, removePasser},
         {"hearer about", "hearer"}},
        {"a hearer removed twice, then back",
         {addHearer, removeHearer, removeHearer, addHearer},
         {"hearer about", "hearer"}},
        {"all gone, then a hearer", {addHearer, addPasser, removeAll, addHearer}, {"hearer about", "hearer"}},
        {"a global hearer", {addPasser, hearingGlobal}, {"passer about", "global about", "passer", "global"}},
        {"a global passer", {addPasser, passingGlobal}, {"passer", "global"}},
    };
    for (const Case& c : cases)
    {
        PublishedValue value;
        // Cleared after the value is built, so that nothing from its set-up or from the case
        // before counts.
        log.clear();
        for (const ListenerStep& step : c.steps)
            step(value.object);
        value.object.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        EXPECT_EQ(log, c.expected) << c.name;
        // Dropped here so that the next case starts without a global listener.
        global.reset();
    }
}

// Whether an object's list is empty is read without the listeners' lock on
// the sub-rate thread: every listener it holds, however the list came and
// went, is still told, and the global listener after them, on either thread.
TEST(ObjectTreeTest, AChangeReachesTheListenersAnObjectHoldsOnEitherThread)
{
    std::vector<std::string> log;
    HookListener own(log, "own"), late(log, "late");
    DeferringGlobalListener global(log, "global");
    GlobalListenerScope scope(&global);
    const ListenerStep add = [&](Object& o) { o.AddListener(&own); };
    const ListenerStep remove = [&](Object& o) { o.RemoveListener(&own); };
    const ListenerStep removeAll = [](Object& o) { o.RemoveAllListeners(); };
    const ListenerStep addLate = [&](Object& o) { o.AddListener(&late); };
    struct Case
    {
        const char* name;
        std::vector<ListenerStep> steps;
        std::vector<std::string> expected;
    };
    // Where a listener comes back after the list was emptied, it is a different one, so "late" in
    // the log can't be a left-over of the first registration.
    const std::vector<Case> cases = {
        {"none", {}, {"global"}},
        {"one", {add}, {"own", "global"}},
        {"one gone", {add, remove}, {"global"}},
        {"all gone, one back", {add, removeAll, addLate}, {"late", "global"}},
        {"one gone, one back", {add, remove, addLate}, {"late", "global"}},
    };
    // Both rounds share one set of expected logs: the thread a change is made on must not alter
    // who hears it or in what order.
    for (const bool subRate : {false, true})
        for (const Case& c : cases)
        {
            PublishedValue value;
            log.clear();
            for (const ListenerStep& step : c.steps)
                step(value.object);
            // Each case gets a new thread, so the role of the sub-rate thread can be given or
            // withheld without touching the thread the test runs on.
            std::thread changer(
                [&]
                {
                    // Has to be called on the new thread itself, as pthread_self names the caller.
                    if (subRate)
                        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
                    value.object.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
                    // Taken back before the thread ends, because a later thread may be given the
                    // same id and would then pass for the sub-rate thread.
                    UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
                });
            // The log has no lock of its own; the join makes the thread's entries visible before
            // they are read.
            changer.join();
            EXPECT_EQ(log, c.expected) << c.name << (subRate ? " on the sub-rate thread" : "");
        }
}

TEST(ObjectTreeTest, PathLookup)
{
    ServerObject root("");
    ServerObject a("a"), b("b"), c("c"), spaced("two words"), named("a name longer than any kept in place");
    root.AddChildObject(&a);
    root.AddChildObject(&b);
    a.AddChildObject(&c);
    b.AddChildObject(&spaced);
    b.AddChildObject(&named);

    struct Case
    {
        const char* path;
        Object* expected;
    };
    // Empty parts between bars are skipped, ".." climbs to the parent, and above the root there is
    // nothing. "a|c|..|..|b|two words" goes down to c, back up through a to the root, then down b
    // to the spaced name. A name has to match whole: "two" and "two words and more" both miss, and
    // so does a doubled space.
    const Case cases[] = {
        {"", &root},
        {"|", &root},
        {"a|c", &c},
        {"|a|c", &c},
        {"a|c|", &c},
        {"||a||c||", &c},
        {"a|..|b", &b},
        {"a|c|..|..|b|two words", &spaced},
        {"..", nullptr},
        {"a|missing|c", nullptr},
        {"b|two  words", nullptr},
        {"b|two", nullptr},
        {"b|two words and more", nullptr},
        {"|b|a name longer than any kept in place", &named},
        {"a|c|x", nullptr},
    };
    for (const Case& testCase : cases)
    {
        // The sub-rate thread resolves paths a request names.
        Testing::StartCountingHeapCalls();
        // Just the lookup runs while heap calls are counted; the expectations come after, as they
        // may allocate themselves.
        Object* found = root.GetMutableChildObjectByPath(testCase.path);
        EXPECT_EQ(Testing::StopCountingHeapCalls(), 0) << testCase.path;
        EXPECT_EQ(found, testCase.expected) << testCase.path;
    }
    // A path starts at the object it is asked of: from c, two steps up reach the root.
    EXPECT_EQ(c.GetMutableChildObjectByPath("..|..|b"), &b);
}

// Binders ask one by one; each object gets room for all they asked for
// there, beside the listeners it has, so that they all bind without the heap.
TEST(ObjectTreeTest, ListenerRoomAskedByBindersAddsUpOnEachObject)
{
    ServerObject shared("shared"), single("single");
    RecordingListener present;
    shared.AddListener(&present);
    ListenerRoom room;
    // Requests for one object add up: 2 and 3 make 5 for shared. A null object is ignored, and a
    // request for 0 changes nothing.
    room.Add(&shared, 2);
    room.Add(&single, 1);
    room.Add(&shared, 3);
    room.Add(nullptr, 4);
    room.Add(&single, 0);
    EXPECT_EQ(room.GetAsked(&shared), 5u);
    EXPECT_EQ(room.GetAsked(&single), 1u);
    EXPECT_EQ(room.GetAsked(nullptr), 0u);
    // The room has to be made before counting starts. For shared it must hold six listeners: the
    // one present and the five that follow.
    room.Make();

    RecordingListener binders[6];
    Testing::StartCountingHeapCalls();
    for (int i = 0; i < 5; ++i)
        shared.AddListener(&binders[i]);
    single.AddListener(&binders[5]);
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    for (RecordingListener& binder : binders)
        EXPECT_TRUE(shared.HasListener(&binder) || single.HasListener(&binder));
    // Each binder sits on one of the two objects; removing it from the other does nothing.
    for (RecordingListener& binder : binders)
    {
        shared.RemoveListener(&binder);
        single.RemoveListener(&binder);
    }
    shared.RemoveListener(&present);
}

TEST(ObjectTreeTest, NamesAndEnablementNotifyOnlyOnChange)
{
    // Counts the object's own hook, so that hook and listener are checked apart from each other.
    struct EnablementCounter : ServerObject
    {
        using ServerObject::ServerObject;
        void HandleEnablementChanged() override { ++handled; }
        int handled = 0;
    } object("same");
    RecordingListener listener;
    object.AddListener(&listener);

    std::string sameText = "same"; // equal text at another address
    object.SetName(sameText.c_str());
    // A new object is enabled already, so this is no change and must tell nobody, just like a name
    // with equal text.
    object.SetEnabled(true);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(object.handled, 0);

    object.SetName("other");
    object.SetEnabled(false);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"renamed other", "enablement other"}));
    EXPECT_EQ(object.handled, 1);
    object.RemoveListener(&listener);
}

TEST(ObjectTreeTest, ValidNames)
{
    ServerObject object("x");
    // An empty name is valid, and the tests give it to their roots. A bar is not, because path
    // lookup would take it for a separator.
    EXPECT_TRUE(object.IsValidName(""));
    EXPECT_TRUE(object.IsValidName("Global Channel"));
    EXPECT_FALSE(object.IsValidName(nullptr));
    EXPECT_FALSE(object.IsValidName("a|b"));
    EXPECT_FALSE(object.IsValidName("line\nfeed"));
}

TEST(ObjectTreeTest, RemovalPassesTheAskedCountToTheFirstHookAndTheClampedCountAfter)
{
    struct Hooks : ServerObject
    {
        using ServerObject::ServerObject;
        void HandleChildAboutToBeRemoved(int index, int count) override { about = {index, count}; }
        void HandleChildRemoved(int index, int count) override { removed = {index, count}; }
        // Starts at -1 so that a hook that was not called can't be mistaken for one called with
        // real numbers.
        std::pair<int, int> about{-1, -1}, removed{-1, -1};
    } parent("p");
    ServerObject a("a"), b("b"), c("c");
    parent.AddChildObject(&a);
    parent.AddChildObject(&b);
    parent.AddChildObject(&c);
    RecordingListener listener;
    parent.AddListener(&listener);

    // A start at the child count, a negative start and a count of 0 are refused before anyone is
    // told.
    EXPECT_FALSE(parent.RemoveChildObject(3, 1, false));
    EXPECT_FALSE(parent.RemoveChildObject(-1, 1, false));
    EXPECT_FALSE(parent.RemoveChildObject(0, 0, false));
    EXPECT_TRUE(listener.events.empty());

    // Ten are asked for from position 1, but two children remain there. The first hook sees 10,
    // while the second hook and the listeners see 2.
    EXPECT_TRUE(parent.RemoveChildObject(1, 10, false));
    EXPECT_EQ(parent.about, std::make_pair(1, 10));
    EXPECT_EQ(parent.removed, std::make_pair(1, 2));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"removed 1 2 p"}));
    EXPECT_EQ(parent.GetNumChildObjects(), 1);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(c.GetParent(), nullptr);
    EXPECT_TRUE(parent.RemoveChildObject("a", false));
    parent.RemoveListener(&listener);
}

TEST(ObjectTreeTest, ChildLookupsByNamePointerAndKey)
{
    struct Keyed : ServerObject
    {
        Keyed(const char* name, int key) : ServerObject(name), mKey(key) {}
        int GetSearchKey() const override { return mKey; }
        int mKey;
    };
    ServerObject parent("p");
    // One name but two keys, so a lookup by name can reach just the first, while pointer and key
    // still tell them apart.
    Keyed a("dup", 7), b("dup", 9);
    ServerObject stranger("s");
    parent.AddChildObject(&a);
    parent.AddChildObject(&b);
    EXPECT_EQ(parent.GetIndexOfChildObject("dup"), 0) << "siblings sharing a name: the first wins";
    EXPECT_EQ(parent.GetMutableChildObject("dup"), &a);
    EXPECT_EQ(parent.GetIndexOfChildObject(&b), 1);
    EXPECT_EQ(parent.GetIndexOfChildObject(&stranger), -1);
    EXPECT_EQ(parent.GetIndexOfChildObject("none"), -1);
    EXPECT_EQ(parent.FindChildObject(9), &b);
    EXPECT_EQ(parent.FindChildObject(8), nullptr);
}

TEST(ObjectTreeTest, LookupWithoutAChildListMutexRaises)
{
    // Without a mutex the lookup has to raise an error instead of walking the child list unlocked.
    struct NoMutex : ServerObject
    {
        using ServerObject::ServerObject;
        RecursiveMutex* GetChildListMutex() const override { return nullptr; }
    } object("n");
    EXPECT_THROW(object.GetIndexOfChildObject("x"), boost::lock_error);
}

TEST(ObjectTreeTest, TextWithUnit)
{
    struct Case
    {
        const char* unit;
        const char* expected;
    };
    // A percent sign joins the number directly, other units follow a space, and an empty unit adds
    // no space either.
    const Case cases[] = {{"", "42"}, {"%", "42%"}, {"dB", "42 dB"}};
    for (const Case& testCase : cases)
    {
        TestDescriptor descriptor(0, 100, testCase.unit);
        ValueObject object("v", &descriptor, ParameterValue(42));
        EXPECT_EQ(object.ValueToString(true), testCase.expected);
        EXPECT_EQ(object.ValueToString(false), "42");
    }
}

TEST(ObjectTreeTest, DirtyFlagObservesEveryDescendant)
{
    TestDescriptor descriptor(0, 100);
    ServerObject root("r");
    ServerObject group("g");
    ValueObject top("t", &descriptor), deep("d", &descriptor);
    root.AddChildObject(&group);
    root.AddChildObject(&top);
    group.AddChildObject(&deep);

    DirtyFlag flag;
    // Takes in everything below the root, groups included, but not the root itself.
    flag.RegisterAllParameters(&root);
    EXPECT_TRUE(flag.dirty) << "registration leaves the flag set";
    EXPECT_FALSE(root.HasListener(&flag));
    EXPECT_TRUE(group.HasListener(&flag));
    EXPECT_TRUE(deep.HasListener(&flag));

    // Cleared by hand before each step, as the flag stays set once a change has reached it.
    flag.dirty = false;
    deep.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(flag.dirty);
    flag.dirty = false;
    // The flag hears this through the group, whose child list changed, and not through a value.
    group.RemoveChildObject(0, 1, false);
    EXPECT_TRUE(flag.dirty);

    flag.DeregisterAllParameters(&root);
    EXPECT_FALSE(top.HasListener(&flag));
    // No longer below the root when the flag was deregistered, so that walk could not reach it.
    deep.RemoveListener(&flag);
}

TEST(ObjectTreeTest, DestructionTellsListenersFirst)
{
    RecordingListener listener;
    {
        ServerObject object("gone");
        object.AddListener(&listener);
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"deleted"}));
}

} // namespace
} // namespace Quorvane
