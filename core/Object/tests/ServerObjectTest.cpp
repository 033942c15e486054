/*
 * Builds small object trees and checks how children are linked, reordered, replaced and deleted,
 * how identifiers are resolved, and how a value gets from SetValue into an object. On that way a
 * value is clipped and validated, and may pass through an undo manager found above the object or,
 * when it is asynchronous and the object is sounding, through a sub-rate queue. Recording
 * listeners turn notifications into strings, so their order can be compared. Many objects lie on
 * the stack, so the order of declarations decides which is destroyed first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include <deque>
#include <random>

#include "Object/SubRateTasks.h"
#include "Object/UndoManager.h"
#include "Parameter/ObjectIdParameterDescriptor.h"
#include "TestObjects.h"

namespace Quorvane
{
namespace
{

using Testing::OwningContainer;
using Testing::RecordingListener;
using Testing::ScopedDirectory;
using Testing::TestDescriptor;
using Testing::ValueObject;

std::vector<std::string> ChildNames(const Object& parent)
{
    std::vector<std::string> names;
    for (int i = 0; i < parent.GetNumChildObjects(); ++i)
        names.emplace_back(parent.GetMutableChildObject(i)->GetName());
    return names;
}

TEST(ServerObjectTest, FullPaths)
{
    ServerObject root("");
    ServerObject prefs("System Preferences");
    ServerObject channel("Global Channel");
    root.AddChildObject(&prefs);
    prefs.AddChildObject(&channel);
    // An empty root name adds nothing to a path, not even a separator, while the named root
    // further down contributes its own part.
    EXPECT_EQ(root.GetFullPath(), "");
    EXPECT_EQ(channel.GetFullPath(), "|System Preferences|Global Channel");

    ServerObject namedRoot("Root");
    ServerObject child("child");
    namedRoot.AddChildObject(&child);
    EXPECT_EQ(child.GetFullPath(), "|Root|child");

    ServerObject detached("alone");
    EXPECT_EQ(detached.GetFullPath(), "|alone");
    // A parent is enough to count as initialized: namedRoot itself hangs below nothing, yet its
    // child passes.
    EXPECT_FALSE(detached.IsInitialized());
    EXPECT_TRUE(child.IsInitialized());
}

TEST(ServerObjectTest, AddChildObjectsIndexRules)
{
    struct Case
    {
        int index;
        int expectedIndex;
        std::vector<std::string> order;
    };
    // A negative index or one past the end appends. With two children, -1 and 7 both become 2, and
    // the listener is told this resolved index rather than the one passed in.
    const Case cases[] = {
        {-1, 2, {"a", "b", "new"}}, {2, 2, {"a", "b", "new"}}, {7, 2, {"a", "b", "new"}},
        {0, 0, {"new", "a", "b"}},  {1, 1, {"a", "new", "b"}},
    };
    for (const Case& testCase : cases)
    {
        ServerObject parent("p");
        ServerObject a("a"), b("b"), added("new");
        parent.AddChildObject(&a);
        parent.AddChildObject(&b);
        RecordingListener listener;
        parent.AddListener(&listener);
        EXPECT_TRUE(parent.AddChildObject(&added, testCase.index));
        EXPECT_EQ(ChildNames(parent), testCase.order) << testCase.index;
        EXPECT_EQ(listener.events,
                  (std::vector<std::string>{"added " + std::to_string(testCase.expectedIndex) + " 1 p"}));
        EXPECT_EQ(added.GetParent(), &parent);
        // The listener was declared last and is destroyed first. The children then unlink
        // themselves from the parent, which would notify a dead listener if it were still
        // registered.
        parent.RemoveListener(&listener);
    }
}

TEST(ServerObjectTest, RearrangeMovesEachChildToItsNewPosition)
{
    struct Case
    {
        std::vector<int> positions;
        std::vector<std::string> order;
        bool notified;
    };
    // Entry i is the new position of child i, not the child to put at i. With {2, 0, 1}, A goes to
    // 2, B to 0 and C to 1, giving B, C, A; the other reading would give C, A, B. A list that is
    // too short, repeats a position or leaves the range changes nothing and sends no event, while
    // the identity order still notifies.
    const Case cases[] = {
        {{2, 0, 1}, {"B", "C", "A"}, true},  {{0, 1, 2}, {"A", "B", "C"}, true},
        {{0, 0, 1}, {"A", "B", "C"}, false}, {{0, 1}, {"A", "B", "C"}, false},
        {{0, 1, 3}, {"A", "B", "C"}, false}, {{-1, 0, 1}, {"A", "B", "C"}, false},
    };
    for (const Case& testCase : cases)
    {
        ServerObject parent("p");
        ServerObject a("A"), b("B"), c("C");
        parent.AddChildObject(&a);
        parent.AddChildObject(&b);
        parent.AddChildObject(&c);
        RecordingListener listener;
        parent.AddListener(&listener);
        parent.RearrangeChildObjects(testCase.positions, Object::ChangeTypeUser);
        EXPECT_EQ(ChildNames(parent), testCase.order);
        EXPECT_EQ(!listener.events.empty(), testCase.notified);
        parent.RemoveListener(&listener);
    }
}

TEST(ServerObjectTest, ReplaceChildUnlinksTheOldOne)
{
    ServerObject parent("p");
    ServerObject old("x"), replacement("x");
    parent.AddChildObject(&old);
    RecordingListener listener;
    parent.AddListener(&listener);
    // There is only a child 0, so index 3 is refused. The event list below also shows that the
    // refusal notified nobody.
    EXPECT_FALSE(parent.ReplaceChildObject(3, &replacement, false));
    EXPECT_TRUE(parent.ReplaceChildObject(0, &replacement, false));
    EXPECT_EQ(parent.GetMutableChildObject(0), &replacement);
    EXPECT_EQ(replacement.GetParent(), &parent);
    // The old child is only unlinked. It lies on the stack, so the parent must not delete it.
    EXPECT_EQ(old.GetParent(), nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"childAbout 0 p", "childChanged 0 p"}));
    parent.RemoveListener(&listener);
}

TEST(ServerObjectTest, ReplaceWithTransferCopiesValuesByName)
{
    TestDescriptor descriptor(0, 100);
    ServerObject parent("p");
    ServerObject oldHolder("h"), newHolder("h");
    ValueObject oldValue("Level", &descriptor, ParameterValue(70));
    ValueObject newValue("Level", &descriptor, ParameterValue(0));
    ValueObject unmatched("Other", &descriptor, ParameterValue(3));
    oldHolder.AddChildObject(&oldValue);
    oldHolder.AddChildObject(&unmatched);
    newHolder.AddChildObject(&newValue);
    parent.AddChildObject(&oldHolder);

    // Leaves copy their value; containers walk their children by name.
    struct CopyingLeaf : ValueObject
    {
        using ValueObject::ValueObject;
        void TransferParameterValuesWithModulations(const Object* source) override
        {
            SetValue(source->GetValue(), ChangeTypeInternal, false);
        }
    };
    CopyingLeaf copying("Level", &descriptor, ParameterValue(0));
    // The leaf takes the place of newValue because its override is what copies a value. No
    // transfer is asked for here, so it still holds 0.
    newHolder.ReplaceChildObject(0, &copying, false);
    // With true, the holders match their children by name: "Level" passes its 70 to the leaf,
    // while "Other" has no counterpart and is left out.
    EXPECT_TRUE(parent.ReplaceChildObject(0, &newHolder, true));
    EXPECT_EQ(copying.GetValue(), ParameterValue(70));
}

TEST(ServerObjectTest, DeletingAParentLeavesItsChildrenAliveAndParentless)
{
    ServerObject child("c");
    // Declared outside the block because the parent still notifies it from its destructor, first
    // of the removed child and then of its own end.
    RecordingListener listener;
    {
        ServerObject parent("p");
        parent.AddChildObject(&child);
        parent.AddListener(&listener);
    }
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"removed 0 1 p", "deleted"}));

    ServerObject grandparent("g");
    {
        ServerObject parent("p");
        grandparent.AddChildObject(&parent);
    }
    EXPECT_EQ(grandparent.GetNumChildObjects(), 0) << "a deleted child unlinks itself";
}

TEST(ServerObjectTest, IdentifiersAreCheckedAgainstTheRegistry)
{
    auto* object = new ServerObject("o");
    const ObjectID id = object->GetObjectID();
    EXPECT_EQ(ServerObject::FindObjectByID(id), object);
    EXPECT_EQ(ServerObject::FindServerObjectByID(id), object);
    delete object;
    EXPECT_EQ(ServerObject::FindObjectByID(id), nullptr);

    EXPECT_EQ(ServerObject::FindObjectByID(ObjectID::Null), nullptr);
    EXPECT_EQ(ServerObject::FindObjectByID(ObjectID::ServerBroadcast), nullptr);

    ServerObject live("live");
    const std::int64_t liveId = live.GetObjectID();
    // Neither the address of a live object nor its identifier with one bit changed may find it, so
    // an identifier has to match as a whole.
    EXPECT_EQ(ServerObject::FindObjectByID(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&live))),
              nullptr)
        << "an address is no identifier";
    EXPECT_EQ(ServerObject::FindObjectByID(liveId ^ (std::int64_t(1) << 40)), nullptr);
    EXPECT_EQ(ServerObject::FindObjectByID(liveId + 1), nullptr);

    // The fixed seed gives the same candidates in each run, so a failure can be repeated.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 10000; ++i)
    {
        const std::int64_t candidate = static_cast<std::int64_t>(random());
        if (candidate != liveId)
        {
            EXPECT_EQ(ServerObject::FindObjectByID(candidate), nullptr);
        }
    }
}

TEST(ServerObjectTest, AnIdentifierIsNeverGivenAgainEvenAtTheSameAddress)
{
    std::set<std::int64_t> seen;
    // Kept for comparison only. The object behind it is deleted at the end of the first round, so
    // it must not be dereferenced.
    const void* firstAddress = nullptr;
    ObjectID firstId;
    int sameAddress = 0;
    for (int i = 0; i < 1000; ++i)
    {
        auto* object = new ServerObject("o");
        const ObjectID id = object->GetObjectID();
        // Inserting into a set reports false for a value already present, so this covers all
        // earlier rounds, not just the previous one.
        EXPECT_TRUE(seen.insert(id.GetValue()).second) << "identifier given twice";
        if (i == 0)
        {
            firstAddress = object;
            firstId = id;
        }
        else if (object == firstAddress)
        {
            ++sameAddress;
            // The dead object's identifier names nothing, not the new one.
            EXPECT_EQ(ServerObject::FindObjectByID(firstId), nullptr);
            EXPECT_EQ(ServerObject::FindObjectByID(id), object);
        }
        delete object;
    }
    // The allocator hands the freed block out again; the check above ran.
    EXPECT_GT(sameAddress, 0);
}

TEST(ServerObjectTest, SetValueClipsValidatesAndDropsUnchangedValues)
{
    TestDescriptor descriptor(0, 127);
    ValueObject object("v", &descriptor, ParameterValue(10));
    RecordingListener listener;
    object.AddListener(&listener);

    object.SetValue(ParameterValue(200), Object::ChangeTypeInternal, false);
    EXPECT_EQ(object.GetValue(), ParameterValue(127));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"about v", "changed v"}));

    listener.events.clear();
    object.SetValue(ParameterValue(127), Object::ChangeTypeInternal, false);
    object.SetValue(ParameterValue(500), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(listener.events.empty()) << "the clipped value is already there";

    // Relative steps count from the stored value, which is the clipped one: 127 - 27 gives 100.
    // Counting from the 500 asked for last would have ended at 127 again.
    object.SetValueByRelativeSteps(-27, false, Object::ChangeTypeInternal, false);
    EXPECT_EQ(object.GetValue(), ParameterValue(100));
    object.RemoveListener(&listener);
}

TEST(ServerObjectTest, InvalidValuesAreDropped)
{
    // A descriptor that clips nothing and accepts only even numbers.
    struct EvenOnly : TestDescriptor
    {
        EvenOnly() : TestDescriptor(0, 100) {}
        // Without clipping, 3 reaches IsValidValue unchanged and is refused there, so the old 0
        // stays. The later 4 is even and is stored.
        void ClipValue(ParameterValue&) const override {}
        bool IsValidValue(const ParameterValue& v) const override { return v.GetInt32() % 2 == 0; }
    } descriptor;
    ValueObject object("v", &descriptor, ParameterValue(0));
    object.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    EXPECT_EQ(object.GetValue(), ParameterValue(0));
    object.SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
    EXPECT_EQ(object.GetValue(), ParameterValue(4));
}

TEST(ServerObjectTest, UserChangesGoThroughTheUndoManagerWhenTheDescriptorAllowsIt)
{
    ServerObject root("");
    ScopedDirectory directory(&root);
    UndoManager manager(1000, 1);
    struct Holder : ServerObject
    {
        Holder(UndoManager& m) : ServerObject("holder"), manager(m) {}
        // The values below the holder find their undo manager here. An object without such an
        // ancestor falls back to the default instance, as the last check of this test shows.
        UndoManagerBase* GetUndoManager() const override { return &manager; }
        UndoManager& manager;
    } holder(manager);
    root.AddChildObject(&holder);

    TestDescriptor undoable(0, 100), notUndoable(0, 100);
    notUndoable.allowUndo = false;
    ValueObject recorded("recorded", &undoable), direct("direct", &notUndoable), locked("locked", &undoable);
    locked.editable = false;
    holder.AddChildObject(&recorded);
    holder.AddChildObject(&direct);
    holder.AddChildObject(&locked);

    recorded.SetValue(ParameterValue(5), Object::ChangeTypeUser, false);
    EXPECT_EQ(recorded.GetValue(), ParameterValue(5));
    EXPECT_TRUE(manager.CanUndo());

    // The step recorded for the first value would keep CanUndo true and hide whether the next
    // change added one.
    manager.ClearUndoHistory();
    direct.SetValue(ParameterValue(6), Object::ChangeTypeUser, false);
    EXPECT_EQ(direct.GetValue(), ParameterValue(6));
    EXPECT_FALSE(manager.CanUndo()) << "no undo action for a descriptor that does not allow undo";

    // A value that is not editable drops a user change altogether: it stays 0 and leaves no undo
    // step.
    locked.SetValue(ParameterValue(7), Object::ChangeTypeUser, false);
    EXPECT_EQ(locked.GetValue(), ParameterValue(0));
    EXPECT_FALSE(manager.CanUndo());

    EXPECT_EQ(ServerObject("detached").GetUndoManager(), &UndoManager::defaultInstance);
}

// Queues tasks and runs them when asked, standing in for the sub-rate thread.
class QueuedTasks : public SubRateTasks
{
  public:
    // Installs itself for as long as it lives. The tests declare it before their objects, so it is
    // still in place while those are destroyed.
    QueuedTasks() { SetInstance(this); }
    ~QueuedTasks() override { SetInstance(nullptr); }
    bool Push(const Task& task, bool runInCallerWhenIdle) override
    {
        // The flag is only recorded. Even a task that may run in the caller is held back until
        // RunAll, so a test can look at the state in between.
        pushes.push_back(runInCallerWhenIdle ? "push idle-inline" : "push");
        queue.push_back(task);
        return true;
    }
    bool PushAndWaitForExecution(const Task& task) override
    {
        pushes.push_back("push and wait");
        // Runs on the calling thread at once, ahead of anything still queued, so the effect is
        // visible when the call returns.
        task();
        return true;
    }
    void RunAll()
    {
        while (!queue.empty())
        {
            // The task stays at the front while it runs. If it pushes another one, the deque keeps
            // references to its elements valid and the loop picks up the new task afterwards.
            queue.front()();
            queue.pop_front();
        }
    }
    std::vector<std::string> pushes;
    std::deque<Task> queue;
};

// The value objects in these tests are not made sounding themselves; the state of the parent above
// them decides whether their values are queued.
struct SoundingParent : ServerObject
{
    using ServerObject::ServerObject;
    bool IsSounding() const override { return sounding; }
    bool sounding = true;
};

TEST(ServerObjectTest, AsynchronousValuesOfSoundingObjectsGoThroughTheSubRateQueue)
{
    QueuedTasks tasks;
    TestDescriptor descriptor(0, 100);
    descriptor.asynchronous = true;
    SoundingParent parent("performance");
    ValueObject value("v", &descriptor);
    parent.AddChildObject(&value);

    value.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    EXPECT_EQ(value.GetValue(), ParameterValue(0)) << "queued, not applied yet";
    tasks.RunAll();
    EXPECT_EQ(value.GetValue(), ParameterValue(3));

    // Waiting takes the other way into the queue, which runs the task within the call, so 4 is
    // there without RunAll.
    value.SetValue(ParameterValue(4), Object::ChangeTypeInternal, true);
    EXPECT_EQ(value.GetValue(), ParameterValue(4));

    // Change type 5 counts as an internal change without waiting.
    value.SetValue(ParameterValue(5), static_cast<Object::ChangeType>(5), true);
    tasks.RunAll();
    EXPECT_EQ(value.GetValue(), ParameterValue(5));
    EXPECT_EQ(tasks.pushes,
              (std::vector<std::string>{"push idle-inline", "push and wait", "push idle-inline"}));

    parent.sounding = false;
    value.SetValue(ParameterValue(6), Object::ChangeTypeInternal, false);
    EXPECT_EQ(value.GetValue(), ParameterValue(6)) << "not sounding: applied at once";
    // Still the three pushes from before, so the last change did not touch the queue.
    EXPECT_EQ(tasks.pushes.size(), 3u);
}

TEST(ServerObjectTest, AQueuedValueForADeletedObjectIsDropped)
{
    QueuedTasks tasks;
    TestDescriptor descriptor(0, 100);
    descriptor.asynchronous = true;
    SoundingParent parent("performance");
    auto* value = new ValueObject("v", &descriptor);
    parent.AddChildObject(value);
    value->SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    // Remembered only to recognize the block when it is handed out again; the object is deleted in
    // the next line.
    const void* address = value;
    delete value;
    // A new object at the same address must not receive the old one's value.
    std::vector<std::unique_ptr<ValueObject>> successors;
    ValueObject* successor = nullptr;
    // Each attempt stays alive in the vector, so the allocator cannot hand out the same wrong
    // block twice. The search ends at the freed address or after 100 tries.
    for (int i = 0; i < 100 && successor == nullptr; ++i)
    {
        successors.push_back(std::make_unique<ValueObject>("w", &descriptor));
        if (successors.back().get() == address)
            successor = successors.back().get();
    }
    tasks.RunAll(); // must not touch the freed object
    EXPECT_EQ(parent.GetNumChildObjects(), 0);
    // Without an object at the old address the last check would prove nothing, so the test fails
    // here instead.
    ASSERT_NE(successor, nullptr) << "the allocator did not reuse the block";
    EXPECT_EQ(successor->GetValue(), ParameterValue(0)) << "the value landed on the wrong object";
}

TEST(ServerObjectTest, CreateAndDeleteChildren)
{
    ServerObject root("");
    ScopedDirectory directory(&root);
    TestDescriptor descriptor(0, 100);
    OwningContainer container("list", 3, &descriptor);
    root.AddChildObject(&container);
    // The container records in the shared default manager, so steps left by earlier tests are
    // dropped before CanUndo is checked.
    UndoManager::defaultInstance.ClearUndoHistory();

    EXPECT_EQ(container.CreateChildObjectsAt(0, 0, Object::ChangeTypeInternal), 0);
    EXPECT_EQ(container.CreateChildObjectsAt(-4, 2, Object::ChangeTypeInternal), 2);
    EXPECT_EQ(container.CreateChildObjectsAt(0, 5, Object::ChangeTypeUser), 1) << "only one more fits";
    // Names follow the order of creation and not the position: c0 and c1 came first, then c2 was
    // put in front of them.
    EXPECT_EQ(ChildNames(container), (std::vector<std::string>{"c2", "c0", "c1"}));
    EXPECT_TRUE(UndoManager::defaultInstance.CanUndo());

    // A start equal to the number of children is out of range, and a count of zero is refused too.
    EXPECT_FALSE(container.DeleteChildObjects(3, 1, Object::ChangeTypeInternal));
    EXPECT_FALSE(container.DeleteChildObjects(0, 0, Object::ChangeTypeInternal));
    // Five are asked for, but from index 1 only two of the three children remain, so the count is
    // cut to those.
    EXPECT_TRUE(container.DeleteChildObjects(1, 5, static_cast<Object::ChangeType>(9)));
    EXPECT_EQ(ChildNames(container), (std::vector<std::string>{"c2"}));
    // The numbering goes on after deletions: one child is left, yet the new one is c3 and takes no
    // earlier name.
    EXPECT_EQ(container.CreateChildObject(Object::ChangeTypeInternal)->GetName(), std::string("c3"));
    // The manager outlives the container, so no step that concerns it may stay in the history.
    UndoManager::defaultInstance.ClearUndoHistory();
}

TEST(ServerObjectTest, HumanReadableLocation)
{
    TestDescriptor descriptor(0, 100);
    ServerObject root("");
    ServerObject tracks("Tracks");
    ServerObject track("2");
    ServerObject skipped("Object");
    ServerObject slot("0");
    ServerObject leaf("Level");
    struct Named : ValueObject
    {
        // The base is constructed before descriptorStorage, so it gets null here and the override
        // hands out the member later.
        Named() : ValueObject("Name", nullptr, ParameterValue("Lead")) {}
        const ParameterDescriptor* GetParameterDescriptor() const override { return &descriptorStorage; }
        TestDescriptor descriptorStorage{0, 0};
    } name;
    root.AddChildObject(&tracks);
    tracks.AddChildObject(&track);
    track.AddChildObject(&name);
    track.AddChildObject(&skipped);
    skipped.AddChildObject(&slot);
    slot.AddChildObject(&leaf);
    // Numeric names are shown counting from one, so "2" becomes 3 and "0" becomes 1. The value of
    // the child called "Name" follows its track as "Lead", and both the empty root and the object
    // called "Object" are left out.
    EXPECT_EQ(leaf.GetHumanReadableRelativeLocation(nullptr), "Tracks: 3: Lead: 1: Level");
    // The location starts below the given ancestor, so neither the track's number nor its name
    // appears.
    EXPECT_EQ(leaf.GetHumanReadableRelativeLocation(&track), "1: Level");
}

TEST(ServerObjectTest, ModulationTargetsStayInsideTheirContext)
{
    TestDescriptor plain(0, 100), modulatable(0, 100);
    modulatable.modulatable = true;
    ServerObject patch("patch");
    ValueObject a("a", &modulatable), b("b", &plain);
    ServerObject inner("inner");
    ValueObject c("c", &modulatable);
    patch.AddChildObject(&a);
    patch.AddChildObject(&b);
    patch.AddChildObject(&inner);
    inner.AddChildObject(&c);

    // Declared after the objects, so its counted references are released before those objects are
    // destroyed.
    std::vector<boost::intrusive_ptr<Object>> targets;
    // The search goes down into inner and keeps the order of the tree: a comes first, b is passed
    // over because its descriptor is not modulatable, and c follows.
    patch.CollectModulationTargets(targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].get(), &a);
    EXPECT_EQ(targets[1].get(), &c);
}

TEST(ServerObjectTest, ObjectIdDescriptorShowsHexadecimal)
{
    const ObjectIdParameterDescriptor& descriptor = ObjectIdParameterDescriptor::sInstance;
    EXPECT_STREQ(descriptor.GetName(), "Object ID");
    EXPECT_EQ(descriptor.GetParameterType(), ParameterDescriptor::TypeObjectAlias);
    // Sixteen digits of four bits each cover a 64-bit identifier.
    EXPECT_EQ(descriptor.GetMaxTextLength(), 16);
    EXPECT_EQ(descriptor.GetUnitText(), "");

    struct Case
    {
        ParameterValue value;
        const char* text;
    };
    // Only 64-bit integers are converted; a plain int and a string both show as "0". Negative
    // values appear as their unsigned bit pattern, so -1 becomes sixteen F digits.
    const Case toText[] = {
        {ParameterValue(static_cast<std::int64_t>(0x7FA3C0001230LL)), "7FA3C0001230"},
        {ParameterValue(static_cast<std::int64_t>(0)), "0"},
        {ParameterValue(static_cast<std::int64_t>(-1)), "FFFFFFFFFFFFFFFF"},
        {ParameterValue(42), "0"},
        {ParameterValue("ff"), "0"},
    };
    for (const Case& testCase : toText)
        EXPECT_EQ(descriptor.ConvertValueToText(testCase.value), testCase.text);

    // Either letter case is read, but the whole text has to be hexadecimal digits: the G in "12G4"
    // and the prefix in "0x10" both give 0. The last entry has seventeen digits and no longer fits
    // into 64 bits.
    const std::pair<const char*, std::int64_t> fromText[] = {
        {"7fa3c0001230", 0x7FA3C0001230LL}, {"FFFFFFFFFFFFFFFF", -1}, {"", 0}, {"12G4", 0}, {"0x10", 0},
        {"10000000000000000", 0},
    };
    for (const auto& [text, expected] : fromText)
    {
        const ParameterValue value = descriptor.ConvertTextToValue(text);
        // Text that cannot be read still gives a 64-bit zero, so the caller gets the same type in
        // each case.
        EXPECT_EQ(value.GetType(), ParameterValue::TypeInt64) << text;
        EXPECT_EQ(value.GetInt64(), expected) << text;
    }
}

} // namespace
} // namespace Quorvane
