/*
 * Turns the LFO's parameters into the two numbers the audio-rate side needs on each tick: a
 * frequency coefficient and a reset gate. InitializeWithSlotIndex has to come first, as it
 * registers the parameters and builds the reset source. ProcessSubRate then reads the shared stamp
 * once and passes it to FrequencyWord and ResetLevel, which return their kept results while the
 * stamp stands and no modulation is routed. With routes the inputs are read again on each tick.
 */
#include "Bank/CommonFxLfo.h"

#include "Engine/AudioRateParams.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfoUtil.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
constexpr int kDefaultFrequency = 700; // 0.700 Hz
constexpr int kDefaultBpm = 4000;      // 40.00 BPM
constexpr int kDefaultBaseNote = 6;    // "1/4"
constexpr int kDefaultTimes = 1;
constexpr int kDefaultThreshold = 50;

// The threshold is built with a pointer to percentStorage, so the converter is declared ahead of
// it: members are built in that order and destroyed in reverse.
struct Descriptors
{
    LinearFrequencyParameterDescriptor<1000> frequency{"Common Effect Lfo Frequency", 0.02f, 20.0f, true};
    // Percent, stored as a float.
    ScaledFloatParameterStorageConverter<1> percentStorage;
    BasicParameterDescriptor threshold{
        "Reset Trigger Threshold", 0,   100, nullptr, ParameterDescriptor::TypeNumericInt,
        &percentStorage,           true};

    static const Descriptors& Get()
    {
        // Built on the first call, once even if threads race for it, and shared by all the LFOs.
        static const Descriptors descriptors;
        return descriptors;
    }
};

// Sets the stored value and deletes the parameter's children, which are its modulation routes.
// Without the second step a reset parameter would still be modulated.
void ResetLfoParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// Q14 to the nearest integer, halves away from zero.
} // namespace

CommonFxLfo::CommonFxLfo(const char* name) : StorableServerObject(name) {}

CommonFxLfo::~CommonFxLfo()
{
    // The children are members of this object, so they are detached while they still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

ModulationContext* CommonFxLfo::GetModulationContext() const
{
    return mContext != nullptr ? mContext : StorableServerObject::GetModulationContext();
}

void CommonFxLfo::InitializeWithSlotIndex(int slotIndex, ModulationContext* context)
{
    mSlotIndex = slotIndex;
    mContext = context;
    // On a repeated call the old selector has to leave the child list before the assignment below
    // destroys it, or the list would keep a dangling pointer.
    if (mResetTriggerSource)
    {
        const int index = GetIndexOfChildObject(mResetTriggerSource.get());
        if (index >= 0)
            RemoveChildObject(index, 1, false);
    }
    mResetTriggerSource = std::make_unique<ModulationSourceSelector>("Reset Trigger Source", context, -1);
    // No children means a first call. On a repeat the six parameters are still registered, so only
    // the new selector is put back.
    if (GetNumChildObjects() == 0)
    {
        const Descriptors& d = Descriptors::Get();
        RegisterParameter(mFrequency, "Frequency", &d.frequency, ParameterValue(kDefaultFrequency), Enabled);
        RegisterParameter(mTempoSync, "Tempo Sync", &*BPMParameterDescriptors::BPMMidiSwitchInstance,
                          ParameterValue(0), Enabled);
        RegisterParameter(mBpm, "BPM", &*BPMParameterDescriptors::BPMInstance, ParameterValue(kDefaultBpm),
                          Enabled);
        RegisterParameter(mBaseNote, "Base Note", &*BPMParameterDescriptors::BaseNoteInstance,
                          ParameterValue(kDefaultBaseNote), Enabled);
        RegisterParameter(mTimes, "Times", &*BPMParameterDescriptors::TimesInstance,
                          ParameterValue(kDefaultTimes), Enabled);
        AddChildObject(mResetTriggerSource.get());
        RegisterParameter(mResetTriggerThreshold, "Reset Trigger Threshold", &d.threshold,
                          ParameterValue(kDefaultThreshold), Enabled);
    }
    else
    {
        // The selector keeps its place ahead of the threshold.
        AddChildObject(mResetTriggerSource.get(), GetIndexOfChildObject(&mResetTriggerThreshold));
    }
    // All parameters were registered as enabled. With the default sync of 0 this leaves Frequency
    // on and turns BPM, Base Note and Times off.
    ChangeLfoBPMEnabled();
}

void CommonFxLfo::HandleChildValueChanged(Object* child, ChangeType)
{
    if (child == &mTempoSync)
        ChangeLfoBPMEnabled();
}

void CommonFxLfo::ChangeLfoBPMEnabled()
{
    // Mode 0 runs at the frequency parameter, mode 1 follows the MIDI tempo and mode 2 uses the
    // LFO's own BPM. Base Note and Times count in both tempo modes.
    switch (mTempoSync.GetInt())
    {
    case 0:
        mFrequency.SetEnabled(true);
        mBpm.SetEnabled(false);
        mBaseNote.SetEnabled(false);
        mTimes.SetEnabled(false);
        break;
    case 1:
        mFrequency.SetEnabled(false);
        mBpm.SetEnabled(false);
        mBaseNote.SetEnabled(true);
        mTimes.SetEnabled(true);
        break;
    case 2:
        mFrequency.SetEnabled(false);
        mBpm.SetEnabled(true);
        mBaseNote.SetEnabled(true);
        mTimes.SetEnabled(true);
        break;
    // An unknown mode leaves the enabled states as they were.
    default:
        break;
    }
}

void CommonFxLfo::ResetToDefaults()
{
    ResetLfoParameter(mFrequency, kDefaultFrequency);
    ResetLfoParameter(mTempoSync, 0);
    ResetLfoParameter(mBpm, kDefaultBpm);
    ResetLfoParameter(mBaseNote, kDefaultBaseNote);
    ResetLfoParameter(mTimes, kDefaultTimes);
    if (mResetTriggerSource)
        ResetLfoParameter(*mResetTriggerSource, 0);
    ResetLfoParameter(mResetTriggerThreshold, kDefaultThreshold);
}

// Inline in the tick: most ticks only compare.
[[gnu::always_inline]] inline int CommonFxLfo::ResetLevel(const ModulationSourceData* data, uint32_t stamp)
{
    // Nothing stored and no route added since the unrouted level was kept.
    if (mResetLevelValid && stamp == mResetStamp)
        return mResetLevel;
    // A routed level can move without a new stamp, so it is computed each time and not kept.
    // mResetStamp stays behind meanwhile, which keeps the quick exit above from returning the old
    // level.
    if (mResetTriggerThreshold.GetNumChildObjectsUnlocked() != 0)
        return mResetTriggerThreshold.GetValueWithModulationsQ14(data) /
               Descriptors::Get().threshold.GetMaxValue();
    // Without routes the level follows from the stored percentage alone.
    const int threshold = mResetTriggerThreshold.GetInt();
    mResetStamp = stamp;
    // The stamp is shared by six parameters, so a change to the frequency, say, also leads here.
    // An unchanged threshold then skips the division.
    if (!mResetLevelValid || threshold != mResetThreshold)
    {
        mResetThreshold = threshold;
        mResetLevelValid = true;
        // For the default of 50: 50 * 16384 = 819200, divided by the maximum of 100 gives 8192,
        // which is 0.5 in Q14.
        mResetLevel = IntToQ14(threshold) / Descriptors::Get().threshold.GetMaxValue();
    }
    return mResetLevel;
}

[[gnu::always_inline]] inline int32_t CommonFxLfo::FrequencyWord(const ModulationSourceData* data,
                                                                 uint32_t stamp)
{
    const int s = mTempoSync.GetInt();
    // Only the clock mode follows the tempo; the others do not ask for it.
    const int m = s == 1 ? static_cast<int>(EffectBPMMidi::GetMidiTempoBPM(data)) : 0;
    // Unrouted inputs with nothing stored since stand as they were kept.
    if (mFrequencyStampValid && stamp == mFrequencyStamp && m == mFrequencyInputs.tempo)
        return mFrequencyWord;
    // Without routes the stored values stand for the modulated ones.
    const bool routed =
        mFrequency.GetNumChildObjectsUnlocked() != 0 || mBpm.GetNumChildObjectsUnlocked() != 0 ||
        mBaseNote.GetNumChildObjectsUnlocked() > 0 || mTimes.GetNumChildObjectsUnlocked() != 0;
    // Filled in the order of the struct's members, with plain stored integers at first.
    FrequencyInputs inputs{routed, mFrequency.GetInt(), s, mBpm.GetInt(), mBaseNote.GetInt(), mTimes.GetInt(),
                           m};
    // One route on any of the four inputs switches frequency, BPM and times to Q14 together, so
    // the routed flag tells which scale these three are in.
    if (routed)
    {
        inputs.frequency = mFrequency.GetValueWithModulationsQ14(data);
        inputs.bpm = mBpm.GetValueWithModulationsQ14(data);
        // The base note is a list index, so it goes back to an integer after modulation. Without
        // routes of its own the stored index stands.
        if (mBaseNote.GetNumChildObjectsUnlocked() > 0)
            inputs.baseNote = Q14ToInt(mBaseNote.GetValueWithModulationsQ14(data));
        inputs.times = mTimes.GetValueWithModulationsQ14(data);
    }
    // Routed inputs may change while the stamp does not, so the quick exit is valid only for
    // unrouted ones.
    mFrequencyStampValid = !routed;
    mFrequencyStamp = stamp;
    // Equal inputs reuse the word even with routes. The comparison includes the routed flag,
    // because a plain 700 and a Q14 700 are different rates.
    if (mFrequencyValid && inputs == mFrequencyInputs)
        return mFrequencyWord;
    mFrequencyInputs = inputs;
    mFrequencyValid = true;
    ++mFrequencyCount;
    // Brings plain values to the scale the calculation expects: 700 becomes 700 * 16384 =
    // 11468800.
    const int f = routed ? inputs.frequency : IntToQ14(inputs.frequency);
    const int b = routed ? inputs.bpm : IntToQ14(inputs.bpm);
    const int t = routed ? inputs.times : IntToQ14(inputs.times);
    mFrequencyWord = EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(f, s, b, inputs.baseNote, t, m);
    return mFrequencyWord;
}

void CommonFxLfo::ProcessSubRate(const ModulationSourceData* data, CommonFxLfoAudioRateParams* params)
{
    if (params == nullptr)
        return;
    // Taken before the values are read.
    const uint32_t stamp = mStamp.load(std::memory_order_acquire);
    params->frequencyCoefficient = FrequencyWord(data, stamp);

    const int r = ResetLevel(data, stamp);
    // A missing selector or source counts as a value of 0.
    const ModulationSource* source = mResetTriggerSource ? mResetTriggerSource->GetCurrentSource() : nullptr;
    const int v = source != nullptr ? source->GetValueQ14(data) : 0;
    // The gate opens strictly above the level: at 8192 a source value of 8192 keeps it closed and
    // 8193 opens it. With an unrouted threshold of 0 and no source it stays closed.
    params->resetGate = v > r ? kGateOpen : 0;
}

void CommonFxLfo::Store(TavuProtocolMessage::CommonFxLfo& message) const
{
    mFrequency.StoreParameter(message.mutable_lfo_speed_hz());
    mTempoSync.StoreParameter(message.mutable_lfo_sync());
    mBpm.StoreParameter(message.mutable_lfo_bpm());
    mBaseNote.StoreParameter(message.mutable_lfo_base_note());
    mTimes.StoreParameter(message.mutable_lfo_times());
    mResetTriggerThreshold.StoreParameter(message.mutable_reset_threshold_unsigned_percent());
    // Only the source's type is written, in its storage form. Before initialization there is no
    // selector and the field is left alone.
    if (mResetTriggerSource)
        message.mutable_reset_trigger_source()->set_type(
            mResetTriggerSource->GetValueForStorage().GetInt32());
}

void CommonFxLfo::Recall(const TavuProtocolMessage::CommonFxLfo& message)
{
    mFrequency.RecallParameter(message.lfo_speed_hz());
    mTempoSync.RecallParameter(message.lfo_sync());
    mBpm.RecallParameter(message.lfo_bpm());
    mBaseNote.RecallParameter(message.lfo_base_note());
    mTimes.RecallParameter(message.lfo_times());
    mResetTriggerThreshold.RecallParameter(message.reset_threshold_unsigned_percent());
    // A message without this field reads as its default instance, so the current source is
    // replaced by the default type and not kept.
    if (mResetTriggerSource)
        mResetTriggerSource->SetValueFromStorage(ParameterValue(message.reset_trigger_source().type()),
                                                 false);
}
} // namespace Quorvane
