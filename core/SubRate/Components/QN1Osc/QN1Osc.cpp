/*
 * Holds the parameters of a two-oscillator source with sub oscillator, noise, ring modulator and
 * external input, and turns them into the fixed-point words the audio-rate code runs on.
 * TriggerVoice fixes a voice's waveforms, start phases and stereo choice. PrepareSubRate works out
 * the words once for a patch and notes which of them have modulation routes; ProcessSubRate then
 * copies those words for a voice and recalculates just the routed ones, along with the pitch.
 * TriggerVoice must run before ProcessSubRate, which reads the waveforms and the stereo flag it
 * left in the state. Store and Recall carry the parameters to and from the protobuf message.
 */
#include "SubRate/Components/QN1Osc/QN1Osc.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MathUtil.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Quorvane
{
// --- descriptors ---------------------------------------------------------------------------

ParameterDescriptorOscWaveform::ParameterDescriptorOscWaveform(int count)
    : StringListParameterDescriptor("QN-1 Osc Waveform", count, true)
{
}

ParameterDescriptorSubOscWaveform::ParameterDescriptorSubOscWaveform()
    : StringListParameterDescriptor("QN-1 Sub Osc Waveform", true)
{
}

ParameterDescriptorRingModMode::ParameterDescriptorRingModMode()
    : StringListParameterDescriptor("QN-1 Ring Mod Mode", true)
{
}

ParameterDescriptorRingModModulator::ParameterDescriptorRingModModulator()
    : StringListParameterDescriptor("QN-1 Ring Mod Modulator", true)
{
}

ParameterDescriptorRingModCarrier::ParameterDescriptorRingModCarrier()
    : StringListParameterDescriptor("QN-1 Ring Mod Carrier", true)
{
}

// The same string list is used at two lengths: eight waveforms for Osc 1 and the first six for Osc
// 2. CalculateWaveformWords leaves out the triangle shapes in step with this through
// withTriangles.
QUORVANE_SHARED_INSTANCE(ParameterDescriptorOscWaveform, ParameterDescriptorOscWaveform,
                         InstanceWithTriangles, 8);
QUORVANE_SHARED_INSTANCE(ParameterDescriptorOscWaveform, ParameterDescriptorOscWaveform,
                         InstanceWithoutTriangles, 6);
QUORVANE_SHARED_INSTANCE(ParameterDescriptorSubOscWaveform, ParameterDescriptorSubOscWaveform, Instance);
QUORVANE_SHARED_INSTANCE(ParameterDescriptorRingModMode, ParameterDescriptorRingModMode, RingModInstance);
QUORVANE_SHARED_INSTANCE(ParameterDescriptorRingModModulator, ParameterDescriptorRingModModulator,
                         RingModInstance);
QUORVANE_SHARED_INSTANCE(ParameterDescriptorRingModCarrier, ParameterDescriptorRingModCarrier,
                         RingModInstance);

const ParameterDescriptor& QN1Osc::GetOscWaveformDescriptor()
{
    return *ParameterDescriptorOscWaveform::InstanceWithTriangles;
}

const ParameterDescriptor& QN1Osc::GetSubOscWaveformDescriptor()
{
    return *ParameterDescriptorSubOscWaveform::Instance;
}

const ParameterDescriptor& QN1Osc::GetRingModModeDescriptor()
{
    return *ParameterDescriptorRingModMode::RingModInstance;
}

const ParameterDescriptor& QN1Osc::GetFrequencyOffsetDescriptor()
{
    // Built on the first call and shared from then on. The values are tenths of a hertz, the unit
    // CalculateOffsetIncrement expects, so 10 Hz is 100.
    static const LinearFrequencyParameterDescriptor<10> descriptor("QN-1 Frequency Offset", -10.0f, 10.0f,
                                                                   true);
    return descriptor;
}

// One generator serves every QN1Osc. With a fixed seed the random phases repeat from run to run as
// long as voices trigger in the same order and draw equally often.
RandomGenerator QN1Osc::sRandom{QN1Osc::kRandomSeed};

namespace
{
const ParameterDescriptor* UnsignedPercent()
{
    return &*PercentParameterDescriptor::UnsignedInstance;
}

const ParameterDescriptor* ModulatableSwitch()
{
    return &*BoolParameterDescriptor::ModulatableInstance;
}

// Resets a parameter fully: the child objects removed here are its modulation routes, so QN1Routed
// reports false afterwards. Setting the value alone would leave old routes acting on it.
void SetQN1Internal(ModulatableIntParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// The level words: normalised Q30 rounded to Q14, negated when inverted.
int16_t QN1SourceLevelQ14(const IntParameter& level, const BoolParameter& invert,
                          const ModulationSourceData* data)
{
    // 1.0 becomes 16384, so a level of 0.5 gives 8192, or -8192 when inverted. The sign carries
    // the inversion, and no separate flag reaches the slice.
    const int16_t q14 = Q30ToQ14(level.GetValueWithModulationsNormalizedQ30(data));
    return invert.GetValueWithModulations(data) != 0 ? static_cast<int16_t>(-q14) : q14;
}

int16_t QN1BalanceQ15(const IntParameter& balance, const ModulationSourceData* data)
{
    return static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(balance.GetValueWithModulationsNormalizedQ30(data)));
}

// "Initial Phase" -180..+180 degrees as a start phase: negative angles wrap
// to the upper half of the cycle.
int32_t QN1StartPhase(int32_t phaseQ30)
{
    // The cycle is 2^30 long. +180 degrees arrives as 2^30 and becomes 2^29, half a cycle; -90
    // arrives as -2^29 and becomes -2^28 + 2^30, three quarters. -180 ends on the same phase as
    // +180.
    return phaseQ30 >= 0 ? phaseQ30 >> 1 : phaseQ30 / 2 + kQ30One;
}

// Returns a reference, not a copy: either to the caller's message, which must outlive its use, or
// to protobuf's static default.
template <class Field> const Field& QN1FieldOrDefault(bool has, const Field& field)
{
    return has ? field : Field::default_instance();
}
} // namespace

// --- Oscillator ----------------------------------------------------------------------------

QN1Osc::Oscillator::Oscillator(const char* name, bool withTriangles) : ServerObject(name), mPitch("Pitch")
{
    // The pitch and the parameters are members that are merely listed as children; the destructor
    // takes them out of the list again.
    AddChildObject(&mPitch);
    const ParameterDescriptor* waveform = withTriangles
                                              ? &*ParameterDescriptorOscWaveform::InstanceWithTriangles
                                              : &*ParameterDescriptorOscWaveform::InstanceWithoutTriangles;
    RegisterParameter(mLevel, "Level", UnsignedPercent(), ParameterValue(100), Enabled);
    RegisterParameter(mWaveform, "Waveform", waveform, ParameterValue(0), Enabled);
    // One parameter with several uses: CalculateWaveformWords takes it as the shape and, for the
    // detuned saws, also as the detune.
    RegisterParameter(mPulseWidth, "Pulse Width/Detune/Phase", UnsignedPercent(), ParameterValue(50),
                      Enabled);
    RegisterParameter(mWaveMorph, "Wave Morph", UnsignedPercent(), ParameterValue(0), Enabled);
    RegisterParameter(mPhaseRandom, "Phase Random", ModulatableSwitch(), ParameterValue(0), Enabled);
    RegisterParameter(mInitialPhase, "Initial Phase", &*PhaseDegreesParameterDescriptor::SignedInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mFrequencyOffset, "Frequency Offset", &GetFrequencyOffsetDescriptor(),
                      ParameterValue(0), Enabled);
    RegisterParameter(mBalance, "Balance", UnsignedPercent(), ParameterValue(50), Enabled);
    RegisterParameter(mInvert, "Invert", ModulatableSwitch(), ParameterValue(0), Enabled);
}

QN1Osc::Oscillator::~Oscillator()
{
    // The children are members of this object. They leave the list here because the members are
    // destroyed before the base destructor runs, which would otherwise find pointers to dead
    // objects.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Greys out what the waveform does not use. Pulse width enters the words of the pulse and saw
// mixes, while the triangles have a fixed shape; morph sets a mix for the waveforms that blend two
// shapes.
void QN1Osc::Oscillator::UpdateOscWaveformEnables()
{
    const int waveform = mWaveform.GetInt();
    mPulseWidth.SetEnabled(waveform >= 1 && waveform <= 5);
    mWaveMorph.SetEnabled((waveform >= 2 && waveform <= 5) || waveform == 7);
}

void QN1Osc::Oscillator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mWaveform)
        UpdateOscWaveformEnables();
    else if (child == &mPhaseRandom)
        mInitialPhase.SetEnabled(mPhaseRandom.GetInt() != 1);
}

// Zeroes everything listed, including the level and pulse width that start at 100 and 50 in a new
// object. Balance and invert are reset by QN1Osc::ResetParamValues, and mPitch keeps its values
// until a recall replaces them.
void QN1Osc::Oscillator::ResetParamValues()
{
    for (ModulatableIntParameterBase* parameter :
         {static_cast<ModulatableIntParameterBase*>(&mLevel),
          static_cast<ModulatableIntParameterBase*>(&mWaveform),
          static_cast<ModulatableIntParameterBase*>(&mPulseWidth),
          static_cast<ModulatableIntParameterBase*>(&mWaveMorph),
          static_cast<ModulatableIntParameterBase*>(&mPhaseRandom),
          static_cast<ModulatableIntParameterBase*>(&mInitialPhase),
          static_cast<ModulatableIntParameterBase*>(&mFrequencyOffset)})
        SetQN1Internal(*parameter, 0);
}

void QN1Osc::Oscillator::Store(TavuProtocolMessage::QN1Osc::Oscillator& message) const
{
    mLevel.StoreParameter(message.mutable_level_percent());
    mWaveform.StoreParameter(message.mutable_waveform());
    mPulseWidth.StoreParameter(message.mutable_pulse_width());
    mWaveMorph.StoreParameter(message.mutable_wave_morph());
    mPhaseRandom.StoreParameter(message.mutable_initial_phase_random());
    mInitialPhase.StoreParameter(message.mutable_initial_phase());
    mFrequencyOffset.StoreParameter(message.mutable_frequency_offset());
    mBalance.StoreParameter(message.mutable_balance_percent());
    mInvert.StoreParameter(message.mutable_phase_invert());
    mPitch.Store(*message.mutable_pitch());
}

void QN1Osc::Oscillator::Recall(const TavuProtocolMessage::QN1Osc::Oscillator& message)
{
    mLevel.RecallParameter(message.level_percent());
    mWaveform.RecallParameter(message.waveform());
    mPulseWidth.RecallParameter(message.pulse_width());
    mWaveMorph.RecallParameter(message.wave_morph());
    mPhaseRandom.RecallParameter(message.initial_phase_random());
    mInitialPhase.RecallParameter(message.initial_phase());
    mFrequencyOffset.RecallParameter(message.frequency_offset());
    mBalance.RecallParameter(message.balance_percent());
    mInvert.RecallParameter(message.phase_invert());
    // A message without a pitch recalls a default one, so the previous pitch settings do not
    // survive.
    mPitch.Recall(QN1FieldOrDefault(message.has_pitch(), message.pitch()));
}

// --- SyncOscillator ------------------------------------------------------------------------

QN1Osc::SyncOscillator::SyncOscillator(const char* name) : Oscillator(name, false)
{
    // Registered on top of the base class's parameters. Just Osc 2 is of this type, so FM and sync
    // are settings of the second oscillator.
    RegisterParameter(mFmAmount, "FM Amount", UnsignedPercent(), ParameterValue(0), Enabled);
    RegisterParameter(mSync, "Sync", ModulatableSwitch(), ParameterValue(0), Enabled);
}

QN1Osc::SyncOscillator::~SyncOscillator()
{
    // Empties the whole list, base class entries included, because mFmAmount and mSync are gone by
    // the time the base destructor runs. That one then finds nothing left to remove.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void QN1Osc::SyncOscillator::ResetParamValues()
{
    Oscillator::ResetParamValues();
    SetQN1Internal(mFmAmount, 0);
    SetQN1Internal(mSync, 0);
}

void QN1Osc::SyncOscillator::Store(TavuProtocolMessage::QN1Osc::Oscillator& message) const
{
    // Both oscillators share one message type; the base writes the common fields, and the FM and
    // sync fields stay unset in Osc 1's entry.
    Oscillator::Store(message);
    mFmAmount.StoreParameter(message.mutable_fm_amount());
    mSync.StoreParameter(message.mutable_sync());
}

void QN1Osc::SyncOscillator::Recall(const TavuProtocolMessage::QN1Osc::Oscillator& message)
{
    Oscillator::Recall(message);
    mFmAmount.RecallParameter(message.fm_amount());
    mSync.RecallParameter(message.sync());
}

// --- QN1Osc --------------------------------------------------------------------------------

QN1Osc::QN1Osc(const char* name)
    : StorableServerObject(name), mOsc1("Osc 1", true), mOsc2("Osc 2"), mSubOsc("Sub Osc"), mNoise("Noise"),
      mRingMod("Ring Mod"), mExtInput("Ext. Input")
{
    AddChildObject(&mOsc1);
    AddChildObject(&mOsc2);
    AddChildObject(&mSubOsc);
    AddChildObject(&mNoise);
    AddChildObject(&mRingMod);
    AddChildObject(&mExtInput);

    // The sub oscillator, noise, ring modulator and external input are plain groups whose
    // parameters are members of QN1Osc. Names such as "Level" repeat and are told apart by their
    // group.
    mSubOsc.RegisterParameter(mSubOscLevel, "Level", UnsignedPercent(), ParameterValue(0), Enabled);
    mSubOsc.RegisterParameter(mSubOscWaveform, "Waveform", &*ParameterDescriptorSubOscWaveform::Instance,
                              ParameterValue(0), Enabled);
    mSubOsc.RegisterParameter(mSubOscBalance, "Balance", UnsignedPercent(), ParameterValue(50), Enabled);
    mSubOsc.RegisterParameter(mSubOscInvert, "Invert", ModulatableSwitch(), ParameterValue(0), Enabled);

    mNoise.RegisterParameter(mNoiseLevel, "Level", UnsignedPercent(), ParameterValue(0), Enabled);
    mNoise.RegisterParameter(mNoiseCutoff, "Cutoff", UnsignedPercent(), ParameterValue(100), Enabled);
    mNoise.RegisterParameter(mNoiseSaturation, "Saturation", UnsignedPercent(), ParameterValue(0), Enabled);
    mNoise.RegisterParameter(mNoiseBalance, "Balance", UnsignedPercent(), ParameterValue(50), Enabled);
    mNoise.RegisterParameter(mNoiseInvert, "Invert", ModulatableSwitch(), ParameterValue(0), Enabled);

    mRingMod.RegisterParameter(mRingModLevel, "Level", UnsignedPercent(), ParameterValue(0), Enabled);
    mRingMod.RegisterParameter(mRingModMode, "Mode", &*ParameterDescriptorRingModMode::RingModInstance,
                               ParameterValue(0), Enabled);
    mRingMod.RegisterParameter(mRingModModulator, "Modulator",
                               &*ParameterDescriptorRingModModulator::RingModInstance, ParameterValue(0),
                               Enabled);
    mRingMod.RegisterParameter(mRingModCarrier, "Carrier",
                               &*ParameterDescriptorRingModCarrier::RingModInstance, ParameterValue(0),
                               Enabled);
    mRingMod.RegisterParameter(mRingModBalance, "Balance", UnsignedPercent(), ParameterValue(50), Enabled);
    mRingMod.RegisterParameter(mRingModInvert, "Invert", ModulatableSwitch(), ParameterValue(0), Enabled);

    mExtInput.RegisterParameter(mExtInputLevel, "Level", UnsignedPercent(), ParameterValue(0), Enabled);
    mExtInput.RegisterParameter(mExtInputBalance, "Balance", UnsignedPercent(), ParameterValue(50), Enabled);
    mExtInput.RegisterParameter(mExtInputInvert, "Invert", ModulatableSwitch(), ParameterValue(0), Enabled);

    RegisterParameter(mEdge, "Edge", &*PercentParameterDescriptor::SignedInstance, ParameterValue(0),
                      Enabled);
    // Cannot be modulated: a voice takes the choice over in TriggerVoice and keeps it until it is
    // triggered again.
    RegisterParameter(mStereo, "Stereo", &*BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);

    // Brings the enables in line with the starting values: at waveform 0 pulse width and morph are
    // off, and with stereo off so are the balances.
    mOsc1.UpdateOscWaveformEnables();
    mOsc2.UpdateOscWaveformEnables();
    UpdateBalanceEnables();
}

QN1Osc::~QN1Osc()
{
    // The groups list parameters that belong to this object, so they are emptied before any member
    // is destroyed; the groups themselves are then taken off this object's own list.
    for (ServerObject* group : {&mSubOsc, &mNoise, &mRingMod, &mExtInput})
        group->RemoveChildObject(0, group->GetNumChildObjects(), false);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void QN1Osc::UpdateBalanceEnables()
{
    const bool stereo = mStereo.GetInt() == 1;
    for (IntParameter* balance : {&mOsc1.mBalance, &mOsc2.mBalance, &mSubOscBalance, &mRingModBalance,
                                  &mNoiseBalance, &mExtInputBalance})
        balance->SetEnabled(stereo);
}

void QN1Osc::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Waveform and phase switches are handled by the oscillators themselves, so stereo is the one
    // change that matters here.
    if (child == &mStereo)
        UpdateBalanceEnables();
}

// Gives Recall a known starting point without modulation routes. All levels go to zero, the cutoff
// is left fully open at 100 and the balances are centred at 50.
void QN1Osc::ResetParamValues()
{
    mOsc1.ResetParamValues();
    mOsc2.ResetParamValues();
    SetQN1Internal(mSubOscLevel, 0);
    SetQN1Internal(mSubOscWaveform, 0);
    SetQN1Internal(mNoiseLevel, 0);
    SetQN1Internal(mNoiseCutoff, 100);
    SetQN1Internal(mNoiseSaturation, 0);
    SetQN1Internal(mRingModLevel, 0);
    SetQN1Internal(mRingModMode, 0);
    SetQN1Internal(mRingModModulator, 0);
    SetQN1Internal(mRingModCarrier, 0);
    SetQN1Internal(mEdge, 0);
    for (IntParameter* balance :
         {&mOsc1.mBalance, &mOsc2.mBalance, &mSubOscBalance, &mRingModBalance, &mNoiseBalance})
        SetQN1Internal(*balance, 50);
    for (BoolParameter* invert :
         {&mOsc1.mInvert, &mOsc2.mInvert, &mSubOscInvert, &mRingModInvert, &mNoiseInvert})
        SetQN1Internal(*invert, 0);
    SetQN1Internal(mExtInputLevel, 0);
    SetQN1Internal(mExtInputBalance, 50);
    SetQN1Internal(mExtInputInvert, 0);
    SetQN1Internal(mStereo, 0);
}

void QN1Osc::Store(TavuProtocolMessage::QN1Osc& message) const
{
    // A message that held entries already would recall its stale first ones.
    message.clear_oscillator();
    message.clear_sub_oscillator();
    // Position is the only thing that tells the oscillators apart: Recall reads entry 0 into Osc 1
    // and entry 1 into Osc 2.
    mOsc1.Store(*message.add_oscillator());
    mOsc2.Store(*message.add_oscillator());
    TavuProtocolMessage::QN1Osc::SubOscillator& sub = *message.add_sub_oscillator();
    mSubOscLevel.StoreParameter(sub.mutable_level_percent());
    mSubOscWaveform.StoreParameter(sub.mutable_waveform());
    mSubOscBalance.StoreParameter(sub.mutable_balance_percent());
    mSubOscInvert.StoreParameter(sub.mutable_phase_invert());
    mNoiseLevel.StoreParameter(message.mutable_noise_level_percent());
    mNoiseCutoff.StoreParameter(message.mutable_noise_filter_frequency_percent());
    mNoiseSaturation.StoreParameter(message.mutable_noise_saturation_percent());
    mNoiseBalance.StoreParameter(message.mutable_noise_balance_percent());
    mNoiseInvert.StoreParameter(message.mutable_noise_phase_invert());
    mRingModLevel.StoreParameter(message.mutable_ring_mod_level());
    mRingModMode.StoreParameter(message.mutable_ring_mod_mode());
    mRingModModulator.StoreParameter(message.mutable_ring_mod_modulator());
    mRingModCarrier.StoreParameter(message.mutable_ring_mod_carrier());
    mRingModBalance.StoreParameter(message.mutable_ring_mod_balance());
    mRingModInvert.StoreParameter(message.mutable_ring_mod_phase_invert());
    mEdge.StoreParameter(message.mutable_edge_filter());
    mExtInputLevel.StoreParameter(message.mutable_ext_input_level_percent());
    mExtInputBalance.StoreParameter(message.mutable_ext_input_balance_percent());
    mExtInputInvert.StoreParameter(message.mutable_ext_input_phase_invert());
    mStereo.StoreParameter(message.mutable_is_stereo());
}

void QN1Osc::Recall(const TavuProtocolMessage::QN1Osc& message)
{
    // Must come first. Parts missing from the message keep these values, so a message with one
    // oscillator entry leaves Osc 2 at level 0 and does not bring back its earlier sound.
    ResetParamValues();
    if (message.oscillator_size() >= 1)
        mOsc1.Recall(message.oscillator(0));
    if (message.oscillator_size() >= 2)
        mOsc2.Recall(message.oscillator(1));
    if (message.sub_oscillator_size() >= 1)
    {
        const TavuProtocolMessage::QN1Osc::SubOscillator& sub = message.sub_oscillator(0);
        mSubOscLevel.RecallParameter(sub.level_percent());
        mSubOscWaveform.RecallParameter(sub.waveform());
        mSubOscBalance.RecallParameter(sub.balance_percent());
        mSubOscInvert.RecallParameter(sub.phase_invert());
    }
    mNoiseLevel.RecallParameter(message.noise_level_percent());
    mNoiseCutoff.RecallParameter(message.noise_filter_frequency_percent());
    mNoiseSaturation.RecallParameter(message.noise_saturation_percent());
    mNoiseBalance.RecallParameter(message.noise_balance_percent());
    mNoiseInvert.RecallParameter(message.noise_phase_invert());
    mRingModLevel.RecallParameter(message.ring_mod_level());
    mRingModMode.RecallParameter(message.ring_mod_mode());
    mRingModModulator.RecallParameter(message.ring_mod_modulator());
    mRingModCarrier.RecallParameter(message.ring_mod_carrier());
    mRingModBalance.RecallParameter(message.ring_mod_balance());
    mRingModInvert.RecallParameter(message.ring_mod_phase_invert());
    mExtInputLevel.RecallParameter(message.ext_input_level_percent());
    mExtInputBalance.RecallParameter(message.ext_input_balance_percent());
    mExtInputInvert.RecallParameter(message.ext_input_phase_invert());
    mEdge.RecallParameter(message.edge_filter());
    mStereo.RecallParameter(message.is_stereo());
}

// --- sub-rate ------------------------------------------------------------------------------

QN1Osc::WaveformWords QN1Osc::CalculateWaveformWords(int waveform, bool withTriangles, int32_t pulseWidthQ30,
                                                     int16_t morphQ14)
{
    // Q30 to Q16 semitones, halved because one saw goes up and the other down. Full width is 65536
    // / 2 = 32768, half a semitone each way; a width of 50 percent gives 16384, a quarter.
    const int32_t detune = (pulseWidthQ30 >> 14) / 2;
    const auto negMorph = static_cast<int16_t>(-morphQ14);
    // The result lists mix A, shape, mix B and detune, where 16384 is a mix of 1.0 and a negative
    // mix subtracts.
    switch (waveform)
    {
    case QN1OscSubRateParams::Pulse:
        return {16384, pulseWidthQ30, 0, 0};
    case QN1OscSubRateParams::SawPulse:
        return {morphQ14, pulseWidthQ30, 0, 0};
    case QN1OscSubRateParams::DoubleSaw:
        return {negMorph, pulseWidthQ30, 0, 0};
    case QN1OscSubRateParams::DetunedSaw1:
        return {negMorph, pulseWidthQ30, 0, detune};
    case QN1OscSubRateParams::DetunedSaw2:
        return {morphQ14, pulseWidthQ30, 0, detune};
    case QN1OscSubRateParams::Triangle:
        // Triangles use a fixed shape of 1 << 29, one half, whatever the pulse width. Without
        // triangles they fall through to the zeros below, as does any waveform that has no case.
        if (withTriangles)
            return {16384, 1 << 29, 16384, 0};
        break;
    case QN1OscSubRateParams::SquareTriangle:
        if (withTriangles)
            return {16384, 1 << 29, morphQ14, 0};
        break;
    default:
        break;
    }
    return {0, 0, 0, 0};
}

// 10 Hz is 100 tenths, or 1638400 in Q14, and gives 1638400 x 1024 / 7500 = 223696. A negative
// offset wraps in the unsigned result, and adding it modulo 2^32 subtracts the right amount.
uint32_t QN1Osc::CalculateOffsetIncrement(int32_t offsetQ14)
{
    // Tenths of a hertz in Q14 to 2^30 per cycle at 48 kHz: x 2^30 / (48000 x 10 x 2^14).
    return static_cast<uint32_t>(static_cast<int32_t>((int64_t{offsetQ14} * 1024) / 7500));
}

namespace
{
// Inline, as CalculateOscillator below: twice a voice, the call costs about
// what the work does.
[[gnu::always_inline]] inline void QN1Increments(int32_t pitch, int32_t detune, uint32_t offset, int32_t* a,
                                                 int32_t* b)
{
    // The shift brings the converter's result to 2^30 per cycle, the scale of the offset. The sum
    // is unsigned so that a wrapped negative offset works. With no detune, B copies A and the
    // second conversion is saved.
    const uint32_t incrementA = PitchUtil::ConvertPitchQ16ToPhaseInc(pitch + detune) >> 2;
    *a = static_cast<int32_t>(offset + incrementA);
    *b = detune == 0
             ? *a
             : static_cast<int32_t>(offset + (PitchUtil::ConvertPitchQ16ToPhaseInc(pitch - detune) >> 2));
}
} // namespace

void QN1Osc::CalculateIncrements(int32_t pitch, int32_t detune, int32_t offsetQ14, int32_t* a, int32_t* b)
{
    QN1Increments(pitch, detune, CalculateOffsetIncrement(offsetQ14), a, b);
}

int32_t QN1Osc::CalculateNoiseSaturationQ15(int32_t saturationQ30)
{
    // A gain of 2^(12 s): exponent in units of 2^-27.
    const int64_t exponent = int64_t{saturationQ30 >> 3} * 12;
    const float gain = MathUtil::Exp2Fixed(exponent, 27) * 32768.0f;
    // Converting a float beyond the int32 range is undefined in C++, so large gains are cut off
    // first; from s = 4/3 on the product reaches 2^31. Written as a negation, the test also
    // catches NaN.
    if (!(gain < 2147483648.0f))
        return 0x7FFFFFFF;
    if (gain <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(gain);
}

int32_t QN1Osc::CalculateEdge(int32_t edgeQ30)
{
    // Moves -1.0..1.0 to 0..2^31, which needs the unsigned type. The scaling then spans seven
    // steps of 2^28 starting at -3: an edge of -1.0 gives -0.75, 0 gives 0.125 and 1.0 gives 1.0,
    // all in Q30.
    const auto e = static_cast<uint32_t>(int64_t{edgeQ30} + kQ30One);
    return static_cast<int32_t>((uint64_t{e} * (7ull << 28)) >> 31) - 3 * (1 << 28);
}

void QN1Osc::TriggerOscillator(const Oscillator& osc, const ModulationSourceData* data, int waveform,
                               int32_t* startA, int32_t* startB)
{
    if (osc.mPhaseRandom.GetValueWithModulations(data) != 0)
    {
        // Draws B first, and a second number for A just for the detuned saws, whose two halves
        // then start apart. Other waveforms use the same phase for both and take one draw, so the
        // waveform affects what later voices get from the shared generator.
        const auto r = static_cast<int32_t>(sRandom.GetData32() >> 3);
        *startB = r;
        const bool detuned =
            waveform == QN1OscSubRateParams::DetunedSaw1 || waveform == QN1OscSubRateParams::DetunedSaw2;
        *startA = detuned ? static_cast<int32_t>(sRandom.GetData32() >> 3) : r;
        return;
    }
    *startA = *startB = QN1StartPhase(osc.mInitialPhase.GetValueWithModulationsNormalizedQ30(data));
}

void QN1Osc::TriggerVoice(const Voice* voice, QN1OscSubRateParams* state, QN1OscAudioRateParams* slice) const
{
    const ModulationSourceData* data = voice;
    const ModulationValue<int> none{0, 0};
    // Without a pitch input the oscillator starts from zero pitch and zero fast pitch.
    const ModulationValue<int> in1 =
        state->osc1PitchInput != nullptr
            ? ModulationValue<int>{state->osc1PitchInput->pitch, state->osc1PitchInput->fastPitch}
            : none;
    const ModulationValue<int> in2 =
        state->osc2PitchInput != nullptr
            ? ModulationValue<int>{state->osc2PitchInput->pitch, state->osc2PitchInput->fastPitch}
            : none;
    const ModulationValue<int> p1 = mOsc1.mPitch.CalculateModulatedPitch(data, in1);
    const ModulationValue<int> p2 = mOsc2.mPitch.CalculateModulatedPitch(data, in2);
    state->osc1Pitch = p1.first;
    state->osc1FastPitch = p1.second;
    state->osc2Pitch = p2.first;
    state->osc2FastPitch = p2.second;

    // Waveforms are read here and not again: ProcessSubRate works from the stored value, so a
    // modulated waveform takes effect at the note's start. They must be set before
    // TriggerOscillator, which needs to know whether the saws are detuned.
    state->osc1Waveform = static_cast<int8_t>(mOsc1.mWaveform.GetValueWithModulations(data));
    state->osc2Waveform = static_cast<int8_t>(mOsc2.mWaveform.GetValueWithModulations(data));
    slice->subOscWaveform = static_cast<int8_t>(mSubOscWaveform.GetValueWithModulations(data));

    TriggerOscillator(mOsc1, data, state->osc1Waveform, &slice->osc1StartPhaseA, &slice->osc1StartPhaseB);
    TriggerOscillator(mOsc2, data, state->osc2Waveform, &slice->osc2StartPhaseA, &slice->osc2StartPhaseB);

    state->stereo = mStereo.GetInt() == 1;
    // A mono voice gets its zero balances once. ProcessSubRate leaves them alone as long as stereo
    // is false.
    if (!state->stereo)
        for (int16_t& balance : slice->balanceQ15)
            balance = 0;
}

namespace
{
// A parameter's child objects are its modulation routes; without any, its value is the same for
// every voice and the patch's word can be used.
bool QN1Routed(const ModulatableIntParameterBase& parameter)
{
    return parameter.GetNumChildObjectsUnlocked() != 0;
}

bool QN1AnyRouted(std::initializer_list<const ModulatableIntParameterBase*> parameters)
{
    for (const ModulatableIntParameterBase* parameter : parameters)
        if (QN1Routed(*parameter))
            return true;
    return false;
}
} // namespace

// Builds the bit mask that decides what ProcessSubRate recalculates per voice. A bit stands for a
// word or group of words, so parameters that end up in the same word, such as level and invert,
// share one. A parameter left out here would have its modulation ignored after PrepareSubRate.
// Waveforms and phases are absent because TriggerVoice reads them directly.
uint32_t QN1Osc::FindRoutedWords() const
{
    using W = QN1OscPatchWords;
    uint32_t routed = 0;
    const auto mark = [&routed](uint32_t bit, bool any)
    {
        if (any)
            routed |= bit;
    };
    for (const Oscillator* osc :
         {static_cast<const Oscillator*>(&mOsc1), static_cast<const Oscillator*>(&mOsc2)})
    {
        // Osc 2 has the same bits as Osc 1, moved up by kOsc2Shift; ProcessSubRate moves them back
        // down.
        const int shift = osc == &mOsc1 ? 0 : W::kOsc2Shift;
        mark(W::Osc1Shape << shift, QN1AnyRouted({&osc->mPulseWidth, &osc->mWaveMorph}));
        mark(W::Osc1Pitch << shift, osc->mPitch.HasModulationRoutes());
        mark(W::Osc1Offset << shift, QN1Routed(osc->mFrequencyOffset));
        mark(W::Osc1Level << shift, QN1AnyRouted({&osc->mLevel, &osc->mInvert}));
    }
    mark(W::SubOscLevel, QN1AnyRouted({&mSubOscLevel, &mSubOscInvert}));
    mark(W::Fm, QN1Routed(mOsc2.mFmAmount));
    mark(W::Sync, QN1Routed(mOsc2.mSync));
    mark(W::RingModLevel, QN1AnyRouted({&mRingModLevel, &mRingModInvert}));
    mark(W::RingModChoices, QN1AnyRouted({&mRingModMode, &mRingModModulator, &mRingModCarrier}));
    mark(W::NoiseLevel, QN1AnyRouted({&mNoiseLevel, &mNoiseInvert}));
    mark(W::NoiseCutoff, QN1Routed(mNoiseCutoff));
    mark(W::NoiseSaturation, QN1Routed(mNoiseSaturation));
    mark(W::ExtInputLevel, QN1AnyRouted({&mExtInputLevel, &mExtInputInvert}));
    mark(W::Edge, QN1Routed(mEdge));
    mark(W::Balances, QN1AnyRouted({&mOsc1.mBalance, &mOsc2.mBalance, &mSubOscBalance, &mRingModBalance,
                                    &mNoiseBalance, &mExtInputBalance}));
    return routed;
}

void QN1Osc::PrepareOscillator(const Oscillator& osc, const ModulationSourceData* data,
                               QN1OscPatchWords::Oscillator* patch)
{
    // These values count where no route exists. For a routed parameter CalculateOscillator reads
    // the voice's own value instead.
    patch->pitchOffsetQ16 = osc.mPitch.GetPitchOffsetQ16(data);
    patch->offsetIncrement = CalculateOffsetIncrement(osc.mFrequencyOffset.GetValueWithModulationsQ14(data));
    patch->pulseWidthQ30 = osc.mPulseWidth.GetValueWithModulationsNormalizedQ30(data);
    patch->morphQ14 = Q30ToQ14(osc.mWaveMorph.GetValueWithModulationsNormalizedQ30(data));
}

// Works out one oscillator's words for one voice, taking each input from the patch or, if its bit
// is set, from the parameter with this voice's modulation. It tests the Osc 1 bits in both cases,
// so the caller shifts the mask for Osc 2. The waveform words come first because their detune goes
// into the increments.
[[gnu::always_inline]] inline QN1Osc::OscillatorWords
QN1Osc::CalculateOscillator(const Oscillator& osc, bool withTriangles, const ModulationSourceData* data,
                            const QN1OscPatchWords::Oscillator& patch, uint32_t routed, int waveform,
                            const VoicePitchModSubRateParams* input)
{
    using W = QN1OscPatchWords;
    OscillatorWords words{};
    int32_t pulseWidth = patch.pulseWidthQ30;
    int16_t morph = patch.morphQ14;
    if ((routed & W::Osc1Shape) != 0)
    {
        pulseWidth = osc.mPulseWidth.GetValueWithModulationsNormalizedQ30(data);
        morph = Q30ToQ14(osc.mWaveMorph.GetValueWithModulationsNormalizedQ30(data));
    }
    words.waveform = CalculateWaveformWords(waveform, withTriangles, pulseWidth, morph);
    // A missing input counts as zero pitch, as in TriggerVoice.
    const ModulationValue<int> in =
        input != nullptr ? ModulationValue<int>{input->pitch, input->fastPitch} : ModulationValue<int>{};
    // The full calculation is needed just when the pitch has routes; otherwise the offset prepared
    // for the patch is added to the input.
    words.pitch = (routed & W::Osc1Pitch) != 0 ? osc.mPitch.CalculateModulatedPitch(data, in)
                                               : osc.mPitch.OffsetPitch(in, patch.pitchOffsetQ16);
    const uint32_t offset =
        (routed & W::Osc1Offset) != 0
            ? CalculateOffsetIncrement(osc.mFrequencyOffset.GetValueWithModulationsQ14(data))
            : patch.offsetIncrement;
    QN1Increments(words.pitch.first, words.waveform.detune, offset, &words.incrementA, &words.incrementB);
    return words;
}

void QN1Osc::CalculateSharedWords(const ModulationSourceData* data, uint32_t which, bool stereo,
                                  QN1OscAudioRateParams* slice) const
{
    using W = QN1OscPatchWords;
    // Writes just the words whose bits are set in which and leaves the rest of the slice alone.
    // PrepareSubRate asks for all of them, ProcessSubRate for the routed ones.
    if ((which & W::Osc1Level) != 0)
        slice->osc1LevelQ14 = QN1SourceLevelQ14(mOsc1.mLevel, mOsc1.mInvert, data);
    if ((which & W::Osc2Level) != 0)
        slice->osc2LevelQ14 = QN1SourceLevelQ14(mOsc2.mLevel, mOsc2.mInvert, data);
    if ((which & W::SubOscLevel) != 0)
        slice->subOscLevelQ14 = QN1SourceLevelQ14(mSubOscLevel, mSubOscInvert, data);
    if ((which & W::Fm) != 0)
        slice->fmAmount = static_cast<int32_t>(
            (int64_t{mOsc2.mFmAmount.GetValueWithModulationsNormalizedQ30(data)} * 1118481024) >> 30);
    if ((which & W::RingModLevel) != 0)
        slice->ringModLevelQ14 = QN1SourceLevelQ14(mRingModLevel, mRingModInvert, data);
    if ((which & W::RingModChoices) != 0)
    {
        slice->ringModMode = static_cast<int8_t>(mRingModMode.GetValueWithModulations(data));
        slice->ringModModulator = static_cast<int8_t>(mRingModModulator.GetValueWithModulations(data));
        slice->ringModCarrier = static_cast<int8_t>(mRingModCarrier.GetValueWithModulations(data));
    }
    if ((which & W::NoiseLevel) != 0)
    {
        // Noise runs a quarter of the other sources' scale.
        auto noise =
            static_cast<int16_t>(Q30ToQ14(mNoiseLevel.GetValueWithModulationsNormalizedQ30(data)) >> 2);
        // Full level is 16384 >> 2 = 4096, or -4096 inverted. Negating after the shift keeps both
        // directions the same size, since a right shift of a negative number rounds down.
        if (mNoiseInvert.GetValueWithModulations(data) != 0)
            noise = static_cast<int16_t>(-noise);
        slice->noiseLevel = noise;
    }
    if ((which & W::NoiseCutoff) != 0)
    {
        const int64_t cutoff = mNoiseCutoff.GetValueWithModulationsNormalizedQ30(data);
        // Squared, so half the setting gives a quarter of the range: 0.25 in Q31 is 536870912. At
        // 1.0 the doubled square is 2^31, one more than int32 holds, and is saturated to
        // 2147483647.
        slice->noiseCutoffQ31 = SaturateToInt32(((cutoff * cutoff) >> 30) * 2);
    }
    if ((which & W::NoiseSaturation) != 0)
        slice->noiseSaturationQ15 =
            CalculateNoiseSaturationQ15(mNoiseSaturation.GetValueWithModulationsNormalizedQ30(data));
    if ((which & W::ExtInputLevel) != 0)
        slice->extInputLevelQ14 = QN1SourceLevelQ14(mExtInputLevel, mExtInputInvert, data);
    if ((which & W::Edge) != 0)
        slice->edge = CalculateEdge(mEdge.GetValueWithModulationsNormalizedQ30(data));
    // Skipped for mono voices, whose balances must stay at the zeros from TriggerVoice. One bit
    // covers all six, so a route on any balance recalculates them together.
    if (stereo && (which & W::Balances) != 0)
    {
        slice->balanceQ15[QN1OscAudioRateParams::BalanceOsc1] = QN1BalanceQ15(mOsc1.mBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceOsc2] = QN1BalanceQ15(mOsc2.mBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceSubOsc] = QN1BalanceQ15(mSubOscBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceRingMod] = QN1BalanceQ15(mRingModBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceNoise] = QN1BalanceQ15(mNoiseBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceExtInput] = QN1BalanceQ15(mExtInputBalance, data);
    }
}

void QN1Osc::PrepareSubRate(const ModulationSourceData* data, QN1OscPatchWords* patch) const
{
    // data only stands in for the voices: the words kept here are those of
    // parameters that give every voice the same value.
    patch->routed = FindRoutedWords();
    PrepareOscillator(mOsc1, data, &patch->osc1);
    PrepareOscillator(mOsc2, data, &patch->osc2);
    patch->sync = mOsc2.mSync.GetValueWithModulations(data) != 0;
    patch->words = QN1OscAudioRateParams{};
    // Stereo is passed as true because these words serve stereo and mono voices alike; each voice
    // decides on its own whether to copy the balances.
    CalculateSharedWords(data, QN1OscPatchWords::kAll, true, &patch->words);
}

void QN1Osc::ProcessSubRate(const ModulationSourceData* data, const QN1OscPatchWords& patch,
                            QN1OscSubRateParams* state, QN1OscAudioRateParams* slice) const
{
    using W = QN1OscPatchWords;
    const uint32_t routed = patch.routed;
    // Clears the low three bits, which are set anew below, and keeps the remaining ones as they
    // were in the slice.
    uint8_t flags = slice->flags & static_cast<uint8_t>(~7u);

    const OscillatorWords osc1 = CalculateOscillator(mOsc1, true, data, patch.osc1, routed,
                                                     state->osc1Waveform, state->osc1PitchInput);
    slice->osc1MixAQ14 = osc1.waveform.mixA;
    slice->osc1ShapeQ30 = osc1.waveform.shape;
    slice->osc1MixBQ14 = osc1.waveform.mixB;
    slice->osc1IncrementA = osc1.incrementA;
    slice->osc1IncrementB = osc1.incrementB;
    state->osc1Pitch = osc1.pitch.first;
    state->osc1FastPitch = osc1.pitch.second;
    if (osc1.pitch.second != 0)
        flags |= QN1OscAudioRateParams::kFlagOsc1Fast;

    // Shifting the mask puts Osc 2's bits where CalculateOscillator looks for Osc 1's.
    const OscillatorWords osc2 = CalculateOscillator(mOsc2, false, data, patch.osc2, routed >> W::kOsc2Shift,
                                                     state->osc2Waveform, state->osc2PitchInput);
    // Mix B is not passed on for Osc 2: it differs from zero just for the triangle shapes, which
    // are switched off here.
    slice->osc2MixAQ14 = osc2.waveform.mixA;
    slice->osc2ShapeQ30 = osc2.waveform.shape;
    slice->osc2IncrementA = osc2.incrementA;
    slice->osc2IncrementB = osc2.incrementB;
    state->osc2Pitch = osc2.pitch.first;
    state->osc2FastPitch = osc2.pitch.second;
    if (osc2.pitch.second != 0)
        flags |= QN1OscAudioRateParams::kFlagOsc2Fast;

    // Sync ends up in the flags and not in a word of its own, which is why it is settled here and
    // masked out of the shared words below.
    const bool sync = (routed & W::Sync) != 0 ? mOsc2.mSync.GetValueWithModulations(data) != 0 : patch.sync;
    if (sync)
        flags |= QN1OscAudioRateParams::kFlagSync;
    slice->flags = flags;

    const QN1OscAudioRateParams& words = patch.words;
    // Copied field by field because the slice also holds what TriggerVoice put there, such as the
    // start phases and the sub oscillator's waveform. Assigning the whole struct would wipe them
    // out.
    slice->fmAmount = words.fmAmount;
    slice->edge = words.edge;
    slice->noiseCutoffQ31 = words.noiseCutoffQ31;
    slice->noiseSaturationQ15 = words.noiseSaturationQ15;
    slice->osc1LevelQ14 = words.osc1LevelQ14;
    slice->osc2LevelQ14 = words.osc2LevelQ14;
    slice->noiseLevel = words.noiseLevel;
    slice->subOscLevelQ14 = words.subOscLevelQ14;
    slice->ringModLevelQ14 = words.ringModLevelQ14;
    slice->extInputLevelQ14 = words.extInputLevelQ14;
    slice->ringModMode = words.ringModMode;
    slice->ringModModulator = words.ringModModulator;
    slice->ringModCarrier = words.ringModCarrier;
    if (state->stereo)
        std::memcpy(slice->balanceQ15, words.balanceQ15, sizeof slice->balanceQ15);
    // Has to follow the copy, since it overwrites the patch's words with this voice's modulated
    // ones. The bits masked out were dealt with above; if none remain, the voice needs no further
    // work.
    if (const uint32_t shared = routed & ~(W::Osc1Shape | W::Osc1Pitch | W::Osc1Offset | W::Osc2Shape |
                                           W::Osc2Pitch | W::Osc2Offset | W::Sync);
        shared != 0)
        CalculateSharedWords(data, shared, state->stereo, slice);
}

void QN1Osc::ProcessSubRate(const ModulationSourceData* data, QN1OscSubRateParams* state,
                            QN1OscAudioRateParams* slice) const
{
    // For callers without prepared words: this prepares them from the voice's own data on every
    // call and then takes the same path. With many voices it is cheaper to prepare once and use
    // the other overload.
    QN1OscPatchWords patch;
    PrepareSubRate(data, &patch);
    ProcessSubRate(data, patch, state, slice);
}
} // namespace Quorvane
