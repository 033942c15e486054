/*
 * Turns the wah's parameters into the words its DSP reads on every tick. The row table drives
 * registering, storing and recalling, and a row with a block offset and a conversion also gets its
 * word written by WriteParameterWords. Words that depend on the sweep mode, on both limits or on
 * the pedal are worked out in DoProcessSubRate instead. The LFO is a child outside the table, so
 * the constructor, destructor, Store and Recall each handle it separately. A change of sweep mode
 * also switches which controls are enabled.
 */
#include "SubRate/Fx/WahAutoWah/EffectWahAutoWah.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectWahAutoWahImpl
{
WahSweepModeParameterDescriptor* GetWahSweepModeDescriptor()
{
    static WahSweepModeParameterDescriptor descriptor{"Wah/AutoWah Sweep Mode"};
    return &descriptor;
}
// constinit makes this a constant-initialized holder of a function, so the rows can refer to it
// during static initialization; the descriptor is built when that function first runs.
constinit const SharedInstance<WahSweepModeParameterDescriptor> kWahSweepMode{
    [] { return GetWahSweepModeDescriptor(); }};

int32_t WahMinusResonanceWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Q31 stops at 0x7FFFFFFF, so negating it cannot overflow: 100 % becomes -0x7FFFFFFF.
    return -EffectWord::Q31(parameter, data);
}

// A switch modulated below 1.0 counts as off.
int32_t WahLowPassWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The shift drops the Q14 fraction: 12288 (0.75) gives 0 and 16384 (1.0) gives 1.
    return EffectFixedPoint::SelectorWord((parameter.GetValueWithModulationsQ14(data) >> 14) != 0);
}

constexpr int kWahEnvelopeSens = offsetof(WahAutoWahAudioRateParams, envelopeSens);
constexpr int kWahEnvelopeShape = offsetof(WahAutoWahAudioRateParams, envelopeShape);
constexpr int kWahMinusResonance = offsetof(WahAutoWahAudioRateParams, minusResonance);
constexpr int kWahLowPass = offsetof(WahAutoWahAudioRateParams, lowPass);
constexpr int kWahLevel = offsetof(WahAutoWahAudioRateParams, level);
} // namespace EffectWahAutoWahImpl

using namespace EffectWahAutoWahImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectWahAutoWah::kRows[] = {
    {EffectMember<&EffectWahAutoWah::mSweepMode>, "Sweep Mode", kWahSweepMode,
     static_cast<int>(WahSweepMode::Auto), Stored(4)},
    {EffectMember<&EffectWahAutoWah::mManual>, "Manual", ExpressionParameterDescriptor::Instance, 0,
     Stored(5)},
    {EffectMember<&EffectWahAutoWah::mManualModulationMode>, "Manual Modulation Mode",
     ExpressionModulationModeParameterDescriptor::Instance,
     static_cast<int>(ExpressionModulationMode::Overwrite), Stored(13)},
    {EffectMember<&EffectWahAutoWah::mResponse>, "Response", PercentParameterDescriptor::UnsignedInstance,
     100, Stored(6)},
    {EffectMember<&EffectWahAutoWah::mEnvelopeSens>, "Envelope Sens",
     PercentTenthsParameterDescriptor::UnsignedInstance, 1000, Stored(7), kWahEnvelopeSens, &EffectWord::Q31},
    {EffectMember<&EffectWahAutoWah::mEnvelopeShape>, "Envelope Shape",
     PercentParameterDescriptor::SignedInstance, 0, Stored(8), kWahEnvelopeShape, &EffectWord::Q31},
    // The "LFO" sits here among the children.
    {EffectMember<&EffectWahAutoWah::mFrequencyBottom>, "Frequency Bottom",
     PercentParameterDescriptor::UnsignedInstance, 5, Stored(2)},
    {EffectMember<&EffectWahAutoWah::mFrequencyTop>, "Frequency Top",
     PercentParameterDescriptor::UnsignedInstance, 35, Stored(3)},
    {EffectMember<&EffectWahAutoWah::mResonance>, "Resonance", PercentParameterDescriptor::UnsignedInstance,
     70, Stored(9), kWahMinusResonance, &WahMinusResonanceWord},
    {EffectMember<&EffectWahAutoWah::mLowPassFilter>, "Low Pass Filter",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(10), kWahLowPass, &WahLowPassWord},
    {EffectMember<&EffectWahAutoWah::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance, 0,
     Stored(11), kWahLevel, &EffectWord::LevelQ31},
};
// Stored messages recall the sweep limits first, then the rest in order.
const uint8_t EffectWahAutoWah::kRecallOrder[] = {6, 7, 0, 1, 2, 3, 4, 5, 8, 9, 10};
// The order holds row indexes, so inserting or moving a row means renumbering it: 6 and 7 are the
// two frequency limits.
const EffectParameterTable EffectWahAutoWah::kParameters{kRows, kRecallOrder};

EffectWahAutoWah::EffectWahAutoWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLfo("LFO", 0.5f, 0, 0), mPedal(mManual, mManualModulationMode)
{
    RegisterParameters();
    // Needs the registered children: the LFO takes the index of "Frequency Bottom" and pushes it
    // one place down, landing right after "Envelope Shape".
    AddChildObject(&mLfo, GetIndexOfChildObject(&mFrequencyBottom));
    // Brings the enabled flags into line with the starting sweep mode.
    ChangeEnabled();
}

EffectWahAutoWah::~EffectWahAutoWah()
{
    // The LFO is a member and is destroyed before the base class, so it has to leave the child
    // list here.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

void EffectWahAutoWah::DoEnable()
{
    // Clears the remembered knob value, modulation and output, so the first tick after enabling
    // has no earlier one to compare with.
    mPedal.Reset();
}

// When the frequency leaves the range, solves bottom + span * position for the position that lands
// on the limit. For 80 and 120 at position 1 the frequency is 120, so the position becomes (100 -
// 80) / 40 = 0.5, or 0x40000000.
int32_t EffectWahAutoWah::PedalPositionWord(float bottom, float top, float position)
{
    const float span = top - bottom;
    const float f = bottom + span * position;
    // With both limits equal the limited position is 0/0: the bottom stands.
    if (f >= 100.0f)
        position = span != 0.0f ? (100.0f - bottom) / span : 0.0f;
    else if (f < 0.0f)
        position = span != 0.0f ? -bottom / span : 0.0f;
    return FloatToQ31(position);
}

void EffectWahAutoWah::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<WahAutoWahAudioRateParams*>(block);
    // Covers the rows that have a conversion; the statements below fill the words that combine
    // several inputs.
    WriteParameterWords(data, block);
    const int mode = mSweepMode.GetInt();
    // Q14 back to percent: 5 % arrives as 81920 and gives 5.0. Values up to 100 % (1638400) fit a
    // float exactly.
    const float bottom = static_cast<float>(mFrequencyBottom.GetValueWithModulationsQ14(data)) / 16384.0f;
    const float top = static_cast<float>(mFrequencyTop.GetValueWithModulationsQ14(data)) / 16384.0f;
    // The mode picks which of the three ranges gets top minus bottom; the other two become 0.
    EffectUtil::CalcCoefficientsWahFrequency(bottom, top, mode, &p->sweepBottom, &p->envelopeRange,
                                             &p->pedalRange, &p->lfoRange);
    EffectUtil::CalcCoefficientsWahResponse(mode, mResponse.GetValueWithModulationsQ14(data), &p->response1,
                                            &p->response2);
    // The divisor is 2^30, full scale in Q30. The pedal is evaluated in every mode; outside
    // "Manual" its range word is 0.
    const float position = static_cast<float>(mPedal.GetValueNormalizedQ30(data)) / 1073741824.0f;
    p->pedalPosition = PedalPositionWord(bottom, top, position);
    p->fixed56 = 0x20000000;
    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectWahAutoWah::Store(TavuProtocolMessage::WahAutoWahEffect& message) const
{
    StoreParameters(message);
    // The mutable accessor creates the submessage, so a stored wah always carries its LFO.
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectWahAutoWah::Recall(const TavuProtocolMessage::WahAutoWahEffect& message)
{
    RecallParameters(message);
    // Must follow RecallParameters: when the message lacks the mode, this puts "Overwrite" in its
    // place and drops the mode's routes.
    mPedal.RecallMode(message.has_manual_modulation_mode());
    mLfo.Recall(message.effect_own_lfo());
}

void EffectWahAutoWah::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mSweepMode)
        ChangeEnabled();
}

void EffectWahAutoWah::ChangeEnabled()
{
    switch (static_cast<WahSweepMode>(mSweepMode.GetInt()))
    {
    case WahSweepMode::Auto:
        EnableAutoParameters();
        break;
    case WahSweepMode::Lfo:
        EnableLFOParameters();
        break;
    // "Manual" lands here, as would any value outside the enum.
    default:
        EnableDmodParameters();
        break;
    }
}

// Like its two siblings, sets all five flags and the LFO, so the result doesn't depend on the mode
// before. The limits, resonance, filter and level are left alone.
void EffectWahAutoWah::EnableAutoParameters()
{
    mResponse.SetEnabled(true);
    mEnvelopeSens.SetEnabled(true);
    mEnvelopeShape.SetEnabled(true);
    mManual.SetEnabled(false);
    mManualModulationMode.SetEnabled(false);
    mLfo.DisenableAll();
}

void EffectWahAutoWah::EnableDmodParameters()
{
    mResponse.SetEnabled(true);
    mEnvelopeSens.SetEnabled(false);
    mEnvelopeShape.SetEnabled(false);
    mManual.SetEnabled(true);
    mManualModulationMode.SetEnabled(true);
    mLfo.DisenableAll();
}

void EffectWahAutoWah::EnableLFOParameters()
{
    // "Response" is off in this mode only, though its words are still written.
    mResponse.SetEnabled(false);
    mEnvelopeSens.SetEnabled(false);
    mEnvelopeShape.SetEnabled(false);
    mManual.SetEnabled(false);
    mManualModulationMode.SetEnabled(false);
    mLfo.EnableLfo();
}
} // namespace Quorvane
