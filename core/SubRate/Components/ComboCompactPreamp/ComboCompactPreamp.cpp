#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.h"

#include "Parameter/ParamUtil.h"
#include "Parameter/ParameterRecall.h"

namespace Quorvane
{
ComboCompactPreamp::ComboCompactPreamp(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mExpression, "Expression", &ExpressionParameterDescriptor::Instance,
                      ParameterValue(kDefaultExpression), Enabled);
    RegisterParameter(mExpressionModulationMode, "Expression Modulation Mode",
                      &ExpressionModulationModeParameterDescriptor::Instance,
                      ParameterValue(kDefaultModulationMode), Enabled);
}

ComboCompactPreamp::~ComboCompactPreamp()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactPreamp::Store(TavuProtocolMessage::ComboCompactPreamp& message) const
{
    mExpression.StoreParameter(message.mutable_expression());
    mExpressionModulationMode.StoreParameter(message.mutable_expression_modulation_mode());
}

void ComboCompactPreamp::Recall(const TavuProtocolMessage::ComboCompactPreamp& message)
{
    const bool full = &message != &TavuProtocolMessage::ComboCompactPreamp::default_instance();
    if (full && message.has_expression())
        mExpression.RecallParameter(message.expression());
    else
        SetWithoutModulations(mExpression, ParameterValue(kDefaultExpression));
    if (full && message.has_expression_modulation_mode())
        mExpressionModulationMode.RecallParameter(message.expression_modulation_mode());
    else
        SetWithoutModulations(mExpressionModulationMode, ParameterValue(kDefaultModulationMode));
}

void ComboCompactPreamp::Initialize(const ModulationSourceData* /*data*/,
                                    ComboCompactPreampSubRateParams* /*state*/,
                                    ComboCompactPreampAudioRateParams* block)
{
    block->level = 0;
    mExpressionState = ExpressionModulationSubRateParams{};
}

void ComboCompactPreamp::ProcessSubRate(const ModulationSourceData* data,
                                        ComboCompactPreampSubRateParams* /*state*/,
                                        ComboCompactPreampAudioRateParams* block)
{
    block->level = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mExpression.GetExpressionValueWithModulationsNormalizedQ30(
            mExpressionModulationMode, data, mExpressionState)));
}
} // namespace Quorvane
