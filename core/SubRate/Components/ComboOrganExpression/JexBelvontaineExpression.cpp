/*
 * Combines a modulated expression value and a decibel trim into one linear Q29 gain. The three
 * parameters are registered in the constructor and travel through Store and Recall, where the
 * expression and its mode go together through shared helpers. Initialize clears the modulation
 * state that ProcessSubRate then passes along from call to call, so it belongs before the first
 * ProcessSubRate of a new run.
 */
#include "SubRate/Components/ComboOrganExpression/JexBelvontaineExpression.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Modulation/ExpressionParameterStorage.h"

#include <cmath>

namespace Quorvane
{
namespace JexBelvontaineExpressionImpl
{
// Toward zero, saturated to 32 bits.
int32_t ToQ29(double x)
{
    // 536870912 is 2 to the 29th, so 0.5 becomes 268435456. A trim of +12 dB at full expression
    // gives about 2137 million, just inside 32 bits.
    const double scaled = std::trunc(x * 536870912.0);
    // The limits are tested while the value is still a double, because converting an out-of-range
    // double to int32_t is undefined.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}
} // namespace JexBelvontaineExpressionImpl

const MinusInfinityGainDecibelParameterDescriptor& JexBelvontaineExpression::GetTrimDescriptor()
{
    // Built on the first call and shared by all objects of the class, so the address given to
    // RegisterParameter stays valid for as long as they use it.
    static const MinusInfinityGainDecibelParameterDescriptor instance("Jex Belvontaine Expresion Trim", 12.0f,
                                                                      true);
    return instance;
}

JexBelvontaineExpression::JexBelvontaineExpression(const char* name) : StorableServerObject(name)
{
    // The order of registration is the order of the children: Trim comes out as child 2.
    RegisterParameter(mExpression, "Expression", &ExpressionParameterDescriptor::Instance,
                      ParameterValue(kDefaultExpression), Enabled);
    RegisterParameter(mExpressionModulationMode, "Expression Modulation Mode",
                      &ExpressionModulationModeParameterDescriptor::Instance,
                      ParameterValue(kDefaultModulationMode), Enabled);
    RegisterParameter(mTrim, "Trim", &GetTrimDescriptor(), ParameterValue(0), Enabled);
}

JexBelvontaineExpression::~JexBelvontaineExpression()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void JexBelvontaineExpression::Store(TavuProtocolMessage::JexBelvontaineExpression& message) const
{
    StoreExpressionWithMode(mExpression, mExpressionModulationMode, message);
    mTrim.StoreParameter(message.mutable_trim_db());
}

void JexBelvontaineExpression::Recall(const TavuProtocolMessage::JexBelvontaineExpression& message)
{
    // The defaults are passed in because a message may lack these fields; they then go back to 100
    // and Overwrite.
    RecallExpressionWithMode(mExpression, mExpressionModulationMode, message, kDefaultExpression,
                             kDefaultModulationMode);
    mTrim.RecallParameter(message.trim_db());
}

void JexBelvontaineExpression::Initialize(const ModulationSourceData* /*data*/,
                                          JexBelvontaineExpressionSubRateParams* /*state*/,
                                          JexBelvontaineExpressionAudioRateParams* /*block*/)
{
    mExpressionState = ExpressionModulationSubRateParams{};
}

void JexBelvontaineExpression::ProcessSubRate(const ModulationSourceData* data,
                                              JexBelvontaineExpressionSubRateParams* /*state*/,
                                              JexBelvontaineExpressionAudioRateParams* block)
{
    // The mode decides how modulation acts on the expression, and mExpressionState is handed over
    // for the call to use. The result is Q30, where 1073741824 is 1.0.
    const int32_t v = mExpression.GetExpressionValueWithModulationsNormalizedQ30(mExpressionModulationMode,
                                                                                 data, mExpressionState);
    const float g = GetTrimDescriptor().GetLevelWithModulationsFloat(
        mTrim.GetInt(), mTrim.GetModulationsSumNormalizedQ30(data));
    // The product is formed in double because a float cannot hold all the bits of a Q30 number.
    // Half expression at 0 dB is 0.5 times 1.0, or 268435456.
    block->gain = JexBelvontaineExpressionImpl::ToQ29(static_cast<double>(v) / 1073741824.0 * g);
}
} // namespace Quorvane
