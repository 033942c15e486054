/*
 * Defines the phaser's parameters and turns percent positions into the fixed-point words of its
 * audio-rate block. The table rows tie members to names, defaults and stored fields; the first
 * four also carry a block offset and a conversion, while the sweep rows have none. BottomWord,
 * RangeWord and ChannelWords give the format of the sweep positions, and InitialBlock the contents
 * a tick starts from. The constructor registers two parameters for the sweep with the base class,
 * and the destructor unlinks the children.
 */
#include "SubRate/Fx/Phaser/EffectPhaser.h"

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
namespace EffectPhaserImpl
{
struct PhaserDescriptors
{
    ScaledValueParameterDescriptor<1> threshold{"EG Trigger Threshold", 0.0f, 100.0f, nullptr, true};
    LinearTimeParameterDescriptor<1000> attack{"Phaser Attack", 0.01f, 100.0f, nullptr, true};
};
// Both descriptors are built together on the first call, once even if threads race to it, and keep
// their address from then on.
PhaserDescriptors* GetPhaserDescriptors()
{
    static PhaserDescriptors descriptors;
    return &descriptors;
}
// The holder takes a function instead of an address, so constinit can set it up at compile time
// and the rows do not depend on the order in which statics are built.
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kPhaserThreshold{
    [] { return &GetPhaserDescriptors()->threshold; }};
constinit const SharedInstance<LinearTimeParameterDescriptor<1000>> kPhaserAttack{
    [] { return &GetPhaserDescriptors()->attack; }};

// Depth goes through its own curve, where the other three block rows use the plain Q31 conversion.
int32_t PhaserDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14Ver2(parameter.GetValueWithModulationsQ14(data));
}

// Bytes 8 to 143 as every tick starts them: what the DSP finds in "LFO"
// mode where the LFO does not write.
PhaserAudioRateParams PhaserInitialBlock()
{
    // wetGain and dryGain, bytes 0 to 7, stay at 0 here.
    PhaserAudioRateParams p{};
    p.fixed24 = kQ31Max;
    p.fixed28 = kQ31Max;
    p.lfoWeight = kQ31Max;
    p.sweep.bottomLeft = 0x732F0000;
    p.sweep.bottomRight = 0x6B810000;
    // The constant has its top bit set and does not fit int32_t as written; the cast makes it
    // negative, about -0.45 in Q31.
    p.sweep.envelopeRangeLeft = static_cast<int32_t>(0xC6670000u);
    p.sweep.modulationRangeRight = static_cast<int32_t>(0xC7AF0000u);
    p.sweep.trigger = 0x3FFFFFFF;
    p.sweep.attack = 0x151C0000;
    p.sweep.decay = 0x7FFCD37F;
    p.lfo = EffectSweep::IdleLfo();
    return p;
}

constexpr int kPhaserManual = offsetof(PhaserAudioRateParams, manual);
constexpr int kPhaserDepth = offsetof(PhaserAudioRateParams, depth);
constexpr int kPhaserResonance = offsetof(PhaserAudioRateParams, resonance);
constexpr int kPhaserHighDamping = offsetof(PhaserAudioRateParams, highDamping);
} // namespace EffectPhaserImpl

using namespace EffectPhaserImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectPhaser::kRows[] = {
    {EffectMember<&EffectPhaser::mManual>, "Manual", PercentParameterDescriptor::UnsignedInstance, 90,
     Stored(2), kPhaserManual, &EffectWord::Q31},
    {EffectMember<&EffectPhaser::mDepth>, "Depth", PercentParameterDescriptor::UnsignedInstance, 30,
     Stored(3), kPhaserDepth, &PhaserDepthWord},
    {EffectMember<&EffectPhaser::mResonance>, "Resonance", PercentParameterDescriptor::SignedInstance, 40,
     Stored(4), kPhaserResonance, &EffectWord::Q31},
    {EffectMember<&EffectPhaser::mHighDamping>, "High Damping", PercentParameterDescriptor::UnsignedInstance,
     0, Stored(5), kPhaserHighDamping, &EffectWord::Q31},
    {EffectMember<&EffectPhaser::mSweepMode>, "Sweep Mode",
     EffectOwnLfoParameterDescriptors::SweepModeInstance, EffectSweep::Lfo, Stored(6)},
    // The LFO child comes here.
    {EffectMember<&EffectPhaser::mTriggerSource>, "EG Trigger Source", {}, 0, Stored(16)},
    {EffectMember<&EffectPhaser::mThreshold>, "EG Trigger Threshold", kPhaserThreshold, 50, Stored(15)},
    {EffectMember<&EffectPhaser::mAttack>, "EG Attack", kPhaserAttack, 30, Stored(12)},
    {EffectMember<&EffectPhaser::mDecay>, "EG Decay",
     EnvelopeFollowerLargeRangeParameterDescriptor::UnsignedDefaultInstance, 500, Stored(13)},
    {EffectMember<&EffectPhaser::mModulationValue>, "Modulation Value",
     PercentParameterDescriptor::SignedInstance, 0, Stored(7)},
    {EffectMember<&EffectPhaser::mLeftBottom>, "Left Manual Bottom",
     PercentParameterDescriptor::UnsignedInstance, 95, Stored(8)},
    {EffectMember<&EffectPhaser::mLeftTop>, "Left Manual Top", PercentParameterDescriptor::UnsignedInstance,
     50, Stored(9)},
    {EffectMember<&EffectPhaser::mRightBottom>, "Right Manual Bottom",
     PercentParameterDescriptor::UnsignedInstance, 92, Stored(10)},
    {EffectMember<&EffectPhaser::mRightTop>, "Right Manual Top", PercentParameterDescriptor::UnsignedInstance,
     48, Stored(11)},
};
// Recalled with the positions before the envelope, the trigger last.
constexpr uint8_t kPhaserRecallOrder[] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 7, 8, 5, 6};
// The order lists row indices, each of the 14 rows once. Inserting or moving a row shifts them, so
// both arrays must change together.
const EffectParameterTable EffectPhaser::kParameters{kRows, kPhaserRecallOrder};

EffectPhaser::EffectPhaser(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : SweptEffect(configuration, algorithm, 50, 0.7f, 50, 90)
{
    // This must wait for the body: the base constructor runs before mManual and mDepth exist.
    RegisterSweep(mManual, mDepth);
}

// The members declared here are destroyed before the base destructor runs, so unlinking there
// would come too late.
EffectPhaser::~EffectPhaser()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t EffectPhaser::BottomWord(int32_t positionQ14)
{
    const float percent = static_cast<float>(positionQ14) / 16384.0f;
    // Maps 0 to 100 % onto the whole signed range: 95 % gives 0.9 * 2^31 - 1. At 0 % the result is
    // one below the int32_t range, so the conversion has to clamp it.
    return EffectFixedPoint::DoubleToInt32((2.0 * percent - 100.0) / 100.0 * 2147483648.0 - 1.0);
}

int32_t EffectPhaser::RangeWord(int32_t bottomQ14, int32_t topQ14)
{
    const float bottom = static_cast<float>(bottomQ14) / 16384.0f;
    const float top = static_cast<float>(topQ14) / 16384.0f;
    // Here a span of 100 % is 1.0, half the scale of BottomWord, and a top above the bottom gives
    // a negative word. For 95 and 50 the range is 0.45; the bottom's 0.9 less twice that is 0,
    // which is 50 %.
    return EffectFixedPoint::FloatToFixed((bottom - top) / 100.0f, 31);
}

EffectSweep::Channel EffectPhaser::ChannelWords(int32_t bottomQ14, int32_t topQ14)
{
    return {BottomWord(bottomQ14), RangeWord(bottomQ14, topQ14)};
}

const PhaserAudioRateParams& EffectPhaser::InitialBlock()
{
    // Built on the first call and then shared, so callers copy it before changing anything.
    static const PhaserAudioRateParams block = PhaserInitialBlock();
    return block;
}
} // namespace Quorvane
