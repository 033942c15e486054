#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/ModulatorBase.h"
#include "SubRate/Components/Modulator/ModulatorTrigger.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.pb.h"
#include "Util/RandomGenerator.h"

namespace Quorvane
{
struct NumberGeneratorSubRateParams
{
    int16_t outputValue;
    int16_t outputDiscontinuity; // always 0: the output moves in steps
    ModulatorTriggerSubRateParams trigger;
};

// Type 7 of a slot: "Value" with its routes, or with "Random" a number drawn
// at every start and whenever the trigger fires.
class NumberGenerator
    : public StorableServerObject<TavuProtocolMessage::NumberGenerator, ModulatorBase, false>
{
  public:
    static constexpr uint32_t kRandomSeed = 4357;
    static const ScaledValueParameterDescriptor<100>& ValueDescriptor();
    // Shared by every number generator; the sub-rate thread alone draws.
    static RandomGenerator& GetRandomGenerator();

    // The slot that makes it, for the trigger's context before it is placed.
    explicit NumberGenerator(ServerObject* slot);
    ~NumberGenerator() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    const char* GetModulatorTypeName() const override { return "Number Generator"; }
    const char* GetAbbreviatedModulatorTypeName() const override { return "Num Generator"; }
    void ProcessSubRate(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    void InitializeCommon(const ModulationSourceData* data,
                          ModulatorBaseSubRateParams& record) const override;
    void ProcessNoteOn(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const override;
    int32_t GetSubRateCost() const override { return 1000; }
    void Store(TavuProtocolMessage::NumberGenerator& message) const override;
    void Recall(const TavuProtocolMessage::NumberGenerator& message) override;

    ModulationContext* GetModulationContext() const override;

    void Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    void CalculateOutput(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const;
    void UpdateEnables();

    using ServerObject::GetValue;
    IntParameter& GetValue() { return mValue; }
    BoolParameter& GetRandom() { return mRandom; }
    ModulatorTrigger& GetTrigger() { return mTrigger; }

  private:
    ServerObject* const mSlot;
    IntParameter mValue;
    BoolParameter mRandom;
    ModulatorTrigger mTrigger;
};
} // namespace Quorvane
