/*
 * Keeps the taken slots as bits in one or two 32-bit words and hands out the lowest free one. Each
 * successful allocation or free ends in HandleSlotAllocationChanged, which the effect-slot manager
 * overrides to mark its load groups as outdated. Reservations and pending releases are plain
 * counts beside the bits: they belong to no particular slot and don't stop AllocateSlot from
 * taking one.
 */
#pragma once

#include "Engine/SubRateInterfaces.h"

#include <cstdint>

namespace Quorvane
{
// N slots handed out lowest first, with the counts of slots promised to
// activating objects and of slots stolen objects will soon give back.
// Sub-rate thread only.
template <int N, int Invalid = -1> class SlotAllocator
{
    static_assert(N > 0 && N <= 64);

  public:
    static constexpr int kNumSlots = N;
    static constexpr int kInvalidSlot = Invalid;

    SlotAllocator() = default;
    virtual ~SlotAllocator() = default;

    int FindAvailableSlot() const
    {
        for (int slot = 0; slot < N; ++slot)
            if (!IsAllocated(slot))
                return slot;
        return Invalid;
    }
    // With no slot free this returns Invalid and leaves the bits and the reservation count
    // untouched. Passing true uses up one reservation, if there is one.
    int AllocateSlot(bool useReservation)
    {
        const int slot = FindAvailableSlot();
        if (slot == Invalid)
            return Invalid;
        if (useReservation && mReserved > 0)
            --mReserved;
        mAllocated[slot / 32] |= Bit(slot);
        HandleSlotAllocationChanged();
        return slot;
    }
    void FreeSlot(int slot)
    {
        // A slot that is out of range or already free is ignored, so a repeated free neither
        // lowers the pending count nor calls the hook.
        if (slot < 0 || slot >= N || !IsAllocated(slot))
            return;
        // Any free pays off one pending release, whichever object held the slot.
        if (mPendingRelease > 0)
            --mPendingRelease;
        mAllocated[slot / 32] &= ~Bit(slot);
        HandleSlotAllocationChanged();
    }

    bool IsAllocated(int slot) const
    {
        // Slot 35 is bit 3 of word 1. The range test comes first so that the array is not read
        // outside its bounds.
        return slot >= 0 && slot < N && (mAllocated[slot / 32] & Bit(slot)) != 0;
    }
    int GetNumAllocated() const
    {
        int count = 0;
        for (int slot = 0; slot < N; ++slot)
            count += IsAllocated(slot) ? 1 : 0;
        return count;
    }
    int GetNumFree() const { return N - GetNumAllocated(); }
    int32_t GetPendingRelease() const { return mPendingRelease; }
    void AddPendingRelease(int32_t count) { mPendingRelease += count; }
    int32_t GetReserved() const { return mReserved; }
    void Reserve() { ++mReserved; }
    void CancelReservation()
    {
        if (mReserved > 0)
            --mReserved;
    }

  protected:
    virtual void HandleSlotAllocationChanged() {}

  private:
    static uint32_t Bit(int slot) { return uint32_t{1} << (slot % 32); }

    uint32_t mAllocated[N <= 32 ? 1 : 2] = {};
    int32_t mPendingRelease = 0;
    int32_t mReserved = 0;
};

// The 36 effect-slot records, with the load group (0..11) each allocated
// slot runs in, so that effects spread their heavy ticks.
class EffectSlotManager : public SlotAllocator<36, -1>, public SubRateEffectSlots
{
  public:
    static constexpr uint8_t kNumLoadGroups = 12;

    static EffectSlotManager* GetInstance();
    ~EffectSlotManager() override;

    void RebalanceLoadImpl();
    void RebalanceLoadIfChanged() override;
    void AdvanceLoadGroup() override;

    bool IsAllocationChanged() const { return mAllocationChanged; }
    uint8_t GetLoadGroup(int slot) const { return slot >= 0 && slot < kNumSlots ? mLoadGroups[slot] : 0; }
    uint8_t GetCurrentLoadGroup() const { return mCurrentLoadGroup; }

  protected:
    void HandleSlotAllocationChanged() override { mAllocationChanged = true; }

  private:
    EffectSlotManager() = default;

    uint8_t mLoadGroups[kNumSlots] = {};
    // Set by each allocation or free, cleared by RebalanceLoadIfChanged once the groups are
    // renumbered.
    bool mAllocationChanged = false;
    uint8_t mCurrentLoadGroup = 0;
};

// The 40 patch blocks.
class PatchSlotManager : public SlotAllocator<40, -1>
{
  public:
    static PatchSlotManager* GetInstance();
    ~PatchSlotManager() override;

  private:
    PatchSlotManager() = default;
};
} // namespace Quorvane
