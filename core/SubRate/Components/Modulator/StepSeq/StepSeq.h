#pragma once

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Components/Modulator/ModulatorTrigger.h"
#include "SubRate/Components/Modulator/NullableObjectIndex.h"
#include "SubRate/Components/Modulator/StepSeq/AttackDecayTimeParameterDescriptor.h"
#include "SubRate/Components/Modulator/StepSeq/StepSeq.pb.h"
#include "Util/RandomGenerator.h"

#include <cstdint>

namespace Quorvane
{
// One step sequencer's state in one context. It names its step by position,
// never by address. The target latch is the sequencer's, not the voice's.
struct alignas(8) StepSeqSubRateParams
{
    int16_t outputValue;         // Q14
    int16_t outputDiscontinuity; // Q14
    ModulatorTriggerSubRateParams trigger;
    uint32_t stepIndex;
    uint32_t stepStartClock; // whole MIDI clocks, modulo 2^32
    uint32_t stepLength;     // MIDI clocks
    uint32_t gateLength;     // MIDI clocks
    int32_t target;          // Q14
    int32_t targetChange;    // nonzero marks a fresh change of target
    float smoothedOutput;    // 1.0 = 16384
    uint8_t running;
    int16_t cachedPulseWidth;
    int32_t cachedDuration;
    int32_t cachedMultiplier;
    uint8_t cachedOneShot;
};
static_assert(sizeof(StepSeqSubRateParams) <= sizeof(ModulatorBaseSubRateParams));
static_assert(alignof(StepSeqSubRateParams) <= alignof(ModulatorBaseSubRateParams));

class ParameterDescriptorValueMode;

// One step: a value (or a random one), a length in note lengths and a
// pulse width after which its value falls to 0.
class StepSeqStep : public StorableServerObject<TavuProtocolMessage::StepSeq_Step, ServerObject, false>
{
  public:
    enum ValueMode : int
    {
        ValueModeValue = 0,
        ValueModeRandom = 1,
        ValueModeSampleHold = 2,
        NumValueModes
    };
    static constexpr uint32_t kRandomSeed = 4357;
    static RandomGenerator sRandomGenerator;

    explicit StepSeqStep(const char* name);
    ~StepSeqStep() override;

    // Q14; sets the latch for "Random" and "Value + S/H Mod", clears it for
    // "Value". Sub-rate thread.
    int32_t GetStepValueQ14(const ModulationSourceData* data, uint8_t& targetLatch) const;

    void Store(TavuProtocolMessage::StepSeq_Step& message) const override;
    void Recall(const TavuProtocolMessage::StepSeq_Step& message) override;

    using ServerObject::GetValue;
    IntParameter& GetValue() { return mValue; }
    IntParameter& GetValueMode() { return mValueMode; }
    IntParameter& GetDuration() { return mDuration; }
    IntParameter& GetMultiplier() { return mMultiplier; }
    IntParameter& GetPulseWidth() { return mPulseWidth; }
    const IntParameter& GetDuration() const { return mDuration; }
    const IntParameter& GetMultiplier() const { return mMultiplier; }
    const IntParameter& GetPulseWidth() const { return mPulseWidth; }

  private:
    IntParameter mValue;
    IntParameter mValueMode;
    IntParameter mDuration;
    IntParameter mMultiplier;
    IntParameter mPulseWidth;
};

// "StepSeqStep Value Mode".
class ParameterDescriptorValueMode : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::StepSeq_Step_ValueMode, int,
                                             StepSeqStep::NumValueModes, StepSeqStep::ValueModeValue>;

    ParameterDescriptorValueMode();

    static const StorageConverter sStorageConverter;
};
extern const SharedInstance<ParameterDescriptorValueMode> sParamDescValueMode;

// "Step Sequence Base Note Multiplier", 1 to 32.
struct ParamDescStepSeqStepNoteLengthMultiplier
{
    static const SharedInstance<BasicParameterDescriptor> Instance;
};

// At most 32 steps; a client can never remove the last one.
class StepSeqStepList : public DynamicSizeObjectGroup<StepSeqStep, 32>
{
  public:
    explicit StepSeqStepList(const char* name) : DynamicSizeObjectGroup(name) {}
    ~StepSeqStepList() override;

    // Deletes only when a step remains; otherwise nothing, and false.
    bool DeleteChildObjects(int index, int count, ChangeType changeType) override;
    Object* ConstructChildObject(int index) override;
    int DoCreateChildObjects(int index, int count) override;
    // Every step, for a recall; the sub-rate thread is held off meanwhile.
    void DeleteAllSteps();

    // The step at a position, without the child-list lock. Sub-rate thread.
    const StepSeqStep* GetStepForSubRate(uint32_t index) const;
    uint32_t GetNumStepsForSubRate() const { return static_cast<uint32_t>(GetNumChildObjectsUnlocked()); }
};

// Type 6 of a slot: a sequence of steps against the performance's tempo clock.
class StepSeq : public StorableServerObject<TavuProtocolMessage::StepSeq, ModulatorBase, false>
{
  public:
    static StepSeqSubRateParams& StateOf(ModulatorBaseSubRateParams& record)
    {
        return ModulatorStateOf<StepSeqSubRateParams>(record);
    }

    // slot: the slot that makes it, through which it finds its context.
    StepSeq(ServerObject* slot, int subRateModulo, bool perVoice);
    ~StepSeq() override;

    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    const char* GetModulatorTypeName() const override { return "Step Sequencer"; }
    const char* GetAbbreviatedModulatorTypeName() const override { return "Step Seq"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryLFO;
    }
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    int32_t GetSubRateCost() const override { return 5000; }
    void Store(TavuProtocolMessage::StepSeq& message) const override;
    void Recall(const TavuProtocolMessage::StepSeq& message) override;

    ModulationContext* GetModulationContext() const override;

    void Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    uint32_t GetStartStep(const ModulationSourceData* data) const;
    uint32_t GetLoopStep(const ModulationSourceData* data) const;
    void SetupStep(uint32_t position, const ModulationSourceData* data,
                   ModulatorBaseSubRateParams& record) const;
    void SetupNextStep(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    void CheckForLengthEdits(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    bool EditsRequiredRestart(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    void CalculateCurrentOutputValue(const ModulationSourceData* data,
                                     ModulatorBaseSubRateParams& record) const;

    StepSeqStepList& GetStepList() { return mStepList; }
    ModulatorTrigger& GetTrigger() { return mTrigger; }
    DynamicallyNullableObjectIndex& GetStartStepParameter() { return mStartStep; }
    DynamicallyNullableObjectIndex& GetLoopStepParameter() { return mLoopStep; }
    DynamicallyNullableObjectIndex& GetEndStepParameter() { return mEndStep; }
    BoolParameter& GetOneShot() { return mOneShot; }
    IntParameter& GetAttack() { return mAttack; }
    IntParameter& GetDecay() { return mDecay; }
    const AttackDecayTimeParameterDescriptor& GetTimeDescriptor() const { return mTimeDescriptor; }
    int GetClockSlot() const { return mClockSlot; }
    bool IsTargetLatched() const { return mTargetLatch != 0; }

  private:
    uint32_t GetEndPosition(const ModulationSourceData* data, uint32_t count) const;
    uint32_t WholeClockCount() const;
    void ClearForStart(StepSeqSubRateParams& state) const;
    void ComputeLengths(const StepSeqStep& step, const ModulationSourceData* data,
                        StepSeqSubRateParams& state) const;

    ServerObject* const mSlot;
    StepSeqStepList mStepList;
    ModulatorTrigger mTrigger;
    // The performance slot whose tempo clock it follows. Sub-rate thread only.
    mutable int32_t mClockSlot = 0;
    // While set, every voice's output keeps its stored target instead of
    // reading its step's value again. One for all voices: the step last set
    // up, or gated off, by any voice decides, and stored sounds are made
    // with that. Sub-rate thread only.
    mutable uint8_t mTargetLatch = 0;
    BoolParameter mOneShot;
    DynamicallyNullableObjectIndex mStartStep;
    DynamicallyNullableObjectIndex mLoopStep;
    DynamicallyNullableObjectIndex mEndStep;
    AttackDecayTimeParameterDescriptor mTimeDescriptor;
    IntParameter mAttack;
    IntParameter mDecay;
};
} // namespace Quorvane
