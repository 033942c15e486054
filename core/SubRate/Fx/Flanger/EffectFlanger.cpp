/*
 * Holds the flanger's parameter table, the conversions from parameter values to DSP words, and the
 * block each tick starts from. The first four table rows carry a block offset and a conversion.
 * The sweep rows have neither: they only tie a member to its descriptor, default and stored field.
 * Delays become whole samples through Samples, which both the plain delay word and the sweep's
 * channel words use, so the two agree.
 */
#include "SubRate/Fx/Flanger/EffectFlanger.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

#include <cstring>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectFlangerImpl
{
// The delay counts tenths of a millisecond: 0 to 0.05 s is 0 to 500, and a default of 80 is 8 ms.
struct FlangerDescriptors
{
    LinearTimeParameterDescriptor<1000> attack{"Flanger Attack", 0.01f, 100.0f, nullptr, true};
    ScaledValueParameterDescriptor<1> threshold{"EG Trigger Threshold", 0.0f, 100.0f, nullptr, true};
    DelayTimeParameterDescriptor<10000> delay{"Flanger Delay Time", 0.0f, 0.05f};
};
// Built on the first call, so the handles below do not depend on the order in which source files
// initialise.
FlangerDescriptors* GetFlangerDescriptors()
{
    static FlangerDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<LinearTimeParameterDescriptor<1000>> kFlangerAttack{
    [] { return &GetFlangerDescriptors()->attack; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kFlangerThreshold{
    [] { return &GetFlangerDescriptors()->threshold; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kFlangerDelay{
    [] { return &GetFlangerDescriptors()->delay; }};

int32_t FlangerDelayWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // A delay of 0 still gives 1; 500 is 50 ms, 2400 samples, and gives 2401.
    return EffectFlanger::Samples(parameter.GetValueWithModulationsQ14(data)) + 1;
}

int32_t FlangerDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The coefficient is not proportional to the percentage: 50 gives 102, 100 gives 480.
    return EffectUtil::CalcDepthCoefFromValueQ14(parameter.GetValueWithModulationsQ14(data));
}

// Bytes 8 to 139 as every tick starts them; the sweep words are the "EG"
// words of the default delays.
FlangerAudioRateParams FlangerInitialBlock()
{
    // Value initialisation zeroes the words that are not set below.
    FlangerAudioRateParams p{};
    p.fixed24 = kQ31Max;
    // The default delays 5 and 10 are 24 and 48 samples, plus one each. The tops 80 and 70 are 384
    // and 336 samples, so the spans are 384 - 24 = 360 and 336 - 48 = 288.
    p.sweep.bottomLeft = 25;
    p.sweep.bottomRight = 49;
    p.sweep.envelopeRangeLeft = 360;
    p.sweep.envelopeRangeRight = 288;
    // The word of an open gate, the same one a source above its threshold gives.
    p.sweep.trigger = 0x40000000;
    p.sweep.attack = 0x27740000;
    p.lfo = EffectSweep::IdleLfo();
    return p;
}

constexpr int kFlangerDelay8 = offsetof(FlangerAudioRateParams, delay);
constexpr int kFlangerDepth = offsetof(FlangerAudioRateParams, depth);
constexpr int kFlangerFeedback = offsetof(FlangerAudioRateParams, feedback);
constexpr int kFlangerHighDamping = offsetof(FlangerAudioRateParams, highDamping);
} // namespace EffectFlangerImpl

using namespace EffectFlangerImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectFlanger::kRows[] = {
    {EffectMember<&EffectFlanger::mDelayTime>, "Delay Time", kFlangerDelay, 0, Stored(2), kFlangerDelay8,
     &FlangerDelayWord},
    {EffectMember<&EffectFlanger::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(3), kFlangerDepth, &FlangerDepthWord},
    {EffectMember<&EffectFlanger::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance, -50,
     Stored(4), kFlangerFeedback, &EffectWord::Q31},
    {EffectMember<&EffectFlanger::mHighDamping>, "High Damping", PercentParameterDescriptor::UnsignedInstance,
     0, Stored(5), kFlangerHighDamping, &EffectWord::Q31},
    {EffectMember<&EffectFlanger::mSweepMode>, "Sweep Mode",
     EffectOwnLfoParameterDescriptors::SweepModeInstance, EffectSweep::Lfo, Stored(6)},
    // The LFO child comes here.
    {EffectMember<&EffectFlanger::mTriggerSource>, "EG Trigger Source", {}, 0, Stored(16)},
    {EffectMember<&EffectFlanger::mThreshold>, "EG Trigger Threshold", kFlangerThreshold, 50, Stored(15)},
    {EffectMember<&EffectFlanger::mAttack>, "EG Attack", kFlangerAttack, 30, Stored(12)},
    {EffectMember<&EffectFlanger::mDecay>, "EG Decay",
     EnvelopeFollowerLargeRangeParameterDescriptor::UnsignedDefaultInstance, 500, Stored(13)},
    {EffectMember<&EffectFlanger::mModulationValue>, "Modulation Value",
     PercentParameterDescriptor::SignedInstance, 0, Stored(7)},
    {EffectMember<&EffectFlanger::mLeftBottom>, "Left Delay Bottom", kFlangerDelay, 5, Stored(8)},
    {EffectMember<&EffectFlanger::mLeftTop>, "Left Delay Top", kFlangerDelay, 80, Stored(9)},
    {EffectMember<&EffectFlanger::mRightBottom>, "Right Delay Bottom", kFlangerDelay, 10, Stored(10)},
    {EffectMember<&EffectFlanger::mRightTop>, "Right Delay Top", kFlangerDelay, 70, Stored(11)},
};
// Recalled with the delays before the envelope, the trigger last.
constexpr uint8_t kFlangerRecallOrder[] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 7, 8, 5, 6};
// The recall order holds row indexes, so moving or inserting a row means renumbering it. It takes
// the stored fields 2 to 13 in ascending order, then 16 (the source) before 15 (the threshold).
const EffectParameterTable EffectFlanger::kParameters{kRows, kFlangerRecallOrder};

EffectFlanger::EffectFlanger(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : SweptEffect(configuration, algorithm, -50, 0.5f, -50, 180)
{
    // This has to wait for the constructor body: both parameters are members of this class and are
    // built only after the base.
    RegisterSweep(mDelayTime, mDepth);
}

// Members are destroyed before the base destructor runs, so children still linked then would be
// dangling.
EffectFlanger::~EffectFlanger()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t EffectFlanger::Samples(int32_t delayQ14)
{
    // 80 arrives as 80 * 16384 = 1310720 and gives 384 samples.
    return EffectFixedPoint::SampleCountFromTimeQ14(delayQ14, 10000);
}

EffectSweep::Channel EffectFlanger::ChannelWords(int32_t bottomQ14, int32_t topQ14)
{
    // The span is the difference of two whole sample counts, so bottom plus span lands exactly on
    // the top. The plus one goes to the bottom alone, as it would cancel out in the span.
    return {Samples(bottomQ14) + 1, Samples(topQ14) - Samples(bottomQ14)};
}

const FlangerAudioRateParams& EffectFlanger::InitialBlock()
{
    // Built on the first call; later calls return the same block.
    static const FlangerAudioRateParams block = FlangerInitialBlock();
    return block;
}
} // namespace Quorvane
