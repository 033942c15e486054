#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// How many server objects have left the registry. A thread that found an
// object by identifier and reads the same count later knows it is still
// registered without looking it up again (and taking the registry's lock):
// the sub-rate thread, for the target a worker resolved.
class RegistryDepartures
{
  public:
    static std::uint64_t Get() { return sCount.load(std::memory_order_acquire); }

  private:
    friend class ServerObject;
    static std::atomic<std::uint64_t> sCount;
};
} // namespace Quorvane
