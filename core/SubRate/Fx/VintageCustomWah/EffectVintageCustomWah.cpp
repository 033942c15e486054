/*
 * Computes the block of a wah swept by an envelope, a pedal or an LFO. Table rows with a
 * conversion (level, envelope sensitivity, shape) are written by the base class; the other words
 * depend on several parameters or on a mode and are worked out in the sub-rate pass. The mode
 * picks fixed or user-set end points, and the sweep mode gives one of the three sources all the
 * weight. Both modes also decide which children are enabled, through the change handler and once
 * in the constructor.
 */
#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <utility>

namespace Quorvane
{

namespace EffectVintageCustomWahImpl
{
// Held together so that one function-local static builds both; the shared instances below hand out
// pointers into it.
struct VintageWahDescriptors
{
    VintageWahModeParameterDescriptor mode{"Vintage/Custom Wah Mode"};
    VintageWahSweepModeParameterDescriptor sweepMode{"Vintage/Custom Wah Sweep Mode"};
};
VintageWahDescriptors* GetVintageWahDescriptors()
{
    static VintageWahDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<VintageWahModeParameterDescriptor> kVintageWahMode{
    [] { return &GetVintageWahDescriptors()->mode; }};
constinit const SharedInstance<VintageWahSweepModeParameterDescriptor> kVintageWahSweepMode{
    [] { return &GetVintageWahDescriptors()->sweepMode; }};

constexpr int kVintageWahLevel = offsetof(VintageCustomWahAudioRateParams, level);
constexpr int kVintageWahEnvelopeSens = offsetof(VintageCustomWahAudioRateParams, envelopeSens);
constexpr int kVintageWahShape = offsetof(VintageCustomWahAudioRateParams, shape);

// One half in Q31, given to the selected sweep source while the other two get zero.
constexpr int32_t kVintageWahSourceWeight = 0x40000000;
} // namespace EffectVintageCustomWahImpl

using namespace EffectVintageCustomWahImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectVintageCustomWah::kRows[] = {
    {EffectMember<&EffectVintageCustomWah::mMode>, "Mode", kVintageWahMode,
     static_cast<int>(VintageWahMode::Preset), Stored(2)},
    {EffectMember<&EffectVintageCustomWah::mManual>, "Manual", ExpressionParameterDescriptor::Instance, 20,
     Stored(10)},
    {EffectMember<&EffectVintageCustomWah::mManualModulationMode>, "Manual Modulation Mode",
     ExpressionModulationModeParameterDescriptor::Instance,
     static_cast<int>(ExpressionModulationMode::Overwrite), Stored(15)},
    {EffectMember<&EffectVintageCustomWah::mResponse>, "Response",
     PercentParameterDescriptor::UnsignedInstance, 75, Stored(12)},
    {EffectMember<&EffectVintageCustomWah::mEnvelopeSens>, "Envelope Sens",
     PercentParameterDescriptor::UnsignedInstance, 100, Stored(11), kVintageWahEnvelopeSens,
     &EffectWord::Q31},
    // The "LFO" sits here among the children.
    {EffectMember<&EffectVintageCustomWah::mSweepMode>, "Sweep Mode", kVintageWahSweepMode,
     static_cast<int>(VintageWahSweepMode::Auto), Stored(9)},
    {EffectMember<&EffectVintageCustomWah::mFrequencyBottom>, "Frequency Bottom",
     PercentParameterDescriptor::UnsignedInstance, 7, Stored(5)},
    {EffectMember<&EffectVintageCustomWah::mFrequencyTop>, "Frequency Top",
     PercentParameterDescriptor::UnsignedInstance, 36, Stored(6)},
    {EffectMember<&EffectVintageCustomWah::mResonanceBottom>, "Resonance Bottom",
     PercentParameterDescriptor::UnsignedInstance, 90, Stored(7)},
    {EffectMember<&EffectVintageCustomWah::mResonanceTop>, "Resonance Top",
     PercentParameterDescriptor::UnsignedInstance, 67, Stored(8)},
    {EffectMember<&EffectVintageCustomWah::mShape>, "Shape", PercentParameterDescriptor::SignedInstance, -100,
     Stored(3), kVintageWahShape, &EffectWord::Q31},
    {EffectMember<&EffectVintageCustomWah::mInvert>, "Invert", BoolParameterDescriptor::ModulatableInstance,
     0, Stored(4)},
    {EffectMember<&EffectVintageCustomWah::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance,
     0, Stored(13), kVintageWahLevel, &EffectWord::LevelQ31},
};
// Stored messages recall in the message's own order: mode, shape, invert,
// the end points, the sweep, the pedal, then sensitivity, response and level.
const uint8_t EffectVintageCustomWah::kRecallOrder[] = {0, 10, 11, 6, 7, 8, 9, 5, 1, 2, 4, 3, 12};
// The recall list holds each of the 13 row indices once, so adding or moving a row means
// renumbering it. It follows the stored fields 2 to 13, with field 15, the manual modulation mode,
// right after field 10.
const EffectParameterTable EffectVintageCustomWah::kParameters{kRows, kRecallOrder};

EffectVintageCustomWah::EffectVintageCustomWah(const EffectSlotConfiguration& configuration,
                                               const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLfo("LFO", 0.5f, 0, 0), mPedal(mManual, mManualModulationMode)
{
    RegisterParameters();
    // Inserts the LFO at the sweep mode's index, just ahead of it. The rows must be registered
    // first or there is no such index to find.
    AddChildObject(&mLfo, GetIndexOfChildObject(&mSweepMode));
    // The change handler runs only on later changes, so the starting enable states are set here:
    // with the defaults, Preset and Auto.
    ChangeEnabledMode();
    ChangeEnabledSweepMode();
}

EffectVintageCustomWah::~EffectVintageCustomWah()
{
    // The LFO was added by hand, so it is taken out by hand while the member still exists. Its
    // index is looked up again instead of assumed.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

void EffectVintageCustomWah::DoEnable()
{
    // Restarts the pedal helper whenever the effect is enabled.
    mPedal.Reset();
}

// Writes the two ends of the sweep as a start and a signed span, for frequency and resonance
// alike. The four percentages count in Custom mode only; otherwise the constants below stand.
void EffectVintageCustomWah::depthManu(VintageCustomWahAudioRateParams* block, int mode, bool invert,
                                       float frequencyBottom, float frequencyTop, float resonanceBottom,
                                       float resonanceTop)
{
    float g0 = 0.9975f;
    float g1 = 0.974f;
    float r0 = 0.991f;
    float r1 = 0.8725f;
    if (mode == static_cast<int>(VintageWahMode::Custom))
    {
        // The squared percentage gives finer steps near 0: 7 gives about 0.99755, 36 about 0.9352
        // and 100 about 0.5. The factor keeps the result just below 1.0 when the percentage is 0.
        g0 = (1.0f - frequencyBottom * frequencyBottom / 20000.0f) * 0.9999994f;
        g1 = (1.0f - frequencyTop * frequencyTop / 20000.0f) * 0.9999994f;
        // The distance from full resonance is squared: 90 leaves 0.1 and gives 0.99, and 67 leaves
        // 0.33 and gives 0.8911.
        const float openBottom = 1.0f - resonanceBottom / 100.0f;
        const float openTop = 1.0f - resonanceTop / 100.0f;
        r0 = 1.0f - openBottom * openBottom;
        r1 = 1.0f - openTop * openTop;
    }
    // Swapping must come before the spans are taken, and applies to preset and custom ends alike.
    // The preset frequency then starts at 0.974 with a span of +0.0235 instead of at 0.9975 with
    // -0.0235.
    if (invert)
    {
        std::swap(g0, g1);
        std::swap(r0, r1);
    }
    block->frequencyStart = FloatToQ31(g0);
    block->frequencySpan = FloatToQ31(g1 - g0);
    block->resonanceStart = FloatToQ31(r0);
    block->resonanceSpan = FloatToQ31(r1 - r0);
}

// Sets all three weights on every call, so a source dropped by a mode change goes back to zero. A
// value that is neither Manual nor Lfo counts as the envelope.
void EffectVintageCustomWah::sweepModeChange(VintageCustomWahAudioRateParams* block, int sweepMode)
{
    const bool manual = sweepMode == static_cast<int>(VintageWahSweepMode::Manual);
    const bool lfo = sweepMode == static_cast<int>(VintageWahSweepMode::Lfo);
    block->envelopeWeight = !manual && !lfo ? kVintageWahSourceWeight : 0;
    block->pedalWeight = manual ? kVintageWahSourceWeight : 0;
    block->lfoWeight = lfo ? kVintageWahSourceWeight : 0;
}

// Maps a response percentage to a Q31 coefficient slightly below 1; without the flag, a higher
// response gives a smaller coefficient. The flag selects another slope, twice as steep below 50:
// at 20, k is 0.0610 instead of 0.0305.
int32_t EffectVintageCustomWah::GetResponseCoef(float x, bool flag)
{
    float k;
    if (!flag)
        k = x * 0.00152587890625f;
    else if (x < 50.0f)
        k = x * 0.0030517580453306437f;
    else
        k = (x - 40.0f) * 0.00152587890625f;
    // The small constant keeps the coefficient under 1 even at a response of 0, where it is about
    // 0.99997. Unflagged, a response of 75 gives k = 0.1144 and a result of about 0.998825.
    return FloatToQ31(1.0f - (k / 100.0f + 3.051758176297881e-05f));
}

int32_t EffectVintageCustomWah::GetHoldCoef(float x)
{
    // Flat below 50; from there on the coefficient falls with the square of the distance from 49.
    if (x < 50.0f)
        return FloatToQ31(0.999908447265625f);
    // At 50 the distance is 1 and the drop about 0.00000015. At 100 it is 51, its square 2601, and
    // the coefficient ends near 0.999512.
    const float above = x - 49.0f;
    return FloatToQ31(0.999908447265625f - (above * above * 0.00152587890625f) / 10000.0f);
}

// The audio side gets the words for every sweep source on each pass, whichever is selected; the
// weights decide which one counts.
void EffectVintageCustomWah::DoProcessSubRate(const ModulationSourceData* data,
                                              EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<VintageCustomWahAudioRateParams*>(block);
    WriteParameterWords(data, block);
    p->pedalPosition = mPedal.GetValueQ31(data);
    // Q14 divided by 16384 gives back percent with its modulated fraction: 75 x 16384 becomes
    // 75.0. The formulas above expect 0 to 100, not 0 to 1.
    auto percent = [data](const IntParameter& parameter)
    { return static_cast<float>(parameter.GetValueWithModulationsQ14(data)) / 16384.0f; };
    depthManu(p, mMode.GetInt(), mInvert.GetValueWithModulationsQ14(data) != 0, percent(mFrequencyBottom),
              percent(mFrequencyTop), percent(mResonanceBottom), percent(mResonanceTop));
    const float response = percent(mResponse);
    // The plain value, as in ChangeEnabledSweepMode, so the weights and the enabled children
    // follow the same setting and modulation has no say.
    const int sweepMode = mSweepMode.GetInt();
    sweepModeChange(p, sweepMode);
    // The flag is set for Manual and Lfo; Auto uses the single-slope form.
    p->response = GetResponseCoef(response, sweepMode != static_cast<int>(VintageWahSweepMode::Auto));
    p->hold = GetHoldCoef(response);
    mLfo.ProcessSubRate(data, &p->lfo);
    p->fixed8 = 0x20000000;
    p->fixed64 = 0x7D3C3600;
    p->fixed68 = 0x7FA0F900;
    p->fixed72 = 0x3FFFFFFF;
    p->fixed76 = kQ31Max;
}

void EffectVintageCustomWah::Store(TavuProtocolMessage::VintageCustomWahEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// The pedal step comes after the parameters, so the modulation mode from the message is already in
// place. It is told whether the message held that field at all, which the recalled value alone
// cannot show.
void EffectVintageCustomWah::Recall(const TavuProtocolMessage::VintageCustomWahEffect& message)
{
    RecallParameters(message);
    mPedal.RecallMode(message.has_manual_modulation_mode());
    mLfo.Recall(message.effect_own_lfo());
}

// Children are recognised by address. The two modes are the only ones that affect the enable
// states; changes to the rest need no action here.
void EffectVintageCustomWah::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mSweepMode)
        ChangeEnabledSweepMode();
    else if (child == &mMode)
        ChangeEnabledMode();
}

// The end points are editable in Custom mode alone, the one mode in which depthManu reads them.
void EffectVintageCustomWah::ChangeEnabledMode()
{
    if (mMode.GetInt() == static_cast<int>(VintageWahMode::Custom))
        EnableCustomParameters();
    else
        DisenableCustomParameters();
}

void EffectVintageCustomWah::EnableCustomParameters()
{
    mFrequencyBottom.SetEnabled(true);
    mFrequencyTop.SetEnabled(true);
    mResonanceBottom.SetEnabled(true);
    mResonanceTop.SetEnabled(true);
}

void EffectVintageCustomWah::DisenableCustomParameters()
{
    mFrequencyBottom.SetEnabled(false);
    mFrequencyTop.SetEnabled(false);
    mResonanceBottom.SetEnabled(false);
    mResonanceTop.SetEnabled(false);
}

// Each helper sets the same four parameters and the LFO in full, so the result does not depend on
// the mode before.
void EffectVintageCustomWah::ChangeEnabledSweepMode()
{
    switch (mSweepMode.GetInt())
    {
    case static_cast<int>(VintageWahSweepMode::Auto):
        EnableAutoParameters();
        break;
    case static_cast<int>(VintageWahSweepMode::Manual):
        EnableDmodParameters();
        break;
    case static_cast<int>(VintageWahSweepMode::Lfo):
        EnableLFOParameters();
        break;
    // A value outside the three modes leaves the enable states as they were.
    default:
        break;
    }
}

// The envelope drives the sweep, so its response and sensitivity are open while pedal and LFO are
// closed.
void EffectVintageCustomWah::EnableAutoParameters()
{
    mManual.SetEnabled(false);
    mManualModulationMode.SetEnabled(false);
    mResponse.SetEnabled(true);
    mEnvelopeSens.SetEnabled(true);
    mLfo.DisenableAll();
}

// The pedal drives the sweep. Response stays enabled because it still shapes the coefficients,
// while the envelope sensitivity has nothing to act on.
void EffectVintageCustomWah::EnableDmodParameters()
{
    mManual.SetEnabled(true);
    mManualModulationMode.SetEnabled(true);
    mResponse.SetEnabled(true);
    mEnvelopeSens.SetEnabled(false);
    mLfo.DisenableAll();
}

// The LFO drives the sweep, so pedal, response and sensitivity are all closed, although the pass
// goes on writing their words.
void EffectVintageCustomWah::EnableLFOParameters()
{
    mManual.SetEnabled(false);
    mManualModulationMode.SetEnabled(false);
    mResponse.SetEnabled(false);
    mEnvelopeSens.SetEnabled(false);
    mLfo.EnableLfo();
}
} // namespace Quorvane
