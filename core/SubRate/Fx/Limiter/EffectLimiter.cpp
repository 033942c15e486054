/*
 * Turns the limiter's parameters into the DSP's fixed-point block on a tick, and moves them to and
 * from the stored message. A tick resets the block first and then overwrites it, so a word nothing
 * later writes keeps its reset value. Rows with a block offset are converted by
 * WriteParameterWords; the envelope mode, the switches, the EQ and the source identifier are
 * written by hand. Store and Recall treat the source selector apart from the table. ChangeEnabled
 * ties three EQ parameters to the EQ switch, at construction and when the switch changes.
 */
#include "SubRate/Fx/Limiter/EffectLimiter.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDynamicsWord.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectLimiterImpl
{
// One set serves all limiters, as these describe ranges and names and not the values of an
// instance.
struct LimiterDescriptors
{
    // In the order the limiter's file builds them.
    LimiterEnvelopeTypeParameterDescriptor envelopeSelect{"Limiter Envelope Select"};
    LinearFrequencyParameterDescriptor<1> frequency{"Limiter Frequency", 20.0f, 12000.0f, true};
    GainDecibelParameterDescriptor threshold{"Limiter Threshold", -40.0f, 0.0f, true};
    MinusInfinityGainDecibelParameterDescriptor gainAdjust{"Limiter Gain Adjust", 24.0f, true};
};

// The set is built on the first call and not at program start, so a static table can refer to it
// whatever the order in which source files are initialised.
LimiterDescriptors* GetLimiterDescriptors()
{
    static LimiterDescriptors descriptors;
    return &descriptors;
}

// constinit makes the compiler refuse any start-up code here: the object holds a function, and the
// descriptor is built when that function is first called. The three below work the same way.
constinit const SharedInstance<LimiterEnvelopeTypeParameterDescriptor> kEnvelopeSelect{
    [] { return &GetLimiterDescriptors()->envelopeSelect; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kFrequency{
    [] { return &GetLimiterDescriptors()->frequency; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kThreshold{
    [] { return &GetLimiterDescriptors()->threshold; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kGainAdjust{
    [] { return &GetLimiterDescriptors()->gainAdjust; }};

// The gain goes up to 24 dB, a factor of about 15.85, while Q31 ends just below 1. In Q19, 0 dB is
// 1 << 19 = 524288.
int32_t GainAdjustQ19(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 19);
}

// The words of the structure before a tick writes it; 72 to 75 and 99
// have none.
void ResetBlock(LimiterAudioRateParams* p)
{
    // fixed8 and fixed24 have no row and are not written again in the tick, so the values set here
    // are the ones they keep. wetGain and dryGain are not touched here.
    p->fixed8 = kQ31Max;
    p->sideChainTrim = kQ31Max;
    p->dualMono = 0;
    p->linked = kQ31Max;
    p->fixed24 = 0x7FF70000;
    p->attack = 0x001E8200;
    p->release = 0x0000E500;
    p->threshold = 0x00100000;
    p->inverseRatio = 0x0000FF00;
    p->gainAdjust = 0x0E5CA190;
    // The EQ and the monitor start as off: the on word at zero, the off word at full scale.
    p->sideChainEqOn = 0;
    p->sideChainEqOff = kQ31Max;
    p->monitorOn = 0;
    p->monitorOff = kQ31Max;
    p->detectLeft = 0x40000000;
    p->detectRight = 0x40000000;
    p->sideChainEq.b0 = 0x00118300;
    p->sideChainEq.b1 = static_cast<int32_t>(0xFFE11400);
    p->sideChainEq.b2 = 0x000D7900;
    p->sideChainEq.minusA1 = 0x001EEB00;
    p->sideChainEq.minusA2 = static_cast<int32_t>(0xFFF10300);
    p->sideChainSource[0] = 0;
    p->sideChainSource[1] = 0;
    p->sideChainSource[2] = 0;
    p->meter.left.acknowledgement = 0;
    p->meter.right.acknowledgement = 0;
}

// Offsets for the rows below, taken with offsetof so that they follow the structure if it changes.
constexpr int kTrimOffset = offsetof(LimiterAudioRateParams, sideChainTrim);
constexpr int kAttackOffset = offsetof(LimiterAudioRateParams, attack);
constexpr int kReleaseOffset = offsetof(LimiterAudioRateParams, release);
constexpr int kThresholdOffset = offsetof(LimiterAudioRateParams, threshold);
constexpr int kRatioOffset = offsetof(LimiterAudioRateParams, inverseRatio);
constexpr int kGainAdjustOffset = offsetof(LimiterAudioRateParams, gainAdjust);
} // namespace EffectLimiterImpl

// The arguments are not in the order of the structure, where dualMono comes first. They are all
// int, so the compiler does not catch a swap.
void SetSwitchCoeffs(LimiterAudioRateParams* p, int linked, int left, int right, int dualMono)
{
    p->linked = linked;
    p->detectLeft = left;
    p->detectRight = right;
    p->dualMono = dualMono;
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectLimiter::kRows[] = {
    {EffectMember<&EffectLimiter::mEnvelopeSelect>, "Envelope Select", EffectLimiterImpl::kEnvelopeSelect,
     LimiterEnvelopeTypeParameterDescriptor::LRMix, Stored(3)},
    {EffectMember<&EffectLimiter::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectLimiter::mEnvelopeControlTrim>, "Envelope Control Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(2), EffectLimiterImpl::kTrimOffset,
     &EffectWord::LevelQ31},
    {EffectMember<&EffectLimiter::mSideChainMonitor>, "Side-Chain Monitor",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(4)},
    {EffectMember<&EffectLimiter::mSideEqOnOff>, "Side-Chain EQ On/Off",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(10, 4)},
    {EffectMember<&EffectLimiter::mSideEqFrequency>, "Side-Chain EQ Frequency", EffectLimiterImpl::kFrequency,
     80, Stored(10, 1)},
    {EffectMember<&EffectLimiter::mSideEqQ>, "Side-Chain EQ Q", EQMajorParameterDescriptors::QInstance, 50,
     Stored(10, 3)},
    {EffectMember<&EffectLimiter::mSideEqGain>, "Side-Chain EQ Gain",
     EQMajorParameterDescriptors::GainInstance, 0, Stored(10, 2)},
    {EffectMember<&EffectLimiter::mRatio>, "Ratio", CompressionRatioParameterDescriptor::Instance, 35,
     Stored(5), EffectLimiterImpl::kRatioOffset, &EffectDynamicsWord::InverseRatio},
    {EffectMember<&EffectLimiter::mThreshold>, "Threshold", EffectLimiterImpl::kThreshold, -250, Stored(6),
     EffectLimiterImpl::kThresholdOffset, &EffectDynamicsWord::LinearLevelQ31},
    {EffectMember<&EffectLimiter::mAttack>, "Attack", EnvelopeAttackParameterDescriptor::Instance, 50,
     Stored(7), EffectLimiterImpl::kAttackOffset, &EffectDynamicsWord::AttackCoefficient},
    {EffectMember<&EffectLimiter::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance, 300,
     Stored(8), EffectLimiterImpl::kReleaseOffset, &EffectDynamicsWord::ReleaseCoefficient},
    {EffectMember<&EffectLimiter::mGainAdjust>, "Gain Adjust", EffectLimiterImpl::kGainAdjust, 50, Stored(9),
     EffectLimiterImpl::kGainAdjustOffset, &EffectLimiterImpl::GainAdjustQ19},
};
// Fields 2 to 9, the side-chain EQ (on/off first), then the selector, which
// is recalled on its own.
constexpr uint8_t kLimiterRecallOrder[] = {2, 0, 3, 8, 9, 10, 11, 12, 4, 5, 7, 6, 1};
// The recall order holds indices into kRows, each of the 13 once: 2 is the trim, stored in field
// 2, and 0 the envelope select, stored in field 3. Inserting or moving a row shifts the indices,
// so the list has to change with it.
const EffectParameterTable EffectLimiter::kParameters{kRows, kLimiterRecallOrder};

// The source has a row of its own, so it must exist before RegisterParameters runs; the
// initialiser list sees to that.
EffectLimiter::EffectLimiter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mEnvelopeSource(EffectSignalSource::Make("Envelope Source", configuration)),
      mMeter("Gain Reduction Meter", -84)
{
    RegisterParameters();
    // The meter has no row and is added by hand, after the parameters.
    AddChildObject(&mMeter);
    // The EQ switch defaults to 0, so the three parameters start disabled without waiting for a
    // change of the switch.
    ChangeEnabled();
}

EffectLimiter::~EffectLimiter()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectLimiter::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                                     const EffectBaseAudioRateStatus* status)
{
    // The block must have room for the full 104 bytes, not just for the base type it is passed as.
    auto* p = reinterpret_cast<LimiterAudioRateParams*>(block);
    // Has to come before the other writes, since it would wipe out the source identifier and the
    // parameter words.
    EffectLimiterImpl::ResetBlock(p);
    mMeter.Follow(p->meter, status);
    EffectDynamicsWord::WriteSignalIdentifier(p->sideChainSource,
                                              mEnvelopeSource->GetMixerSignalIdentifier());
    // Covers the six rows with an offset: trim, ratio, threshold, attack, release and gain adjust.
    WriteParameterWords(data, block);

    using Select = LimiterEnvelopeTypeParameterDescriptor;
    // The mode is read without the modulation data, unlike the two switches further down.
    switch (mEnvelopeSelect.GetInt())
    {
    case Select::LRMix:
        // One half for each side, so that the two weights add up to one.
        SetSwitchCoeffs(p, kQ31Max, 0x40000000, 0x40000000, 0);
        break;
    case Select::LOnly:
        SetSwitchCoeffs(p, kQ31Max, kQ31Max, 0, 0);
        break;
    case Select::ROnly:
        SetSwitchCoeffs(p, kQ31Max, 0, kQ31Max, 0);
        break;
    case Select::LRDualMono:
        // The one mode with linked at 0: both detector weights go to 0 as well, and dualMono takes
        // full scale.
        SetSwitchCoeffs(p, 0, 0, 0, kQ31Max);
        break;
    // Any other value leaves the words from ResetBlock, which are the same as for LRMix.
    default:
        break;
    }
    EffectDynamicsWord::WriteSwitchPair(p->monitorOn, p->monitorOff, mSideChainMonitor, data);
    EffectDynamicsWord::WriteSwitchPair(p->sideChainEqOn, p->sideChainEqOff, mSideEqOnOff, data);

    // Computed whether the EQ is on or not: the switch words choose. The
    // three bytes after the shift are not the record's.
    const EQUtil::PeakingEQ::FrequencyInfo info = EQUtil::PeakingEQ::CalculateFrequencyInfo(
        static_cast<float>(mSideEqFrequency.GetValueWithModulationsQ14(data)) / 16384.0f,
        static_cast<float>(mSideEqQ.GetValueWithModulationsQ14(data)) / 163840.0f);
    // The divisions above undo the Q14 scale: a frequency of 80 arrives as 80 * 16384 and gives
    // 80. Q is held in tenths, so its divisor is ten times larger and 50 gives 5.0. The gain is
    // passed on in Q14.
    const BiquadFilterCoeffs eq = EQUtil::PeakingEQ::CalculateCoeffs(
        info,
        GainDecibelParameterDescriptor::CalculateLinearGain(mSideEqGain.GetValueWithModulationsQ14(data)));
    // Copied member by member, since assigning the whole structure could also write the bytes
    // after shift.
    p->sideChainEq.shift = eq.shift;
    p->sideChainEq.b0 = eq.b0;
    p->sideChainEq.b1 = eq.b1;
    p->sideChainEq.b2 = eq.b2;
    p->sideChainEq.minusA1 = eq.minusA1;
    p->sideChainEq.minusA2 = eq.minusA2;
}

void EffectLimiter::Store(TavuProtocolMessage::LimiterEffect& message) const
{
    StoreParameters(message);
    // The selector's row names no stored field, so its state goes into a submessage of its own.
    mEnvelopeSource->Store(*message.mutable_envelope_source_signal());
}

void EffectLimiter::Recall(const TavuProtocolMessage::LimiterEffect& message)
{
    RecallParameters(message);
    // An unset submessage reads as its default instance, so the selector is recalled from defaults
    // when the message has none.
    mEnvelopeSource->Recall(message.envelope_source_signal());
}

void EffectLimiter::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mSideEqOnOff)
        ChangeEnabled();
}

void EffectLimiter::ChangeEnabled()
{
    // Follows the switch's own setting, without modulation data: a route that acts on the switch
    // during a tick does not change what is enabled.
    const bool on = mSideEqOnOff.GetInt() == 1;
    mSideEqFrequency.SetEnabled(on);
    mSideEqQ.SetEnabled(on);
    mSideEqGain.SetEnabled(on);
}
} // namespace Quorvane
