/*
 * Turns the parameters of the combined phaser and tremolo into the words of
 * PhaserTremoloAudioRateParams on each sub-rate pass. The row table describes every parameter, and
 * rows with a block offset and a conversion are written by WriteParameterWords. DoProcessSubRate
 * computes what does not fit one row to one word: the phaser's own wet and dry gains, the phase
 * words and the LFO area. Store and Recall follow the same split, with the table first and then
 * the LFO in a message of its own.
 */
#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectPhaserTremoloImpl
{
struct PhaserTremoloDescriptors
{
    PhaserTremoloPhaserPhaseTypeParameterDescriptor phaser;
    PhaserTremoloTremoloPhaseTypeParameterDescriptor tremolo;
};
// Both descriptors live in one function-local static, built on the first call, so every instance
// of the effect shares them and their addresses stay valid.
PhaserTremoloDescriptors* GetPhaserTremoloDescriptors()
{
    static PhaserTremoloDescriptors descriptors;
    return &descriptors;
}
// constinit makes the holder itself a compile-time constant, so the row table can refer to it
// whatever the order of static initialisation. The descriptor behind it is built when the lambda
// first runs.
constinit const SharedInstance<PhaserTremoloPhaserPhaseTypeParameterDescriptor> kPhaserPhaseType{
    [] { return &GetPhaserTremoloDescriptors()->phaser; }};
constinit const SharedInstance<PhaserTremoloTremoloPhaseTypeParameterDescriptor> kTremoloPhaseType{
    [] { return &GetPhaserTremoloDescriptors()->tremolo; }};

// Depth needs its own curve in place of the plain Q31 conversion of its neighbours. The signature
// has to match the conversion column of the rows.
int32_t PhaserDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectUtil::CalcDepthCoefFromValueQ14Ver2(parameter.GetValueWithModulationsQ14(data));
}

// Byte offsets for the rows below. Parameters without one here have no word of their own and are
// read by hand in DoProcessSubRate.
constexpr int kManual = offsetof(PhaserTremoloAudioRateParams, manual);
constexpr int kDepth = offsetof(PhaserTremoloAudioRateParams, depth);
constexpr int kResonance = offsetof(PhaserTremoloAudioRateParams, resonance);
constexpr int kShape = offsetof(PhaserTremoloAudioRateParams, shape);
constexpr int kTremoloDepth = offsetof(PhaserTremoloAudioRateParams, tremoloDepth);
} // namespace EffectPhaserTremoloImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectPhaserTremolo::kRows[] = {
    {EffectMember<&EffectPhaserTremolo::mManual>, "Phaser Manual",
     PercentParameterDescriptor::UnsignedInstance, 90, Stored(2), EffectPhaserTremoloImpl::kManual,
     &EffectWord::Q31},
    {EffectMember<&EffectPhaserTremolo::mDepth>, "Phaser Depth", PercentParameterDescriptor::UnsignedInstance,
     30, Stored(3), EffectPhaserTremoloImpl::kDepth, &EffectPhaserTremoloImpl::PhaserDepthWord},
    {EffectMember<&EffectPhaserTremolo::mResonance>, "Phaser Resonance",
     PercentParameterDescriptor::SignedInstance, 40, Stored(4), EffectPhaserTremoloImpl::kResonance,
     &EffectWord::Q31},
    {EffectMember<&EffectPhaserTremolo::mPhaserWetDry>, "Phaser Wet/Dry",
     WetDryPercentParameterDescriptor::BipolarInstance, 50, Stored(5)},
    {EffectMember<&EffectPhaserTremolo::mShape>, "Tremolo Shape", PercentParameterDescriptor::SignedInstance,
     50, Stored(6), EffectPhaserTremoloImpl::kShape, &EffectWord::Q31},
    {EffectMember<&EffectPhaserTremolo::mTremoloDepth>, "Tremolo Depth",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(7), EffectPhaserTremoloImpl::kTremoloDepth,
     &EffectWord::Q31},
    {EffectMember<&EffectPhaserTremolo::mPhaserPhaseType>, "Phaser LFOs",
     EffectPhaserTremoloImpl::kPhaserPhaseType, PhaserPhase0, Stored(8)},
    {EffectMember<&EffectPhaserTremolo::mTremoloPhaseType>, "Tremolo LFOs",
     EffectPhaserTremoloImpl::kTremoloPhaseType, TremoloPhaseSpin, Stored(9)},
    {EffectMember<&EffectPhaserTremolo::mTremoloPhase>, "Tremolo Phase Offset",
     PhaseDegreesParameterDescriptor::SignedInstance, 180, Stored(10)},
};
const EffectParameterTable EffectPhaserTremolo::kParameters{kRows};

EffectPhaserTremolo::EffectPhaserTremolo(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mLfo("LFO", 0.5f, 0, 0)
{
    RegisterParameters();
    // The LFO is not in the table, so it is linked by hand, after the registered parameters, and
    // becomes the last child.
    AddChildObject(&mLfo);
}

EffectPhaserTremolo::~EffectPhaserTremolo()
{
    // mLfo is a member and is destroyed before the base class, so it has to leave the child list
    // first. Its index is looked up because the position depends on what was registered before it.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Adds a base angle for the type to the offset, wraps the sum and scales 180 degrees to full
// scale. The defaults, spin with 180, give 225, which wraps to -135, or -0.75, the word
// 0xA0000000.
void EffectPhaserTremolo::TremoloPhaseWords(float offsetDegrees, int type, int32_t* phase, int32_t* typeWord)
{
    float a = offsetDegrees;
    switch (type)
    {
    case TremoloPhaseSpin:
        *typeWord = 0x40000000;
        a += 45.0f;
        break;
    case TremoloPhase180:
        *typeWord = static_cast<int32_t>(0x80000000u);
        a += 90.0f;
        break;
    case TremoloPhase0:
        *typeWord = 0;
        a += 90.0f;
        break;
    // An unknown type adds no base angle and leaves *typeWord alone, so the caller must have set
    // it beforehand.
    default:
        break;
    }
    // One turn is enough for sums up to 540 degrees either way. Exactly 180 is not wrapped: it
    // becomes 1.0, which ends up as 0x7FFFFFFF.
    if (a > 180.0f)
        a -= 360.0f;
    else if (a < -180.0f)
        a += 360.0f;
    *phase = FloatToQ31(a / 180.0f);
}

void EffectPhaserTremolo::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<PhaserTremoloAudioRateParams*>(block);
    // Set before TremoloPhaseWords runs, which leaves the word untouched for an unknown type.
    p->tremoloType = kQ31Max;
    p->fixed48 = kQ31Max;
    WriteParameterWords(data, block);

    // This balance applies to the phaser stage and is separate from the slot's own Wet/Dry
    // parameter. The pair comes back as wet first, then dry.
    const EffectUtil::WetDryCoeffs phaser = EffectUtil::CalculateConstantPowerWetDryCoeffs(
        mPhaserWetDry.GetValueWithModulationsNormalizedQ30(data));
    p->phaserWet = phaser.first;
    p->phaserDry = phaser.second;
    p->phaserPhase = EffectFixedPoint::SelectorWord(mPhaserPhaseType.GetInt() != 0);

    // Q14 back to degrees: 180 * 16384 becomes 180.0.
    const float offset = static_cast<float>(mTremoloPhase.GetValueWithModulationsQ14(data)) / 16384.0f;
    TremoloPhaseWords(offset, mTremoloPhaseType.GetInt(), &p->tremoloPhase, &p->tremoloType);

    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectPhaserTremolo::Store(TavuProtocolMessage::PhaserTremoloEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectPhaserTremolo::Recall(const TavuProtocolMessage::PhaserTremoloEffect& message)
{
    RecallParameters(message);
    // If the message has no LFO part, the protobuf getter returns a default instance, so the LFO
    // is still recalled, from default fields.
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
