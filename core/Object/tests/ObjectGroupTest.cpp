/*
 * Checks the groups that make and name their own children: one with a maximum, one that can be
 * locked and one of fixed size. Creation returns how many children were really made, and children
 * are named by position, so names change when the order does while the objects stay the same.
 * Store and Recall pass the children through a repeated message field. Each element carries one
 * number there, which lets a test follow it through the round trip.
 */
#include <gtest/gtest.h>

#include "Object/ObjectGroup.h"
#include "Storage/TypedStorableObjectBase.h"
#include "SubRate/Modulation/Modulation.pb.h"

namespace Quorvane
{
namespace
{

// A stored group element: one route message whose intensity holds a number.
class Element : public TypedStorableObjectBase<TavuProtocolMessage::Modulation, ServerObject>
{
  public:
    explicit Element(const char* name) : TypedStorableObjectBase(name) {}
    void Store(TavuProtocolMessage::Modulation& message) const override
    {
        message.mutable_intensity()->set_int_value(number);
    }
    void Recall(const TavuProtocolMessage::Modulation& message) override
    {
        number = message.intensity().int_value();
    }
    // The value differs from the initial 0 and from the numbers the tests assign, so a reset
    // element can be told from a new or a recalled one.
    void ResetToDefaults() { number = -1; }
    int number = 0;
};

std::vector<std::string> Names(const Object& group)
{
    std::vector<std::string> names;
    for (int i = 0; i < group.GetNumChildObjects(); ++i)
        names.emplace_back(group.GetMutableChildObject(i)->GetName());
    return names;
}

TEST(ObjectGroupTest, MaximumLimitsCreation)
{
    DynamicSizeObjectGroup<Element, 4> group("g");
    EXPECT_EQ(group.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal), 3);
    EXPECT_TRUE(group.CanCreateChild());
    // With 3 of 4 places taken, a request for two is met in part and returns 1. Once the group is
    // full the result is 0.
    EXPECT_EQ(group.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 1);
    EXPECT_FALSE(group.CanCreateChild());
    EXPECT_EQ(group.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    EXPECT_EQ(group.GetNumChildObjects(), 4);
    EXPECT_STREQ(group.GetChildStorageTypeName(), "Modulation");

    // A maximum of 0 means no limit.
    DynamicSizeObjectGroup<Element, 0> unlimited("u");
    EXPECT_EQ(unlimited.CreateChildObjectsAt(0, 50, Object::ChangeTypeInternal), 50);
}

TEST(ObjectGroupTest, ChildrenAreRenumberedAfterEveryChange)
{
    DynamicSizeObjectGroup<Element, 0> group("g");
    group.CreateChildObjectsAt(0, 4, Object::ChangeTypeInternal);
    // Held by pointer because names move on. Deleting index 1 shifts this object from index 3 to
    // 2, and its name becomes "2".
    Object* formerThird = group.GetMutableChildObject(3);
    EXPECT_TRUE(group.DeleteChildObjects(1, 1, Object::ChangeTypeInternal));
    EXPECT_EQ(Names(group), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(group.GetMutableChildObject(2), formerThird);

    // Two children inserted at index 1 push this one to 3. Reversing the five then brings it to 4
    // - 3 = 1.
    Object* first = group.GetMutableChildObject(1);
    EXPECT_EQ(group.CreateChildObjectsAt(1, 2, Object::ChangeTypeInternal), 2);
    EXPECT_EQ(Names(group), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(group.GetMutableChildObject(3), first);

    group.RearrangeChildObjects({4, 3, 2, 1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(Names(group), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(group.GetMutableChildObject(1), first);
    EXPECT_EQ(group.GetMutableChildObjectByPath("3")->GetName(), std::string("3"));
}

// Positions from 3000 on share one name, so a name identifies a child only below that. The index
// still reaches each one.
TEST(ObjectGroupTest, NamesStopAt2999)
{
    EXPECT_STREQ(LiteralNumberStrings::Get(0), "0");
    EXPECT_STREQ(LiteralNumberStrings::Get(2999), "2999");
    EXPECT_STREQ(LiteralNumberStrings::Get(3000), ">2999");
    EXPECT_STREQ(LiteralNumberStrings::Get(100000), ">2999");

    DynamicSizeObjectGroup<ServerObject, 0> group("g");
    group.CreateChildObjectsAt(0, 3002, Object::ChangeTypeInternal);
    EXPECT_STREQ(group.GetMutableChildObject(2999)->GetName(), "2999");
    EXPECT_STREQ(group.GetMutableChildObject(3000)->GetName(), ">2999");
    EXPECT_STREQ(group.GetMutableChildObject(3001)->GetName(), ">2999");
}

TEST(ObjectGroupTest, StoreAndRecallAsARepeatedField)
{
    DynamicSizeObjectGroup<Element, 10> group("g");
    group.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal);
    for (int i = 0; i < 3; ++i)
        group.GetChild(i)->number = 10 * (i + 1);
    TavuProtocolMessage::ModulationList stored;
    group.Store(stored.mutable_modulation());
    ASSERT_EQ(stored.modulation_size(), 3);
    EXPECT_EQ(stored.modulation(2).intensity().int_value(), 30);

    // Through real bytes, and with more elements than the group may hold.
    TavuProtocolMessage::ModulationList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add_modulation()->mutable_intensity()->set_int_value(i);
    TavuProtocolMessage::ModulationList parsed;
    ASSERT_TRUE(parsed.ParseFromString(twelve.SerializeAsString()));
    // Recall replaces the three present children. Of the twelve stored elements the first ten are
    // kept in order and the last two dropped, because the group holds at most 10.
    group.Recall(parsed.modulation());
    ASSERT_EQ(group.GetNumChildObjects(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(group.GetChild(i)->number, i);

    // An empty field is valid input and leaves the group without children.
    group.Recall(TavuProtocolMessage::ModulationList().modulation());
    EXPECT_EQ(group.GetNumChildObjects(), 0);
}

// While locked, the group reports no dynamic children and a creation returns 0 without adding
// anything. Unlocking makes the same group grow again.
TEST(ObjectGroupTest, LockedGroupRefusesCreation)
{
    LockableDynamicSizeObjectGroup<Element> group("channels");
    group.SetLocked(true);
    EXPECT_FALSE(group.HasDynamicChildren());
    EXPECT_FALSE(group.CanCreateChild());
    EXPECT_EQ(group.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal), 0);
    group.SetLocked(false);
    EXPECT_TRUE(group.HasDynamicChildren());
    EXPECT_EQ(group.CreateChildObjectsAt(0, 300, Object::ChangeTypeInternal), 300);
}

TEST(ObjectGroupTest, FixedGroupHasItsMembersNamedByPosition)
{
    // The eight members exist from construction on and already have the group as parent. Valid
    // indices are 0 to 7; outside them the lookup returns null, and creation is refused.
    FixedSizeObjectGroupWithStorage<Element, 8> group("steps");
    EXPECT_EQ(group.GetNumChildObjects(), 8);
    EXPECT_EQ(Names(group), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(group.GetMutableChildObject(8), nullptr);
    EXPECT_EQ(group.GetMutableChildObject(-1), nullptr);
    EXPECT_EQ(group.GetMutableChildObject(7), &group.GetChild(7));
    EXPECT_EQ(group.GetChild(3).GetParent(), &group);
    EXPECT_FALSE(group.CanCreateChild());
    EXPECT_EQ(group.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal), 0);

    TavuProtocolMessage::ModulationList three;
    for (int i = 0; i < 3; ++i)
        three.add_modulation()->mutable_intensity()->set_int_value(100 + i);
    // Fills every member with 7 first, so that a member skipped by Recall would show up as neither
    // 100 + i nor -1.
    for (int i = 0; i < 8; ++i)
        group.GetChild(i).number = 7;
    // Three stored elements overwrite members 0 to 2, and members 3 to 7 fall back to their
    // defaults. The size stays 8, so a later Store writes eight elements again, not three.
    group.Recall(three.modulation());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group.GetChild(i).number, 100 + i);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(group.GetChild(i).number, -1) << "reset to defaults";

    TavuProtocolMessage::ModulationList stored;
    group.Store(stored.mutable_modulation());
    EXPECT_EQ(stored.modulation_size(), 8);
}

TEST(ObjectGroupTest, TransferRebuildsTheChildren)
{
    DynamicSizeObjectGroup<Element, 0> source("s"), target("t");
    source.CreateChildObjectsAt(0, 3, Object::ChangeTypeInternal);
    target.CreateChildObjectsAt(0, 5, Object::ChangeTypeInternal);
    // The target starts with more children than the source, so the surplus two have to go: 5
    // becomes 3.
    target.TransferParameterValuesWithModulations(&source);
    EXPECT_EQ(target.GetNumChildObjects(), 3);
}

} // namespace
} // namespace Quorvane
