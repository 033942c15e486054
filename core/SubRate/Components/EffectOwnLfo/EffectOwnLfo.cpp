/*
 * Turns an effect's LFO settings into the words of its DSP block, chooses which of the settings
 * are enabled, and stores and recalls them. The four classes extend one another, and in
 * enablement, tick and message handling a derived class does its own part and calls its parent for
 * the rest. ProcessSubRate is not virtual: it takes the block type of its class, so a call through
 * a parent type writes just the parent's part. Once per tick it reads the parameters with their
 * modulations; the rate calculation and the finished stereo words are kept and reused while their
 * inputs stand. Enablement follows waveform, LFO type and tempo sync, and never alters a value.
 */
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"

#include <cmath>
#include <initializer_list>

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.pb.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfoUtil.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnStepLfo.pb.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{

namespace
{
constexpr int kSyncOff = BPMParameterDescriptors::Off;
constexpr int kSyncSystemTempo = BPMParameterDescriptors::SystemTempo;
constexpr int kSyncBPM = BPMParameterDescriptors::BPM;
// The type list's Off entry means that no common LFO is followed, so the LFO runs at its own rate.
constexpr int kTypeIndividual = EffectOwnLfoParameterDescriptors::Off;
constexpr int kWaveformRandom = EffectOwnLfoParameterDescriptors::Random;

void Enable(IntParameter& parameter, bool enabled)
{
    parameter.SetEnabled(enabled);
}

ParameterValue Default(int value)
{
    return ParameterValue(static_cast<int32_t>(value));
}
} // namespace

// --- EffectLfoBase -----------------------------------------------------------------

EffectLfoBase::EffectLfoBase(const char* name, float frequencyHz) : ServerObject(name)
{
    // The frequency is held in thousandths of a hertz: 0.5 Hz becomes 500. Rounding, not
    // truncating, keeps a product that lands just under a whole number from losing one.
    RegisterParameter(mFrequency, "Frequency", &EffectOwnLfoParameterDescriptors::LfoFrequencyInstance,
                      Default(static_cast<int>(std::lround(frequencyHz * 1000.0f))), Enabled);
    RegisterParameter(mTempoSync, "Tempo Sync", &BPMParameterDescriptors::BPMMidiSwitchInstance,
                      Default(kSyncOff), Enabled);
    RegisterParameter(mBPM, "BPM", &BPMParameterDescriptors::BPMInstance, Default(4000), Enabled);
    RegisterParameter(mBaseNote, "Base Note", &BPMParameterDescriptors::BaseNoteInstance,
                      Default(NoteLengthParameterDescriptor::Quarter), Enabled);
    RegisterParameter(mTimes, "Times", &BPMParameterDescriptors::TimesInstance, Default(1), Enabled);
    RegisterParameter(mType, "Sync to Common FX LFO", &EffectOwnLfoParameterDescriptors::TypeInstance,
                      Default(kTypeIndividual), Enabled);
    RegisterParameter(mPhaseOffset, "Phase Offset", &PhaseDegreesParameterDescriptor::SignedInstance,
                      Default(0), Enabled);
    // Reads mType and mTempoSync, so it has to come after their registration. With the defaults
    // above, individual and sync off, it leaves "Frequency" and "Tempo Sync" enabled and disables
    // "BPM", "Base Note", "Times" and "Phase Offset".
    ChangeLfoTypeEnebled();
}

// Enables the type itself and leaves the rest to the set that the type selects, so parameters that
// do not apply are not switched on here.
void EffectLfoBase::EnableLfo()
{
    Enable(mType, true);
    ChangeLfoTypeEnebled();
}

void EffectLfoBase::DisenableAll()
{
    for (IntParameter* p : {&mTempoSync, &mType, &mPhaseOffset, &mFrequency, &mBPM, &mBaseNote, &mTimes})
        Enable(*p, false);
}

// "Tempo Sync" decides which speed parameters join it. The phase offset is a shift against a
// common LFO and has no use for an LFO at its own rate.
void EffectLfoBase::EnableIndividualLfoParameters()
{
    Enable(mTempoSync, true);
    ChangeLfoBPMEnabled();
    Enable(mPhaseOffset, false);
}

// The speed comes from the common LFO, so every parameter that would set an own rate is disabled,
// "Tempo Sync" included.
void EffectLfoBase::EnableCommonFxLfoParameters()
{
    for (IntParameter* p : {&mTempoSync, &mFrequency, &mBPM, &mBaseNote, &mTimes})
        Enable(*p, false);
    Enable(mPhaseOffset, true);
}

void EffectLfoBase::EnableLfoSpeedParameters()
{
    Enable(mFrequency, true);
    Enable(mBPM, false);
    Enable(mBaseNote, false);
    Enable(mTimes, false);
}

// The tempo comes from the clock, so the LFO's own "BPM" is disabled while the note length and its
// multiplier still count.
void EffectLfoBase::EnableLfoMidiParameters()
{
    Enable(mFrequency, false);
    Enable(mBPM, false);
    Enable(mBaseNote, true);
    Enable(mTimes, true);
}

void EffectLfoBase::EnableLfoBPMParameters()
{
    Enable(mFrequency, false);
    Enable(mBPM, true);
    Enable(mBaseNote, true);
    Enable(mTimes, true);
}

// A sync value outside the three cases leaves the enablement as it was.
void EffectLfoBase::ChangeLfoBPMEnabled()
{
    switch (mTempoSync.GetInt())
    {
    case kSyncOff:
        EnableLfoSpeedParameters();
        break;
    case kSyncSystemTempo:
        EnableLfoMidiParameters();
        break;
    case kSyncBPM:
        EnableLfoBPMParameters();
        break;
    default:
        break;
    }
}

void EffectLfoBase::ChangeLfoTypeEnebled()
{
    if (mType.GetInt() == kTypeIndividual)
        EnableIndividualLfoParameters();
    else
        EnableCommonFxLfoParameters();
}

// Enablement is brought up to date before the change is passed on, so whatever ServerObject does
// with it finds the new set in place.
void EffectLfoBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mType)
        ChangeLfoTypeEnebled();
    else if (child == &mTempoSync)
        ChangeLfoBPMEnabled();
    ServerObject::HandleChildValueChanged(child, changeType);
}

// Scales the normalised Q30 value by the largest Q31 number, so +1.0 still fits a signed word.
// Half of the positive range is 2^29 in Q30 and gives about 2^30, which on a phase parameter
// stands for +90 degrees.
int32_t EffectLfoBase::PhaseWord(const IntParameter& parameter, const ModulationSourceData* data)
{
    // GetValueWithModulationsScaled's sum, its unrouted case without a call.
    return ScaleByQ30(kQ31Max, parameter.GetValueWithModulationsNormalizedQ30(data));
}

int32_t EffectLfoBase::ClockTempo(const ModulationSourceData* data)
{
    return SaturatingFloatToInt32(EffectBPMMidi::GetMidiTempoBPM(data));
}

// The pointer must address the first of three adjacent words, in the order individual, common 1,
// common 2; the offset assertions on the blocks hold that layout. Type 1 gives 0, 0x7FFFFFFF, 0.
void EffectLfoBase::WriteTypeWords(int type, int32_t* words)
{
    if (type >= 0 && type <= 2)
        EffectFixedPoint::WriteSelectorWords(words, 3, type);
}

void EffectLfoBase::ProcessSubRate(const ModulationSourceData* data, EffectLfoBaseAudioRateParams* block)
{
    int32_t const frequency = mFrequency.GetValueWithModulationsQ14(data);
    int const sync = mTempoSync.GetInt();
    int32_t const bpm = mBPM.GetValueWithModulationsQ14(data);
    int const baseNote = mBaseNote.GetValueWithModulations(data);
    int32_t const times = mTimes.GetValueWithModulationsQ14(data);
    // Only the clock mode follows the tempo; the others do not ask for it.
    int32_t const tempo = sync == 1 ? ClockTempo(data) : 0;
    // The rate is a function of these alone: unchanged, so is the rate.
    const RateInputs inputs{frequency, sync, bpm, baseNote, times, tempo};
    // Recomputes just when one of the six inputs differs from the last tick. An input added to the
    // calculation has to be added to RateInputs as well, or the old rate would be returned after
    // it changes. The tempo is passed as 0 outside the clock mode, so a moving clock causes no
    // recomputation there.
    const int32_t rate = mRate.Get(inputs,
                                   [&] {
                                       return EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(
                                           frequency, sync, bpm, baseNote, times, tempo);
                                   });
    // Relaxed order is enough, as readers take this one number and infer nothing about other data
    // from it.
    mRateWord.store(rate, std::memory_order_relaxed);
    block->rate = rate;
    WriteTypeWords(mType.GetInt(), &block->individual);
    block->phaseOffset = PhaseWord(mPhaseOffset, data);
}

// Kept apart from Store so that the five speed parameters can be written into a speed message
// without the type and phase offset.
void EffectLfoBase::StoreSpeedParams(TavuProtocolMessage::EffectLfoSpeedParams& message) const
{
    mFrequency.StoreParameter(message.mutable_lfo_speed_hz());
    mTempoSync.StoreParameter(message.mutable_lfo_sync());
    mBPM.StoreParameter(message.mutable_lfo_bpm());
    mBaseNote.StoreParameter(message.mutable_lfo_base_note());
    mTimes.StoreParameter(message.mutable_lfo_times());
}

void EffectLfoBase::RecallSpeedParams(const TavuProtocolMessage::EffectLfoSpeedParams& message)
{
    mFrequency.RecallParameter(message.lfo_speed_hz());
    mTempoSync.RecallParameter(message.lfo_sync());
    mBPM.RecallParameter(message.lfo_bpm());
    mBaseNote.RecallParameter(message.lfo_base_note());
    mTimes.RecallParameter(message.lfo_times());
}

void EffectLfoBase::Store(TavuProtocolMessage::EffectLfoBase& message) const
{
    StoreSpeedParams(*message.mutable_lfo_speed_params());
    mType.StoreParameter(message.mutable_lfo_type());
    mPhaseOffset.StoreParameter(message.mutable_common_lfo_phase());
}

// A sub-message that is not set reads as its protobuf default instance, so the nested calls get a
// valid reference in either case.
void EffectLfoBase::Recall(const TavuProtocolMessage::EffectLfoBase& message)
{
    RecallSpeedParams(message.lfo_speed_params());
    mType.RecallParameter(message.lfo_type());
    mPhaseOffset.RecallParameter(message.common_lfo_phase());
}

// --- EffectMonoralLfo ----------------------------------------------------------------

EffectMonoralLfo::EffectMonoralLfo(const char* name, float frequencyHz, int waveform, int shapePercent)
    : EffectLfoBase(name, frequencyHz)
{
    RegisterParameter(mWaveform, "Waveform", &EffectOwnLfoParameterDescriptors::twoValueWaveformInstance,
                      Default(waveform), Enabled);
    RegisterParameter(mShape, "Shape", &PercentParameterDescriptor::SignedInstance, Default(shapePercent),
                      Enabled);
}

void EffectMonoralLfo::EnableLfo()
{
    Enable(mWaveform, true);
    Enable(mShape, true);
    EffectLfoBase::EnableLfo();
}

void EffectMonoralLfo::DisenableAll()
{
    EffectLfoBase::DisenableAll();
    Enable(mWaveform, false);
    Enable(mShape, false);
}

// The step LFO also gets here with its step waveforms; it writes the triangle and sine words again
// afterwards, so the choice made here is not final for it.
void EffectMonoralLfo::ProcessSubRate(const ModulationSourceData* data,
                                      EffectMonoralLfoAudioRateParams* block)
{
    EffectOwnLfoUtil::JudgeLfoWaveform(mWaveform.GetInt(), &block->triangle, &block->sine);
    block->shape = PhaseWord(mShape, data);
    EffectLfoBase::ProcessSubRate(data, &block->base);
}

// The messages nest as the classes do: the base message lies inside this one, this one inside the
// stereo message, and that inside the step message.
void EffectMonoralLfo::Store(TavuProtocolMessage::EffectMonoralLfo& message) const
{
    mWaveform.StoreParameter(message.mutable_lfo_waveform());
    mShape.StoreParameter(message.mutable_lfo_shape_percent());
    EffectLfoBase::Store(*message.mutable_lfo_base_params());
}

void EffectMonoralLfo::Recall(const TavuProtocolMessage::EffectMonoralLfo& message)
{
    EffectLfoBase::Recall(message.lfo_base_params());
    mWaveform.RecallParameter(message.lfo_waveform());
    mShape.RecallParameter(message.lfo_shape_percent());
}

// --- EffectStereoLfo -----------------------------------------------------------------

EffectStereoLfo::EffectStereoLfo(const char* name, float frequencyHz, int waveform, int shapePercent,
                                 int phaseRightDegrees, int phaseLeftDegrees)
    : EffectMonoralLfo(name, frequencyHz, waveform, shapePercent)
{
    // "Phase L" is registered first, while the constructor takes the right phase first and the
    // block also has right before left. Both arguments are plain integers, so a mix-up would
    // compile without complaint.
    RegisterParameter(mPhaseLeft, "Phase L", &PhaseDegreesParameterDescriptor::SignedInstance,
                      Default(phaseLeftDegrees), Enabled);
    RegisterParameter(mPhaseRight, "Phase R", &PhaseDegreesParameterDescriptor::SignedInstance,
                      Default(phaseRightDegrees), Enabled);
}

void EffectStereoLfo::EnableLfo()
{
    Enable(mPhaseRight, true);
    Enable(mPhaseLeft, true);
    EffectMonoralLfo::EnableLfo();
}

void EffectStereoLfo::DisenableAll()
{
    EffectMonoralLfo::DisenableAll();
    Enable(mPhaseRight, false);
    Enable(mPhaseLeft, false);
}

bool EffectStereoLfo::IsKeepable() const
{
    // The type words of a type outside 0..2 are left as they were, so the
    // block's own stand then.
    const int type = mType.GetInt();
    // Covers each parameter that is read with modulations, counting its child objects as routes.
    // Waveform, type and tempo sync are read without modulation, so their changes show through the
    // stamp alone. Losing the last route needs no new stamp: nothing was kept while it existed, so
    // the next tick works the words out anyway.
    return mTempoSync.GetInt() != kSyncSystemTempo && type >= 0 && type <= 2 &&
           mFrequency.GetNumChildObjectsUnlocked() == 0 && mBPM.GetNumChildObjectsUnlocked() == 0 &&
           mBaseNote.GetNumChildObjectsUnlocked() == 0 && mTimes.GetNumChildObjectsUnlocked() == 0 &&
           mPhaseOffset.GetNumChildObjectsUnlocked() == 0 && mShape.GetNumChildObjectsUnlocked() == 0 &&
           mPhaseLeft.GetNumChildObjectsUnlocked() == 0 && mPhaseRight.GetNumChildObjectsUnlocked() == 0;
}

void EffectStereoLfo::ProcessSubRate(const ModulationSourceData* data, EffectStereoLfoAudioRateParams* block)
{
    // Taken before the values are read: a value stored meanwhile renews it
    // again.
    const uint32_t stamp = mStamp.load(std::memory_order_acquire);
    // Acquire order on the stamp keeps the parameter reads below from moving ahead of it. On a hit
    // the whole stereo block is copied, which also restores the triangle, sine and shape words
    // that a step LFO overwrote after the last tick; the step LFO then writes its own again.
    if (mKeptValid && stamp == mKeptStamp)
    {
        *block = mKept;
        // The early return bypasses EffectLfoBase::ProcessSubRate, which otherwise publishes the
        // rate for GetRateWord.
        mRateWord.store(mKept.mono.base.rate, std::memory_order_relaxed);
        return;
    }
    block->phaseRight = PhaseWord(mPhaseRight, data);
    block->phaseLeft = PhaseWord(mPhaseLeft, data);
    EffectMonoralLfo::ProcessSubRate(data, &block->mono);
    ++mKeptCount;
    mKeptValid = IsKeepable();
    // Stores the stamp taken at the start, not a fresh one. If it was 7 and a change made it 8
    // during the reads, the words are marked 7 and the next tick misses; marked 8, a mix of old
    // and new values would be kept.
    mKeptStamp = stamp;
    // A result that cannot be kept is not copied; the older words then left in mKept are barred by
    // mKeptValid.
    if (mKeptValid)
        mKept = *block;
}

void EffectStereoLfo::Store(TavuProtocolMessage::EffectStereoLfo& message) const
{
    mPhaseRight.StoreParameter(message.mutable_lfo_phase_right_degree());
    mPhaseLeft.StoreParameter(message.mutable_lfo_phase_left_degree());
    EffectMonoralLfo::Store(*message.mutable_lfo_mono_params());
}

void EffectStereoLfo::Recall(const TavuProtocolMessage::EffectStereoLfo& message)
{
    EffectMonoralLfo::Recall(message.lfo_mono_params());
    mPhaseRight.RecallParameter(message.lfo_phase_right_degree());
    mPhaseLeft.RecallParameter(message.lfo_phase_left_degree());
}

// --- EffectStereoStepLfo -------------------------------------------------------------

EffectStereoStepLfo::EffectStereoStepLfo(const char* name, float frequencyHz, int waveform, int shapePercent,
                                         int phaseRightDegrees, int phaseLeftDegrees)
    : EffectStereoLfo(name, frequencyHz, waveform, shapePercent, phaseRightDegrees, phaseLeftDegrees)
{
    // Same child, same place, the longer list.
    mWaveform.InitializeValue("Waveform", &EffectOwnLfoParameterDescriptors::stepValueWaveformInstance,
                              Default(waveform), Enabled);
    // The step parameters start out enabled; the constructor does not pick the set for the
    // waveform, EnableLfo does.
    RegisterParameter(mStepFrequency, "LFO Step Frequency",
                      &EffectOwnLfoParameterDescriptors::LfoStepFrequencyInstance, Default(5000), Enabled);
    RegisterParameter(mStepBaseNote, "Step Base Note", &BPMParameterDescriptors::BaseNoteInstance,
                      Default(NoteLengthParameterDescriptor::Sixteenth), Enabled);
    RegisterParameter(mStepTimes, "Step Times", &BPMParameterDescriptors::TimesInstance, Default(1), Enabled);
    RegisterParameter(mStepType, "Sync to Common FX LFO (Step)",
                      &EffectOwnLfoParameterDescriptors::TypeInstance, Default(kTypeIndividual), Enabled);
    RegisterParameter(mStepPhaseOffset, "Phase Offset (Step)",
                      &PhaseDegreesParameterDescriptor::SignedInstance, Default(0), Enabled);
}

// The stereo call enables the plain LFO's set, and the waveform then corrects it: for Random,
// "Shape", "Frequency" and the type are switched off again. In the other order they would stay
// enabled. A waveform not handled by the switch keeps the plain set.
void EffectStereoStepLfo::EnableLfo()
{
    EffectStereoLfo::EnableLfo();
    ChangeWaveformEnabled();
}

void EffectStereoStepLfo::DisenableAll()
{
    EffectStereoLfo::DisenableAll();
    Enable(mStepFrequency, false);
    Enable(mStepBaseNote, false);
    Enable(mStepTimes, false);
}

void EffectStereoStepLfo::ChangeWaveformEnabled()
{
    switch (mWaveform.GetInt())
    {
    case EffectOwnLfoParameterDescriptors::Triangle:
    case EffectOwnLfoParameterDescriptors::Sine:
        EnableLfoNormalParameters();
        break;
    case EffectOwnLfoParameterDescriptors::StepTriangle:
    case EffectOwnLfoParameterDescriptors::StepSine:
        EnableLfoStepParameters();
        break;
    case EffectOwnLfoParameterDescriptors::Random:
        EnableLfoRandomParameters();
        break;
    default:
        break;
    }
}

void EffectStereoStepLfo::EnableLfoNormalParameters()
{
    // The call names the parent on purpose. The virtual EnableLfo would lead through
    // ChangeWaveformEnabled back to here without end.
    EffectStereoLfo::EnableLfo();
    for (IntParameter* p : {&mStepFrequency, &mStepBaseNote, &mStepTimes, &mStepType, &mStepPhaseOffset})
        Enable(*p, false);
}

// The step rate shares "Tempo Sync" and "BPM" with the main rate, so they stay of use as long as
// the steps run at their own rate, even when the main LFO needs neither.
void EffectStereoStepLfo::EnableTempoParametersForStepType()
{
    if (mStepType.GetInt() == kTypeIndividual)
    {
        Enable(mTempoSync, true);
        Enable(mBPM, mTempoSync.GetInt() == kSyncBPM);
    }
    else
    {
        Enable(mTempoSync, false);
        Enable(mBPM, false);
    }
}

// Main and step rate choose their source separately. With the main LFO on a common LFO, the steps
// individual and the sync at BPM, "Frequency", "Base Note" and "Times" go off and "Phase Offset",
// "Tempo Sync" and "BPM" on; the last call then enables "Step Base Note" and "Step Times" and
// disables "LFO Step Frequency" and the step phase offset.
void EffectStereoStepLfo::EnableLfoStepParameters()
{
    // The element type is spelled out because the list mixes StampedIntParameter and IntParameter
    // pointers, from which a bare braced list could not deduce one type.
    for (IntParameter* p : std::initializer_list<IntParameter*>{&mWaveform, &mShape, &mPhaseRight,
                                                                &mPhaseLeft, &mType, &mStepType})
        Enable(*p, true);
    if (mType.GetInt() == kTypeIndividual)
    {
        EnableIndividualLfoParameters();
    }
    else
    {
        Enable(mFrequency, false);
        Enable(mBaseNote, false);
        Enable(mTimes, false);
        Enable(mPhaseOffset, true);
        EnableTempoParametersForStepType();
    }
    ChangeStepLfoTypeEnebled();
}

// The main oscillator's rate does not matter here, so its speed, type and phase offset go off and
// the step type alone decides about the tempo parameters. The left and right phases are not
// touched, since ProcessSubRate still writes them for Random.
void EffectStereoStepLfo::EnableLfoRandomParameters()
{
    for (IntParameter* p : {&mShape, &mFrequency, &mBaseNote, &mTimes, &mType, &mPhaseOffset})
        Enable(*p, false);
    Enable(mStepType, true);
    EnableTempoParametersForStepType();
    ChangeStepLfoTypeEnebled();
}

void EffectStereoStepLfo::EnableLfoStepSpeedParameters()
{
    Enable(mStepFrequency, true);
    Enable(mStepBaseNote, false);
    Enable(mStepTimes, false);
}

void EffectStereoStepLfo::EnableLfoStepBPMParameters()
{
    Enable(mStepFrequency, false);
    Enable(mStepBaseNote, true);
    Enable(mStepTimes, true);
}

void EffectStereoStepLfo::ChangeStepLfoBPMEnabled()
{
    switch (mTempoSync.GetInt())
    {
    case kSyncOff:
        EnableLfoStepSpeedParameters();
        break;
    // Both tempo modes need the same step parameters; whether "BPM" is enabled is settled by the
    // callers' tempo or individual set.
    case kSyncSystemTempo:
    case kSyncBPM:
        EnableLfoStepBPMParameters();
        break;
    default:
        break;
    }
}

// For a common source the step's own speed parameters go off and its phase offset on; for an
// individual one it is the reverse, with "Tempo Sync" choosing between frequency and note length.
void EffectStereoStepLfo::ChangeStepLfoTypeEnebled()
{
    if (mStepType.GetInt() != kTypeIndividual)
    {
        Enable(mStepPhaseOffset, true);
        Enable(mStepFrequency, false);
        Enable(mStepBaseNote, false);
        Enable(mStepTimes, false);
        return;
    }
    ChangeStepLfoBPMEnabled();
    Enable(mStepPhaseOffset, false);
}

void EffectStereoStepLfo::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // These four values depend on one another, so a change to one rebuilds the set for the
    // waveform.
    if (child == &mWaveform || child == &mType || child == &mStepType || child == &mTempoSync)
        ChangeWaveformEnabled();
    // Goes past EffectLfoBase's handler, which knows nothing of the waveform: on a type change it
    // would enable the main speed parameters even under Random.
    ServerObject::HandleChildValueChanged(child, changeType);
}

void EffectStereoStepLfo::ProcessSubRate(const ModulationSourceData* data,
                                         EffectStereoStepLfoAudioRateParams* block)
{
    int const waveform = mWaveform.GetInt();
    EffectMonoralLfoAudioRateParams& mono = block->stereo.mono;
    if (waveform == kWaveformRandom)
    {
        // The main oscillator stands still: its rate, source, phase and
        // shape words keep what the last other waveform wrote.
        block->stereo.phaseRight = PhaseWord(mPhaseRight, data);
        block->stereo.phaseLeft = PhaseWord(mPhaseLeft, data);
    }
    else
    {
        EffectStereoLfo::ProcessSubRate(data, &block->stereo);
    }
    // Has to follow the stereo call, which writes triangle and sine by the plain two-waveform rule
    // or copies them from the kept words.
    EffectOwnLfoUtil::JudgeLfoWaveformWithStepRandom(waveform, &mono.triangle, &mono.sine, &block->random,
                                                     &block->step);
    // Takes the values from StepTriangle up to Random as the waveforms with steps, so the numeric
    // order of the descriptor's entries matters. For the others the step rate, source and phase
    // words keep their last contents.
    if (waveform < EffectOwnLfoParameterDescriptors::StepTriangle || waveform > kWaveformRandom)
        return;

    // With steps the DSP gets a zero shape whatever "Shape" holds. The stereo call writes or
    // restores the shape word on its way, so this has to come after it on every tick.
    mono.shape = 0;
    int32_t const frequency = mStepFrequency.GetValueWithModulationsQ14(data);
    int const sync = mTempoSync.GetInt();
    int32_t const bpm = mBPM.GetValueWithModulationsQ14(data);
    int const baseNote = mStepBaseNote.GetValueWithModulations(data);
    int32_t const times = mStepTimes.GetValueWithModulationsQ14(data);
    // Worked out on each tick without a kept result. The step parameters are plain IntParameters
    // that do not renew mStamp, so their words must not be made part of the kept stereo words.
    block->stepRate = EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(frequency, sync, bpm, baseNote, times,
                                                                       ClockTempo(data));
    WriteTypeWords(mStepType.GetInt(), &block->stepIndividual);
    block->stepPhaseOffset = PhaseWord(mStepPhaseOffset, data);
}

// Waveform, "Tempo Sync" and "BPM" travel in the nested stereo message, though the steps use them
// too; the fields here are those that belong to the steps alone.
void EffectStereoStepLfo::Store(TavuProtocolMessage::EffectStereoStepLfo& message) const
{
    EffectStereoLfo::Store(*message.mutable_lfo_stereo_params());
    mStepFrequency.StoreParameter(message.mutable_lfo_step_speed_hz());
    mStepBaseNote.StoreParameter(message.mutable_lfo_step_basenote());
    mStepTimes.StoreParameter(message.mutable_lfo_step_times());
    mStepType.StoreParameter(message.mutable_lfo_step_type());
    mStepPhaseOffset.StoreParameter(message.mutable_common_lfo_step_phase());
}

void EffectStereoStepLfo::Recall(const TavuProtocolMessage::EffectStereoStepLfo& message)
{
    EffectStereoLfo::Recall(message.lfo_stereo_params());
    mStepFrequency.RecallParameter(message.lfo_step_speed_hz());
    mStepBaseNote.RecallParameter(message.lfo_step_basenote());
    mStepTimes.RecallParameter(message.lfo_step_times());
    mStepType.RecallParameter(message.lfo_step_type());
    mStepPhaseOffset.RecallParameter(message.common_lfo_step_phase());
}

} // namespace Quorvane
