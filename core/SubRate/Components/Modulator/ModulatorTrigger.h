#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <atomic>
#include <cstdint>

namespace TavuProtocolMessage
{
class Trigger;
}

namespace Quorvane
{
class ModulationSourceData;

// The trigger's state in one context, kept inside its owner's record.
struct ModulatorTriggerSubRateParams
{
    uint8_t triggered;
    uint8_t reserved;
    int16_t previousValue; // Q14
};
static_assert(sizeof(ModulatorTriggerSubRateParams) == 4);

// Decides when its owner modulator (re)starts: at note-on, when a chosen
// source crosses the threshold, or both. The owner is embedded in a slot
// and passes itself; the source selector looks in the owner's context.
class ModulatorTrigger : public ServerObject
{
  public:
    // Whole percent of full scale, -100..100, shown signed.
    static const ScaledValueParameterDescriptor<1>& ThresholdDescriptor();
    static constexpr int kDefaultThreshold = 50;

    ModulatorTrigger(ServerObject* owner, const char* name, bool hasNoteOnSwitch);
    ~ModulatorTrigger() override;

    // --- sub-rate thread, in the owner's processing ---------------------------
    void Initialize(const ModulationSourceData* data, ModulatorTriggerSubRateParams& state) const;
    bool ProcessNoteOnShouldTrigger(const ModulationSourceData* data,
                                    const ModulatorTriggerSubRateParams& state) const;
    bool ProcessSubRateShouldTrigger(const ModulationSourceData* data,
                                     ModulatorTriggerSubRateParams& state) const;
    // The source is "Off", which reads 0 for every voice: a caller processing
    // many voices may pass that 0 to ProcessSubRateShouldTrigger below.
    bool ReadsNothing() const;
    // The same, with the source's value already read.
    bool ProcessSubRateShouldTrigger(int valueQ14, ModulatorTriggerSubRateParams& state) const;
    static void NotifyTriggered(ModulatorTriggerSubRateParams& state) { state.triggered = 1; }

    void Store(TavuProtocolMessage::Trigger& message) const;
    void Recall(const TavuProtocolMessage::Trigger& message);

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    bool HasNoteOnSwitch() const { return mHasNoteOnSwitch; }
    int16_t GetThresholdQ14() const { return mThresholdQ14.load(std::memory_order_relaxed); }
    ModulationSourceSelector& GetSource() { return mSource; }
    IntParameter& GetThreshold() { return mThreshold; }
    // Not a child without the switch.
    BoolParameter& GetTriggerAtNoteOn() { return mTriggerAtNoteOn; }

  private:
    void UpdateThreshold();
    int16_t ReadSource(const ModulationSourceData* data) const;

    ModulationSourceSelector mSource;
    IntParameter mThreshold;
    BoolParameter mTriggerAtNoteOn;
    const bool mHasNoteOnSwitch;
    std::atomic<int16_t> mThresholdQ14{0};
};
} // namespace Quorvane
