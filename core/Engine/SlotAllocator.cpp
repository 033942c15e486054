/*
 * Creates the two process-wide slot managers on first use and spreads the allocated effect slots
 * over the load groups. Allocating or freeing an effect slot only raises a flag;
 * RebalanceLoadIfChanged later renumbers the groups once, however many slots changed.
 * AdvanceLoadGroup steps the group counter on its own.
 */
#include "Engine/SlotAllocator.h"

#include <atomic>

namespace Quorvane
{
namespace
{
std::atomic<EffectSlotManager*> gEffectSlots{nullptr};
std::atomic<PatchSlotManager*> gPatchSlots{nullptr};
} // namespace

EffectSlotManager* EffectSlotManager::GetInstance()
{
    EffectSlotManager* instance = gEffectSlots.load(std::memory_order_acquire);
    if (instance == nullptr)
    {
        instance = new EffectSlotManager();
        gEffectSlots.store(instance, std::memory_order_release);
    }
    return instance;
}

EffectSlotManager::~EffectSlotManager()
{
    // On failure compare_exchange_strong writes to its first argument, so it gets a local copy.
    // The pointer is cleared only if it still names this object.
    EffectSlotManager* self = this;
    gEffectSlots.compare_exchange_strong(self, nullptr);
}

void EffectSlotManager::RebalanceLoadImpl()
{
    // Round robin over allocated slots only: slots 0, 2 and 5 get groups 0, 1 and 2, and a
    // thirteenth gets 0 again.
    uint8_t group = 0;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        if (!IsAllocated(slot))
            continue;
        mLoadGroups[slot] = group;
        group = static_cast<uint8_t>((group + 1) % kNumLoadGroups);
    }
}

void EffectSlotManager::RebalanceLoadIfChanged()
{
    if (!mAllocationChanged)
        return;
    RebalanceLoadImpl();
    mAllocationChanged = false;
}

void EffectSlotManager::AdvanceLoadGroup()
{
    mCurrentLoadGroup =
        mCurrentLoadGroup < kNumLoadGroups - 1 ? static_cast<uint8_t>(mCurrentLoadGroup + 1) : 0;
}

PatchSlotManager* PatchSlotManager::GetInstance()
{
    PatchSlotManager* instance = gPatchSlots.load(std::memory_order_acquire);
    if (instance == nullptr)
    {
        instance = new PatchSlotManager();
        gPatchSlots.store(instance, std::memory_order_release);
    }
    return instance;
}

PatchSlotManager::~PatchSlotManager()
{
    PatchSlotManager* self = this;
    gPatchSlots.compare_exchange_strong(self, nullptr);
}
} // namespace Quorvane
