/*
 * Turns the detune settings into the words of the effect's slot record on a sub-rate tick. The row
 * table ties a parameter to its descriptor, default and stored field and, where one parameter
 * makes one word, to a block offset and a conversion. DoProcessSubRate has the table's words
 * written first, then adds the two words that both derive from the pitch shift.
 */
#include "SubRate/Fx/Detune/EffectDetune.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MathUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectDetuneImpl
{
struct DetuneDescriptors
{
    CentsParameterDescriptorTemplate<1> pitchShift{"Detune Pitch Shift", -100.0f, 100.0f, true};
    DelayTimeParameterDescriptor<1000> delayTime{"Detune Delay Time", 0.0f, 1.0f};
};
// Built on the first call. The constinit instances below are given only a function that comes
// here, so static tables can name them without depending on the order in which sources are
// initialised.
DetuneDescriptors* GetDetuneDescriptors()
{
    static DetuneDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<CentsParameterDescriptorTemplate<1>> kPitchShift{
    [] { return &GetDetuneDescriptors()->pitchShift; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kDelayTime{
    [] { return &GetDetuneDescriptors()->delayTime; }};

// The linear level as Q30.
int32_t InputLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 0 dB is level 1.0 and gives 0x40000000; Q30 leaves room for levels up to just under 2.0.
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}

// Seconds times 48000, as Q14 samples.
int32_t DelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The parameter counts milliseconds and Q14 adds a factor of 16384, hence the divisor 1000 *
    // 16384. At 1000 ms this gives 1.0 s, 48000 samples and the word 48000 * 16384 = 786432000.
    const float seconds = static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384000.0f;
    return EffectFixedPoint::FloatToFixed(seconds * EffectFixedPoint::kSampleRate, 14);
}

constexpr int kInputLevel = offsetof(DetuneAudioRateParams, inputLevel);
constexpr int kDelay = offsetof(DetuneAudioRateParams, delay);
constexpr int kFeedback = offsetof(DetuneAudioRateParams, feedback);
constexpr int kHighDamping = offsetof(DetuneAudioRateParams, highDamping);
} // namespace EffectDetuneImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDetune::kRows[] = {
    {EffectMember<&EffectDetune::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0, Stored(2),
     EffectDetuneImpl::kInputLevel, &EffectDetuneImpl::InputLevelWord},
    {EffectMember<&EffectDetune::mPitchShift>, "Pitch Shift", EffectDetuneImpl::kPitchShift, 20, Stored(3)},
    {EffectMember<&EffectDetune::mDelayTime>, "Delay Time", EffectDetuneImpl::kDelayTime, 0, Stored(4),
     EffectDetuneImpl::kDelay, &EffectDetuneImpl::DelayWord},
    {EffectMember<&EffectDetune::mFeedback>, "Delay Feedback", PercentParameterDescriptor::SignedInstance, 0,
     Stored(5), EffectDetuneImpl::kFeedback, &EffectWord::Q31},
    {EffectMember<&EffectDetune::mHighDamping>, "Delay High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(6), EffectDetuneImpl::kHighDamping,
     &EffectWord::Q31},
};
// "Pitch Shift" has neither offset nor conversion, because it feeds two words at once.
const EffectParameterTable EffectDetune::kParameters{kRows};

EffectDetune::EffectDetune(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    // Must run here, not in the base constructor: the rows point at members that are constructed
    // only after the base.
    RegisterParameters();
}

EffectDetune::~EffectDetune() = default;

float EffectDetune::Slope(int32_t centsQ14)
{
    // r = 2^(cents / 1200) from the table, the octaves as Q30.
    const float octaves = static_cast<float>(centsQ14) / 16384.0f / 1200.0f;
    const float r = MathUtil::Exp2Fixed(EffectFixedPoint::FloatToFixed(octaves, 30), 30);
    // +100 cents is 1/12 octave, so r is about 1.0595 and the slope about -0.000058. Shifts up are
    // negative, shifts down positive.
    return (1.0f - r) * 2.0f * (1.0f / 2048.0f);
}

void EffectDetune::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<DetuneAudioRateParams*>(block);
    WriteParameterWords(data, block);
    const float slope = Slope(mPitchShift.GetValueWithModulationsQ14(data));
    p->slope = FloatToQ31(slope);
    // A slope too small for its word still counts as a shift.
    p->noShift = slope == 0.0f ? kQ31Max : 0;
}
} // namespace Quorvane
