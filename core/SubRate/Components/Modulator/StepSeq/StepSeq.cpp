/*
 * Plays a list of steps against a tempo clock and turns their values into a smoothed Q14 output. A
 * note or trigger leads through Trigger to SetupStep, which fixes the step's start clock, length,
 * gate and target. ProcessSubRate then runs once per tick, moves on when the length has passed,
 * drops the target to 0 at the gate, and glides the output in CalculateCurrentOutputValue. A
 * voice's state lives in the record passed in, but the clock slot and the target latch are members
 * shared by the voices.
 */
#include "SubRate/Components/Modulator/StepSeq/StepSeq.h"

#include "MIDI/MidiTempo.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Storage/SubRateBlocker.h"
#include "SubRate/Components/Modulator/ModulatorTempoClock.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
// A percentage: 60 becomes 0.6 * 16384, cut to 9830 in Q14.
constexpr int kStepSeqDefaultValue = 60;
constexpr int kStepSeqDefaultDuration = NoteLengthParameterDescriptor::Eighth;
// After T steps of glide 2^-4.6051702 (about 4.1 %) of the distance is left.
constexpr float kStepSeqGlideExponent = -4.6051702f;

// A value that is not an int32 counts as index 0; -1 stands for no step.
int StepSeqIndexOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// 1.0 maps to 16384, so int16 has room up to just under 2.0; a jump from -1.0 to 1.0 saturates at
// 32767.
int16_t StepSeqToQ14(float x)
{
    return SaturateToInt16(SaturatingFloatToInt32(x * 16384.0f));
}
} // namespace

// --- descriptors -------------------------------------------------------------------

constinit const ParameterDescriptorValueMode::StorageConverter
    ParameterDescriptorValueMode::sStorageConverter{{"Value", "Random", "Value + S/H Mod"}};

// sStorageConverter is constant-initialized, so its names are ready however early this constructor
// runs.
ParameterDescriptorValueMode::ParameterDescriptorValueMode()
    : FixedStringListParameterDescriptor("StepSeqStep Value Mode", sStorageConverter.GetNames(),
                                         StepSeqStep::NumValueModes, &sStorageConverter, false)
{
}

// The instance is built on first use, so it does not depend on the order in which other files'
// statics are set up.
constinit const SharedInstance<ParameterDescriptorValueMode> sParamDescValueMode{
    []() -> ParameterDescriptorValueMode*
    {
        static ParameterDescriptorValueMode instance;
        return &instance;
    }};

QUORVANE_SHARED_INSTANCE(BasicParameterDescriptor, ParamDescStepSeqStepNoteLengthMultiplier, Instance,
                         "Step Sequence Base Note Multiplier", 1, 32, nullptr,
                         ParameterDescriptor::TypeNumericInt, nullptr, true);

// --- a step ------------------------------------------------------------------------

RandomGenerator StepSeqStep::sRandomGenerator(StepSeqStep::kRandomSeed);

StepSeqStep::StepSeqStep(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mValue, "Value", &PercentParameterDescriptor::SignedInstance,
                      ParameterValue(kStepSeqDefaultValue), Enabled);
    RegisterParameter(mValueMode, "Value Mode", &sParamDescValueMode, ParameterValue(ValueModeValue),
                      Enabled);
    RegisterParameter(mDuration, "Duration", &NoteLengthParameterDescriptor::Instance,
                      ParameterValue(kStepSeqDefaultDuration), Enabled);
    RegisterParameter(mMultiplier, "Base Note Multiplier",
                      &ParamDescStepSeqStepNoteLengthMultiplier::Instance, ParameterValue(1), Enabled);
    // At 100 the gate is as long as the step, so the value is not cut to 0 before the step ends.
    RegisterParameter(mPulseWidth, "Pulse Width", &PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(100), Enabled);
}

StepSeqStep::~StepSeqStep()
{
    // The parameters are members and are destroyed before the base class, so they leave its child
    // list first.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t StepSeqStep::GetStepValueQ14(const ModulationSourceData* data, uint8_t& targetLatch) const
{
    const int mode = mValueMode.GetInt();
    if (mode == ValueModeRandom)
    {
        // Without the latch, CalculateCurrentOutputValue would come back here on the next tick and
        // draw another number.
        targetLatch = 1;
        // Sixteen more bits of headroom take Q30 to Q14. The generator is static, so all steps
        // draw from one sequence.
        return Fixed32_ChangeHeadroom(sRandomGenerator.GetDataSignedQ30(), 1, 17);
    }
    // Sample and hold reads the modulated value once, here, and the latch keeps it. A plain value
    // leaves the latch clear and is read again on later ticks, so it follows its modulation.
    targetLatch = mode == ValueModeSampleHold ? 1 : 0;
    return Q30ToQ14(mValue.GetValueWithModulationsNormalizedQ30(data));
}

void StepSeqStep::Store(TavuProtocolMessage::StepSeq_Step& message) const
{
    mValue.StoreParameter(message.mutable_value_percent());
    mValueMode.StoreParameter(message.mutable_value_mode());
    mDuration.StoreParameter(message.mutable_duration_note_length());
    mMultiplier.StoreParameter(message.mutable_times());
    mPulseWidth.StoreParameter(message.mutable_pulse_width_unsigned_percent());
}

void StepSeqStep::Recall(const TavuProtocolMessage::StepSeq_Step& message)
{
    mValue.RecallParameter(message.value_percent());
    mValueMode.RecallParameter(message.value_mode());
    mDuration.RecallParameter(message.duration_note_length());
    mMultiplier.RecallParameter(message.times());
    mPulseWidth.RecallParameter(message.pulse_width_unsigned_percent());
}

// --- the step list -----------------------------------------------------------------

StepSeqStepList::~StepSeqStepList()
{
    // Past the client's rule: nothing processes a list that goes.
    const int n = GetNumChildObjects();
    // The qualified call passes by this class's own override, which would refuse to remove the
    // last step.
    if (n > 0)
        DynamicSizeObjectGroup::DeleteChildObjects(0, n, ChangeTypeInternal);
}

Object* StepSeqStepList::ConstructChildObject(int index)
{
    return new StepSeqStep(LiteralNumberStrings::Get(index));
}

int StepSeqStepList::DoCreateChildObjects(int index, int count)
{
    // The sub-rate thread reads the steps without the child-list lock.
    ScopedSubRateBlock block(true);
    // The block lasts until the return, so it covers the whole change to the list.
    return DynamicSizeObjectGroup::DoCreateChildObjects(index, count);
}

bool StepSeqStepList::DeleteChildObjects(int index, int count, ChangeType changeType)
{
    // Refused as a whole, not cut down: with 8 steps a count of 8 deletes nothing, while 7 leaves
    // one.
    if (GetNumChildObjects() <= count)
        return false;
    ScopedSubRateBlock block(true);
    return DynamicSizeObjectGroup::DeleteChildObjects(index, count, changeType);
}

void StepSeqStepList::DeleteAllSteps()
{
    const int n = GetNumChildObjects();
    // An empty list needs no change, so the sub-rate thread is not held off for it.
    if (n == 0)
        return;
    ScopedSubRateBlock block(true);
    DynamicSizeObjectGroup::DeleteChildObjects(0, n, ChangeTypeInternal);
}

const StepSeqStep* StepSeqStepList::GetStepForSubRate(uint32_t index) const
{
    const uint32_t n = GetNumStepsForSubRate();
    // Has to come before n - 1, which would wrap for an empty list. Otherwise an index past the
    // end gives the last step: 7 of 5 steps gives step 4.
    if (n == 0)
        return nullptr;
    return static_cast<const StepSeqStep*>(GetChildObjectUnlocked(static_cast<int>(std::min(index, n - 1))));
}

// --- the step sequencer ------------------------------------------------------------

StepSeq::StepSeq(ServerObject* slot, int subRateModulo, bool perVoice)
    : StorableServerObject("Step Sequencer", subRateModulo), mSlot(slot), mStepList("Step List"),
      mTrigger(slot, "Trigger", perVoice), mStartStep("Start Step", &mStepList),
      mLoopStep("Loop Step", &mStepList), mEndStep("End Step", &mStepList), mTimeDescriptor(subRateModulo)
{
    // The order of these calls is the order of the children: list, start, loop, end, one shot,
    // attack, decay, trigger.
    AddChildObject(&mStepList);
    for (DynamicallyNullableObjectIndex* index : {&mStartStep, &mLoopStep, &mEndStep})
    {
        index->EnableModulation();
        RegisterParameter(*index);
        index->GroupObjectChanged();
    }
    RegisterParameter(mOneShot, "One Shot", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mAttack, "Attack", &mTimeDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mDecay, "Decay", &mTimeDescriptor, ParameterValue(0), Enabled);
    AddChildObject(&mTrigger);
}

StepSeq::~StepSeq()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

ModulationContext* StepSeq::GetModulationContext() const
{
    // Until it is attached to a parent, the sequencer has no way up the tree and asks the slot
    // that made it.
    if (GetParent() == nullptr && mSlot != nullptr)
        return mSlot->GetModulationContext();
    return ModulatorBase::GetModulationContext();
}

// Corrects an index edit in place before it is stored. Moving the end below the start pushes the
// end back up, while a start or loop past the end is pulled down to it. An index of -1, on either
// side of a comparison, is left alone.
void StepSeq::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    if (child != &mStartStep && child != &mLoopStep && child != &mEndStep)
        return;
    const int a = StepSeqIndexOf(newValue);
    if (a == -1)
        return;
    if (child == &mEndStep)
    {
        const int start = mStartStep.GetInt();
        if (start == -1 || a >= start)
            return;
        const int loop = mLoopStep.GetInt();
        // With start 3 and loop 0, an end of 1 becomes 3; with loop 2 it becomes 2. GetStartStep
        // and GetLoopStep bound their results by the end again when they read.
        newValue = ParameterValue(static_cast<int32_t>(loop != -1 && loop > a ? loop : start));
        return;
    }
    const int end = mEndStep.GetInt();
    if (end != -1 && a > end)
        newValue = ParameterValue(static_cast<int32_t>(end));
}

// count must be above 0, or count - 1 wraps. A negative modulated value turns into a huge unsigned
// one and so lands on the last step: of 4 steps, both 9 and -1 give 3.
uint32_t StepSeq::GetEndPosition(const ModulationSourceData* data, uint32_t count) const
{
    const uint32_t end = static_cast<uint32_t>(mEndStep.GetValueWithModulations(data));
    return end >= count ? count - 1 : end;
}

uint32_t StepSeq::GetStartStep(const ModulationSourceData* data) const
{
    const uint32_t end = GetEndPosition(data, mStepList.GetNumStepsForSubRate());
    // Modulation can carry the start past the end although edits cannot, so the limit is applied
    // here too.
    return std::min(static_cast<uint32_t>(mStartStep.GetValueWithModulations(data)), end);
}

uint32_t StepSeq::GetLoopStep(const ModulationSourceData* data) const
{
    const uint32_t end = GetEndPosition(data, mStepList.GetNumStepsForSubRate());
    // As an unsigned number a negative loop step is larger than the end, so the end step repeats
    // itself.
    return std::min(static_cast<uint32_t>(mLoopStep.GetValueWithModulations(data)), end);
}

// Reads the clock of mClockSlot, so Trigger has to choose the slot before a step is set up.
uint32_t StepSeq::WholeClockCount() const
{
    // The upper half of the 32.32 position.
    return static_cast<uint32_t>(ModulatorTempoClock::Position(mClockSlot) >> 32);
}

void StepSeq::ComputeLengths(const StepSeqStep& step, const ModulationSourceData* data,
                             StepSeqSubRateParams& state) const
{
    // Modulation can push the value outside the table, so it is clamped before it is used as an
    // index.
    const int duration =
        std::clamp(step.GetDuration().GetValueWithModulations(data), 0, MidiTempo::kNumBaseNotes - 1);
    const int multiplier = std::clamp(step.GetMultiplier().GetValueWithModulations(data), 1, 32);
    // A sixteenth is 6 clocks, so a multiplier of 3 gives 18.
    state.stepLength = static_cast<uint32_t>(MidiTempo::sBaseNoteClockTable[duration]) * multiplier;
    // The caches hold the values without modulation. CheckForLengthEdits compares against these,
    // so an edit changes a running step but a moving modulation source does not.
    state.cachedDuration = step.GetDuration().GetInt();
    state.cachedMultiplier = step.GetMultiplier().GetInt();
}

void StepSeq::SetupStep(uint32_t position, const ModulationSourceData* data,
                        ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    const uint32_t n = mStepList.GetNumStepsForSubRate();
    if (n == 0)
        return;
    state.stepIndex = std::min(position, n - 1);
    const StepSeqStep& step = *mStepList.GetStepForSubRate(state.stepIndex);
    state.stepStartClock = WholeClockCount();
    ComputeLengths(step, data, state);
    const uint32_t pulseWidth = static_cast<uint32_t>(step.GetPulseWidth().GetValueWithModulations(data));
    // Rounded down to whole clocks: 18 clocks at 50 percent give 9, and 3 clocks at 30 percent
    // give 0.
    state.gateLength = static_cast<uint32_t>(static_cast<double>(state.stepLength * pulseWidth) * 0.01);
    state.cachedPulseWidth = static_cast<int16_t>(step.GetPulseWidth().GetInt());
    state.cachedOneShot = mOneShot.GetInt() != 0 ? 1 : 0;
    // This also sets or clears the latch, which decides whether the output calculation below reads
    // the step again.
    const int32_t value = step.GetStepValueQ14(data, mTargetLatch);
    // Needs the old target, so it comes before the next line overwrites it.
    state.targetChange = value - state.target;
    state.target = value;
    CalculateCurrentOutputValue(data, record);
}

void StepSeq::SetupNextStep(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    const uint32_t end = GetEndPosition(data, mStepList.GetNumStepsForSubRate());
    // If an edit or modulation has moved the end below the current step, the sequence goes
    // straight to the loop step or the hold.
    if (state.stepIndex < end)
    {
        SetupStep(state.stepIndex + 1, data, record);
        return;
    }
    // Read with modulation on each tick of the hold, so a source that turns one shot off lets the
    // loop begin.
    if (mOneShot.GetValueWithModulations(data) == 0)
    {
        SetupStep(GetLoopStep(data), data, record);
        return;
    }
    // One shot: held on the end step, whose time has run out.
    state.stepIndex = end;
    // The start clock is left alone, so later ticks come back here. The output keeps gliding, and
    // an unlatched step still follows its value.
    CalculateCurrentOutputValue(data, record);
}

// Fits the running step to an edited length or pulse width without moving its start clock. Going
// from 3 to 1 sixteenths at 50 percent changes length 18 and gate 9 to 6 and 3.
void StepSeq::CheckForLengthEdits(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    const StepSeqStep* step = mStepList.GetStepForSubRate(state.stepIndex);
    if (step == nullptr)
        return;
    // Uses state.stepLength as it stands at the call, so ComputeLengths has to run first when the
    // length was edited.
    const auto gateFor = [&state, step, data]
    {
        const uint32_t pulseWidth =
            static_cast<uint32_t>(step->GetPulseWidth().GetValueWithModulations(data));
        return static_cast<uint32_t>(static_cast<double>(state.stepLength * pulseWidth) * 0.01);
    };
    if (step->GetDuration().GetInt() != state.cachedDuration ||
        step->GetMultiplier().GetInt() != state.cachedMultiplier)
    {
        ComputeLengths(*step, data, state);
        state.gateLength = gateFor();
    }
    if (step->GetPulseWidth().GetInt() != state.cachedPulseWidth)
    {
        state.gateLength = gateFor();
        state.cachedPulseWidth = static_cast<int16_t>(step->GetPulseWidth().GetInt());
    }
}

bool StepSeq::EditsRequiredRestart(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    const uint8_t oneShot = mOneShot.GetInt() != 0 ? 1 : 0;
    if (oneShot == state.cachedOneShot && state.stepIndex < mStepList.GetNumStepsForSubRate())
        return false;
    // SetupStep refreshes cachedOneShot, so one edit restarts once. Unlike Trigger it keeps
    // smoothedOutput, and the glide goes on from the present level.
    SetupStep(GetStartStep(data), data, record);
    return true;
}

void StepSeq::CalculateCurrentOutputValue(const ModulationSourceData* data,
                                          ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    // An unlatched target is read afresh, which lets modulation and edits of the value through. A
    // latched one stays as stored, be it a random draw, a held sample or the 0 after the gate.
    if (mTargetLatch == 0)
    {
        if (const StepSeqStep* step = mStepList.GetStepForSubRate(state.stepIndex))
            state.target = step->GetStepValueQ14(data, mTargetLatch);
    }
    const int attack = mTimeDescriptor.GetParameterValueWithModulations(mAttack, data, 0, false);
    const int decay = mTimeDescriptor.GetParameterValueWithModulations(mDecay, data, 0, false);
    const float x = static_cast<float>(state.target) / 16384.0f;
    const float o = state.smoothedOutput;
    // The direction of travel picks the time, not the sign: rising from -0.5 to 0 uses the attack.
    const int time = x >= o ? attack : decay;
    // k is the share of the distance left after one tick, so k to the power of time is
    // 2^-4.6051702. A time of 0 would divide by zero and instead means an immediate jump.
    const float k = time == 0 ? 0.0f : std::exp2(kStepSeqGlideExponent / static_cast<float>(time));
    const float next = static_cast<float>(static_cast<double>(x * (1.0f - k)) + static_cast<double>(k) * o);
    state.smoothedOutput = next;
    state.outputValue = StepSeqToQ14(next);
    // A jump is reported only for a fresh target reached without glide. A value that merely
    // follows its modulation has targetChange 0 and reports none.
    state.outputDiscontinuity = time == 0 && state.targetChange != 0 ? StepSeqToQ14(next - o) : 0;
    // Cleared so that the same jump is not reported again on the next tick.
    state.targetChange = 0;
}

// Starts the glide from 0 and leaves running at 0. The trigger state and the cached settings are
// not touched: callers handle the first, SetupStep fills the second.
void StepSeq::ClearForStart(StepSeqSubRateParams& state) const
{
    state.outputValue = 0;
    state.outputDiscontinuity = 0;
    state.smoothedOutput = 0.0f;
    state.stepLength = 0;
    state.gateLength = 0;
    state.stepIndex = 0;
    state.running = 0;
    state.target = 0;
    state.targetChange = 0;
}

// Starts playing only if the trigger accepts the note. Otherwise the output rests at 0 with
// running 0 until ProcessSubRate sees a trigger.
void StepSeq::ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    ClearForStart(state);
    state.trigger = ModulatorTriggerSubRateParams{};
    mTrigger.Initialize(data, state.trigger);
    if (mTrigger.ProcessNoteOnShouldTrigger(data, state.trigger))
        Trigger(data, record);
}

// Differs from ProcessNoteOn in that it starts playing without asking the trigger.
void StepSeq::InitializeCommon(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    ClearForStart(state);
    state.trigger = ModulatorTriggerSubRateParams{};
    mTrigger.Initialize(data, state.trigger);
    Trigger(data, record);
}

void StepSeq::Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    ClearForStart(state);
    ModulatorTrigger::NotifyTriggered(state.trigger);
    // Has to follow ClearForStart, which sets it to 0.
    state.running = 1;
    mClockSlot = ModulatorTempoClock::SlotOf(data);
    // Without steps, or with no start or end, there is nothing to set up and the output stays at
    // the 0 just written.
    if (mStepList.GetNumStepsForSubRate() > 0 && mStartStep.GetInt() != -1 && mEndStep.GetInt() != -1)
        SetupStep(GetStartStep(data), data, record);
}

void StepSeq::ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    StepSeqSubRateParams& state = StateOf(record);
    const uint32_t n = mStepList.GetNumStepsForSubRate();
    // The output keeps its last value here, and the trigger is not polled.
    if (n == 0 || mStartStep.GetInt() == -1 || mEndStep.GetInt() == -1)
        return;
    if (mTrigger.ProcessSubRateShouldTrigger(data, state.trigger))
    {
        // SetupStep has already computed this tick's output; going on would advance the glide
        // twice.
        Trigger(data, record);
        return;
    }
    if (state.running == 0)
        return;
    // Steps may have been deleted since the last tick.
    state.stepIndex = std::min(state.stepIndex, n - 1);
    // Clock counts are modulo 2^32; a count behind the step's start means
    // the clock was restarted.
    const uint32_t clock = WholeClockCount();
    // The wrap itself is harmless: from 0xFFFFFFFE to 2 the difference is 4. After a restart from
    // 9 to 0 it is -9, and the step counts its full length again from the new clock.
    if (static_cast<int32_t>(clock - state.stepStartClock) < 0)
        state.stepStartClock = clock;
    if (EditsRequiredRestart(data, record))
        return;
    const int64_t elapsed = static_cast<int32_t>(clock - state.stepStartClock);
    CheckForLengthEdits(data, record);
    // Tested before the gate, so a gate as long as the step never cuts it.
    if (elapsed >= static_cast<int64_t>(state.stepLength))
    {
        SetupNextStep(data, record);
        return;
    }
    if (elapsed >= static_cast<int64_t>(state.gateLength))
    {
        // On the first gated tick this is minus the old target; afterwards the target is 0 and so
        // is the change, so the drop is reported once.
        state.targetChange = -state.target;
        state.target = 0;
        // Otherwise the calculation below would read the step's value again and undo the 0.
        mTargetLatch = 1;
    }
    CalculateCurrentOutputValue(data, record);
}

void StepSeq::Store(TavuProtocolMessage::StepSeq& message) const
{
    mOneShot.StoreParameter(message.mutable_one_shot());
    mStartStep.StoreParameter(message.mutable_start_step());
    mLoopStep.StoreParameter(message.mutable_loop_step_num());
    mEndStep.StoreParameter(message.mutable_end_step());
    mAttack.StoreParameter(message.mutable_attack_secs());
    mDecay.StoreParameter(message.mutable_decay_secs());
    mTrigger.Store(*message.mutable_trigger());
    mStepList.Store(message.mutable_step());
}

void StepSeq::Recall(const TavuProtocolMessage::StepSeq& message)
{
    // The steps come first because the indexes recalled below refer to them.
    mStepList.DeleteAllSteps();
    const int count = std::min(message.step_size(), mStepList.GetMaxNumObjects());
    // Fewer steps than asked for may be made, so only those created are filled.
    const int created = mStepList.CreateChildObjectsAt(-1, count, ChangeTypeInternal);
    for (int i = 0; i < created; ++i)
    {
        if (StepSeqStep* step = mStepList.GetChild(i))
            step->Recall(message.step(i));
    }
    mOneShot.RecallParameter(message.one_shot());
    // The end goes before start and loop, since HandleChildValueAboutToChange would pull those
    // down to an older, lower end.
    mEndStep.RecallParameter(message.end_step());
    mStartStep.RecallParameter(message.start_step());
    mLoopStep.RecallParameter(message.loop_step_num());
    mAttack.RecallParameter(message.attack_secs());
    mDecay.RecallParameter(message.decay_secs());
    mTrigger.Recall(message.trigger());
}
} // namespace Quorvane
