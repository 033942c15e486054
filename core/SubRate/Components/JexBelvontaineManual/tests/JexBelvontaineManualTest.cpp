/*
 * Checks the manual settings from outside: child order and defaults, the outputs for note-on, the
 * enabling of Manual Select, and a round trip through the protocol message. The fixture gives each
 * test a fresh manual and a zeroed switch state. No modulation data is passed, so the outputs
 * follow from the parameter values and the switch state alone.
 */
#include "SubRate/Components/JexBelvontaineManual/JexBelvontaineManual.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
// Takes the Object base, so one helper serves integer and switch parameters alike.
void SetManualValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class JexManual : public ::testing::Test
{
  protected:
    JexBelvontaineManualSubRateOutputs Outputs() { return manual.GetSubRateOutputs(nullptr, &state); }

    JexBelvontaineManual manual{"Manual"};
    // Value-initialised, so Outputs can be called before Initialize has run.
    JexBelvontaineManualSubRateParams state{};
};

TEST_F(JexManual, ChildrenAndInitialOutputs)
{
    const char* const names[] = {"Manual Select", "Split On/Off",       "Split On/Off Modulation Mode",
                                 "Split Point",   "Lower Octave Shift", "Upper Octave Shift"};
    // An assertion and not an expectation, because the loop below indexes all six children.
    ASSERT_EQ(manual.GetNumChildObjects(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(manual.GetMutableChildObject(i)->GetName(), names[i]);
    const JexBelvontaineManualSubRateOutputs outputs = Outputs();
    EXPECT_EQ(outputs.manualIndex, 1);
    EXPECT_FALSE(outputs.splitOn);
    EXPECT_EQ(outputs.splitPointKey, 60);
    EXPECT_EQ(outputs.octaveShift[0], 0);
    EXPECT_EQ(outputs.octaveShift[1], 0);
    EXPECT_EQ(JexBelvontaineManual::GetManualSelectDescriptor().ConvertValueToText(ParameterValue(0)),
              "Lower");
}

TEST_F(JexManual, OutputsFollowTheParameters)
{
    SetManualValue(manual.GetManualSelect(), 0);
    SetManualValue(manual.GetSplitPoint(), 72);
    SetManualValue(manual.GetLowerOctaveShift(), -2);
    SetManualValue(manual.GetUpperOctaveShift(), 1);
    JexBelvontaineManualSubRateOutputs outputs = Outputs();
    EXPECT_EQ(outputs.manualIndex, 0);
    EXPECT_FALSE(outputs.splitOn);
    EXPECT_EQ(outputs.splitPointKey, 72);
    EXPECT_EQ(outputs.octaveShift[0], -2);
    EXPECT_EQ(outputs.octaveShift[1], 1);

    SetManualValue(manual.GetSplitOnOff(), 1);
    EXPECT_TRUE(Outputs().splitOn);
    // Initialize puts the switch output back to 0 although the parameter is on; the first
    // ProcessSubRate then carries the 1 into the state.
    manual.Initialize(nullptr, &state);
    EXPECT_EQ(state.splitSwitch.output, 0);
    manual.ProcessSubRate(nullptr, &state);
    EXPECT_EQ(state.splitSwitch.output, 1);
}

TEST_F(JexManual, SplitDisablesManualSelect)
{
    EXPECT_TRUE(manual.GetManualSelect().IsEnabled());
    manual.GetSplitOnOff().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(manual.GetManualSelect().IsEnabled());
    manual.GetSplitOnOff().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(manual.GetManualSelect().IsEnabled());
}

TEST_F(JexManual, StoreAndRecall)
{
    // The values differ from the defaults Upper, off and 60, so a field that was not carried over
    // would show up in the copy.
    SetManualValue(manual.GetManualSelect(), 0);
    SetManualValue(manual.GetSplitOnOff(), 1);
    SetManualValue(manual.GetSplitOnOffModulationMode(), 1);
    SetManualValue(manual.GetSplitPoint(), 48);
    SetManualValue(manual.GetUpperOctaveShift(), -1);
    TavuProtocolMessage::JexBelvontaineManual message;
    manual.Store(message);
    EXPECT_EQ(message.manual_index().value(), 0);

    JexBelvontaineManual copy("Manual");
    copy.Recall(message);
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 0);
    EXPECT_EQ(copy.GetSplitOnOff().GetInt(), 1);
    EXPECT_EQ(copy.GetSplitOnOffModulationMode().GetInt(), 1);
    EXPECT_EQ(copy.GetSplitPoint().GetInt(), 48);
    EXPECT_EQ(copy.GetUpperOctaveShift().GetInt(), -1);
    // Recall must refresh the enabled state too, not just the values.
    EXPECT_FALSE(copy.GetManualSelect().IsEnabled());

    // Absent fields: Upper and 60, not the message's zeros.
    copy.Recall(TavuProtocolMessage::JexBelvontaineManual::default_instance());
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 1);
    EXPECT_EQ(copy.GetSplitPoint().GetInt(), 60);
    EXPECT_EQ(copy.GetSplitOnOff().GetInt(), 0);
    EXPECT_TRUE(copy.GetManualSelect().IsEnabled());

    // The message still holds the other fields from Store, so only the index is out of range here.
    message.mutable_manual_index()->set_value(5);
    copy.Recall(message);
    EXPECT_EQ(copy.GetManualSelect().GetInt(), 0) << "an unknown stored index is Lower";
    // Only the split point becomes absent; the other fields stay present.
    message.clear_split_point_key();
    copy.Recall(message);
    EXPECT_EQ(copy.GetSplitPoint().GetInt(), 60);
}
} // namespace
} // namespace Quorvane
