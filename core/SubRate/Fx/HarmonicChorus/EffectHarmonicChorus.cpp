/*
 * Computes, once per sub-rate tick, the 84-byte parameter block of a chorus that splits its signal
 * into a low and a high band. The row table ties each parameter to its descriptor, default, stored
 * field and, except for the high level, to the block word and conversion that WriteParameterWords
 * uses. DoProcessSubRate lays down a constant initial block, lets the rows replace their words,
 * then fills the two high-band words and the LFO part itself. Store and Recall go through the same
 * table and add the LFO's own message.
 */
#include "SubRate/Fx/HarmonicChorus/EffectHarmonicChorus.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Chorus/EffectChorus.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectHarmonicChorusImpl
{
struct HarmonicChorusDescriptors
{
    // The integer value counts steps of 1/10000 s, so the default of 100 is 10 ms and the top of
    // 500 is 50 ms.
    DelayTimeParameterDescriptor<10000> preDelay{"HarmonicChorus Pre Delay Time", 0.0f, 0.05f};
    LinearFrequencyParameterDescriptor<1> split{"HarmonicChorus High/Low Split Frequency", 40.0f, 15000.0f,
                                                true};
};
// Built on first use.
HarmonicChorusDescriptors* GetDescriptors()
{
    static HarmonicChorusDescriptors descriptors;
    return &descriptors;
}
// constinit sets these wrappers up before any dynamic initialisation, so kRows can refer to them
// whatever the order in which statics are built.
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kPreDelay{
    [] { return &GetDescriptors()->preDelay; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kSplit{
    [] { return &GetDescriptors()->split; }};

int32_t DelayWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectChorus::DelayWord(parameter.GetValueWithModulationsQ14(data));
}

int32_t DepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14(parameter.GetValueWithModulationsQ14(data));
}

int32_t SplitWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectHarmonicChorus::SplitWord(parameter.GetValueWithModulationsQ14(data));
}

// A level of 0 dB gives 0x00800000, which is 1.0 in Q23, and the bottom of the range, -850, gives
// 0.
int32_t LevelQ23(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 23);
}

// The block as every tick starts it; byte 8 is never computed.
HarmonicChorusAudioRateParams InitialBlock()
{
    // Value-initialised, so the two fields not set below, the wet and dry gains, start at 0.
    HarmonicChorusAudioRateParams p{};
    p.fixedGain = kQ31Max;
    p.delay = 160;
    p.feedback = 0x1FFFFFFF;
    p.highDamping = kQ31Max;
    p.split = static_cast<int32_t>(0xFF900000u);
    p.lowLevel = 0x003FFFFF;
    p.highLevel = 0x003FFFFF;
    p.highLevelSign = 0x003FFFFF;
    p.depth = 544;
    p.lfo = EffectChorus::InitialLfoBlock();
    return p;
}
const HarmonicChorusAudioRateParams kInitialBlock = InitialBlock();

constexpr int kDelayOffset = offsetof(HarmonicChorusAudioRateParams, delay);
constexpr int kDepthOffset = offsetof(HarmonicChorusAudioRateParams, depth);
constexpr int kFeedbackOffset = offsetof(HarmonicChorusAudioRateParams, feedback);
constexpr int kDampingOffset = offsetof(HarmonicChorusAudioRateParams, highDamping);
constexpr int kSplitOffset = offsetof(HarmonicChorusAudioRateParams, split);
constexpr int kLowLevelOffset = offsetof(HarmonicChorusAudioRateParams, lowLevel);
} // namespace EffectHarmonicChorusImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectHarmonicChorus::kRows[] = {
    {EffectMember<&EffectHarmonicChorus::mPreDelay>, "Pre Delay", EffectHarmonicChorusImpl::kPreDelay, 100,
     Stored(2), EffectHarmonicChorusImpl::kDelayOffset, &EffectHarmonicChorusImpl::DelayWordOf},
    {EffectMember<&EffectHarmonicChorus::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(3), EffectHarmonicChorusImpl::kDepthOffset, &EffectHarmonicChorusImpl::DepthWord},
    {EffectMember<&EffectHarmonicChorus::mFeedback>, "Feedback", PercentParameterDescriptor::SignedInstance,
     0, Stored(4), EffectHarmonicChorusImpl::kFeedbackOffset, &EffectWord::Q31},
    {EffectMember<&EffectHarmonicChorus::mHighDamping>, "High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(5), EffectHarmonicChorusImpl::kDampingOffset,
     &EffectWord::Q31},
    {EffectMember<&EffectHarmonicChorus::mSplit>, "High/Low Split Point", EffectHarmonicChorusImpl::kSplit,
     1700, Stored(6), EffectHarmonicChorusImpl::kSplitOffset, &EffectHarmonicChorusImpl::SplitWordOf},
    {EffectMember<&EffectHarmonicChorus::mLowLevel>, "Low Level", VolumeParameterDescriptor::Instance, -20,
     Stored(7), EffectHarmonicChorusImpl::kLowLevelOffset, &EffectHarmonicChorusImpl::LevelQ23},
    {EffectMember<&EffectHarmonicChorus::mHighLevel>, "High Level", VolumeParameterDescriptor::Instance, -20,
     Stored(8)},
};
const EffectParameterTable EffectHarmonicChorus::kParameters{kRows};

EffectHarmonicChorus::EffectHarmonicChorus(const EffectSlotConfiguration& configuration,
                                           const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLfo("LFO", 1.0f, 0, 0, 80, 0)
{
    // Registering the parameters first leaves the LFO as the last child, after High Level.
    RegisterParameters();
    AddChildObject(&mLfo);
}

// Members are destroyed before the base class, so a child list still naming mLfo would be left
// pointing at a dead object.
EffectHarmonicChorus::~EffectHarmonicChorus()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// The coefficient climbs from near -1 at 40 Hz towards 0 at 15000 Hz. It would change sign at x =
// 2, about 15279 Hz, just above the top of the split range.
int32_t EffectHarmonicChorus::SplitWord(int32_t frequencyQ14)
{
    // The bilinear warp is left out on purpose: x = 2 pi f / 48000 directly,
    // c = -(2 - x) / (x + 2), so the top of the range comes close to 0.
    const float hz = static_cast<float>(frequencyQ14) * 0x1p-14f;
    // At 1700 Hz x is about 0.2225 and c is -1.7775 / 2.2225, about -0.7998, stored as 0x99A1C100.
    // At 15000 Hz x is about 1.9635 and c about -0.0092.
    const auto x = static_cast<float>(static_cast<double>(hz) * (3.141592653589793 / 24000.0));
    const auto c = static_cast<float>(-(2.0 - static_cast<double>(x)) / (static_cast<double>(x) + 2.0));
    return FloatToQ31(c);
}

void EffectHarmonicChorus::DoProcessSubRate(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<HarmonicChorusAudioRateParams*>(block);
    // The preset has to come first: it supplies fixedGain, which no later step computes, and run
    // after the others it would wipe out their words.
    EffectChorus::PresetBlock(block, EffectHarmonicChorusImpl::kInitialBlock);
    WriteParameterWords(data, block);
    // The high band follows the sign of the modulated feedback.
    const int32_t high = EffectHarmonicChorusImpl::LevelQ23(mHighLevel, data);
    p->highLevel = high;
    // The sign is read from the modulated value, so a route can flip it from one tick to the next.
    // With High Level at 0 dB and feedback below zero the two words are 0x00800000 and
    // -0x00800000; a feedback of exactly 0 counts as positive.
    p->highLevelSign = mFeedback.GetValueWithModulationsQ14(data) < 0 ? -high : high;
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectHarmonicChorus::Store(TavuProtocolMessage::HarmonicChorusEffect& message) const
{
    // The LFO is no row of the table, so it is stored separately in its own submessage.
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectHarmonicChorus::Recall(const TavuProtocolMessage::HarmonicChorusEffect& message)
{
    // If the message has no LFO part, protobuf hands back the default submessage, so the LFO is
    // recalled from that instead of keeping its present state.
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
