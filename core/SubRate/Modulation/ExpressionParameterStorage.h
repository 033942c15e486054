#pragma once

// The stored form of an expression value with its modulation mode, as the
// organs' expression stages keep them: the fields "expression" and
// "expression_modulation_mode" of their message. An absent field, or an
// absent message (its default instance), gives the stage's default without
// routes.

#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

namespace Quorvane
{
template <class Message>
void StoreExpressionWithMode(const ExpressionParameter& expression, const IntParameter& mode,
                             Message& message)
{
    expression.StoreParameter(message.mutable_expression());
    mode.StoreParameter(message.mutable_expression_modulation_mode());
}

template <class Message>
void RecallExpressionWithMode(ExpressionParameter& expression, IntParameter& mode, const Message& message,
                              int defaultExpression, int defaultMode)
{
    const bool full = &message != &Message::default_instance();
    if (full && message.has_expression())
        expression.RecallParameter(message.expression());
    else
        SetWithoutModulations(expression, ParameterValue(defaultExpression));
    if (full && message.has_expression_modulation_mode())
        mode.RecallParameter(message.expression_modulation_mode());
    else
        SetWithoutModulations(mode, ParameterValue(defaultMode));
}
} // namespace Quorvane
