/*
 * Feeds progress items with increments, direct settings and changed maxima and checks the
 * whole-number percentage that GetValue derives from them. Another test uses the shared manager,
 * where a global item appears as a child while it lives. That manager and the sEnable switch
 * outlast a test, so child counts are compared with a starting value and the switch is turned back
 * on.
 */
#include <gtest/gtest.h>

#include "Object/ProgressItem.h"

namespace Quorvane
{
namespace
{

TEST(ProgressItemTest, PercentageOfMaximum)
{
    ProgressItem item("Loading", 200);
    std::vector<int> seen;
    // With a maximum of 200 one step is half a percent and the fraction is cut: 1 of 200 gives 0,
    // 2 give 1, and 5 give 2.
    for (int i = 0; i < 6; ++i)
    {
        item.IncrementCurrentProgressValue(1);
        seen.push_back(item.GetValue().GetInt32());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3})) << "one percent every second step";

    item.SetMaxProgressValue(3, true);
    item.SetCurrentProgressValue(1);
    EXPECT_EQ(item.GetValue(), ParameterValue(33));
    item.SetCurrentProgressValue(2);
    EXPECT_EQ(item.GetValue(), ParameterValue(66));
    item.SetCurrentProgressValue(9);
    EXPECT_EQ(item.GetValue(), ParameterValue(100)) << "past the maximum shows 100";

    // Passing true also sets the current value back to 0, which the next two checks rely on.
    item.SetMaxProgressValue(50, true);
    EXPECT_EQ(item.GetCurrentProgressValue(), 0);
    EXPECT_EQ(item.GetValue(), ParameterValue(0));
    item.SetCurrentProgressValue(10);
    // Completion shows 100 percent without moving the current value, which stays at 10 of 50.
    item.SetComplete();
    EXPECT_EQ(item.GetValue(), ParameterValue(100));
    EXPECT_EQ(item.GetCurrentProgressValue(), 10);
}

TEST(ProgressItemTest, ZeroOrNegativeMaximumShowsZero)
{
    ProgressItem item("Empty", 0);
    item.SetCurrentProgressValue(5);
    EXPECT_EQ(item.GetValue(), ParameterValue(0));
    item.SetMaxProgressValue(-4, false);
    EXPECT_EQ(item.GetValue(), ParameterValue(0));
    item.SetCurrentProgressValue(0);
    EXPECT_EQ(item.GetValue(), ParameterValue(0));
}

TEST(ProgressItemTest, GlobalItemsAreListedUnderProgress)
{
    ProgressManager* manager = ProgressManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->GetName(), "Progress");
    const int before = manager->GetNumChildObjects();
    {
        GlobalProgressItem item("Exporting", 10);
        EXPECT_EQ(manager->GetNumChildObjects(), before + 1);
        EXPECT_EQ(manager->GetMutableChildObject("Exporting"), &item);
        GlobalProgressItem::sEnable = false;
        GlobalProgressItem hidden("Hidden", 10);
        // Turning the switch on again does not list the hidden item belatedly.
        GlobalProgressItem::sEnable = true;
        EXPECT_EQ(manager->GetMutableChildObject("Hidden"), nullptr);
    }
    EXPECT_EQ(manager->GetNumChildObjects(), before) << "a destroyed item leaves the list";
}

} // namespace
} // namespace Quorvane
