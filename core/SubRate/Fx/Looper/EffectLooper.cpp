/*
 * Turns the looper's parameters into the block its audio code reads, once per sub-rate tick. The
 * row table binds each member to its name, descriptor, default and stored field, and the
 * constructor registers those rows before it works out which parameters are enabled. On a tick the
 * loop length comes from the automatic setting, the free time or the tempo, and the two gates are
 * evaluated and published to their status parameters. Value changes take a separate path that only
 * refreshes the enabled states.
 */
#include "SubRate/Fx/Looper/EffectLooper.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/EffectTriggerGate.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectLooperImpl
{
// Both descriptors live in one object so that a single first use builds them together. The 10000
// is the number of raw steps per second: the range 0.001 to 5.4 s becomes raw 10 to 54000.
struct LooperDescriptors
{
    DelayTimeParameterDescriptor<10000> loopTime{"Looper Delay Time", 0.001f, 5.4f};
    ScaledValueParameterDescriptor<1> gateThreshold{"Looper Gate Threshold", 0.0f, 100.0f, nullptr, true};
};

// Built on first use and shared by every instance.
LooperDescriptors* LooperDescriptorsInstance()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together.
    static LooperDescriptors descriptors;
    return &descriptors;
}

// constinit makes the compiler reject any run-time initialisation here, so the handle is ready
// before any dynamic initialiser runs. The lambda defers building the descriptor until it is asked
// for.
constinit const SharedInstance<DelayTimeParameterDescriptor<10000>> kLooperLoopTime{
    [] { return &LooperDescriptorsInstance()->loopTime; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kLooperGateThreshold{
    [] { return &LooperDescriptorsInstance()->gateThreshold; }};

// 262143 samples, about 5.46 s at 48 kHz: a little more than the longest free time, 5.4 s or
// 259200 samples.
constexpr int32_t kLooperAutoLength = 0x3FFFF;
} // namespace EffectLooperImpl

using namespace EffectLooperImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectLooper::kRows[] = {
    {EffectMember<&EffectLooper::mRecGateStatus>, "Rec Gate Status",
     BoolParameterDescriptor::NonModulatableInstance, 0, NotStored(), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectLooper::mManualRecSwitch>, "Manual Rec Switch",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(3)},
    {EffectMember<&EffectLooper::mRecGateSource>, "Rec Gate Source", {}, 0, Stored(14)},
    {EffectMember<&EffectLooper::mRecGateThreshold>, "Rec Gate Threshold", kLooperGateThreshold, 50,
     Stored(2)},
    {EffectMember<&EffectLooper::mResetGateStatus>, "Reset Gate Status",
     BoolParameterDescriptor::NonModulatableInstance, 0, NotStored(), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectLooper::mManualResetSwitch>, "Manual Reset Switch",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(5)},
    {EffectMember<&EffectLooper::mResetGateSource>, "Reset Gate Source", {}, 0, Stored(15)},
    {EffectMember<&EffectLooper::mResetGateThreshold>, "Reset Gate Threshold", kLooperGateThreshold, 50,
     Stored(4)},
    {EffectMember<&EffectLooper::mAutoSwitch>, "Auto Switch", BoolParameterDescriptor::ModulatableInstance, 1,
     Stored(7)},
    // "Loop Time" and "BPM" start at 0, below their ranges, until set or recalled.
    {EffectMember<&EffectLooper::mLoopTime>, "Loop Time", kLooperLoopTime, 0, Stored(6)},
    {EffectMember<&EffectLooper::mTempoSync>, "Tempo Sync", BPMParameterDescriptors::BPMMidiSwitchInstance, 0,
     Stored(8)},
    {EffectMember<&EffectLooper::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 0, Stored(9)},
    {EffectMember<&EffectLooper::mBaseNote>, "Base Note", BPMParameterDescriptors::BaseNoteInstance, 4,
     Stored(10)},
    {EffectMember<&EffectLooper::mTimes>, "Times", BPMParameterDescriptors::TimesInstance, 1, Stored(11)},
    {EffectMember<&EffectLooper::mTimeOver>, "Time Over?", TimeOverParameterDescriptor::Instance, 0,
     Stored(12), EffectParameterRow::kNoWord, nullptr, Object::Disabled},
    {EffectMember<&EffectLooper::mPan>, "Pan", PanParameterDescriptor::Instance, 0, Stored(13)},
};
// Common, 3, 14, 2, 5, 15, 4, then 6 to 13 (the status rows are not stored).
const uint8_t EffectLooper::kRecallOrder[] = {0, 4, 1, 2, 3, 5, 6, 7, 9, 8, 10, 11, 12, 13, 14, 15};
// The order entries are row indexes, not stored field numbers, so inserting or moving a row means
// renumbering them. Index 9 before 8, for example, recalls "Loop Time" (field 6) ahead of "Auto
// Switch" (field 7).
const EffectParameterTable EffectLooper::kParameters{kRows, kRecallOrder};

EffectLooper::EffectLooper(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll),
      mRecGateSource("Rec Gate Source", configuration.SlotModulationContext(), -1),
      mResetGateSource("Reset Gate Source", configuration.SlotModulationContext(), -1)
{
    // Registration comes first because the enabled states are worked out from the parameters'
    // current values. With "Auto Switch" at its default of 1, "Loop Time" starts disabled.
    RegisterParameters();
    ChangeEnabled();
}

bool EffectLooper::IsGateOpen(const BoolParameter& manual, const ModulationSourceSelector& source,
                              const IntParameter& threshold, const ModulationSourceData* data)
{
    // The manual switch wins: while it is on, the source and threshold are not even evaluated.
    // Otherwise the source has to be strictly above the threshold; equal keeps the gate closed.
    return manual.GetValueWithModulations(data) != 0 || EffectTriggerGate::IsAbove(source, threshold, data);
}

void EffectLooper::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The cast relies on the layout that the header's static_asserts pin down. The wet and dry
    // gains at its start are not written here.
    auto* p = reinterpret_cast<LooperAudioRateParams*>(block);
    // The three constants are written on every tick, so the block needs no preparation beforehand.
    p->fixed12 = 260657;
    p->fixed16 = 0x7F000000;
    p->fixed24 = 0x40000000;

    // The sync mode is read unmodulated, so modulation cannot move the effect between free and
    // synced lengths in the middle of a loop.
    const int sync = mTempoSync.GetInt();
    if (sync == BPMParameterDescriptors::Off)
    {
        // At most one of the two lengths is non-zero: automatic sets autoLength and clears
        // loopLength, a fixed time does the opposite. For the fixed time, 163840000 is 10000 steps
        // per second times the Q14 factor 16384. Raw 54000 thus gives 5.4 s, and times 48000 that
        // is 259200 samples.
        const bool automatic = mAutoSwitch.GetValueWithModulations(data) != 0;
        p->autoLength = automatic ? kLooperAutoLength : 0;
        p->loopLength =
            automatic
                ? 0
                : SaturatingFloatToInt32(static_cast<float>(mLoopTime.GetValueWithModulationsQ14(data)) /
                                         163840000.0f * 48000.0f);
    }
    else
    {
        // The tempo comes from the "BPM" parameter or the MIDI clock, depending on the mode. A
        // tempo of 0 makes the length infinite, and Limit brings it down to kMaxSyncedSamples and
        // reports it as over.
        const float bpm = EffectDelayUtil::TempoBPM(sync, mBPM, data);
        const EffectDelayUtil::LimitedLength length = EffectDelayUtil::Limit(
            EffectDelayUtil::SyncedLengthSamples(bpm, mBaseNote, mTimes, data), kMaxSyncedSamples);
        // Only this branch updates the indicator, so it keeps its last state after the sync is
        // turned off.
        EffectDelayUtil::SetTimeOver(mTimeOver, length.over);
        p->loopLength = SaturatingFloatToInt32(length.samples);
        p->autoLength = 0;
    }

    const float pan = EffectDelayUtil::ValueFloat(mPan, data);
    // Maps -100..100 to 1..0: pan 50 gives 50 / 200 = 0.25, or 0x20000000. Full left gives 1.0,
    // which saturates to 0x7FFFFFFF.
    p->pan = EffectFixedPoint::FloatToFixed((100.0f - pan) / 200.0f, 31);

    // The same result goes to the audio block and to the read-only status, so the two cannot
    // disagree.
    const bool record = IsGateOpen(mManualRecSwitch, mRecGateSource, mRecGateThreshold, data);
    p->record = record ? kQ31Max : 0;
    EffectTriggerGate::Publish(mRecGateStatus, record);
    const bool reset = IsGateOpen(mManualResetSwitch, mResetGateSource, mResetGateThreshold, data);
    // The polarity is the reverse of the record word: an open reset gate writes 0, a closed one
    // sets all bits.
    p->reset = reset ? 0 : -1;
    EffectTriggerGate::Publish(mResetGateStatus, reset);
}

// Handles only the four parameters that other parameters' enabled states depend on; a change of
// any other child needs no refresh.
void EffectLooper::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mTempoSync)
        ChangeEnabledBPMSync();
    else if (child == &mAutoSwitch)
        ChangeEnabledLoopTime();
    else if (child == &mManualRecSwitch)
        ChangeEnabledRecSwitch();
    else if (child == &mManualResetSwitch)
        ChangeEnabledResetSwitch();
}

void EffectLooper::ChangeEnabled()
{
    // The helpers read parameter values, not enabled states, so the order of these calls does not
    // affect the result.
    ChangeEnabledLoopTime();
    ChangeEnabledBPMSync();
    ChangeEnabledRecSwitch();
    ChangeEnabledResetSwitch();
}

void EffectLooper::ChangeEnabledLoopTime()
{
    // Both conditions are tested here, so a change of either switch can call this alone. It reads
    // the switch's own value, whereas the tick uses the modulated one.
    mLoopTime.SetEnabled(mTempoSync.GetInt() == BPMParameterDescriptors::Off && mAutoSwitch.GetInt() != 1);
}

// The auto switch stands in for the free loop time, whose own rule follows it.
void EffectLooper::ChangeEnabledBPMSync()
{
    // With sync off only the auto switch of this group is enabled. Synced, the note and multiplier
    // take over, and "BPM" joins them only when it supplies the tempo, not under the MIDI clock.
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(), {{&mAutoSwitch}, {&mBaseNote, &mTimes}, &mBPM});
    ChangeEnabledLoopTime();
}

void EffectLooper::ChangeEnabledRecSwitch()
{
    // Mirrors IsGateOpen: with the switch on, the source and threshold have no say, so they are
    // disabled.
    const bool manual = mManualRecSwitch.GetInt() == 1;
    mRecGateSource.SetEnabled(!manual);
    mRecGateThreshold.SetEnabled(!manual);
}

void EffectLooper::ChangeEnabledResetSwitch()
{
    const bool manual = mManualResetSwitch.GetInt() == 1;
    mResetGateSource.SetEnabled(!manual);
    mResetGateThreshold.SetEnabled(!manual);
}
} // namespace Quorvane
