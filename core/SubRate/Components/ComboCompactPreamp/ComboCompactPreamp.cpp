/*
 * Turns the expression parameter into the single Q15 level of the audio-rate block. Initialize
 * zeroes the level and clears mExpressionState; ProcessSubRate then recomputes the level, handing
 * that same state to the expression's modulation from call to call. Store and Recall move the
 * value and its modulation mode together.
 */
#include "SubRate/Components/ComboCompactPreamp/ComboCompactPreamp.h"

#include "Parameter/ParamUtil.h"
#include "SubRate/Modulation/ExpressionParameterStorage.h"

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
    // The children are data members, and C++ destroys members before the base class, so they are
    // detached while both still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboCompactPreamp::Store(TavuProtocolMessage::ComboCompactPreamp& message) const
{
    StoreExpressionWithMode(mExpression, mExpressionModulationMode, message);
}

void ComboCompactPreamp::Recall(const TavuProtocolMessage::ComboCompactPreamp& message)
{
    // The defaults go along because an absent field must give 100 and Overwrite, not 0.
    RecallExpressionWithMode(mExpression, mExpressionModulationMode, message, kDefaultExpression,
                             kDefaultModulationMode);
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
    // Full expression gives 32767: 1.0 in Q15 would be 32768, one more than int16_t holds.
    block->level = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mExpression.GetExpressionValueWithModulationsNormalizedQ30(
            mExpressionModulationMode, data, mExpressionState)));
}
} // namespace Quorvane
