/*
 * Checks an index parameter that names one child of an object list by position and has to stay on
 * that child while the list changes. A fixture puts a list and an index over it under one owner;
 * the tests select a position, edit the list through its own methods, and read the index back
 * without setting it again. The index's range comes from the child count, running from zero to the
 * last position, so clipping, descriptor notices and normalised values are checked against list
 * edits too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Object/ObjectGroup.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ObjectIndex.h"

namespace Quorvane
{
namespace
{

using Group = DynamicSizeObjectGroup<ServerObject, 0>;

// A list of five children with an index over it, both under one owner.
struct IndexedList
{
    explicit IndexedList(int children = 5) : list("List"), index("Index", &list)
    {
        // The index was built over the still empty list, so this first creation already has to
        // reach it as an edit and widen its range to children - 1.
        list.CreateChildObjectsAt(0, children, Object::ChangeTypeInternal);
        owner.AddChildObject(&list, -1);
        owner.RegisterParameter(index);
    }
    // List and index are members here, so the owner has to let go of them without deleting them.
    ~IndexedList() { owner.RemoveChildObject(0, owner.GetNumChildObjects(), false); }

    Object* Child(int i) const { return list.GetMutableChildObject(i); }
    void Select(int i) { index.SetValue(ParameterValue(i), Object::ChangeTypeInternal, false); }

    // The order counts: the index takes the list's address, so the list is built before it and
    // destroyed after it.
    ServerObject owner{"Owner"};
    Group list;
    ObjectIndex index;
};

class CountingDescriptorListener : public ParameterDescriptor::Listener
{
  public:
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changes; }
    int changes = 0;
};

TEST(ObjectIndexTest, FollowsTheSelectedChildThroughEdits)
{
    struct Case
    {
        const char* what;
        int selected;
        enum
        {
            Insert,
            Remove
        } edit;
        int position;
        int count;
        int expected;
    };
    // Positions are those before the edit. With 2 selected, two children inserted at 2 push the
    // selected one to 4; removing 1 to 3 leaves old child 4 at position 1, which becomes the
    // selection.
    const std::vector<Case> cases = {
        {"inserted before", 2, Case::Insert, 0, 1, 3},
        {"inserted at the selection", 2, Case::Insert, 2, 2, 4},
        {"inserted after", 2, Case::Insert, 3, 1, 2},
        {"selected child removed: its follower", 3, Case::Remove, 3, 1, 3},
        {"last child removed: clipped", 4, Case::Remove, 4, 1, 3},
        {"two removed before", 2, Case::Remove, 0, 2, 0},
        {"removed range covers the selection", 2, Case::Remove, 1, 3, 1},
        {"removed after", 1, Case::Remove, 2, 3, 1},
    };
    for (const Case& c : cases)
    {
        IndexedList fixture;
        fixture.Select(c.selected);
        // Fetched before the edit shifts positions. Removing the last child asks for position 5 of
        // five, hence the null check further down.
        Object* follower = c.edit == Case::Remove ? fixture.Child(c.position + c.count) : nullptr;
        // Compared by address afterwards and not dereferenced, since the removal may have deleted
        // it.
        Object* selected = fixture.Child(c.selected);
        if (c.edit == Case::Insert)
            fixture.list.CreateChildObjectsAt(c.position, c.count, Object::ChangeTypeInternal);
        else
            fixture.list.DeleteChildObjects(c.position, c.count, Object::ChangeTypeInternal);
        EXPECT_EQ(fixture.index.GetInt(), c.expected) << c.what;
        if (c.edit == Case::Insert)
            EXPECT_EQ(fixture.Child(fixture.index.GetInt()), selected) << c.what;
        else if (c.selected < c.position)
            EXPECT_EQ(fixture.Child(fixture.index.GetInt()), selected) << c.what;
        else if (follower != nullptr && c.selected < c.position + c.count)
            EXPECT_EQ(fixture.Child(fixture.index.GetInt()), follower) << c.what;
    }
}

TEST(ObjectIndexTest, RearrangingMapsTheSelectionToItsNewPlace)
{
    IndexedList fixture;
    fixture.Select(1);
    Object* selected = fixture.Child(1);
    // Reversing five children moves position p to 4 - p, so 1 becomes 3, whether the entries are
    // read as old or as new positions.
    fixture.list.RearrangeChildObjects({4, 3, 2, 1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(fixture.index.GetInt(), 3);
    EXPECT_EQ(fixture.Child(3), selected);
}

TEST(ObjectIndexTest, AnEmptyListThatFillsLeavesTheIndexOnTheFirstChild)
{
    IndexedList fixture(0);
    // With no child to follow yet, the index stays at 0 instead of moving up by the three new
    // children.
    fixture.list.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal);
    EXPECT_EQ(fixture.index.GetInt(), 0);
    fixture.list.CreateChildObjectsAt(0, 2, Object::ChangeTypeInternal);
    EXPECT_EQ(fixture.index.GetInt(), 2) << "from then on it follows its child";
}

TEST(ObjectIndexTest, RangeFollowsTheChildCount)
{
    IndexedList empty(0);
    EXPECT_EQ(empty.index.GetMinValue(), 0);
    EXPECT_EQ(empty.index.GetMaxValue(), 0);
    empty.Select(3);
    EXPECT_EQ(empty.index.GetInt(), 0);

    IndexedList five;
    EXPECT_EQ(five.index.GetMaxValue(), 4);
    five.Select(7);
    EXPECT_EQ(five.index.GetInt(), 4) << "a request past the end is clipped";
    // The index is its own descriptor and so has two names; the cast picks the descriptor's one.
    EXPECT_STREQ(five.index.GetName(), "Index");
    EXPECT_STREQ(static_cast<const ParameterDescriptor&>(five.index).GetName(), "Object Index");
    EXPECT_EQ(five.index.GetParameterDescriptor(), static_cast<const ParameterDescriptor*>(&five.index));
    EXPECT_EQ(five.owner.GetMutableChildObject("Index"), &five.index);
}

TEST(ObjectIndexTest, TellsDescriptorListenersWhenTheRangeMoves)
{
    IndexedList fixture;
    CountingDescriptorListener listener;
    fixture.index.AddDescriptorListener(&listener);
    // The maximum goes from 4 to 5, then to 3. Removing two children counts as one notice, not
    // two.
    fixture.list.CreateChildObjectsAt(0, 1, Object::ChangeTypeInternal);
    fixture.list.DeleteChildObjects(0, 2, Object::ChangeTypeInternal);
    EXPECT_EQ(listener.changes, 2);
    fixture.index.RemoveDescriptorListener(&listener);
}

TEST(ObjectIndexTest, DeletedListLeavesTheRangeAtZero)
{
    auto* list = new Group("List");
    list->CreateChildObjectsAt(0, 5, Object::ChangeTypeInternal);
    ObjectIndex index("Index", list);
    index.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    // The list dies before the index, which has to drop its pointer and fall back to the range 0
    // to 0; the later request for 2 is then clipped to 0.
    delete list;
    EXPECT_EQ(index.GetIndexedObject(), nullptr);
    EXPECT_EQ(index.GetMaxValue(), 0);
    index.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_EQ(index.GetInt(), 0);
}

TEST(ObjectIndexTest, TextIsThePlainNumber)
{
    auto list = std::make_unique<Group>("List");
    list->CreateChildObjectsAt(0, 2000, Object::ChangeTypeInternal);
    ObjectIndex index("Index", list.get());
    EXPECT_EQ(index.ConvertTextToValue("1,000"), ParameterValue(1000));
    EXPECT_EQ(index.ConvertTextToValue("12"), ParameterValue(12));
    EXPECT_EQ(index.ConvertTextToValue("abc"), ParameterValue(0));
    EXPECT_EQ(index.ConvertTextToValue(""), ParameterValue(0));
    EXPECT_EQ(index.ConvertTextToValue("5000"), ParameterValue(1999)) << "clipped to the range";
    EXPECT_EQ(index.ConvertValueToText(ParameterValue(1234)), "1234");
    index.SetValue(ParameterValue(42), Object::ChangeTypeInternal, false);
    EXPECT_EQ(index.ValueToString(false), "42");
}

TEST(ObjectIndexTest, ModulationFollowsTheRange)
{
    IndexedList fixture;
    EXPECT_FALSE(fixture.index.CanModulate());
    EXPECT_EQ(fixture.index.GetModulationIntensityDescriptor(), nullptr);
    fixture.index.EnableModulation();
    ASSERT_TRUE(fixture.index.CanModulate());
    // This pointer is kept across the list edit below, so the same descriptor has to take on the
    // new maximum.
    const ModulationIntensityParameterDescriptor* intensity =
        fixture.index.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    EXPECT_EQ(intensity->GetMaxValue(), 4);
    fixture.Select(4);
    EXPECT_EQ(fixture.index.GetValueNormalizedQ30(), 1 << 30);

    // Four children appended behind the selection leave it at 4, but 4 of 8 is half of full scale,
    // so the Q30 value falls from 1 << 30 to 1 << 29.
    fixture.list.CreateChildObjectsAt(-1, 4, Object::ChangeTypeInternal);
    EXPECT_EQ(intensity->GetMaxValue(), 8);
    EXPECT_EQ(fixture.index.GetInt(), 4);
    EXPECT_EQ(fixture.index.GetValueNormalizedQ30(), 1 << 29)
        << "the value's normalised form follows the range";
}

} // namespace
} // namespace Quorvane
