/*
 * Prepares the audio-rate words of a ring modulator whose oscillator runs either at a fixed
 * frequency or at the pitch of the played note. The table writes the filter and LFO depth words,
 * while DoProcessSubRate adds the oscillator's phase step and lets the effect's own LFO fill its
 * part of the block. The LFO is a child object outside the table, so construction, destruction,
 * Store and Recall handle it separately. OSC Mode decides both the source of the phase step and
 * which of the two pitch parameters is enabled.
 */
#include "SubRate/Fx/RingModulator/EffectRingModulator.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/MathUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "Util/FixedPoint.h"

#include <cmath>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectRingModulatorImpl
{
using OSCModeDescriptor = EffectOSCParameterDescriptors::OSCModeParameterDescriptor;

// The frequency counts in tenths of a hertz, so the default 12000 is 1200.0 Hz. The offset counts
// in cents, so its default 1200 is one octave up.
struct RingModulatorDescriptors
{
    OSCModeDescriptor mode{"Ring Modulator Mode"};
    LinearFrequencyParameterDescriptor<10> fixedFrequency{"Ring Modulator Fixed Frequency", 0.0f, 12000.0f,
                                                          true};
    PitchTuneParameterDescriptorTemplate<1> noteOffset{
        "Ring Modulator Note Offset", -4900.0f, 4900.0f, -4900.0f, 4900.0f, true};
};
// Built on first use and shared by every instance.
RingModulatorDescriptors* GetRingModulatorDescriptors()
{
    static RingModulatorDescriptors descriptors;
    return &descriptors;
}
// These hold only a function to call, and constinit makes them ready before any dynamic
// initialisation. The static rows below can therefore refer to them whatever the order in which
// source files are initialised.
constinit const SharedInstance<OSCModeDescriptor> kMode{[] { return &GetRingModulatorDescriptors()->mode; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<10>> kFixedFrequency{
    [] { return &GetRingModulatorDescriptors()->fixedFrequency; }};
constinit const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> kNoteOffset{
    [] { return &GetRingModulatorDescriptors()->noteOffset; }};

// Percent in Q14 as 0 .. 655.0 in 16.16.
int32_t LfoDepthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 100 percent arrives as 100 x 16384 = 1638400 and leaves as 655.0; 50 percent gives 327.5.
    const float q14 = static_cast<float>(parameter.GetValueWithModulationsQ14(data));
    return EffectFixedPoint::FloatToFixed(q14 * 655.0f / 1638400.0f, 16);
}

constexpr int kPreLpf = offsetof(RingModulatorAudioRateParams, preLpf);
constexpr int kLfoDepth = offsetof(RingModulatorAudioRateParams, lfoDepth);
} // namespace EffectRingModulatorImpl

using namespace EffectRingModulatorImpl;

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectRingModulator::kRows[] = {
    {EffectMember<&EffectRingModulator::mPreLpf>, "Pre LPF", PercentParameterDescriptor::UnsignedInstance, 70,
     Stored(2), kPreLpf, &EffectWord::Q31},
    {EffectMember<&EffectRingModulator::mOscMode>, "OSC Mode", EffectRingModulatorImpl::kMode,
     EffectOSCParameterDescriptors::Fixed, Stored(3)},
    {EffectMember<&EffectRingModulator::mFixedFrequency>, "Fixed Frequency", kFixedFrequency, 12000,
     Stored(4)},
    {EffectMember<&EffectRingModulator::mNoteOffset>, "Note Offset", kNoteOffset, 1200, Stored(5)},
    {EffectMember<&EffectRingModulator::mLfoDepth>, "LFO Depth", PercentParameterDescriptor::UnsignedInstance,
     0, Stored(6), kLfoDepth, &LfoDepthWord},
};
const EffectParameterTable EffectRingModulator::kParameters{kRows};

EffectRingModulator::EffectRingModulator(const EffectSlotConfiguration& configuration,
                                         const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll), mLfo("LFO", 0.5f, 0, 0)
{
    // ChangeEnabled reads the mode, so the parameters must be registered before it. The LFO is
    // added after them and follows them in the child list.
    RegisterParameters();
    AddChildObject(&mLfo);
    ChangeEnabled();
}

EffectRingModulator::~EffectRingModulator()
{
    // The LFO is a member: it leaves the child list before it goes.
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Returns the phase step per sample at 48 kHz, where 2^32 is one full cycle. Note 69 is 5 octaves
// above note 9, so 13.75 x 32 = 440 Hz and a step of about 39370534.
int32_t EffectRingModulator::NotePhaseStep(float note)
{
    // Octaves above note 9 (13.75 Hz), the pitch held to notes 0 .. 127.
    const float octaves = note < 0.0f ? -0.75f : (note > 127.0f ? 9.8333333f : (note - 9.0f) / 12.0f);
    // Splits the 16.16 octaves into whole octaves k, a table index i and a remainder r for the
    // interpolation. Flooring keeps i and r positive below note 9: -0.75 gives k = -1 and i = 64,
    // that is 2^-1 x 2^0.25. With i at 255 the interpolation reads entry 256, so the table needs
    // 257 entries.
    const int32_t d = EffectFixedPoint::FloatToFixed(octaves, 16);
    const int k = EffectFixedPoint::ShiftRightFloor(d, 16);
    const int i = EffectFixedPoint::ShiftRightFloor(d, 8) & 0xFF;
    const int r = d & 0xFF;
    float e = MathUtil::Exp2Table[i] +
              (static_cast<float>(r) / 256.0f) * (MathUtil::Exp2Table[i + 1] - MathUtil::Exp2Table[i]);
    e = std::ldexp(e, k);
    // The factor 2 turns the Q31 scale into 2^32 per cycle. Note 127, at about 12544 Hz, gives
    // 0.523 before conversion, so the result stays inside the Q31 range.
    return EffectFixedPoint::FloatToFixed(e * 13.75f * 2.0f / EffectFixedPoint::kSampleRate, 31);
}

void EffectRingModulator::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<RingModulatorAudioRateParams*>(block);
    p->zero = 0;
    WriteParameterWords(data, block);

    if (mOscMode.GetInt() == EffectOSCParameterDescriptors::Fixed)
    {
        // Tenths of a hertz in Q14 as a phase step: x 2^32 / (48000 x 10 x 16384).
        const float q14 = static_cast<float>(mFixedFrequency.GetValueWithModulationsQ14(data));
        // The default of 1200 Hz gives 1638.4 before conversion and a step of about 107374182,
        // which is 2^32 / 40.
        p->oscillator = EffectFixedPoint::FloatToFixed(q14 * 512.0f / 61440000.0f, 16);
    }
    else
    {
        // Without modulation data there is no note to ask for, so a fixed substitute is used.
        const int note = data != nullptr ? data->GetNoteNumber() : kNoteOfSilentChannel;
        const float cents = static_cast<float>(mNoteOffset.GetValueWithModulationsQ14(data)) / 16384.0f;
        // Cents become semitones here: note 60 with the default offset of 1200 gives 72. A sum
        // outside 0 .. 127 is held to that range in NotePhaseStep.
        p->oscillator = NotePhaseStep(static_cast<float>(note) + cents / 100.0f);
    }

    mLfo.ProcessSubRate(data, &p->lfo);
}

void EffectRingModulator::Store(TavuProtocolMessage::RingModulatorEffect& message) const
{
    StoreParameters(message);
    mLfo.Store(*message.mutable_effect_own_lfo());
}

// If the message has no LFO part, protobuf returns a default one, and the LFO is recalled from
// that.
void EffectRingModulator::Recall(const TavuProtocolMessage::RingModulatorEffect& message)
{
    RecallParameters(message);
    mLfo.Recall(message.effect_own_lfo());
}

void EffectRingModulator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mOscMode)
        ChangeEnabled();
}

// Enables the pitch parameter that the current mode uses and disables the other one.
void EffectRingModulator::ChangeEnabled()
{
    const int mode = mOscMode.GetInt();
    if (mode == EffectOSCParameterDescriptors::Note)
        EnableNoteParameters();
    else if (mode == EffectOSCParameterDescriptors::Fixed)
        EnableFixedParameters();
}

void EffectRingModulator::EnableFixedParameters()
{
    mFixedFrequency.SetEnabled(true);
    mNoteOffset.SetEnabled(false);
}

void EffectRingModulator::EnableNoteParameters()
{
    mFixedFrequency.SetEnabled(false);
    mNoteOffset.SetEnabled(true);
}
} // namespace Quorvane
