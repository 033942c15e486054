/*
 * Checks how an index into an object group behaves when it may also point at nothing, which it
 * holds as -1 and shows as "None". A fixture puts a group and an index under one owner, and the
 * tests edit the group or the selection and read the index back. The plain index offers -1 at all
 * times, while the dynamic one offers it just while its group is empty.
 */
#include <gtest/gtest.h>

#include "Object/ObjectGroup.h"
#include "SubRate/Components/Modulator/NullableObjectIndex.h"

namespace Quorvane
{
namespace
{

using Group = DynamicSizeObjectGroup<ServerObject, 0>;

// A group and an index over it, both under one owner.
template <class Index> struct IndexedGroup
{
    // The index takes the group's address, so the group is declared before it. The closing
    // GroupObjectChanged call makes the index look at the children created before it was
    // registered.
    explicit IndexedGroup(int children) : group("Group"), index("Index", &group)
    {
        group.CreateChildObjectsAt(0, children, Object::ChangeTypeInternal);
        owner.AddChildObject(&group, -1);
        owner.RegisterParameter(index);
        index.GroupObjectChanged();
    }
    // Group and index are members, so they are detached with false rather than deleted by the
    // owner.
    ~IndexedGroup() { owner.RemoveChildObject(0, owner.GetNumChildObjects(), false); }

    void Select(int i) { index.SetValue(ParameterValue(i), Object::ChangeTypeInternal, false); }
    void Add(int at, int count) { group.CreateChildObjectsAt(at, count, Object::ChangeTypeInternal); }
    void Remove(int at, int count) { group.DeleteChildObjects(at, count, Object::ChangeTypeInternal); }
    std::string Text() const { return index.ConvertValueToText(index.GetValue()); }

    ServerObject owner{"Owner"};
    Group group;
    Index index;
};

TEST(NullableObjectIndexTest, StartsAtNoneAndReadsNoneBack)
{
    IndexedGroup<NullableObjectIndex> fixture(3);
    EXPECT_EQ(fixture.index.GetInt(), -1);
    EXPECT_EQ(fixture.Text(), "None");
    EXPECT_EQ(fixture.index.GetMinValue(), -1);
    EXPECT_EQ(fixture.index.GetMaxValue(), 2);

    fixture.Select(2);
    EXPECT_EQ(fixture.Text(), "2");
    EXPECT_EQ(fixture.index.ConvertTextToValue("None").GetInt32(), -1);
    EXPECT_EQ(fixture.index.ConvertTextToValue("1").GetInt32(), 1);
    // Numbers outside the range clamp to its ends: with three children "7" becomes 2 and "-5"
    // becomes -1.
    EXPECT_EQ(fixture.index.ConvertTextToValue("7").GetInt32(), 2);
    EXPECT_EQ(fixture.index.ConvertTextToValue("-5").GetInt32(), -1);
    fixture.Select(-1);
    EXPECT_EQ(fixture.index.GetInt(), -1);
    fixture.Select(-7);
    EXPECT_EQ(fixture.index.GetInt(), -1);
}

TEST(NullableObjectIndexTest, NoneStaysNoneThroughEdits)
{
    IndexedGroup<NullableObjectIndex> fixture(3);
    fixture.Add(0, 2);
    EXPECT_EQ(fixture.index.GetInt(), -1);
    fixture.Remove(0, 5);
    EXPECT_EQ(fixture.index.GetInt(), -1);

    // A selection whose group empties falls back to "None".
    IndexedGroup<NullableObjectIndex> selected(2);
    selected.Select(1);
    selected.Remove(0, 2);
    EXPECT_EQ(selected.index.GetInt(), -1);
}

TEST(DynamicallyNullableObjectIndexTest, MovesBetweenNoneAndTheFirstChild)
{
    IndexedGroup<DynamicallyNullableObjectIndex> fixture(0);
    EXPECT_TRUE(fixture.index.IsNullable());
    EXPECT_EQ(fixture.index.GetInt(), -1);
    EXPECT_EQ(fixture.Text(), "None");

    fixture.Add(0, 3);
    EXPECT_FALSE(fixture.index.IsNullable());
    EXPECT_EQ(fixture.index.GetInt(), 0);
    EXPECT_EQ(fixture.index.GetMinValue(), 0);

    // With children, -1 is no longer offered.
    fixture.Select(-1);
    EXPECT_EQ(fixture.index.GetInt(), 0);
    EXPECT_EQ(fixture.index.ConvertTextToValue("None").GetInt32(), 0);

    // The selection follows its child.
    fixture.Select(2);
    // Child 2 becomes child 0 once the two before it are gone, so the selection drops from 2 to 0.
    // The insertion in front then pushes it to 1.
    fixture.Remove(0, 2);
    EXPECT_EQ(fixture.index.GetInt(), 0);
    fixture.Add(0, 1);
    EXPECT_EQ(fixture.index.GetInt(), 1);

    // Both remaining children go, the selected one included, so the index has nothing to fall back
    // on but -1.
    fixture.Remove(0, 2);
    EXPECT_TRUE(fixture.index.IsNullable());
    EXPECT_EQ(fixture.index.GetInt(), -1);

    fixture.Add(0, 1);
    EXPECT_EQ(fixture.index.GetInt(), 0);
}

TEST(DynamicallyNullableObjectIndexTest, LooksAtItsGroupWhenAsked)
{
    IndexedGroup<DynamicallyNullableObjectIndex> fixture(4);
    // Built over a full group, it leaves "None" once its owner asks it to look.
    EXPECT_FALSE(fixture.index.IsNullable());
    EXPECT_EQ(fixture.index.GetInt(), 0);

    // A null group counts as an empty one.
    DynamicallyNullableObjectIndex orphan("Orphan", nullptr);
    orphan.GroupObjectChanged();
    EXPECT_TRUE(orphan.IsNullable());
    EXPECT_EQ(orphan.GetInt(), -1);
    EXPECT_EQ(orphan.ConvertValueToText(orphan.GetValue()), "None");
}

} // namespace
} // namespace Quorvane
