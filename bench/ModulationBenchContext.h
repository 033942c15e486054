#pragma once

// A patch context with one source of a fixed value (id 275), for the
// benchmarks that modulate a parameter the way a voice reads it.

#include "Object/ServerObject.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane::Bench
{
class BenchSource : public ModulationSource
{
  public:
    BenchSource() : ModulationSource("Bench") {}
    int GetValueQ14(ModulationSourceData const*) const override { return value; }
    bool HasValidValue(ModulationSourceData const*) const override { return true; }
    int value = 12000;
};

class BenchContext : public ServerObject, public ModulationContext
{
  public:
    static constexpr ModulationSourceId kSourceId = 275;

    BenchContext()
        : ServerObject("Bench"),
          ModulationContext(nullptr, {"Modulation Source Patch", "Modulation Target Patch"})
    {
    }
    ~BenchContext() override { UninitializeModulationContext(); }
    Object* GetContextOwnerObject() const override { return const_cast<BenchContext*>(this); }
    ModulationContext* GetModulationContext() const override { return const_cast<BenchContext*>(this); }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        return id == kSourceId ? &source : nullptr;
    }
    mutable BenchSource source;
};
} // namespace Quorvane::Bench
