#pragma once

// A modulation route that always adds the same share of its target's range
// (Q30 of the intensity's full scale), for the component tests that check
// how a parameter takes its modulation.

#include "Parameter/ParameterBase.h"
#include "Storage/TypedStorableObjectBase.h"
#include "SubRate/Modulation/Modulation.pb.h"

namespace Quorvane::Testing
{
class FixedShareTestRoute
    : public TypedStorableObjectBase<TavuProtocolMessage::Modulation, ModulationRouteBase>
{
  public:
    explicit FixedShareTestRoute(const char* name) : TypedStorableObjectBase(name) {}
    int CalculateQ30(const ModulatableIntParameterBase&, const ModulationSourceData*) const override
    {
        return sQ30;
    }
    bool IsValid(const ModulationSourceData*) const override { return true; }
    void Store(TavuProtocolMessage::Modulation&) const override {}
    void Recall(const TavuProtocolMessage::Modulation&) override {}

    static inline int sQ30 = 0;
};

// Routes created while it lives are FixedShareTestRoutes adding `q30`.
class FixedShareRouteScope
{
  public:
    explicit FixedShareRouteScope(int q30 = 0)
    {
        FixedShareTestRoute::sQ30 = q30;
        ParameterBase::SetRouteFactory([](ParameterBase&, const char* name) -> ModulationRouteBase*
                                       { return new FixedShareTestRoute(name); });
    }
    ~FixedShareRouteScope() { ParameterBase::SetRouteFactory(nullptr); }
    FixedShareRouteScope(const FixedShareRouteScope&) = delete;
    FixedShareRouteScope& operator=(const FixedShareRouteScope&) = delete;
    static void AddRoute(ParameterBase& target)
    {
        target.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    }
};
} // namespace Quorvane::Testing
