#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/FixedCostAllocationTracker.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/SlotAllocator.h"
#include "Object/DynamicTypedObject.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/DelayedDynamicEffectEnablement.h"
#include "SubRate/Fx/EffectBase.h"

#include <atomic>
#include <cstdint>
#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class Effect;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class ModulationSourceData;
class Performance;

// What an insert needs of the group that owns it. A group that does not
// offer it hosts its inserts outside any performance and track.
class InsertEffectHost
{
  public:
    virtual Performance* GetInsertEffectPerformance() const = 0;
    virtual InsertEffectContainerInfo* GetInsertEffectContainerInfo() = 0;
    // True for a group of a track: a refused effect cost then switches the
    // track off instead of the effect.
    virtual bool IsInsertEffectGroupOfTrack() const = 0;
    virtual void DisableTrackForInsufficientResources(const char* reason) = 0;

  protected:
    ~InsertEffectHost() = default;
};

using DynamicInsertEffectHolder = NamedDynamicTypedObject<EffectBase, int, TypeChangeAction>;

// One insert position of an effect rack: "Name", "Type" (the registry index
// of its effect) and the effect as child "Object". While its group is
// active it holds a DSP effect slot and the slot's cost; while its effect
// is on, also the effect's cost. Sub-rate thread, or while it is held off.
class DynamicInsertEffect
    : public StorableServerObject<TavuProtocolMessage::Effect, DynamicInsertEffectHolder, true>,
      public Object::Listener,
      public DelayedActivationBase
{
  public:
    static constexpr uint8_t kNoEffectSlot = 255;
    static constexpr Cost kSlotCost{2500, 2000};
    static constexpr const char* kInsufficientCostReason = "Insufficient Fixed Cost For Insert Effect";

    explicit DynamicInsertEffect(const char* name, ServerObject* group = nullptr);
    ~DynamicInsertEffect() override;

    // --- the typed holder --------------------------------------------------
    EffectBase* CreateObjectOfType(int index) override;
    void AboutToDeleteOldObject(EffectBase* old) override;
    void CompleteNewObjectInitialization(EffectBase* created) override;
    ObjectFreer GetPreparedObjectFreer() const override;
    void PrepareNewObject(EffectBase* created) override;
    void AboutToRetireOldObject(EffectBase* old) override;
    void HandOverRetiredTypeChange(PreparedTypeChange& change) override;
    std::string GetDefaultName() override;

    // --- the group's calls -------------------------------------------------
    void SetEffectRackElementIndex(int index);
    int GetEffectRackElementIndex() const { return mRackElementIndex; }
    // Takes a DSP effect slot, at once or two ticks on when slots had to be
    // stolen.
    void Activate(int rackPosition);
    void Deactivate() override;
    // The per-tick step; rackEntry gets the slot number, 255 without one.
    void ProcessSubRate(const ModulationSourceData* data, int8_t* rackEntry);
    // The same step as a group walks its inserts: on most ticks an active
    // insert's load group does not run, and it only names its slot.
    void ProcessSubRate(const ModulationSourceData* data, int8_t* rackEntry, const EffectSlotManager& slots)
    {
        if (GetActivationState() == Active && mSlot != kNoEffectSlot && !mFirstTick &&
            slots.GetCurrentLoadGroup() != slots.GetLoadGroup(mSlot))
        {
            *rackEntry = static_cast<int8_t>(mSlot);
            return;
        }
        ProcessSubRate(data, rackEntry);
    }
    // Settled: active with its slot and past its first tick. Only its load
    // group's ticks then do more than name the slot.
    bool IsSettled() const { return GetActivationState() == Active && mSlot != kNoEffectSlot && !mFirstTick; }
    // Renewed whenever any insert starts, takes or gives up its slot, or a
    // group's list of inserts changes: a group whose inserts were settled at
    // the last stamp still has the same slots.
    static uint32_t GetLayoutStamp() { return sLayoutStamp.load(std::memory_order_relaxed); }
    static void TouchLayoutStamp() { sLayoutStamp.fetch_add(1, std::memory_order_relaxed); }
    // True: the cost the insert needs; false: the cost its trackers hold.
    Cost GetTotalFixedCost(bool projected) const;

    int GetEffectSlot() const { return mSlot == kNoEffectSlot ? -1 : mSlot; }
    bool IsActive() const;
    bool IsWaitingForSlot() const { return mWaiting; }
    ServerObject* GetGroup() const { return mGroup; }
    EffectBase* GetEffect() { return GetObject(); }
    const DelayedDynamicEffectEnablement<DynamicInsertEffect>& GetEnablement() const { return mEnablement; }
    // Null without a slot or a DSP interface.
    EffectSlotAudioRateParams* GetEffectSlotAudioRateParams() const;
    // Null unless the status answers this slot's activation.
    const EffectSlotAudioRateStatus* GetEffectSlotAudioRateStatus() const;
    // What the next effect it makes is given.
    EffectSlotConfiguration GetSlotConfiguration() const;

    // --- the enablement's host hooks ---------------------------------------
    void CompleteEnabling();
    void CompleteDisabling();
    void HandleCostIncreaseFailure();

    void ObjectValueChanged(Object* object) override;

    void Store(TavuProtocolMessage::Effect& message) const override;
    void Recall(const TavuProtocolMessage::Effect& message) override;

  private:
    void CompleteActivation() override;
    bool HoldsSlot() const;

    static inline std::atomic<uint32_t> sLayoutStamp{0};

    ServerObject* mGroup;
    InsertEffectHost* mHost;
    int mRackElementIndex = 0;
    FixedCostAllocationTracker mSlotCost;
    uint8_t mRackPosition = kNoEffectSlot;
    uint8_t mSlot = kNoEffectSlot;
    bool mWaiting = false;
    bool mFirstTick = false;
    EffectEnableListening mEnableListening{this};
    DelayedDynamicEffectEnablement<DynamicInsertEffect> mEnablement;
};
} // namespace Quorvane
