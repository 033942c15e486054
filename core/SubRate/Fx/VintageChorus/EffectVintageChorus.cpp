/*
 * Turns four parameters into the words of a small chorus block. There is no sub-rate override
 * here: the table gives each row a block offset and a conversion, and the base class does the
 * writing, storing and recalling. Speed becomes a phase step and output mode its plain value,
 * while depth and manual go through the two static conversions at the end, which take Q30 and
 * return saturated Q31.
 */
#include "SubRate/Fx/VintageChorus/EffectVintageChorus.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"
#include "SubRate/Fx/BlackChorus/BlackChorusDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

namespace Quorvane
{
namespace EffectVintageChorusImpl
{
// Built on first use.
OutputModeParameterDescriptor* OutputMode()
{
    static OutputModeParameterDescriptor descriptor("Vintage Chorus Output Mode");
    return &descriptor;
}
constinit const SharedInstance<OutputModeParameterDescriptor> kOutputMode{[] { return OutputMode(); }};

int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectVintageChorus::InvertedDepthWord(parameter.GetValueWithModulationsNormalizedQ30(data));
}

int32_t ManualWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectVintageChorus::ManualWord(parameter.GetValueWithModulationsNormalizedQ30(data));
}

// Byte offsets 8, 12, 16 and 20, asserted in the header; the rows pass them on as the place to
// write.
constexpr int kRateOffset = offsetof(VintageChorusAudioRateParams, rate);
constexpr int kDepthOffset = offsetof(VintageChorusAudioRateParams, invertedDepth);
constexpr int kManualOffset = offsetof(VintageChorusAudioRateParams, manual);
constexpr int kOutputModeOffset = offsetof(VintageChorusAudioRateParams, outputMode);
} // namespace EffectVintageChorusImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectVintageChorus::kRows[] = {
    {EffectMember<&EffectVintageChorus::mSpeed>, "Speed",
     RQ1VoiceModelParameterDescriptors::EffectLfoFrequencyInstance, 480, Stored(2),
     EffectVintageChorusImpl::kRateOffset, &EffectWord::PhaseStep},
    {EffectMember<&EffectVintageChorus::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 58,
     Stored(3), EffectVintageChorusImpl::kDepthOffset, &EffectVintageChorusImpl::DepthWord},
    {EffectMember<&EffectVintageChorus::mManual>, "Manual",
     RQ1VoiceModelParameterDescriptors::EffectKnobInstance, 0, Stored(4),
     EffectVintageChorusImpl::kManualOffset, &EffectVintageChorusImpl::ManualWordOf},
    {EffectMember<&EffectVintageChorus::mOutputMode>, "Output Mode", EffectVintageChorusImpl::kOutputMode, 0,
     Stored(5), EffectVintageChorusImpl::kOutputModeOffset, &EffectWord::Value},
};
// No recall order is given, unlike the effects whose tables carry one.
const EffectParameterTable EffectVintageChorus::kParameters{kRows};

EffectVintageChorus::EffectVintageChorus(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    // The rows cover all the parameters this class adds, so nothing is registered by hand.
    RegisterParameters();
}

EffectVintageChorus::~EffectVintageChorus() = default;

// A depth of 58 % gives 0.42 in Q31, and full depth gives 0.
int32_t EffectVintageChorus::InvertedDepthWord(int32_t depthQ30)
{
    // 1.0 - 0 is 0x40000000 in Q30, one past the Q31 range once doubled.
    return EffectFixedPoint::SaturatingDouble(int64_t{0x40000000} - depthQ30);
}

int32_t EffectVintageChorus::ManualWord(int32_t manualQ30)
{
    // Widened to 64 bits because the square of 1.0 in Q30 is 2^60.
    const int64_t x = int64_t{0x40000000} - manualQ30;
    // The product is Q60, and the shift brings it back to Q30. Manual at one half: x is 2^29, its
    // square 2^58, shifted 2^28, doubled 2^29, which is 0.25 in Q31.
    const int32_t squareQ30 = EffectFixedPoint::Wrap32((x * x) >> 30);
    // With manual at 0 the square is 2^30, whose double is one past the range, so it saturates to
    // 0x7FFFFFFF.
    return EffectFixedPoint::SaturatingDouble(squareQ30);
}
} // namespace Quorvane
