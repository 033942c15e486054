/*
 * Turns the tremolo's parameters and its stereo LFO into the words the DSP reads, and stores and
 * recalls both. Each plain parameter is one table row that ties its name, descriptor and default
 * to a stored field and a place in the block, and the base class works through the rows. The LFO
 * is a child object outside that table, so it needs its own call when it is added, removed,
 * processed, stored or recalled.
 */
#include "SubRate/Fx/Tremolo/EffectTremolo.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace EffectTremoloImpl
{
// Built on first use and shared by every instance.
struct TremoloDescriptors
{
    TremoloLfoWaveformParameterDescriptor waveform;
    // The trailing blank is the descriptor's name as stored sounds know it.
    LinearLfoFrequencyParameterDescriptor envelopeSpeed{"Tremolo Env Amount ", -20.0f, 20.0f, true};
};
// The local static is built once even if threads race for the first call, and it lives until the
// program ends, so the pointers handed out stay valid.
TremoloDescriptors* GetTremoloDescriptors()
{
    static TremoloDescriptors descriptors;
    return &descriptors;
}
// Being constinit, this accessor is ready before any dynamic initialisation, so the rows below can
// refer to it without depending on start-up order.
constinit const SharedInstance<LinearLfoFrequencyParameterDescriptor> kEnvelopeSpeed{
    [] { return &GetTremoloDescriptors()->envelopeSpeed; }};

// Modulation is applied to the speed before the conversion, so the truncation to a whole phase
// step comes last.
int32_t EnvelopeRateWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectTremolo::EnvelopeRateWord(parameter.GetValueWithModulationsQ14(data));
}

// Taken from the struct so that a row follows its field if the layout changes.
constexpr int kDepthOffset = offsetof(TremoloAudioRateParams, depth);
constexpr int kSensitivityOffset = offsetof(TremoloAudioRateParams, envelopeSensitivity);
constexpr int kShapeOffset = offsetof(TremoloAudioRateParams, envelopeShape);
constexpr int kAmountOffset = offsetof(TremoloAudioRateParams, envelopeAmount);
constexpr int kRateOffset = offsetof(TremoloAudioRateParams, envelopeRate);
} // namespace EffectTremoloImpl

using namespace EffectTremoloImpl;

EffectTremolo::EffectTremoloLfo::EffectTremoloLfo(const char* name, float frequencyHz, int waveform,
                                                  int shapePercent, int phaseRightDegrees,
                                                  int phaseLeftDegrees)
    : EffectStereoLfo(name, frequencyHz, waveform, shapePercent, phaseRightDegrees, phaseLeftDegrees)
{
    // The child starts at Vintage whatever waveform the caller passes; the tremolo passes 2, which
    // is the same entry.
    mWaveform.InitializeValue("Waveform", &GetTremoloDescriptors()->waveform, ParameterValue(TremoloVintage),
                              Enabled);
}

EffectTremolo::EffectTremoloLfo::~EffectTremoloLfo() = default;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectTremolo::kRows[] = {
    {EffectMember<&EffectTremolo::mDepth>, "Tremolo Depth", PercentParameterDescriptor::UnsignedInstance, 40,
     Stored(4), kDepthOffset, &EffectWord::Q31},
    {EffectMember<&EffectTremolo::mSensitivity>, "Envelope Sensitivity",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(2), kSensitivityOffset, &EffectWord::Q31},
    {EffectMember<&EffectTremolo::mShape>, "Envelope Shape", PercentParameterDescriptor::SignedInstance, 0,
     Stored(3), kShapeOffset, &EffectWord::Q31},
    {EffectMember<&EffectTremolo::mEnvelopeAmount>, "Tremolo Envelope Amount",
     PercentParameterDescriptor::SignedInstance, 0, Stored(5), kAmountOffset, &EffectWord::Q31},
    {EffectMember<&EffectTremolo::mEnvelopeSpeed>, "LFO Envelope Amount", kEnvelopeSpeed, 0, Stored(6),
     kRateOffset, &EnvelopeRateWordOf},
};
// Must stay below kRows: objects in one file are initialised in the order of their definitions.
const EffectParameterTable EffectTremolo::kParameters{kRows};

EffectTremolo::EffectTremolo(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLfo("LFO", 6.0f, 2, -50, 90, 0)
{
    // The table's parameters go in first, which makes the LFO the last child; swapping the two
    // calls would shift the child positions.
    RegisterParameters();
    AddChildObject(&mLfo);
}

EffectTremolo::~EffectTremolo()
{
    // mLfo is destroyed before the base class, so it is taken out of the child list first, or the
    // list would keep a pointer to a dead object.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// For 20 Hz, 20 * 2^32 / 48000 = 1789569.7 is cut to 1789569, and times 256 gives 458129664; -20
// Hz gives the same number with a minus sign.
int32_t EffectTremolo::EnvelopeRateWord(int32_t speedQ14)
{
    // The effect LFO's rate rule: R = trunc(Hz * 2^32 / 48000), the word R * 256,
    // kept to 32 bits as the negative offsets need.
    return EffectFixedPoint::ShiftLeftWrap(EffectFixedPoint::PhaseStepFromMilliHertzQ14(speedQ14), 8);
}

void EffectTremolo::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<TremoloAudioRateParams*>(block);
    WriteParameterWords(data, block);
    mLfo.ProcessSubRate(data, &p->lfo);
    const int waveform = mLfo.GetWaveformParameter().GetInt();
    // At most one of these three selectors is on. With Triangle or Sine all three are 0, and the
    // LFO's own words carry the choice.
    p->vintage = EffectFixedPoint::SelectorWord(waveform == TremoloVintage);
    p->up = EffectFixedPoint::SelectorWord(waveform == TremoloUp);
    p->down = EffectFixedPoint::SelectorWord(waveform == TremoloDown);
    p->fixed24 = 0x1EA60000;
    p->fixed28 = 0x752F0000;
    p->fixed32 = 0x7EFF0000;
    p->fixed36 = kQ31Max;
    p->fixed56 = 0x7FFD0000;
}

void EffectTremolo::Store(TavuProtocolMessage::TremoloEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

void EffectTremolo::Recall(const TavuProtocolMessage::TremoloEffect& message)
{
    RecallParameters(message);
    // If the message has no LFO part, protobuf hands back a default one here, so the LFO is still
    // overwritten and keeps no earlier settings.
    mLfo.Recall(message.effect_own_lfo());
}
} // namespace Quorvane
