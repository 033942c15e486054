#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.h"

#include "Parameter/ParamUtil.h"

namespace Quorvane
{
namespace ComboCompactPreampImpl
{
void SetDefaultWithoutRoutes(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    if (const int routes = parameter.GetNumChildObjects(); routes > 0)
        parameter.DeleteChildObjects(0, routes, Object::ChangeTypeInternal);
}
} // namespace ComboCompactPreampImpl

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
    namespace Impl = ComboCompactPreampImpl;
    const bool full = &message != &TavuProtocolMessage::ComboCompactPreamp::default_instance();
    if (full && message.has_expression())
        mExpression.RecallParameter(message.expression());
    else
        Impl::SetDefaultWithoutRoutes(mExpression, kDefaultExpression);
    if (full && message.has_expression_modulation_mode())
        mExpressionModulationMode.RecallParameter(message.expression_modulation_mode());
    else
        Impl::SetDefaultWithoutRoutes(mExpressionModulationMode, kDefaultModulationMode);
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
