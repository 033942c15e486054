/*
 * Checks how a switch and an expression parameter combine their set value with the sum of their
 * modulations. The first tests call the state struct and the mode descriptors directly, without
 * any object tree. The fixture tests run the same logic through a real route from a pedal source,
 * so they also cover quantizing, clamping, storing and recalling. The state objects remember the
 * previous call, so the order of steps within a test is part of what is tested.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ModulationTestSupport.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

TEST(SwitchModulationTest, ProcessStepsThroughEachMode)
{
    struct Step
    {
        // Input and result of one call: the user's set value, whether a valid route exists, the
        // quantized modulation sum, and the output expected afterwards.
        int value;
        bool valid;
        int steps;
        int output;
    };
    struct Scenario
    {
        const char* name;
        SwitchModulationMode mode;
        std::vector<Step> steps;
    };
    // In toggle mode only a change of the sum to 1 inverts. In the first scenario the sums 0, 1,
    // 0, 1 give 0, 1, 1, 0: the press flips and the release keeps. In the second, the sum stays at
    // 1 while the set value goes to 1 and back to 0, and the output simply follows it. Momentary
    // has no such memory: any sum other than 0, including -1, gives the inverse of the set value.
    const Scenario scenarios[] = {
        {"toggle: three presses invert, releases change nothing",
         SwitchModulationMode::Toggle,
         {{0, true, 0, 0},
          {0, true, 1, 1},
          {0, true, 0, 1},
          {0, true, 1, 0},
          {0, true, 0, 0},
          {0, true, 1, 1},
          {0, true, 0, 1}}},
        {"toggle: the user's new value is the base; an unchanged sign adds nothing",
         SwitchModulationMode::Toggle,
         {{0, true, 1, 1},
          {0, true, 1, 1},
          {0, true, 1, 1},
          {1, true, 1, 1},
          {0, true, 1, 0},
          {0, true, 0, 0},
          {0, true, 1, 1}}},
        {"direct control clamps: two positive steps never exceed 1",
         SwitchModulationMode::DirectControl,
         {{0, true, 1, 1},
          {0, true, 0, 1},
          {0, true, 1, 1},
          {0, true, -1, 0},
          {0, true, -1, 0},
          {0, true, 1, 1}}},
        {"momentary inverts while the pedal is down",
         SwitchModulationMode::Momentary,
         {{0, true, 1, 1}, {1, true, 1, 0}, {1, true, 0, 1}, {0, true, 0, 0}, {0, true, -1, 1}}},
        {"without valid routes the switch's own value",
         SwitchModulationMode::Toggle,
         {{1, false, 0, 1}, {0, false, 0, 0}, {0, true, 1, 1}, {0, false, 1, 0}}},
    };
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // A fresh state for each scenario, as Process carries its last value, sum and output from
        // one step to the next.
        SwitchModulationSubRateParams state;
        int index = 0;
        for (const Step& step : scenario.steps)
        {
            EXPECT_EQ(state.Process(static_cast<int>(scenario.mode), step.value, step.valid, step.steps),
                      step.output)
                << "step " << index;
            // The sum is remembered even without a valid route: the last step of the final
            // scenario outputs 0 but still leaves a sum of 1.
            EXPECT_EQ(state.lastSum, step.steps);
            ++index;
        }
    }
}

TEST(SwitchModulationTest, ModeDescriptorsStoreTheirEnumerations)
{
    const SwitchModulationModeParameterDescriptor& switchModes =
        SwitchModulationModeParameterDescriptor::Instance;
    EXPECT_STREQ(switchModes.GetName(), "Switch Modulation Mode");
    EXPECT_EQ(switchModes.ConvertValueToText(ParameterValue(2)), "Direct Control");
    EXPECT_FALSE(switchModes.CanModulate());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(switchModes.ConvertValueToStorage(ParameterValue(i)), ParameterValue(i));

    // Multiply and overwrite trade places in storage: 1 in memory is stored as 2 and 2 as 1, while
    // add stays 0. Writing the value from memory without the conversion would swap the two modes
    // on the next recall.
    const ExpressionModulationModeParameterDescriptor& modes =
        ExpressionModulationModeParameterDescriptor::Instance;
    EXPECT_STREQ(modes.GetName(), "Expression Modulation Mode");
    EXPECT_EQ(modes.ConvertValueToText(ParameterValue(1)), "Multiply");
    EXPECT_EQ(modes.ConvertValueToStorage(ParameterValue(0)), ParameterValue(0));
    EXPECT_EQ(modes.ConvertValueToStorage(ParameterValue(1)), ParameterValue(2)) << "multiply stores as 2";
    EXPECT_EQ(modes.ConvertValueToStorage(ParameterValue(2)), ParameterValue(1));
    EXPECT_EQ(modes.ConvertValueFromStorage(ParameterValue(1)), ParameterValue(2)) << "stored 1 is overwrite";
    EXPECT_EQ(modes.ConvertValueFromStorage(ParameterValue(2)), ParameterValue(1));

    const ExpressionParameterDescriptor& expression = ExpressionParameterDescriptor::Instance;
    EXPECT_STREQ(expression.GetName(), "Expression");
    EXPECT_EQ(expression.GetMinValue(), 0);
    EXPECT_EQ(expression.GetMaxValue(), 100);
    EXPECT_TRUE(expression.CanModulate());
}

class SwitchParameterTest : public ::testing::Test
{
  protected:
    SwitchParameterTest() : owner("Rotary", nullptr, "Modulation Source Patch", "Modulation Target Patch")
    {
        tree.root.AddChildObject(&owner);
        // The owner keeps the source on the heap, so this pointer stays valid for the whole test.
        pedal = &owner.AddSource(275, "Pedal", 0);
        owner.RegisterParameter(mode, "Speed Modulation Mode",
                                &SwitchModulationModeParameterDescriptor::Instance, ParameterValue(0),
                                Object::Enabled);
        owner.RegisterParameter(speed, "Speed Switch", &BoolParameterDescriptor::ModulatableInstance,
                                ParameterValue(0), Object::Enabled);
        // The switch reads its mode from this separate parameter, and also stores and recalls it
        // on the parameter's behalf.
        speed.SetModeParameter(&mode);
        owner.RegisterParameter(expression, "Expression", &ExpressionParameterDescriptor::Instance,
                                ParameterValue(80), Object::Enabled);
        owner.RegisterParameter(expressionMode, "Expression Mode",
                                &ExpressionModulationModeParameterDescriptor::Instance, ParameterValue(0),
                                Object::Enabled);
    }
    ~SwitchParameterTest() override
    {
        // The parameters are fixture members declared after the owner and are destroyed before it,
        // so the owner has to let go of them first. After that the owner itself leaves the tree,
        // which outlives it.
        owner.RemoveChildObject(0, owner.GetNumChildObjects(), false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }

    Tree tree;
    ContextOwner owner;
    FixedSource* pedal;
    IntParameter mode;
    SwitchParameterWithModulationMode speed;
    ExpressionParameter expression;
    IntParameter expressionMode;
    ChannelData data;
};

TEST_F(SwitchParameterTest, QuantizedSumFlipsTheSwitchWithEachPress)
{
    AddRoute(speed, 275, 1);
    mode.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    SwitchModulationSubRateParams state;
    // Pedal positions in Q14, with an intensity of one step. 8192 is exactly 0.5 and becomes 1, a
    // press; 8191 is just below and becomes 0, a release. The presses at indexes 1, 3 and 5 turn
    // the output to 1, 0 and 1, and the entries between them keep it.
    const int presses[] = {0, 16384, 0, 16384, 0, 8192, 8191};
    const int expectedSteps[] = {0, 1, 0, 1, 0, 1, 0}; // half a step rounds away from zero
    const int expectedOutput[] = {0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        pedal->value = presses[i];
        EXPECT_EQ(speed.GetModulationsSumQuantized(&data), expectedSteps[i]) << i;
        EXPECT_EQ(speed.GetSwitchValueWithModulations(&data, state), expectedOutput[i]) << i;
    }
    // A source of 4.0 would make four steps, but a switch has only one step between its two
    // values.
    pedal->value = 16384 * 4;
    EXPECT_EQ(speed.GetModulationsSumQuantized(&data), 1) << "limited to one step";
}

TEST_F(SwitchParameterTest, AnUnroutedSwitchLeavesTheStateProcessWouldLeave)
{
    // Three modes, five values and two starting states make 30 cases. In each, the switch without
    // routes must act just like Process told that there is no valid route and a sum of 0.
    for (const int m : {0, 1, 2})
        for (const int value : {-1, 0, 1, 2, 3})
            for (const SwitchModulationSubRateParams before :
                 {SwitchModulationSubRateParams{}, SwitchModulationSubRateParams{1, true, -1, 1}})
            {
                SCOPED_TRACE(::testing::Message()
                             << "mode " << m << ", value " << value << ", last valid " << before.lastValid);
                mode.SetValue(ParameterValue(m), Object::ChangeTypeInternal, false);
                speed.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
                SwitchModulationSubRateParams unrouted = before;
                SwitchModulationSubRateParams processed = before;
                // Process gets the value read back from the parameter, not the raw loop value, so
                // that both sides work from the same number even if the parameter limits -1, 2 or
                // 3.
                const int expected = processed.Process(m, speed.GetInt(), false, 0);
                EXPECT_EQ(speed.GetSwitchValueWithModulations(&data, unrouted), expected);
                // Equal output is not enough: a route added later continues from these fields, so
                // a difference here would show up only at the next press.
                EXPECT_EQ(unrouted.lastValue, processed.lastValue);
                EXPECT_EQ(unrouted.lastValid, processed.lastValid);
                EXPECT_EQ(unrouted.lastSum, processed.lastSum);
                EXPECT_EQ(unrouted.output, processed.output);
            }
}

TEST_F(SwitchParameterTest, StoredFormCarriesTheMode)
{
    mode.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    AddRoute(speed, 275, 1);
    TavuProtocolMessage::BoolParameter stored;
    speed.StoreCommon(&stored);
    EXPECT_EQ(stored.switch_modulation_mode(), TavuProtocolMessage::SWITCH_MODULATION_MODE_DIRECT_CONTROL);
    EXPECT_EQ(stored.modulation_list().modulation_size(), 1);

    // Reset to 0 first, so that the 1 expected below can only come from the message. The message
    // is also of the int kind, though the switch stores itself as a bool parameter.
    mode.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::IntParameter asInt;
    asInt.set_value(1);
    asInt.set_switch_modulation_mode(TavuProtocolMessage::SWITCH_MODULATION_MODE_TOGGLE);
    speed.RecallCommon(asInt);
    EXPECT_EQ(mode.GetInt(), 1);
    EXPECT_EQ(speed.GetInt(), 1);
    // The recalled message lists no modulations, so the route added above is gone.
    EXPECT_EQ(speed.GetNumChildObjects(), 0);
}

TEST_F(SwitchParameterTest, ExpressionModes)
{
    ExpressionModulationSubRateParams state;
    const int v = expression.GetValueNormalizedQ30(); // 0.8
    // The range is 0 to 100, so an intensity of 100 passes the source on at full scale: 8192 in
    // Q14 becomes a sum of 0.5.
    AddRoute(expression, 275, 100);

    struct Case
    {
        ExpressionModulationMode mode;
        int source;
        int expected;
    };
    // Q14 becomes Q30 by a factor of 65536, so 1638 adds 107347968, about 0.1. In the clamped case
    // 0.8 + 1.0 = 1.8 is cut to 1.0, and overwrite drops the 0.8 altogether. Keep overwrite last,
    // because the check after the loop looks at the state it leaves behind.
    const Case cases[] = {
        {ExpressionModulationMode::Multiply, -8192, 0},          // a negative sum gives 0
        {ExpressionModulationMode::Multiply, 8192, v / 2},       // half the set value
        {ExpressionModulationMode::Multiply, 24576, v},          // a sum of 1.5 counts as 1.0
        {ExpressionModulationMode::Add, 1638, v + 1638 * 65536}, // 0.8 + 0.1
        {ExpressionModulationMode::Add, 16384, kOne},            // clamped at 1.0
        {ExpressionModulationMode::Overwrite, 4096, kOne / 4},
    };
    for (const Case& c : cases)
    {
        expressionMode.SetValue(ParameterValue(static_cast<int>(c.mode)), Object::ChangeTypeInternal, false);
        pedal->value = c.source;
        const int result =
            expression.GetExpressionValueWithModulationsNormalizedQ30(expressionMode, &data, state);
        EXPECT_EQ(result, c.expected) << static_cast<int>(c.mode) << " " << c.source;
    }
    EXPECT_TRUE(state.lastValid) << "overwrite keeps its state";
    expressionMode.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    // Called for its effect on the state alone; the result does not matter here.
    expression.GetExpressionValueWithModulationsNormalizedQ30(expressionMode, &data, state);
    EXPECT_FALSE(state.lastValid) << "add clears it, so overwrite starts afresh";
}

} // namespace
} // namespace Quorvane
