#pragma once

#include "Object/ServerObject.h"
#include "SubRate/Components/Modulator/ModulatorBaseSubRateParams.h"
#include "SubRate/Modulation/ModulationSource.h"

#include <cstdint>

namespace Quorvane
{
// What every modulator type does for its slot. The type keeps no state per
// voice or common slot: each call gets the context's record.
class ModulatorBase : public ServerObject
{
  public:
    ModulatorBase(const char* typeName, int subRateModulo);

    virtual const char* GetModulatorTypeName() const = 0;
    virtual const char* GetAbbreviatedModulatorTypeName() const { return GetModulatorTypeName(); }
    virtual ModulationSourceCategory GetModulationSourceCategory() const
    {
        return ModulationSourceCategoryOther;
    }
    // Before every voice starts, whatever the slot's state.
    virtual void InitializeSubRateParams(ModulatorBaseSubRateParams& record) const
    {
        ClearModulatorOutputs(record);
    }
    virtual void ProcessSubRate(const ModulationSourceData* data,
                                ModulatorBaseSubRateParams& record) const = 0;
    virtual bool IsValid(const ModulationSourceData* /*data*/) const { return true; }
    virtual void InitializeCommon(const ModulationSourceData* /*data*/,
                                  ModulatorBaseSubRateParams& /*record*/) const
    {
    }
    virtual void ProcessNoteOn(const ModulationSourceData* /*data*/,
                               ModulatorBaseSubRateParams& /*record*/) const
    {
    }
    virtual void Release(const ModulationSourceData* /*data*/, ModulatorBaseSubRateParams& /*record*/) const
    {
    }
    virtual int32_t GetSubRateCost() const = 0;
    virtual void IncrementUsedAsBuiltInModulation() {}
    virtual void DecrementUsedAsBuiltInModulation() {}

    // Sub-rate ticks between two processing steps.
    int GetSubRateModulo() const { return mSubRateModulo; }

  private:
    const int mSubRateModulo;
};

// Type 0: reads 0 and is never valid.
class ModulatorOff : public ModulatorBase
{
  public:
    ModulatorOff() : ModulatorBase("Off", 1) {}

    const char* GetModulatorTypeName() const override { return "Off"; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryOff;
    }
    void ProcessSubRate(const ModulationSourceData* /*data*/,
                        ModulatorBaseSubRateParams& /*record*/) const override
    {
    }
    bool IsValid(const ModulationSourceData* /*data*/) const override { return false; }
    void InitializeCommon(const ModulationSourceData* /*data*/,
                          ModulatorBaseSubRateParams& record) const override
    {
        ClearModulatorOutputs(record);
    }
    void ProcessNoteOn(const ModulationSourceData* /*data*/,
                       ModulatorBaseSubRateParams& record) const override
    {
        ClearModulatorOutputs(record);
    }
    int32_t GetSubRateCost() const override { return 0; }
};
} // namespace Quorvane
