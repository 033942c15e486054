/*
 * Checks the table of switch ids and the manager that keeps the state of the switches. A switch
 * enters the manager through an event for an unknown id or through a registered definition, and
 * new entries go behind those already there. A lookup is expected to answer from the first entry
 * with the id, so the tests build the list in a chosen order and then read index, pressed state
 * and modifier flag.
 */
#include "UI/PanelDriver/SwitchStateManager.h"

#include <gtest/gtest.h>

#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/PanelSwitchBase.h"

using namespace Quorvane;

TEST(PanelSwitchBase, IndexesOutsideTheTableAndUnknownModifiers)
{
    // The first list gives the ids by index, the second the ids that count as modifiers.
    const PanelSwitchBase table({4, 9, 30}, {9});
    EXPECT_EQ(table.GetNumOfSwitchId(), 3);
    EXPECT_EQ(table.GetSwitchIdFromIndex(0), 4);
    EXPECT_EQ(table.GetSwitchIdFromIndex(2), 30);
    EXPECT_EQ(table.GetSwitchIdFromIndex(-1), -1);
    EXPECT_EQ(table.GetSwitchIdFromIndex(3), -1);
    EXPECT_TRUE(table.IsModifier(9));
    EXPECT_FALSE(table.IsModifier(4));
    EXPECT_FALSE(table.IsModifier(77));
    EXPECT_EQ(PanelSwitchBase().GetNumOfSwitchId(), 0);
}

TEST(SwitchStateManager, UnknownIdsAnswerTheDefaults)
{
    SwitchStateManager states;
    EXPECT_EQ(states.GetSwitchState(12), 0);
    EXPECT_FALSE(states.IsPressed(12));
    EXPECT_FALSE(states.IsModifier(12));
    EXPECT_EQ(states.GetSwitchIndex(12), -1);

    states.SetSwitchState(Testing::SwitchEventOf(12, true));
    EXPECT_EQ(states.GetSwitchState(12), 1);
    EXPECT_TRUE(states.IsPressed(12));
    EXPECT_EQ(states.GetSwitchIndex(12), 0);
    states.SetSwitchState(Testing::SwitchEventOf(12, false));
    EXPECT_FALSE(states.IsPressed(12));
}

TEST(SwitchStateManager, TheOlderEntryOfARepeatedIdIsTheOneFound)
{
    SwitchStateManager states;
    states.SetSwitchState(Testing::SwitchEventOf(7, true));
    // 7 is a modifier in the definition, but the entry seen first stays.
    states.RegisterSwitchDefinition(new PanelSwitchBase({3, 7, 8}, {7, 8, 40}));
    EXPECT_TRUE(states.IsPressed(7));
    EXPECT_FALSE(states.IsModifier(7));
    // The list is now 7, 3, 7, 8: the event's entry holds index 0 and the definition's repeat of 7
    // sits unseen at 2.
    EXPECT_EQ(states.GetSwitchIndex(7), 0);
    EXPECT_EQ(states.GetSwitchIndex(3), 1);
    EXPECT_TRUE(states.IsModifier(8));
    EXPECT_FALSE(states.IsPressed(8));

    // Ids outside the definition take its modifier flag when appended.
    states.SetSwitchState(Testing::SwitchEventOf(40, true));
    states.AddSwitch(Testing::SwitchEventOf(41, true));
    // AddSwitch leaves a known id alone, so 41 stays pressed and takes one place, index 5; 50
    // below therefore lands at 6.
    states.AddSwitch(Testing::SwitchEventOf(41, false));
    EXPECT_TRUE(states.IsModifier(40));
    EXPECT_EQ(states.GetSwitchIndex(40), 4);
    EXPECT_FALSE(states.IsModifier(41));
    EXPECT_TRUE(states.IsPressed(41));

    // A second definition replaces the first and appends its ids behind.
    states.RegisterSwitchDefinition(new PanelSwitchBase({50}, {}));
    EXPECT_EQ(states.GetSwitchIndex(50), 6);
    states.SetSwitchState(Testing::SwitchEventOf(42, false));
    EXPECT_FALSE(states.IsModifier(42));
}
