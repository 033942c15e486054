/*
 * Turns the gate's parameters into the words of its audio-rate block once per sub-rate tick, and
 * keeps the enabled state of the parameters in step with the chosen mode. A row table binds each
 * member to its name, descriptor, default and stored field; the constructor registers the rows,
 * and Store and Recall use the same table. The tick reads modulated values and writes on/off
 * choices as pairs of complementary words. After construction, a recall or a change to one of the
 * two deciding parameters, the enable rules run again.
 */
#include "SubRate/Fx/Gate/EffectGate.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/EffectEnvelopeParameterEnum.pb.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectGateImpl
{
using EnvelopeMessage = TavuProtocolMessage::EnvelopeParameter;

// The names stand in the order of the EnvelopeSelect values 0, 1 and 2, so the enum and this list
// must change together.
constexpr StringListTable<EnvelopeMessage::Type, EffectGate::EnvelopeSelect, 3> kGateEnvelopeSelectList{
    {"L/R Mix", "L Only", "R Only"}};
// A stored number that is neither reads as "Envelope Source".
constexpr StringListTable<EnvelopeMessage::Source, EffectGate::EnvelopeSource, 2, EffectGate::SourceEnvelope>
    kGateEnvelopeSourceList{{
        {EffectGate::SourceModulation, "Modulation Source", EnvelopeMessage::MANUAL},
        {EffectGate::SourceEnvelope, "Envelope Source", EnvelopeMessage::ENVELOPE_SOURCE},
    }};
constexpr StringListTable<TavuProtocolMessage::GateEffect::Polarity, EffectGate::Polarity, 2>
    kGatePolarityList{{"+", "-"}};

class GateEnvelopeTypeParameterDescriptor : public StringListParameterDescriptor<kGateEnvelopeSelectList>
{
  public:
    GateEnvelopeTypeParameterDescriptor() : StringListParameterDescriptor("Gate Envelope Select") {}
};

// The list behind this descriptor swaps numbers between memory and storage: SourceModulation is 0
// in the parameter but stored as MANUAL, 1, while a stored 0 reads as SourceEnvelope, 1. Neither
// may be cast to the other.
class GateEnvelopeSourceParameterDescriptor : public StringListParameterDescriptor<kGateEnvelopeSourceList>
{
  public:
    GateEnvelopeSourceParameterDescriptor() : StringListParameterDescriptor("Gate Envelope Source") {}
};

class GatePolarityParameterDescriptor : public StringListParameterDescriptor<kGatePolarityList>
{
  public:
    GatePolarityParameterDescriptor() : StringListParameterDescriptor("Gate Polarity") {}
};

// Holds the descriptors particular to the gate in one object, so that they are built together and
// in declaration order.
struct GateDescriptors
{
    // In the order the gate's file builds them.
    GateEnvelopeTypeParameterDescriptor envelopeSelect;
    GateEnvelopeSourceParameterDescriptor envelopeSource;
    GatePolarityParameterDescriptor polarity;
    // Counts in milliseconds with limits in seconds: a value of 100 is the upper limit of 0.1 s.
    DelayTimeParameterDescriptor<1000> delayTime{"Gate Delay Time", 0.0f, 0.1f};
    LinearFrequencyParameterDescriptor<1> frequency{"Gate Frequency", 20.0f, 12000.0f, true};
};

GateDescriptors* GetGateDescriptors()
{
    // Built on the first call, which C++ makes thread-safe, so use does not depend on the order in
    // which source files initialise their statics.
    static GateDescriptors descriptors;
    return &descriptors;
}

// Constant initialisation makes this handle valid before any dynamic initialiser runs, such as one
// that builds a table from it. The descriptor itself is reached through the lambda, later. The
// cast gives the lambda the base pointer type that the handle expects.
constinit const SharedInstance<FixedStringListParameterDescriptor> kEnvelopeSelect{
    [] { return static_cast<FixedStringListParameterDescriptor*>(&GetGateDescriptors()->envelopeSelect); }};
constinit const SharedInstance<FixedStringListParameterDescriptor> kEnvelopeSource{
    [] { return static_cast<FixedStringListParameterDescriptor*>(&GetGateDescriptors()->envelopeSource); }};
constinit const SharedInstance<FixedStringListParameterDescriptor> kPolarity{
    [] { return static_cast<FixedStringListParameterDescriptor*>(&GetGateDescriptors()->polarity); }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kDelayTime{
    [] { return &GetGateDescriptors()->delayTime; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kFrequency{
    [] { return &GetGateDescriptors()->frequency; }};

// Above one half of a unipolar source.
constexpr int32_t kGateOpenAboveQ14 = 8191;

// Writes a choice as two complementary words, one at full scale and the other zero, and sets both
// each time so that no stale half survives. The caller decides which word counts as chosen by the
// order of the first two arguments.
void WriteSwitchPair(int32_t& on, int32_t& off, bool chosen)
{
    on = EffectFixedPoint::SelectorWord(chosen);
    off = EffectFixedPoint::SelectorWord(!chosen);
}
} // namespace EffectGateImpl

// The arguments start with mix while the block starts with left. All four are plain ints, so the
// compiler will not notice a swapped pair at a call.
void SetSwitchCoeffs(GateAudioRateParams* p, int mix, int left, int right, int modulation)
{
    p->detectLeft = left;
    p->detectRight = right;
    p->detectMix = mix;
    p->detectModulation = modulation;
}

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectGate::kRows[] = {
    {EffectMember<&EffectGate::mEnvelopeSourceSelect>, "Envelope Source Select",
     EffectGateImpl::kEnvelopeSource, SourceEnvelope, Stored(6)},
    {EffectMember<&EffectGate::mModulationGate>, "Modulation Gate",
     BoolParameterDescriptor::NonModulatableInstance, 0, NotStored(), EffectParameterRow::kNoWord, nullptr,
     Disabled},
    {EffectMember<&EffectGate::mModulationSource>, "Modulation Source", {}, 0, Stored(3)},
    {EffectMember<&EffectGate::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectGate::mEnvelopeSelect>, "Envelope Select", EffectGateImpl::kEnvelopeSelect,
     SelectMix, Stored(2)},
    {EffectMember<&EffectGate::mEnvelopeControlTrim>, "Envelope Control Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(4)},
    {EffectMember<&EffectGate::mSideChainMonitor>, "Side-Chain Monitor",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(5)},
    {EffectMember<&EffectGate::mSideEqOnOff>, "Side-Chain EQ On/Off",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(12, 4)},
    {EffectMember<&EffectGate::mSideEqFrequency>, "Side-Chain EQ Frequency", EffectGateImpl::kFrequency, 100,
     Stored(12, 1)},
    {EffectMember<&EffectGate::mSideEqQ>, "Side-Chain EQ Q", EQMajorParameterDescriptors::QInstance, 50,
     Stored(12, 3)},
    {EffectMember<&EffectGate::mSideEqGain>, "Side-Chain EQ Gain", EQMajorParameterDescriptors::GainInstance,
     0, Stored(12, 2)},
    {EffectMember<&EffectGate::mThreshold>, "Threshold", FuzzyThresholdParameterDescriptor::instance, 50,
     Stored(8)},
    {EffectMember<&EffectGate::mAttack>, "Attack", EnvelopeAttackParameterDescriptor::Instance, 50,
     Stored(9)},
    {EffectMember<&EffectGate::mRelease>, "Release", EnvelopeReleaseParameterDescriptor::Instance, 300,
     Stored(10)},
    {EffectMember<&EffectGate::mDelayTime>, "Delay Time", EffectGateImpl::kDelayTime, 0, Stored(11)},
    {EffectMember<&EffectGate::mPolarity>, "Polarity", EffectGateImpl::kPolarity, PolarityPlus, Stored(7)},
};
// Recalled in field order; the two rows that are not stored come last.
constexpr uint8_t kGateRecallOrder[] = {4, 2, 5, 6, 0, 15, 11, 12, 13, 14, 8, 10, 9, 7, 1, 3};
// The numbers in the recall order are row indices: 4, the first, is Envelope Select with stored
// field 2, then 2 is Modulation Source with field 3. Inserting or moving a row shifts these
// indices, so both arrays must be edited together.
const EffectParameterTable EffectGate::kParameters{kRows, kGateRecallOrder};

EffectGate::EffectGate(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mModulationSource("Modulation Source", configuration.SlotModulationContext(), -1),
      mEnvelopeSource(EffectSignalSource::Make("Envelope Source", configuration))
{
    // Registration comes first because the two rule methods below read parameter values and switch
    // other parameters on or off.
    RegisterParameters();
    ChangeEnvelopeSourceEnabled();
    ChangeSideEqEnabled();
    mModulationGate.SetEnabled(false);
}

// Members are destroyed before the base class, so a base that still listed them as children would
// be left with pointers to dead objects.
EffectGate::~EffectGate()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Maps percent linearly onto a falling Q31 word: 0 gives 2^31, which saturates to 0x7FFFFFFF, 50
// gives about 1095605148 and 100 about 43726648. The word therefore stays positive over the whole
// percent range, and a higher setting means a lower word.
int32_t EffectGate::ThresholdWord(int32_t thresholdQ14)
{
    const float t = static_cast<float>(thresholdQ14) / 16384.0f;
    return SaturatingFloatToInt32(t * -21037570.0f + 2147483648.0f);
}

// Rewrites its words on each tick without comparing them to the previous ones. Values that can be
// modulated are read in Q14 with the routes applied, while the mode, envelope select and polarity
// are read as plain integers. The wet and dry gains at the start of the block are not set here.
void EffectGate::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<GateAudioRateParams*>(block);
    p->fixed8 = 0x40000000;
    p->fixed16 = 0x7FF70000;
    p->fixed20 = 0x0CCCCC00;
    p->fixed24 = 0x06666600;
    // Clears the four detector words first, so a source select that matches neither branch below
    // leaves the detector without input instead of keeping old words.
    SetSwitchCoeffs(p, 0, 0, 0, 0);

    const int source = mEnvelopeSource->GetMixerSignalIdentifier();
    // The identifier goes out as 24 bits, low byte first: 0x012345 becomes 0x45, 0x23, 0x01. Bits
    // above 23 are dropped.
    p->sideChainSource[0] = static_cast<uint8_t>(source & 0xFF);
    p->sideChainSource[1] = static_cast<uint8_t>((source >> 8) & 0xFF);
    p->sideChainSource[2] = static_cast<uint8_t>((source >> 16) & 0xFF);

    // Compares the Q14 value with zero and does not round it, so even a small modulated amount
    // switches the monitor on.
    EffectGateImpl::WriteSwitchPair(p->monitorOn, p->monitorOff,
                                    mSideChainMonitor.GetValueWithModulationsQ14(data) != 0);
    // The set value and the modulation sum are passed separately, so the descriptor combines them
    // on its own scale before the result becomes a Q31 level. The default of 0 yields full scale.
    p->sideChainTrim = FloatToQ31(VolumeParameterDescriptor::Instance->GetLevelWithModulationsFloat(
        mEnvelopeControlTrim.GetInt(), mEnvelopeControlTrim.GetModulationsSumNormalizedQ30(data)));

    if (mEnvelopeSourceSelect.GetInt() == SourceModulation)
    {
        SetSwitchCoeffs(p, 0, 0, 0, kQ31Max);
        // Overrides the pair written above, so this must stay after it. The monitor parameter
        // keeps its own value and takes effect again once the envelope mode returns.
        EffectGateImpl::WriteSwitchPair(p->monitorOn, p->monitorOff, false);
    }
    else if (mEnvelopeSourceSelect.GetInt() == SourceEnvelope)
    {
        // One select value matches one of the three comparisons, so a single detector input is at
        // full scale and the modulation input is zero.
        const int select = mEnvelopeSelect.GetInt();
        SetSwitchCoeffs(p, EffectFixedPoint::SelectorWord(select == SelectMix),
                        EffectFixedPoint::SelectorWord(select == SelectLeft),
                        EffectFixedPoint::SelectorWord(select == SelectRight), 0);
    }

    // Followed in both modes; the indicator is told only of a change.
    const bool open =
        mModulationSource.GetCurrentSource()->GetValueQ14(data) > EffectGateImpl::kGateOpenAboveQ14;
    // 8192, which is 0.5 in Q14, is the lowest source value that opens the gate. The word is
    // written on each tick, open or not.
    p->modulationGateOpen = EffectFixedPoint::SelectorWord(open);
    // The parameter serves as memory of the last state. Without the comparison its listeners would
    // be called on every tick, not once per opening or closing.
    if (mModulationGate.GetBool() != open)
        mModulationGate.SetValue(ParameterValue(open ? 1 : 0), ChangeTypeInternal, false);

    // The minus word is passed first because the condition asks for minus; a value other than
    // PolarityMinus selects plus.
    EffectGateImpl::WriteSwitchPair(p->polarityMinus, p->polarityPlus, mPolarity.GetInt() == PolarityMinus);
    p->threshold = ThresholdWord(mThreshold.GetValueWithModulationsQ14(data));
    // The word is one minus the smoothing coefficient. With the scale of 100, an attack of 45
    // means 0.45 ms or 21.6 samples at 48 kHz, so the coefficient is 10^(-1/21.6) and the word
    // about 0.101 in Q31. The release uses a scale of 10.
    p->attack = FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                      mAttack.GetValueWithModulationsQ14(data), 100, 0, 24));
    p->release = FloatToQ31(1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
                                       mRelease.GetValueWithModulationsQ14(data), 10, 0, 24));

    // The divisor combines Q14 and milliseconds, 16384 * 1000. A delay of 100 becomes 0.1 s, or
    // 4800 samples.
    const float samples = static_cast<float>(mDelayTime.GetValueWithModulationsQ14(data)) / 16384000.0f *
                          EffectFixedPoint::kSampleRate;
    // Q17 in an int32 leaves room for less than 16384 samples; the 100 ms limit needs 4800.
    p->delay[0] = EffectFixedPoint::FloatToFixed(samples, 17);
    p->delay[1] = p->delay[0];

    EffectGateImpl::WriteSwitchPair(p->sideChainEqOn, p->sideChainEqOff,
                                    mSideEqOnOff.GetValueWithModulationsQ14(data) != 0);
    // Written whether the filter is on or not: the switch words choose.
    const EQUtil::PeakingEQ::FrequencyInfo info = EQUtil::PeakingEQ::CalculateFrequencyInfo(
        static_cast<float>(mSideEqFrequency.GetValueWithModulationsQ14(data)) / 16384.0f,
        static_cast<float>(mSideEqQ.GetValueWithModulationsQ14(data)) / 163840.0f);
    // The Q value counts in tenths, hence the divisor 163840 = 10 * 16384 above: the default 50 is
    // a Q of 5.0. The gain is converted from decibels to a linear factor first, and 0 dB gives a
    // flat section.
    p->sideChainEq = EQUtil::PeakingEQ::CalculateCoeffs(
        info,
        GainDecibelParameterDescriptor::CalculateLinearGain(mSideEqGain.GetValueWithModulationsQ14(data)));
}

// The envelope source is an object with its own message, and its row names no stored field, so it
// is stored separately after the table.
void EffectGate::Store(TavuProtocolMessage::GateEffect& message) const
{
    StoreParameters(message);
    mEnvelopeSource->Store(*message.mutable_envelope_source_signal());
}

// Applies the enable rules last, once the recalled values are in place; otherwise the enabled
// flags could still describe the settings from before the recall.
void EffectGate::Recall(const TavuProtocolMessage::GateEffect& message)
{
    RecallParameters(message);
    mEnvelopeSource->Recall(message.envelope_source_signal());
    ChangeEnvelopeSourceEnabled();
    ChangeSideEqEnabled();
}

// Recognises the child by address, since the parameters are members of this object. The kind of
// change makes no difference.
void EffectGate::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mSideEqOnOff)
        ChangeSideEqEnabled();
    else if (child == &mEnvelopeSourceSelect)
        ChangeEnvelopeSourceEnabled();
}

void EffectGate::ChangeEnvelopeSourceEnabled()
{
    const int source = mEnvelopeSourceSelect.GetInt();
    // An unknown value leaves the enabled flags as they were.
    if (source != SourceModulation && source != SourceEnvelope)
        return;
    const bool envelope = source == SourceEnvelope;
    mEnvelopeSource->GetSourceParameter().SetEnabled(envelope);
    mEnvelopeControlTrim.SetEnabled(envelope);
    mSideChainMonitor.SetEnabled(envelope);
    mEnvelopeSelect.SetEnabled(envelope);
    // The modulation source is the counterpart of the four above: in either mode one side is
    // enabled and the other is not.
    mModulationSource.SetEnabled(!envelope);
}

// Looks at the set value without modulation, whereas the tick uses the modulated one. A route can
// therefore switch the filter on in the block while its three controls remain disabled.
void EffectGate::ChangeSideEqEnabled()
{
    const bool on = mSideEqOnOff.GetInt() == 1;
    mSideEqFrequency.SetEnabled(on);
    mSideEqQ.SetEnabled(on);
    mSideEqGain.SetEnabled(on);
}
} // namespace Quorvane
