#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/MidiSync/MidiSync.h"
#include "SubRate/Components/Modulator/LFO/LFO.pb.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Components/Modulator/ModulatorTrigger.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "Util/RandomGenerator.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// One LFO's state in one context (a voice, or the common slot).
struct alignas(8) LfoSubRateParams
{
    struct FadeEnvelope
    {
        uint32_t level;     // Q30, 0 to 2^30
        uint32_t increment; // Q30 a step
        int16_t GetLevel() const { return static_cast<int16_t>(level >> 16); }
    };

    int16_t outputValue;         // Q14
    int16_t outputDiscontinuity; // Q14
    uint32_t phase;              // 0 to 2^31 - 1; 2^31 is one cycle
    uint32_t previousPhase;
    int16_t segmentStart; // ramp start of Random5 and Random6
    int16_t randomLevel;  // held level, ramp target, or Random4's segment start
    // The speed of the cycle (1 to 16383); Random4's signed half difference.
    uint16_t randomSpeed;
    uint8_t cycleWrapped;
    uint8_t reserved19;
    int16_t delayRemaining; // steps
    uint16_t reserved22;
    FadeEnvelope fade;
    ModulatorTriggerSubRateParams trigger;
    uint8_t tempoSyncActive;
    uint8_t reserved37;
    // What the sync increment was computed for.
    int16_t cachedNoteLength;
    uint16_t cachedMultiplier;
    int16_t cachedMacro;
    uint32_t reserved44;
    uint64_t lastClockPosition; // 2^-32 MIDI clocks
    double syncIncrement;       // phase units a clock-position unit
    double syncCarry;           // phase units not yet added
};
static_assert(sizeof(LfoSubRateParams) <= sizeof(ModulatorBaseSubRateParams));
static_assert(alignof(LfoSubRateParams) <= alignof(ModulatorBaseSubRateParams));

// The value and the jump part of this step's change, both Q14.
struct LfoWaveformOutput
{
    int16_t value;
    int16_t discontinuity;
};

class LFO;

// "LFO Waveform": the 19 waveforms, stored as their own numbers.
class ParameterDescriptorLfoWaveform : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumWaveforms = 19;

    using StorageConverter = StringListTable<TavuProtocolMessage::LFO_Waveform, int, kNumWaveforms, 0>;

    ParameterDescriptorLfoWaveform();

    static const StorageConverter sStorageConverter;
    static const SharedInstance<ParameterDescriptorLfoWaveform> Instance;
};

// Type 1 of a slot: a periodic or random control signal at a rate in hertz
// or a note length of the performance's tempo clock.
class LFO : public StorableServerObject<TavuProtocolMessage::LFO, ModulatorBase, false>
{
  public:
    enum LfoWaveform : int
    {
        Triangle = 0,
        SawDown,
        SawUp,
        Square,
        Sine,
        Guitar,
        ExpTriangle,
        ExpSawDown,
        ExpSawUp,
        TriangleStep4,
        TriangleStep6,
        SawDownStep4,
        SawDownStep6,
        RandomLevel,
        RandomLevelTime,
        RandomTime,
        RandomLevelVector,
        RandomLevelTimeVector,
        RandomTimeVector,
        NumWaveforms
    };
    static_assert(NumWaveforms == ParameterDescriptorLfoWaveform::kNumWaveforms);

    static constexpr uint32_t kRandomSeed = 4357;
    static constexpr uint32_t kCycle = 1u << 31;
    static constexpr int kDefaultFrequency = 2000; // 2 Hz

    using Generator = LfoWaveformOutput (*)(LfoSubRateParams& state);
    static const Generator GenerateWaveformQ14[NumWaveforms];

    static LfoWaveformOutput GenerateWaveformQ14Triangle(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14SawDown(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14SawUp(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14Square(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14Sine(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14Guitar(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14ExpTriangle(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14ExpSawDown(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14ExpSawUp(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14TriangleStep4(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14TriangleStep6(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14SawDownStep4(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14SawDownStep6(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomLevel(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomLevelTime(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomTime(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomLevelVector(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomLevelTimeVector(LfoSubRateParams& state);
    static LfoWaveformOutput GenerateWaveformQ14RandomTimeVector(LfoSubRateParams& state);

    static bool IsRandomWaveform(int waveform) { return waveform >= RandomLevel && waveform < NumWaveforms; }
    // The random waveforms whose cycle length is drawn too.
    static bool HasRandomSpeed(int waveform);
    // The speed factor of a random cycle, R(g) / 8192 as an integer R(g).
    static uint32_t RandomSpeedFactor(uint32_t speed);
    // The phase advance a step at `frequencyQ14` thousandths of a hertz.
    static uint32_t PhaseStepForFrequency(int32_t frequencyQ14, int subRateModulo);
    // Shared by every LFO, seeded at program start; the sub-rate thread alone draws.
    static RandomGenerator m_randomGenerator;
    static const ScaledValueParameterDescriptor<1>& ShapeDescriptor();
    static const ScaledValueParameterDescriptor<1>& OffsetDescriptor();
    static LfoSubRateParams& StateOf(ModulatorBaseSubRateParams& record)
    {
        return ModulatorStateOf<LfoSubRateParams>(record);
    }

    // slot: the slot that makes it, through which it finds its context.
    LFO(ServerObject* slot, int subRateModulo, bool perVoice);
    ~LFO() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    const char* GetModulatorTypeName() const override { return "LFO"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryLFO;
    }
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    int32_t GetSubRateCost() const override { return 3500; }
    void IncrementUsedAsBuiltInModulation() override;
    void DecrementUsedAsBuiltInModulation() override;
    void Store(TavuProtocolMessage::LFO& message) const override;
    void Recall(const TavuProtocolMessage::LFO& message) override;

    ModulationContext* GetModulationContext() const override;

    void Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    void AdvancePhase(const ModulationSourceData* data, ModulatorBaseSubRateParams& record,
                      int waveform) const;
    void CalcLfoOutput(const ModulationSourceData* data, ModulatorBaseSubRateParams& record,
                       int waveform) const;
    static uint16_t GetRandomSpeed();
    void UpdateStartPhaseEnable();

    IntParameter& GetWaveform() { return mWaveform; }
    IntParameter& GetFrequency() { return mFrequency; }
    IntParameter& GetShape() { return mShape; }
    IntParameter& GetOffset() { return mOffset; }
    IntParameter& GetFade() { return mFade; }
    IntParameter& GetDelay() { return mDelay; }
    BoolParameter& GetStartPhaseRandom() { return mStartPhaseRandom; }
    IntParameter& GetStartPhase() { return mStartPhase; }
    ModulatorTrigger& GetTrigger() { return mTrigger; }
    MidiSync& GetMidiSync() { return mMidiSync; }
    const SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor& GetDelayDescriptor() const
    {
        return mDelayDescriptor;
    }
    const SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor& GetFadeDescriptor() const
    {
        return mFadeDescriptor;
    }
    int GetClockSlot() const { return mClockSlot; }
    int GetBuiltInUseCount() const { return mBuiltInUses.load(std::memory_order_relaxed); }

  private:
    int ReadWaveform(const ModulationSourceData* data) const;
    uint64_t ClockPosition() const;
    int32_t MacroValue(const ModulationSourceData* data) const;
    void ClearForStart(LfoSubRateParams& state) const;

    ServerObject* const mSlot;
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor mDelayDescriptor;
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor mFadeDescriptor;
    IntParameter mWaveform;
    IntParameter mFrequency;
    IntParameter mShape;
    IntParameter mOffset;
    IntParameter mFade;
    IntParameter mDelay;
    BoolParameter mStartPhaseRandom;
    IntParameter mStartPhase;
    ModulatorTrigger mTrigger;
    MidiSync mMidiSync;
    // The performance slot whose tempo clock the LFO follows; all voices of
    // one LFO belong to one performance. Sub-rate thread only.
    mutable int32_t mClockSlot = 0;
    std::atomic<int32_t> mBuiltInUses{0};
};
} // namespace Quorvane
