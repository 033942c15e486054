#pragma once

#include "CostProfile/Cost.h"

#include <string>

namespace Quorvane
{
class SystemCost;

// The handle an object keeps on the fixed cost it holds for as long as it
// exists: none -> reserved -> allocated -> none, or none -> allocated -> none.
class FixedCostAllocationTracker
{
  public:
    enum State
    {
        None = 0,
        Reserved = 1,
        Allocated = 2
    };

    // Without a system cost the engine's current one is used at each call.
    explicit FixedCostAllocationTracker(std::string ownerName, SystemCost* systemCost = nullptr);

    bool ReserveFixedCost(const Cost& cost, bool* exceeded);
    void AllocateFixedCost();
    void ForceAllocateFixedCost(const Cost& cost);
    void FreeFixedCost();

    State GetState() const { return mState; }
    const Cost& GetCost() const { return mCost; }
    const std::string& GetOwnerName() const { return mOwnerName; }

  private:
    SystemCost* Budget() const;

    std::string mOwnerName;
    State mState = None;
    Cost mCost;
    SystemCost* mSystemCost;
};
} // namespace Quorvane
