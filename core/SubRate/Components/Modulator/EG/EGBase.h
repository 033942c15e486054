#pragma once

#include "Parameter/ParameterBase.h"
#include "SubRate/Components/Modulator/EGTimeParameterDescriptor.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Components/Modulator/ModulatorTrigger.h"

#include <array>
#include <cstdint>

namespace Quorvane
{
class Voice;
class VoiceModifiers;

// An envelope's view of a state record.
struct EGSubRateParams
{
    enum EGState : int8_t
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Slope = 3,
        Sustain = 4,
        Release = 5,
        PostRelease = 6,
    };

    int16_t outputValue;         // Q14, within +-16384
    int16_t outputDiscontinuity; // the step's change when the segment has zero time
    int32_t targetLevel;         // Q14, not clamped
    int32_t stageTime;           // steps
    int32_t releaseAdjustment;   // Q30
    int32_t segmentSteps;
    int32_t elapsedSteps;
    uint32_t phaseIncrement; // Q31
    uint32_t phase;          // Q31: 0 at segment start, 2^31 at its end
    int32_t startValue;      // Q14
    int32_t delta;           // Q14
    int8_t curve;
    int8_t stage;
    uint8_t zeroTime;
    uint8_t reserved;
    int32_t endTick;
    ModulatorTriggerSubRateParams trigger;
};
static_assert(sizeof(EGSubRateParams) <= sizeof(ModulatorBaseSubRateParams));

// What an envelope gives alike to the voices of a processed voice list that
// share their voice modifiers: whether its trigger reads nothing, and which
// stages' levels and times have no routes; those are worked out with the
// first voice in a stage and kept for the others.
struct EGListWords
{
    bool triggerReadsNothing = false;
    uint8_t levelShared = 0; // a bit per stage
    uint8_t timeShared = 0;
    uint8_t levelKept = 0;
    uint8_t timeKept = 0;
    int16_t levelQ14[8] = {};
    int32_t timeSteps[8] = {};
};

// The envelope shared by the envelope modulators and the voices' amp
// envelope: start -> attack -> decay -> slope -> sustain -> release, each a
// curved segment toward the stage level over the stage time in steps. All
// state is in the context's record.
class EGBase : public ModulatorBase
{
  public:
    // One stage's time, curve and level.
    class EGTimeParameter : public IntParameter
    {
      public:
        using IntParameter::IntParameter;
    };
    struct EGStageParams
    {
        EGTimeParameter time;
        IntParameter curve;
        IntParameter level;
    };
    enum StageGroup
    {
        AttackGroup = 0,
        DecayGroup = 1,
        SlopeGroup = 2,
        ReleaseGroup = 3,
    };

    // 11 curves of 1025 entries rising from 0 to 65535.
    static constexpr int kNumCurves = 11;
    static constexpr int kCurveEntries = 1025;
    using CurveTableType = std::array<std::array<uint16_t, kCurveEntries>, kNumCurves>;
    static const CurveTableType& CurveTable();

    // What an envelope asks of the voice and the program above it; the
    // voice framework and the sound model install the answers. Without them
    // no voice was started by a key release and no macro acts. The voices'
    // other components read the program's macros here too.
    struct VoiceQueries
    {
        int (*triggerMode)(const Voice& voice); // 2: started by a key release
        bool (*shouldHold)(const Voice& voice);
    };
    enum Macro
    {
        MacroAttack = 0,
        MacroDecay = 1,
        MacroSustain = 2,
        MacroRelease = 3,
        // Read by the filters, the pitch and the LFO; the numbers are the
        // program's macro indexes.
        MacroFilterCutoff = 4,
        MacroFilterResonance = 5,
        MacroFilterEGIntensity = 6,
        MacroPitchLfoIntensity = 7,
        MacroPitchLfoFrequency = 8,
    };
    struct MacroQueries
    {
        bool (*hasMacros)(const VoiceModifiers& modifiers);
        int32_t (*valueQ14)(const VoiceModifiers& modifiers, Macro macro);
    };
    static void InstallVoiceQueries(const VoiceQueries* queries);
    static void InstallMacroQueries(const MacroQueries* queries);
    // The program's current value of a macro (signed Q14) for the data's
    // voice modifiers; 0 without them or without installed answers.
    static int32_t CurrentMacroValueQ14(const ModulationSourceData* data, Macro macro);

    // owner: the slot, through which the trigger finds its context.
    EGBase(const char* name, ServerObject* owner, int subRateModulo, bool bipolarLevels, bool noteOnSwitch);
    ~EGBase() override;

    // --- ModulatorBase ------------------------------------------------------
    const char* GetModulatorTypeName() const override { return "EG"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryEnvelope;
    }
    int32_t GetSubRateCost() const override { return 3500; }
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void Release(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void IncrementUsedAsBuiltInModulation() override;

    // Once per processed voice list, then ProcessSubRate() below for each of
    // its voices whose voice modifiers are those of the voice the words were
    // first used with; bit for bit the ProcessSubRate() above.
    void PrepareSubRate(EGListWords* words) const;
    void ProcessSubRate(const ModulationSourceData* data, EGListWords& words,
                        ModulatorBaseSubRateParams& record) const;
    void DecrementUsedAsBuiltInModulation() override;

    // --- own ----------------------------------------------------------------
    virtual void ResetParamValues();
    virtual bool IsMacroControlled() const { return mBuiltInUseCount.load(std::memory_order_relaxed) != 0; }
    virtual int GetModulatedTimeTicks(int stage, const ModulationSourceData* data,
                                      const EGSubRateParams& state) const;
    virtual int16_t GetModulatedLevelQ14(int stage, const ModulationSourceData* data) const;
    virtual bool AllowTriggerInReleaseState() const { return true; }
    virtual void MoveToNextEGStage(const ModulationSourceData* data, EGSubRateParams& state) const;
    virtual void MoveToSustainOrRelease(const ModulationSourceData* data, EGSubRateParams& state) const;
    virtual int CalculateReleaseHalfDamperTimeTicks(const ModulationSourceData* /*data*/,
                                                    const EGSubRateParams& /*state*/, int steps) const
    {
        return steps;
    }
    virtual int16_t CalculateStartLevelQ14(const ModulationSourceData* data) const;
    virtual int16_t CalculateAttackLevelQ14(const ModulationSourceData* data) const;
    virtual bool ShouldAttackTimeModAdjustModulation() const { return false; }
    // The stage levels and times depend on the voice only through its voice
    // modifiers and the parameters' routes.
    virtual bool StagesFollowVoiceModifiers() const { return true; }

    void Trigger(const ModulationSourceData* data, EGSubRateParams& state) const;
    void UpdateCoefficients(const ModulationSourceData* data, EGSubRateParams& state, StageGroup group) const;
    void UpdateCoefficients(EGSubRateParams& state, int stageTime, int segmentSteps, int level,
                            int curve) const;
    void MoveToPostRelease(const ModulationSourceData* data, EGSubRateParams& state) const;
    void ReleaseState(const ModulationSourceData* data, EGSubRateParams& state) const;
    static uint32_t InterpolateEGCurveValue(const EGSubRateParams& state);
    bool IsReleaseComplete(const EGSubRateParams& state) const;
    static EGSubRateParams& StateOf(ModulatorBaseSubRateParams& record)
    {
        return ModulatorStateOf<EGSubRateParams>(record);
    }

    static StageGroup GroupOfStage(int stage);
    IntParameter& GetStartLevel() { return mStartLevel; }
    const IntParameter& GetStartLevel() const { return mStartLevel; }
    EGStageParams& GetStage(StageGroup group) { return mStages[group]; }
    const EGStageParams& GetStage(StageGroup group) const { return mStages[group]; }
    ModulatorTrigger& GetTrigger() { return mTrigger; }
    const ModulatorTrigger& GetTrigger() const { return mTrigger; }
    const EGTimeParameterDescriptor& GetTimeDescriptor() const { return mTimeDescriptor; }
    const EGTimeParameterDescriptor& GetReleaseTimeDescriptor() const { return mReleaseTimeDescriptor; }
    const ParameterDescriptor* GetLevelDescriptor() const { return mLevelDescriptor; }

  protected:
    static int16_t LevelQ14(const IntParameter& level, const ModulationSourceData* data);
    int CurveOf(StageGroup group, const ModulationSourceData* data) const;
    bool IsMacroControlledFor(const ModulationSourceData* data) const;
    int32_t MacroValueQ14(const ModulationSourceData* data, Macro macro) const;
    static void SetInternal(IntParameter& parameter, int value);

  private:
    void ProcessState(const ModulationSourceData* data, EGSubRateParams& state, EGListWords* words) const;
    int KeptLevelQ14(int stage, const ModulationSourceData* data, EGListWords* words) const;
    int KeptTimeSteps(const ModulationSourceData* data, const EGSubRateParams& state,
                      EGListWords* words) const;

    const ParameterDescriptor* const mLevelDescriptor;
    EGTimeParameterDescriptor mTimeDescriptor;
    EGTimeParameterDescriptor mReleaseTimeDescriptor;
    IntParameter mStartLevel;
    std::array<EGStageParams, 4> mStages;
    ModulatorTrigger mTrigger;
    std::atomic<int32_t> mBuiltInUseCount{0};
};
} // namespace Quorvane
