/*
 * Checks the preamp's level at three expression values and the round trip of its settings through
 * the protobuf message. Parameters are set directly through SetPreampValue, and ProcessSubRate
 * gets no modulation data, so the levels follow from the parameter values alone.
 */
#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
void SetPreampValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(ComboCompactPreamp, ANewPatchWritesFullLevel)
{
    ComboCompactPreamp preamp("Preamp");
    // An ASSERT, since the next line dereferences child 1.
    ASSERT_EQ(preamp.GetNumChildObjects(), 2);
    EXPECT_STREQ(preamp.GetMutableChildObject(1)->GetName(), "Expression Modulation Mode");
    ComboCompactPreampSubRateParams state;
    // Starting from -5 shows that the 0 below is written by Initialize.
    ComboCompactPreampAudioRateParams block{-5};
    preamp.Initialize(nullptr, &state, &block);
    EXPECT_EQ(block.level, 0);
    preamp.ProcessSubRate(nullptr, &state, &block);
    EXPECT_EQ(block.level, 32767);
    SetPreampValue(preamp.GetExpression(), 50);
    preamp.ProcessSubRate(nullptr, &state, &block);
    // 50 of 100 is 0.5, and 0.5 * 32768 = 16384.
    EXPECT_EQ(block.level, 16384);
    SetPreampValue(preamp.GetExpression(), 0);
    preamp.ProcessSubRate(nullptr, &state, &block);
    EXPECT_EQ(block.level, 0);
}

TEST(ComboCompactPreamp, AbsentFieldsRecallTheDefaults)
{
    ComboCompactPreamp preamp("Preamp");
    SetPreampValue(preamp.GetExpression(), 40);
    SetPreampValue(preamp.GetExpressionModulationMode(), 1);
    TavuProtocolMessage::ComboCompactPreamp message;
    preamp.Store(message);
    EXPECT_FLOAT_EQ(message.expression().value(), 40.0f);
    EXPECT_EQ(message.expression_modulation_mode().value(), 2) << "Multiply is stored as 2";

    ComboCompactPreamp copy("Preamp");
    copy.Recall(message);
    EXPECT_EQ(copy.GetExpression().GetInt(), 40);
    EXPECT_EQ(copy.GetExpressionModulationMode().GetInt(), 1);

    // Only the expression is cleared, which shows that each field falls back by itself: the mode
    // stays 1.
    message.clear_expression();
    copy.Recall(message);
    EXPECT_EQ(copy.GetExpression().GetInt(), 100) << "absent: 100, not 0";
    EXPECT_EQ(copy.GetExpressionModulationMode().GetInt(), 1);

    copy.Recall(TavuProtocolMessage::ComboCompactPreamp::default_instance());
    // 2 is Overwrite, the value of kDefaultModulationMode.
    EXPECT_EQ(copy.GetExpressionModulationMode().GetInt(), 2);
}
} // namespace
} // namespace Quorvane
