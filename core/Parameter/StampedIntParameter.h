#pragma once

#include "Parameter/ParameterBase.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// An integer parameter that renews its owner's stamp whenever a value is
// stored or a route is added, so the owner's kept results of its unrouted
// values stand while the stamp does. A reader takes the stamp before the
// values: a value stored meanwhile renews it again.
class StampedIntParameter : public IntParameter
{
  public:
    explicit StampedIntParameter(std::atomic<uint32_t>& stamp) : mStamp(stamp) {}
    void SetParameterValueInternal(const ParameterValue& value) override;
    void HandleChildAdded(int index, int count) override;

  private:
    std::atomic<uint32_t>& mStamp;
};
} // namespace Quorvane
