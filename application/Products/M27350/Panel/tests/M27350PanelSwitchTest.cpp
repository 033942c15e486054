/*
 * Checks the panel's switch table at its edges: index 0 gives id 4, index 39 gives 43, and index
 * 40, one past the end, gives -1. Probing ids 0 to 45 shows that 29 alone is a modifier.
 */
#include "application/Products/M27350/Panel/PanelSwitch.h"

#include <gtest/gtest.h>

using Quorvane::M27350::PanelSwitch;

TEST(M27350PanelSwitch, ListsSwitchesFourToFortyThreeWithShiftTheOnlyModifier)
{
    const PanelSwitch table;
    ASSERT_EQ(table.GetNumOfSwitchId(), 40);
    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(table.GetSwitchIdFromIndex(index), 4 + index);
    EXPECT_EQ(table.GetSwitchIdFromIndex(40), -1);
    for (int id = 0; id <= 45; ++id)
        EXPECT_EQ(table.IsModifier(id), id == 29) << id;
    for (int index = 0; index < table.GetNumOfSwitchId(); ++index)
    {
        EXPECT_NE(table.GetSwitchIdFromIndex(index), 3);
        EXPECT_NE(table.GetSwitchIdFromIndex(index), 44);
    }
}
