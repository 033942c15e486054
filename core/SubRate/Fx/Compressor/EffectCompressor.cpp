/*
 * Supplies what sets the compressor apart from the shared dynamics base: its parameter rows, its
 * descriptors and its static curve. The descriptors live in one object built on first use, and
 * each handle points at a member of it, so the rows and the parameters share the same instances.
 * The constructor registers the rows once, and after that the base's sub-rate tick calls
 * WriteStaticCurve, which turns the modulated threshold, knee and ratio into the five curve words
 * of the block.
 */
#include "SubRate/Fx/Compressor/EffectCompressor.h"

#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectCompressorImpl
{
// A function-local static is built on the first call, so a caller in another source file cannot
// meet it unbuilt whatever the order of static initialisation. The strings follow the field order
// of Names, because the initialiser is positional.
DynamicsSideChainDescriptors* GetDynamicsSideChainDescriptors()
{
    static DynamicsSideChainDescriptors descriptors(
        {"Compressor Envelope Select", "Compressor Side Eq Type", "Compressor Envelope Detection Mode",
         "Compressor Threshold", "Compressor Soft Knee", "Compressor Gain Adjust", "Compressor Frequency"});
    return &descriptors;
}

// constinit makes the compiler reject a handle that would need run-time initialisation, so all
// seven are ready before any dynamic initialiser uses them.
constinit const SharedInstance<CompressorEnvelopeTypeParameterDescriptor> kEnvelopeSelect{
    [] { return &GetDynamicsSideChainDescriptors()->envelopeSelect; }};
constinit const SharedInstance<CompressorSideEqTypeParameterDescriptor> kSideEqType{
    [] { return &GetDynamicsSideChainDescriptors()->sideEqType; }};
constinit const SharedInstance<EnvelopeDetectionModeParameterDescriptor> kDetectionMode{
    [] { return &GetDynamicsSideChainDescriptors()->detectionMode; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kThreshold{
    [] { return &GetDynamicsSideChainDescriptors()->threshold; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kKnee{
    [] { return &GetDynamicsSideChainDescriptors()->knee; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kGainAdjust{
    [] { return &GetDynamicsSideChainDescriptors()->gainAdjust; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kFrequency{
    [] { return &GetDynamicsSideChainDescriptors()->frequency; }};
} // namespace EffectCompressorImpl

// {member, name, descriptor, default, stored field}
const EffectParameterRow EffectCompressor::kRows[] = {
    {EffectMember<&EffectCompressor::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectCompressor::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(15)},
    {EffectMember<&EffectCompressor::mEnvelopeSelect>, "Envelope Select",
     EffectCompressorImpl::kEnvelopeSelect, 0, Stored(3)},
    {EffectMember<&EffectCompressor::mEnvelopeControlTrim>, "Envelope Control Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(4)},
    {EffectMember<&EffectCompressor::mDetectionMode>, "Detection Mode", EffectCompressorImpl::kDetectionMode,
     0, Stored(5)},
    {EffectMember<&EffectCompressor::mSideChainMonitor>, "Side-Chain Monitor",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(6)},
    {EffectMember<&EffectCompressor::mEqOnOff>, "EQ On/Off", BoolParameterDescriptor::ModulatableInstance, 0,
     Stored(7, 1)},
    {EffectMember<&EffectCompressor::mEqType>, "EQ Type", EffectCompressorImpl::kSideEqType,
     CompressorSideEqTypeParameterDescriptor::LowPass, Stored(7, 2)},
    {EffectMember<&EffectCompressor::mEqFrequency>, "EQ Frequency", EffectCompressorImpl::kFrequency, 80,
     Stored(7, 3)},
    {EffectMember<&EffectCompressor::mEqQ>, "EQ Q", EQMajorParameterDescriptors::QInstance, 50, Stored(7, 4)},
    {EffectMember<&EffectCompressor::mRatio>, "Ratio", CompressionRatioParameterDescriptor::Instance, 40,
     Stored(8)},
    {EffectMember<&EffectCompressor::mThreshold>, "Threshold", EffectCompressorImpl::kThreshold, -200,
     Stored(9)},
    {EffectMember<&EffectCompressor::mKnee>, "Soft Knee Width", EffectCompressorImpl::kKnee, 200, Stored(10)},
    {EffectMember<&EffectCompressor::mAttack>, "Attack", EnvelopeAttackParameterDescriptor::Instance, 4500,
     Stored(11)},
    {EffectMember<&EffectCompressor::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance, 500,
     Stored(12)},
    {EffectMember<&EffectCompressor::mLookahead>, "Lookahead", BoolParameterDescriptor::ModulatableInstance,
     0, Stored(13)},
    {EffectMember<&EffectCompressor::mGainAdjust>, "Gain Adjust", EffectCompressorImpl::kGainAdjust, 50,
     Stored(14)},
};
const EffectParameterTable EffectCompressor::kParameters{kRows, kSideChainDynamicsRecallOrder};

EffectCompressor::EffectCompressor(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : SideChainDynamicsEffect(configuration, algorithm)
{
    // Runs in the body because the base and its parameter members must exist before rows can refer
    // to them. It also adds the meter last and sets the first enabled states of the EQ parameters.
    RegisterSideChainChildren();
}

// The knee lies symmetrically around the threshold. The defaults, -20 dB and 20 dB wide, give a
// start of -30 dB and an end of -10 dB, both in Q21.
void EffectCompressor::WriteStaticCurve(const ModulationSourceData* data, CompressorAudioRateParams& p) const
{
    const float t = DynamicsSideChain::Tenths(mThreshold, data);
    const float w = DynamicsSideChain::Tenths(mKnee, data);
    // Ratio 40 means 4 : 1, whose inverse is 536870912 in Q31, so the slope is 1610612735, or 3/4.
    // At 1 : 1 the inverse equals kQ31Max and the slope is exactly 0.
    const int32_t inverse = CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(
        mRatio.GetValueWithModulationsQ14(data));
    const int32_t slope = kQ31Max - inverse;
    p.curve[0] = EffectFixedPoint::FloatToFixed(w, 21);
    p.curve[1] = EffectFixedPoint::FloatToFixed(t - 0.5f * w, 21);
    p.curve[4] = slope;
    p.curve[2] = EffectFixedPoint::FloatToFixed(t + 0.5f * w, 21);
    // As the factor of a squared distance into the knee, slope / 2w yields slope * w / 2 at the
    // knee's end, which is what a straight line from the threshold has there. A hard knee has no
    // such factor and would divide by zero, and a very narrow one can exceed 32 bits, hence the
    // saturation.
    p.curve[3] = w == 0.0f ? 0 : SaturatingFloatToInt32(static_cast<float>(slope) / (w + w));
}
} // namespace Quorvane
