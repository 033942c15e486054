/*
 * Turns the depth, LFO frequency and shimmer of an ensemble chorus into the integer words of its
 * 48-byte audio-rate block. Each row of kRows pairs a parameter with one block offset and one
 * conversion, and DoProcessSubRate has the table write those words on each call. The fast LFO rate
 * is a second word made from the same frequency, so it can't be a row's word and is written on its
 * own, beside six constants.
 */
#include "SubRate/Fx/Ensemble/EffectEnsemble.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectEnsembleImpl
{
LinearLfoFrequencyParameterDescriptor* Frequency()
{
    // The parameter counts thousandths of a hertz: the range is 5 to 500, and the default of 250
    // is 0.25 Hz.
    static LinearLfoFrequencyParameterDescriptor descriptor("Ensemble LFO Frequency", 0.005f, 0.5f, true);
    return &descriptor;
}
constinit const SharedInstance<LinearLfoFrequencyParameterDescriptor> kFrequency{[] { return Frequency(); }};

int32_t FastRateWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectEnsemble::FastRateWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t ShimmerWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectEnsemble::ShimmerWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14Ver3(parameter.GetValueWithModulationsQ14(data));
}

constexpr int kSlowRate = offsetof(EnsembleAudioRateParams, slowRate);
constexpr int kShimmer = offsetof(EnsembleAudioRateParams, shimmer);
constexpr int kDepth = offsetof(EnsembleAudioRateParams, depth);
} // namespace EffectEnsembleImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectEnsemble::kRows[] = {
    {EffectMember<&EffectEnsemble::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(2), EffectEnsembleImpl::kDepth, &EffectEnsembleImpl::DepthWord},
    {EffectMember<&EffectEnsemble::mFrequency>, "LFO Frequency", EffectEnsembleImpl::kFrequency, 250,
     Stored(3), EffectEnsembleImpl::kSlowRate, &EffectWord::PhaseStep},
    {EffectMember<&EffectEnsemble::mShimmer>, "LFO Shimmer", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(4), EffectEnsembleImpl::kShimmer, &EffectEnsembleImpl::ShimmerWordOf},
};
const EffectParameterTable EffectEnsemble::kParameters{kRows};

EffectEnsemble::EffectEnsemble(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    // Called here and not in the base constructor, because the parameter members don't exist until
    // the base is built.
    RegisterParameters();
}

EffectEnsemble::~EffectEnsemble() = default;

int32_t EffectEnsemble::FastRateWord(int32_t frequencyQ14)
{
    // 70 x v / 3 in integers, toward zero.
    const int64_t fast = static_cast<int64_t>(frequencyQ14) * 70 / 3;
    // At 250 the fast rate is 5833.3 thousandths of a hertz, which gives the word 521957.
    return EffectFixedPoint::PhaseStepFromMilliHertzQ14(SaturateToInt32(fast));
}

int32_t EffectEnsemble::ShimmerWord(int32_t shimmerQ14)
{
    const float shimmer = static_cast<float>(shimmerQ14) / 16384.0f;
    // Zero needs its own case: the line below has an offset of about 154, so the word jumps from 0
    // to above 154.0 in Q16 as soon as shimmer leaves zero. At 1 percent it is 163.835, or
    // 10737091.
    if (shimmer == 0.0f)
        return 0;
    return EffectFixedPoint::FloatToFixed((1540049.0f + shimmer * 98301.0f) / 10000.0f, 16);
}

void EffectEnsemble::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<EnsembleAudioRateParams*>(block);
    p->fixed8 = 0x3FFFFFFF;
    p->fixed20 = static_cast<int32_t>(0xC0000000u);
    p->fixed24 = 0x40000000;
    p->fixed28 = 0x3FFFFFFF;
    p->fixed36 = 960;
    p->fixed40 = 0x59970000;
    WriteParameterWords(data, block);
    p->fastRate = EffectEnsembleImpl::FastRateWordOf(mFrequency, data);
}
} // namespace Quorvane
