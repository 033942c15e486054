/*
 * Turns the decimator's parameters into a block of fixed-point words on each sub-rate tick. The
 * row table ties each parameter to its name, descriptor, default and stored field, and three rows
 * also carry a block offset and a conversion. DoProcessSubRate writes those rows first, then fills
 * in what needs more than one conversion: two words from one frequency, the bit count and the
 * LFO's sub-block. Store and Recall use the same table and pass the LFO its own nested message.
 */
#include "SubRate/Fx/Decimator/EffectDecimator.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectDecimatorImpl
{
// Built on first use and shared by every instance.
struct DecimatorDescriptors
{
    // The upper limit equals the engine rate, so at the top the ratio word is 0x40000000 and the
    // pre low-pass word is 0.
    LinearFrequencyParameterDescriptor<1> samplingFrequency{"Decimator Sampling Frequency", 1000.0f, 48000.0f,
                                                            true};
    ScaledValueParameterDescriptor<1> bit{"Decimator Bit", 4.0f, 24.0f, nullptr, true};
};
DecimatorDescriptors* GetDecimatorDescriptors()
{
    static DecimatorDescriptors descriptors;
    return &descriptors;
}
// Constant-initialized with only a getter, so the row table can refer to it without the
// descriptors having been built yet.
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kSamplingFrequency{
    [] { return &GetDecimatorDescriptors()->samplingFrequency; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kBit{
    [] { return &GetDecimatorDescriptors()->bit; }};

int32_t DecimatorLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectDelayUtil::LevelWord(parameter, data);
}

// The conversion is piecewise: a depth of 40 gives about 1/7 of full scale, 80 about 3/7 and 100
// full scale.
int32_t DecimatorDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14Ver2(parameter.GetValueWithModulationsQ14(data));
}

constexpr int kDecimatorHighDamping = offsetof(DecimatorAudioRateParams, highDamping);
constexpr int kDecimatorLevel = offsetof(DecimatorAudioRateParams, level);
constexpr int kDecimatorDepth = offsetof(DecimatorAudioRateParams, depth);
} // namespace EffectDecimatorImpl

using namespace EffectDecimatorImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDecimator::kRows[] = {
    {EffectMember<&EffectDecimator::mPreLowPass>, "Pre LPF", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(2)},
    {EffectMember<&EffectDecimator::mSamplingFrequency>, "Sampling Freq", kSamplingFrequency, 12000,
     Stored(4)},
    {EffectMember<&EffectDecimator::mLfoDepth>, "LFO Depth", PercentParameterDescriptor::UnsignedInstance, 0,
     Stored(5), kDecimatorDepth, &DecimatorDepthWord},
    // The "LFO" sits here among the children.
    {EffectMember<&EffectDecimator::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 58, Stored(3), kDecimatorHighDamping, &EffectWord::Q31},
    {EffectMember<&EffectDecimator::mResolution>, "Resolution", kBit, 24, Stored(6)},
    {EffectMember<&EffectDecimator::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance, 0,
     Stored(7), kDecimatorLevel, &DecimatorLevelWord},
};
// Stored messages recall the switch, damping, rate, bits, level, then depth.
const uint8_t EffectDecimator::kRecallOrder[] = {0, 3, 1, 4, 5, 2};
// The recall order holds indices into kRows, so moving or inserting a row means renumbering it.
const EffectParameterTable EffectDecimator::kParameters{kRows, kRecallOrder};

EffectDecimator::EffectDecimator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mLfo("LFO", 0.2f, 0, 0)
{
    RegisterParameters();
    // The lookup needs High Damping to be registered already. Inserting at its index puts the LFO
    // just after LFO Depth.
    AddChildObject(&mLfo, GetIndexOfChildObject(&mHighDamping));
}

EffectDecimator::~EffectDecimator()
{
    // The LFO is a member and is destroyed once this body ends, so it leaves the child list first.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Full rate maps to 1.0 in Q30: 12000 Hz gives a quarter, 0x10000000.
int32_t EffectDecimator::SamplingRatioWord(float hz)
{
    return SaturatingFloatToInt32(hz * 1073741824.0f / EffectFixedPoint::kSampleRate);
}

// The word grows as the rate falls: 12000 Hz gives 0.75 in Q31, 0x60000000.
int32_t EffectDecimator::PreLowPassWord(float hz)
{
    return EffectFixedPoint::FloatToFixed(
        (EffectFixedPoint::kSampleRate - hz) / EffectFixedPoint::kSampleRate, 31);
}

void EffectDecimator::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<DecimatorAudioRateParams*>(block);
    p->fixed24 = kQ31Max;
    WriteParameterWords(data, block);
    // Dividing the Q14 value keeps fractions of a hertz that modulation adds. Both rate words use
    // this one value, so the filter follows the swept rate.
    const float hz = static_cast<float>(mSamplingFrequency.GetValueWithModulationsQ14(data)) / 16384.0f;
    p->samplingRatio = SamplingRatioWord(hz);
    // A switch modulated below 1.0 counts as off.
    const bool preLowPass = (mPreLowPass.GetValueWithModulationsQ14(data) >> 14) != 0;
    p->preLowPass = preLowPass ? PreLowPassWord(hz) : 0;
    p->bits = static_cast<uint8_t>(mResolution.GetValueWithModulations(data));
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectDecimator::Store(TavuProtocolMessage::DecimatorEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// If the nested message is absent, protobuf returns its default instance, so the LFO is still
// recalled, from defaults.
void EffectDecimator::Recall(const TavuProtocolMessage::DecimatorEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
