#include "SubRate/Components/QN1Osc/QN1Osc.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MathUtil.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <cmath>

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
    static const LinearFrequencyParameterDescriptor<10> descriptor("QN-1 Frequency Offset", -10.0f, 10.0f,
                                                                   true);
    return descriptor;
}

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

void SetQN1Internal(ModulatableIntParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// The level words: normalised Q30 rounded to Q14, negated when inverted.
int16_t QN1SourceLevelQ14(const IntParameter& level, const BoolParameter& invert,
                          const ModulationSourceData* data)
{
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
    return phaseQ30 >= 0 ? phaseQ30 >> 1 : phaseQ30 / 2 + kQ30One;
}

template <class Field> const Field& QN1FieldOrDefault(bool has, const Field& field)
{
    return has ? field : Field::default_instance();
}
} // namespace

// --- Oscillator ----------------------------------------------------------------------------

QN1Osc::Oscillator::Oscillator(const char* name, bool withTriangles) : ServerObject(name), mPitch("Pitch")
{
    AddChildObject(&mPitch);
    const ParameterDescriptor* waveform = withTriangles
                                              ? &*ParameterDescriptorOscWaveform::InstanceWithTriangles
                                              : &*ParameterDescriptorOscWaveform::InstanceWithoutTriangles;
    RegisterParameter(mLevel, "Level", UnsignedPercent(), ParameterValue(100), Enabled);
    RegisterParameter(mWaveform, "Waveform", waveform, ParameterValue(0), Enabled);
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
    RemoveChildObject(0, GetNumChildObjects(), false);
}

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
    mPitch.Recall(QN1FieldOrDefault(message.has_pitch(), message.pitch()));
}

// --- SyncOscillator ------------------------------------------------------------------------

QN1Osc::SyncOscillator::SyncOscillator(const char* name) : Oscillator(name, false)
{
    RegisterParameter(mFmAmount, "FM Amount", UnsignedPercent(), ParameterValue(0), Enabled);
    RegisterParameter(mSync, "Sync", ModulatableSwitch(), ParameterValue(0), Enabled);
}

QN1Osc::SyncOscillator::~SyncOscillator()
{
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
    RegisterParameter(mStereo, "Stereo", &*BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);

    mOsc1.UpdateOscWaveformEnables();
    mOsc2.UpdateOscWaveformEnables();
    UpdateBalanceEnables();
}

QN1Osc::~QN1Osc()
{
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
    if (child == &mStereo)
        UpdateBalanceEnables();
}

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
    const int32_t detune = (pulseWidthQ30 >> 14) / 2;
    const auto negMorph = static_cast<int16_t>(-morphQ14);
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

void QN1Osc::CalculateIncrements(int32_t pitch, int32_t detune, int32_t offsetQ14, int32_t* a, int32_t* b)
{
    // Tenths of a hertz in Q14 to 2^30 per cycle at 48 kHz: x 2^30 / (48000 x 10 x 2^14).
    const auto offset = static_cast<uint32_t>(static_cast<int32_t>((int64_t{offsetQ14} * 1024) / 7500));
    *a = static_cast<int32_t>(offset + (PitchUtil::ConvertPitchQ16ToPhaseInc(pitch + detune) >> 2));
    *b = static_cast<int32_t>(offset + (PitchUtil::ConvertPitchQ16ToPhaseInc(pitch - detune) >> 2));
}

int32_t QN1Osc::CalculateNoiseSaturationQ15(int32_t saturationQ30)
{
    // A gain of 2^(12 s): exponent in units of 2^-27.
    const int64_t exponent = int64_t{saturationQ30 >> 3} * 12;
    const float gain = MathUtil::Exp2Fixed(exponent, 27) * 32768.0f;
    if (!(gain < 2147483648.0f))
        return 0x7FFFFFFF;
    if (gain <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(gain);
}

int32_t QN1Osc::CalculateEdge(int32_t edgeQ30)
{
    const auto e = static_cast<uint32_t>(int64_t{edgeQ30} + kQ30One);
    return static_cast<int32_t>((uint64_t{e} * (7ull << 28)) >> 31) - 3 * (1 << 28);
}

void QN1Osc::TriggerOscillator(const Oscillator& osc, const ModulationSourceData* data, int waveform,
                               int32_t* startA, int32_t* startB)
{
    if (osc.mPhaseRandom.GetValueWithModulations(data) != 0)
    {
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

    state->osc1Waveform = static_cast<int8_t>(mOsc1.mWaveform.GetValueWithModulations(data));
    state->osc2Waveform = static_cast<int8_t>(mOsc2.mWaveform.GetValueWithModulations(data));
    slice->subOscWaveform = static_cast<int8_t>(mSubOscWaveform.GetValueWithModulations(data));

    TriggerOscillator(mOsc1, data, state->osc1Waveform, &slice->osc1StartPhaseA, &slice->osc1StartPhaseB);
    TriggerOscillator(mOsc2, data, state->osc2Waveform, &slice->osc2StartPhaseA, &slice->osc2StartPhaseB);

    state->stereo = mStereo.GetInt() == 1;
    if (!state->stereo)
        for (int16_t& balance : slice->balanceQ15)
            balance = 0;
}

void QN1Osc::ProcessSubRate(const ModulationSourceData* data, QN1OscSubRateParams* state,
                            QN1OscAudioRateParams* slice) const
{
    uint8_t flags = slice->flags & static_cast<uint8_t>(~7u);

    // Osc 1.
    {
        const WaveformWords words = CalculateWaveformWords(
            state->osc1Waveform, true, mOsc1.mPulseWidth.GetValueWithModulationsNormalizedQ30(data),
            Q30ToQ14(mOsc1.mWaveMorph.GetValueWithModulationsNormalizedQ30(data)));
        slice->osc1MixAQ14 = words.mixA;
        slice->osc1ShapeQ30 = words.shape;
        slice->osc1MixBQ14 = words.mixB;
        const VoicePitchModSubRateParams* in = state->osc1PitchInput;
        const ModulationValue<int> pitch = mOsc1.mPitch.CalculateModulatedPitch(
            data, in != nullptr ? ModulationValue<int>{in->pitch, in->fastPitch} : ModulationValue<int>{});
        state->osc1Pitch = pitch.first;
        state->osc1FastPitch = pitch.second;
        CalculateIncrements(pitch.first, words.detune,
                            mOsc1.mFrequencyOffset.GetValueWithModulationsQ14(data), &slice->osc1IncrementA,
                            &slice->osc1IncrementB);
        if (pitch.second != 0)
            flags |= QN1OscAudioRateParams::kFlagOsc1Fast;
        slice->osc1LevelQ14 = QN1SourceLevelQ14(mOsc1.mLevel, mOsc1.mInvert, data);
    }
    slice->subOscLevelQ14 = QN1SourceLevelQ14(mSubOscLevel, mSubOscInvert, data);

    // Osc 2.
    {
        const WaveformWords words = CalculateWaveformWords(
            state->osc2Waveform, false, mOsc2.mPulseWidth.GetValueWithModulationsNormalizedQ30(data),
            Q30ToQ14(mOsc2.mWaveMorph.GetValueWithModulationsNormalizedQ30(data)));
        slice->osc2MixAQ14 = words.mixA;
        slice->osc2ShapeQ30 = words.shape;
        const VoicePitchModSubRateParams* in = state->osc2PitchInput;
        const ModulationValue<int> pitch = mOsc2.mPitch.CalculateModulatedPitch(
            data, in != nullptr ? ModulationValue<int>{in->pitch, in->fastPitch} : ModulationValue<int>{});
        state->osc2Pitch = pitch.first;
        state->osc2FastPitch = pitch.second;
        CalculateIncrements(pitch.first, words.detune,
                            mOsc2.mFrequencyOffset.GetValueWithModulationsQ14(data), &slice->osc2IncrementA,
                            &slice->osc2IncrementB);
        if (pitch.second != 0)
            flags |= QN1OscAudioRateParams::kFlagOsc2Fast;
        slice->osc2LevelQ14 = QN1SourceLevelQ14(mOsc2.mLevel, mOsc2.mInvert, data);
    }

    slice->fmAmount = static_cast<int32_t>(
        (int64_t{mOsc2.mFmAmount.GetValueWithModulationsNormalizedQ30(data)} * 1118481024) >> 30);
    if (mOsc2.mSync.GetValueWithModulations(data) != 0)
        flags |= QN1OscAudioRateParams::kFlagSync;
    slice->flags = flags;

    slice->ringModLevelQ14 = QN1SourceLevelQ14(mRingModLevel, mRingModInvert, data);
    slice->ringModMode = static_cast<int8_t>(mRingModMode.GetValueWithModulations(data));
    slice->ringModModulator = static_cast<int8_t>(mRingModModulator.GetValueWithModulations(data));
    slice->ringModCarrier = static_cast<int8_t>(mRingModCarrier.GetValueWithModulations(data));

    // Noise runs a quarter of the other sources' scale.
    auto noise = static_cast<int16_t>(Q30ToQ14(mNoiseLevel.GetValueWithModulationsNormalizedQ30(data)) >> 2);
    if (mNoiseInvert.GetValueWithModulations(data) != 0)
        noise = static_cast<int16_t>(-noise);
    slice->noiseLevel = noise;

    const int64_t cutoff = mNoiseCutoff.GetValueWithModulationsNormalizedQ30(data);
    slice->noiseCutoffQ31 = SaturateToInt32(((cutoff * cutoff) >> 30) * 2);
    slice->noiseSaturationQ15 =
        CalculateNoiseSaturationQ15(mNoiseSaturation.GetValueWithModulationsNormalizedQ30(data));

    slice->extInputLevelQ14 = QN1SourceLevelQ14(mExtInputLevel, mExtInputInvert, data);
    slice->edge = CalculateEdge(mEdge.GetValueWithModulationsNormalizedQ30(data));

    if (state->stereo)
    {
        slice->balanceQ15[QN1OscAudioRateParams::BalanceOsc1] = QN1BalanceQ15(mOsc1.mBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceOsc2] = QN1BalanceQ15(mOsc2.mBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceSubOsc] = QN1BalanceQ15(mSubOscBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceRingMod] = QN1BalanceQ15(mRingModBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceNoise] = QN1BalanceQ15(mNoiseBalance, data);
        slice->balanceQ15[QN1OscAudioRateParams::BalanceExtInput] = QN1BalanceQ15(mExtInputBalance, data);
    }
}
} // namespace Quorvane
