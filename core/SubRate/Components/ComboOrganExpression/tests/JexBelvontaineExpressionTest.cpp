/*
 * Checks the gain made from expression and trim, the numbering of the modulation mode in messages,
 * and the defaults that come back when fields are absent. The fixture initializes one object, and
 * Process runs it once without modulation data and returns the gain from the shared block.
 */
#include "SubRate/Components/ComboOrganExpression/JexBelvontaineExpression.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
// Takes the parameter's raw integer, whose unit depends on the parameter: percent for the
// expression, tenths of a decibel for the trim.
void SetExpressionValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class JexExpression : public ::testing::Test
{
  protected:
    // Initialize comes before any Process call, as the expression state has to be reset first.
    JexExpression() { expression.Initialize(nullptr, &state, &block); }
    int32_t Process()
    {
        expression.ProcessSubRate(nullptr, &state, &block);
        return block.gain;
    }

    JexBelvontaineExpression expression{"Expression"};
    JexBelvontaineExpressionSubRateParams state;
    JexBelvontaineExpressionAudioRateParams block{};
};

TEST_F(JexExpression, ExpressionAndTrimMakeOneGain)
{
    ASSERT_EQ(expression.GetNumChildObjects(), 3);
    EXPECT_STREQ(expression.GetMutableChildObject(2)->GetName(), "Trim");
    // 536870912 is 1.0 in Q29.
    EXPECT_EQ(Process(), 536870912) << "100 % at 0 dB";
    SetExpressionValue(expression.GetTrim(), -850);
    EXPECT_EQ(Process(), 0) << "-85.0 dB is silence";
    SetExpressionValue(expression.GetTrim(), 120);
    const int32_t loud = Process();
    // Dividing by 1.0 in Q29 gives the linear gain; 10 to the power 12/20 is about 3.981.
    EXPECT_NEAR(loud / 536870912.0, 3.981, 0.001) << "+12 dB";
    // The trim goes back to 0 dB so that the next two results depend on the expression alone.
    SetExpressionValue(expression.GetTrim(), 0);
    SetExpressionValue(expression.GetExpression(), 50);
    EXPECT_EQ(Process(), 268435456);
    SetExpressionValue(expression.GetExpression(), 0);
    EXPECT_EQ(Process(), 0);
}

TEST_F(JexExpression, ModeIsStoredInItsOwnNumbers)
{
    const struct
    {
        int mode;
        // Modes 1 and 2 change places in the message while 0 stays, so a plain copy of the number
        // would fail two of the three cases.
        int stored;
    } cases[] = {{0, 0}, {1, 2}, {2, 1}};
    for (const auto& c : cases)
    {
        SetExpressionValue(expression.GetExpressionModulationMode(), c.mode);
        TavuProtocolMessage::JexBelvontaineExpression message;
        expression.Store(message);
        EXPECT_EQ(message.expression_modulation_mode().value(), c.stored) << c.mode;
        // A new object starts in mode 2, so in the cases 0 and 1 the mode can only have come from
        // the message.
        JexBelvontaineExpression copy("Expression");
        copy.Recall(message);
        EXPECT_EQ(copy.GetExpressionModulationMode().GetInt(), c.mode);
    }
}

TEST_F(JexExpression, AbsentFieldsRecallTheDefaults)
{
    // All three values are moved off their defaults, so that a field left untouched by Recall
    // would show.
    SetExpressionValue(expression.GetExpression(), 30);
    SetExpressionValue(expression.GetExpressionModulationMode(), 0);
    SetExpressionValue(expression.GetTrim(), 55);
    TavuProtocolMessage::JexBelvontaineExpression message;
    // Only the trim is present. Its -6.0 dB must come back as -60, while the other two fall back
    // to their defaults.
    message.mutable_trim_db()->set_value(-6.0f);
    expression.Recall(message);
    EXPECT_EQ(expression.GetExpression().GetInt(), 100);
    EXPECT_EQ(expression.GetExpressionModulationMode().GetInt(), 2) << "Overwrite";
    EXPECT_EQ(expression.GetTrim().GetInt(), -60);

    // The first Recall left the mode at 2, so it is moved away again to give the second one
    // something to restore.
    SetExpressionValue(expression.GetExpressionModulationMode(), 1);
    expression.Recall(TavuProtocolMessage::JexBelvontaineExpression::default_instance());
    EXPECT_EQ(expression.GetExpressionModulationMode().GetInt(), 2);
    EXPECT_EQ(expression.GetTrim().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
