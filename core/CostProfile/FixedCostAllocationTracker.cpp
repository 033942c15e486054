/*
 * Remembers what one owner holds in the system budget, so that the same amount can be given back
 * later. Reserving stores the cost, allocating turns that stored cost into a held one, and freeing
 * undoes whichever of the two the state records. AllocateFixedCost therefore belongs after a
 * successful ReserveFixedCost.
 */
#include "CostProfile/FixedCostAllocationTracker.h"

#include "CostProfile/SystemCost.h"

namespace Quorvane
{
FixedCostAllocationTracker::FixedCostAllocationTracker(std::string ownerName, SystemCost* systemCost)
    : mOwnerName(std::move(ownerName)), mSystemCost(systemCost)
{
}

SystemCost* FixedCostAllocationTracker::Budget() const
{
    return mSystemCost != nullptr ? mSystemCost : SystemCost::GetCurrent();
}

bool FixedCostAllocationTracker::ReserveFixedCost(const Cost& cost, bool* exceeded)
{
    SystemCost* budget = Budget();
    if (budget != nullptr && budget->ReserveFixedCost(cost, exceeded, mOwnerName.c_str()))
    {
        mState = Reserved;
        mCost = cost;
        return true;
    }
    mState = None;
    mCost = Cost::Zero;
    return false;
}

void FixedCostAllocationTracker::AllocateFixedCost()
{
    if (SystemCost* budget = Budget())
        budget->AllocateFixedCost(mCost, true, mOwnerName.c_str());
    mState = Allocated;
}

void FixedCostAllocationTracker::ForceAllocateFixedCost(const Cost& cost)
{
    if (SystemCost* budget = Budget())
        budget->AllocateFixedCost(cost, false, mOwnerName.c_str());
    mState = Allocated;
    mCost = cost;
}

void FixedCostAllocationTracker::FreeFixedCost()
{
    if (SystemCost* budget = Budget())
    {
        // The state picks the total to reduce, since a reservation and an allocation are counted
        // apart; in None nothing is subtracted.
        if (mState == Reserved)
            budget->CancelFixedCostReservation(mCost, mOwnerName.c_str());
        else if (mState == Allocated)
            budget->FreeFixedCost(mCost, mOwnerName.c_str());
    }
    mState = None;
    mCost = Cost::Zero;
}
} // namespace Quorvane
