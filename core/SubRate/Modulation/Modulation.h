#pragma once

#include <atomic>

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Modulation/Modulation.pb.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

namespace Quorvane
{

class ModulationContext;

// A modulation route: intensity times the value of a source, in Q30 of the
// target's full scale.
class ModulationBase : public ModulationRouteBase
{
  public:
    ModulationBase(const char* name, const ParameterBase& target, ModulationContext* context, int category);
    ~ModulationBase() override;

    virtual int GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                                   const ModulationSourceData* data) const;
    virtual int GetVoiceSubRateCostEstimate() const;

    int CalculateQ30(const ModulatableIntParameterBase& target,
                     const ModulationSourceData* data) const override;
    ModulationValue<int> CalculateModulationValueQ30(const ModulatableIntParameterBase& target,
                                                     const ModulationSourceData* data) const;
    bool IsValid(const ModulationSourceData* data) const override;

    void StoreCommon(TavuProtocolMessage::Modulation& message) const;
    void RecallCommon(const TavuProtocolMessage::Modulation& message);

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void UpdateNormalizedIntensity();

    ModulationSourceSelector& GetSourceSelector() { return mSource; }
    const ModulationSourceSelector& GetSourceSelector() const { return mSource; }
    IntParameter& GetIntensityParameter() { return mIntensity; }
    const ModulationIntensityParameterDescriptor* GetIntensityDescriptor() const
    {
        return mIntensityDescriptor;
    }
    int GetNormalizedIntensityQ30() const { return mNormalizedIntensity.load(std::memory_order_relaxed); }

  protected:
    // The source's value and whether the route reads it at all.
    const ModulationSource* GetSelectedSource() const;

  private:
    const ModulationIntensityParameterDescriptor* const mIntensityDescriptor;
    ModulationSourceSelector mSource;
    IntParameter mIntensity;
    std::atomic<int> mNormalizedIntensity{0};
};

// A user route, stored with its parameter. A second source can scale its
// intensity.
class Modulation : public StorableServerObject<TavuProtocolMessage::Modulation, ModulationBase, false>
{
  public:
    Modulation(const char* name, ParameterBase& target);
    ~Modulation() override;

    void Store(TavuProtocolMessage::Modulation& message) const override;
    bool StoreRoute(TavuProtocolMessage::Modulation& message) const override
    {
        Store(message);
        return true;
    }
    void Recall(const TavuProtocolMessage::Modulation& message) override;
    int GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                           const ModulationSourceData* data) const override;
    void RegisterWithTarget(ModulatableIntParameterBase& target) override;

    // The innermost context that owns one of the route's sources, or the
    // outermost one: the parameters reachable from it can use both sources.
    ModulationContext* GetAvailableTargetContext() const;

    ModulationSourceSelector& GetIntensityModulationSourceSelector() { return mIntensityModSource; }

    // Lets parameters create user routes; idempotent.
    static void InstallRouteFactory();

  private:
    ModulationSourceSelector mIntensityModSource;
};

} // namespace Quorvane
