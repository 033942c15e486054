/*
 * Defines the expander's parameters and computes its static gain curve. Registration and the
 * recall order come from the side-chain dynamics code it builds on; what is specific here is the
 * ratio parameter, with its own text and storage forms, and WriteStaticCurve. Ratio, threshold and
 * knee are held as integer tenths, turned into floats for the curve and written as Q21 words.
 */
#include "SubRate/Fx/Expander/EffectExpander.h"

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectExpanderImpl
{
std::string ExpansionRatioToText(const DecimalNumberParameterTextConverter& decimal, int value)
{
    // The qualified name calls the decimal converter's own function without virtual dispatch, even
    // when the object passed in overrides it.
    return decimal.DecimalNumberParameterTextConverter::ConvertValueToText(value) + " : 1";
}

// Splits at the colon and converts just the first part, so "2.5 : 1" and "2.5" read alike. Empty
// parts are dropped, which makes ": 4" read as 4.
int ExpansionRatioFromText(const DecimalNumberParameterTextConverter& decimal, const std::string& text)
{
    const Poco::StringTokenizer tokens(
        text, ":", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    // Text with nothing but blanks and colons leaves no part to read. The 0 returned is below the
    // lowest ratio value of 10 and is not limited here.
    if (tokens.count() == 0)
        return 0;
    return decimal.DecimalNumberParameterTextConverter::ConvertTextToValue(Poco::toUpper(tokens[0]));
}

// Stores tenths as a plain ratio, so 25 becomes 2.5. A value of another type is stored as 0.
ParameterValue ExpansionRatioToStorage(const ParameterValue& value)
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return ParameterValue(0.0f);
    return ParameterValue(static_cast<float>(value.GetInt32()) / 10.0f);
}

ParameterValue ExpansionRatioFromStorage(const ParameterValue& stored)
{
    if (stored.GetType() != ParameterValue::TypeFloat)
        return ParameterValue(0);
    const float x = stored.GetFloat();
    // The comparison comes before the multiplication, so a huge float never reaches the integer
    // conversion; 10 and above become 100, and so does NaN, for which the comparison is false.
    // Below that, 2.5 gives 25. There is no lower limit here: 0.5 gives 5.
    return ParameterValue(x < 10.0f ? RoundToEvenInt32(x * 10.0f) : 100);
}

struct ExpanderDescriptors
{
    // In the order the expander's file builds them.
    ExpanderEnvelopeTypeParameterDescriptor envelopeSelect{"Expander Envelope Select"};
    ExpanderSideEqTypeParameterDescriptor sideEqType{"Expander Side Eq Type"};
    ExpansionRatioParameterDescriptor ratio{"Expansion Ratio"};
    EnvelopeDetectionModeParameterDescriptor detectionMode{"Expander Envelope Detection Mode"};
    // The defaults in kRows are tenths of these units: a threshold of -240 is -24 dB and a knee of
    // 200 is 20 dB.
    GainDecibelParameterDescriptor threshold{"Expander Threshold", -40.0f, 0.0f, true};
    GainDecibelParameterDescriptor knee{"Expander Soft Knee", 0.0f, 30.0f, true};
    MinusInfinityGainDecibelParameterDescriptor gainAdjust{"Expander Gain Adjust", 24.0f, true};
    // Steps of one hertz, unlike the tenths above, so the default of 100 in kRows is 100 Hz.
    LinearFrequencyParameterDescriptor<1> frequency{"Expander Frequency", 20.0f, 20000.0f, true};
};

ExpanderDescriptors* GetExpanderDescriptors()
{
    // Built on the first call and then shared. All eight descriptors are built together, in member
    // order, whichever handle asks first.
    static ExpanderDescriptors descriptors;
    return &descriptors;
}

// Each handle is initialized at compile time and reaches its descriptor through a function, so
// kRows can refer to it without depending on the order of static initialization across source
// files.
constinit const SharedInstance<ExpanderEnvelopeTypeParameterDescriptor> kEnvelopeSelect{
    [] { return &GetExpanderDescriptors()->envelopeSelect; }};
constinit const SharedInstance<ExpanderSideEqTypeParameterDescriptor> kSideEqType{
    [] { return &GetExpanderDescriptors()->sideEqType; }};
constinit const SharedInstance<ExpansionRatioParameterDescriptor> kRatio{
    [] { return &GetExpanderDescriptors()->ratio; }};
constinit const SharedInstance<EnvelopeDetectionModeParameterDescriptor> kDetectionMode{
    [] { return &GetExpanderDescriptors()->detectionMode; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kThreshold{
    [] { return &GetExpanderDescriptors()->threshold; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kKnee{
    [] { return &GetExpanderDescriptors()->knee; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kGainAdjust{
    [] { return &GetExpanderDescriptors()->gainAdjust; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kFrequency{
    [] { return &GetExpanderDescriptors()->frequency; }};
} // namespace EffectExpanderImpl

// Both converters are constant-initialized, so they are complete before any descriptor constructor
// takes their addresses.
constinit const SpecialValueTextConverter ExpansionRatioParameterDescriptor::sTextConverter{
    10, EffectExpanderImpl::ExpansionRatioToText, EffectExpanderImpl::ExpansionRatioFromText};
constinit const SpecialValueStorageConverter ExpansionRatioParameterDescriptor::sStorageConverter{
    EffectExpanderImpl::ExpansionRatioToStorage, EffectExpanderImpl::ExpansionRatioFromStorage};

ExpansionRatioParameterDescriptor::ExpansionRatioParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<10>(name, 1.0f, 10.0f, &sTextConverter, &sStorageConverter, true)
{
    // Added in the body because the limits come from the base class, which has to be built first.
    // The taper runs from the lowest ratio, 1.0, at position 0 to the highest, 10.0, at position
    // 1.
    mTaper.AddBreakPoint(0.0f, GetMinValueAsParameterValue());
    mTaper.AddBreakPoint(1.0f, GetMaxValueAsParameterValue());
}

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectExpander::kRows[] = {
    {EffectMember<&EffectExpander::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectExpander::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(15)},
    {EffectMember<&EffectExpander::mEnvelopeSelect>, "Envelope Select", EffectExpanderImpl::kEnvelopeSelect,
     0, Stored(3)},
    {EffectMember<&EffectExpander::mEnvelopeControlTrim>, "Envelope Control Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(4)},
    {EffectMember<&EffectExpander::mDetectionMode>, "Detection Mode", EffectExpanderImpl::kDetectionMode, 0,
     Stored(5)},
    {EffectMember<&EffectExpander::mSideChainMonitor>, "Side-Chain Monitor",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(6)},
    {EffectMember<&EffectExpander::mEqOnOff>, "EQ On/Off", BoolParameterDescriptor::ModulatableInstance, 0,
     Stored(7, 1)},
    {EffectMember<&EffectExpander::mEqType>, "EQ Type", EffectExpanderImpl::kSideEqType,
     ExpanderSideEqTypeParameterDescriptor::BandPass, Stored(7, 2)},
    {EffectMember<&EffectExpander::mEqFrequency>, "EQ Frequency", EffectExpanderImpl::kFrequency, 100,
     Stored(7, 3)},
    {EffectMember<&EffectExpander::mEqQ>, "EQ Q", EQMajorParameterDescriptors::QInstance, 50, Stored(7, 4)},
    {EffectMember<&EffectExpander::mRatio>, "Ratio", EffectExpanderImpl::kRatio, 20, Stored(8)},
    {EffectMember<&EffectExpander::mThreshold>, "Threshold", EffectExpanderImpl::kThreshold, -240, Stored(9)},
    {EffectMember<&EffectExpander::mKnee>, "Soft Knee Width", EffectExpanderImpl::kKnee, 200, Stored(10)},
    {EffectMember<&EffectExpander::mAttack>, "Attack", EnvelopeAttackParameterDescriptor::Instance, 200,
     Stored(11)},
    {EffectMember<&EffectExpander::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance, 1000,
     Stored(12)},
    {EffectMember<&EffectExpander::mLookahead>, "Lookahead", BoolParameterDescriptor::ModulatableInstance, 0,
     Stored(13)},
    {EffectMember<&EffectExpander::mGainAdjust>, "Gain Adjust", EffectExpanderImpl::kGainAdjust, 50,
     Stored(14)},
};
// The recall order is shared and not defined here, and its entries are row positions, so the rows
// of kRows have to stay in the order it expects. The rows have no block offsets; the curve words
// come from WriteStaticCurve.
const EffectParameterTable EffectExpander::kParameters{kRows, kSideChainDynamicsRecallOrder};

EffectExpander::EffectExpander(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : SideChainDynamicsEffect(configuration, algorithm)
{
    RegisterSideChainChildren();
}

// Reads threshold t, knee width w and ratio r with their modulations and writes five Q21 words.
// With the defaults t = -24, w = 20 and r = 2, they stand for 20, -14, -34, 0.025 and -1: the
// width, the upper and lower knee edges, the knee factor and the slope term 1 - r.
void EffectExpander::WriteStaticCurve(const ModulationSourceData* data, CompressorAudioRateParams& p) const
{
    const float t = DynamicsSideChain::Tenths(mThreshold, data);
    const float w = DynamicsSideChain::Tenths(mKnee, data);
    const float r = DynamicsSideChain::Tenths(mRatio, data);
    p.curve[0] = EffectFixedPoint::FloatToFixed(w, 21);
    p.curve[1] = EffectFixedPoint::FloatToFixed(t + 0.5f * w, 21);
    p.curve[2] = EffectFixedPoint::FloatToFixed(t - 0.5f * w, 21);
    // A hard knee has no width to divide by, so the factor is set to 0; both knee edges then fall
    // on the threshold. At a ratio of 1 this word and the next are 0 as well.
    p.curve[3] = w == 0.0f ? 0 : EffectFixedPoint::FloatToFixed(-(1.0f - r) / (w + w), 21);
    p.curve[4] = EffectFixedPoint::FloatToFixed(1.0f - r, 21);
}
} // namespace Quorvane
