#pragma once

#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane
{
// What distinguishes one algorithm from another: a row of constants.
struct EffectAlgorithmRow
{
    EffectAlgorithmType type;
    Cost cost;
    unsigned blockSize; // wet/dry header included
    EffectBase::WetDryLaw law;
    bool internalOnly;
};

// The algorithm of an effect class: the class is constructed with the slot
// configuration and the row. The name is the type's from the type table.
template <class Effect> class EffectAlgorithm : public EffectAlgorithmBase
{
  public:
    explicit EffectAlgorithm(const EffectAlgorithmRow& row) : mRow(row) {}

    EffectBase* CreateEffect(const EffectSlotConfiguration& configuration) const override
    {
        return new Effect(configuration, *this);
    }
    EffectAlgorithmType GetEffectAlgorithmType() const override { return mRow.type; }
    const char* GetEffectAlgorithmName() const override
    {
        const char* name = EffectTypeTable::GetAlgorithmName(static_cast<int>(mRow.type));
        return name != nullptr ? name : "";
    }
    unsigned GetEffectAlgorithmSpecificAudioRateParamsSize() const override { return mRow.blockSize; }
    Cost GetEffectAlgorithmCost() const override { return mRow.cost; }

    const EffectAlgorithmRow& GetRow() const { return mRow; }

  private:
    const EffectAlgorithmRow mRow;
};

// The registration of an effect class: its algorithm built from its row.
using EffectAlgorithmFactory = EffectAlgorithmBase* (*)(const EffectAlgorithmRow& row);
template <class Effect> EffectAlgorithmBase* CreateEffectAlgorithm(const EffectAlgorithmRow& row)
{
    return new EffectAlgorithm<Effect>(row);
}

// An effect whose own class has not been written: the base with every
// feature and the type's law, no parameters of its own. It stores and
// recalls the common part of whatever message its case holds.
class PlaceholderEffect : public EffectBase
{
  public:
    PlaceholderEffect(const EffectSlotConfiguration& configuration,
                      const EffectAlgorithm<PlaceholderEffect>& algorithm);

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return &mAlgorithm; }
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override
    {
        EffectBase::UpdateWetDryCoeffs(mAlgorithm.GetRow().law, data, block);
    }
    bool StoreEffectMessage(google::protobuf::Message& message) const override;
    bool RecallEffectMessage(const google::protobuf::Message& message) override;

  private:
    const EffectAlgorithm<PlaceholderEffect>& mAlgorithm;
};

// The start-up table, in registration order.
class EffectAlgorithmRegistration
{
  public:
    EffectAlgorithmRegistration() = delete;

    static const EffectAlgorithmRow kRows[];
    static const int kNumRows;
    static const EffectAlgorithmRow kBypassRow;

    // Every type of kRows with its effect class's factory. A row without one
    // still takes its index, as a placeholder, and fails the registration.
    struct EffectClass
    {
        EffectAlgorithmType type;
        EffectAlgorithmFactory factory;
    };
    static const EffectClass kClasses[];
    static const int kNumClasses;
    // Null for a type without its class.
    static EffectAlgorithmFactory FindFactory(EffectAlgorithmType type);

    // Registers every algorithm of the table; false when any was refused
    // (a second run refuses them all and changes nothing) or had no class.
    static bool RegisterAll();
};

} // namespace Quorvane
