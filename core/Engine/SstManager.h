#pragma once

#include "CostProfile/Cost.h"
#include "Engine/PoolObject.h"
#include "Engine/SstStateMachine.h"
#include "Engine/SubRateInterfaces.h"
#include "Util/BackgroundDeletion.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/FunctionFwd.h"
#include "Util/SystemHeapAllocator.h"

#include <atomic>
#include <vector>

namespace Quorvane
{
// What the transition manager asks of a performance; the sound model's
// performance implements it.
class SstPerformance : public SstStateMachine, public PoolObject
{
  public:
    SstPerformance() : SstStateMachine(SstStateIdle) {}

    virtual void Activate(int slot, bool flag) = 0;
    virtual void Deactivate() = 0;
    virtual void Reactivate() = 0;
    virtual void StartBackgroundRevertToSaved() = 0;
    virtual void PruneDeadTrackData() = 0;
    // The performance's tick (its state machine's tick is SstStateMachine::ProcessSubRate).
    virtual void ProcessSubRate() = 0;
    virtual void Panic() = 0;
    virtual void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) = 0;
    virtual bool HasBeenEdited() const = 0;
    // The slot it was last activated in.
    virtual int GetSstPerformanceIndex() const = 0;
    virtual bool IsActiveMixerChannelListChanged() const = 0;
    virtual void ClearActiveMixerChannelListChanged() = 0;
    virtual void ClearActiveMixerChannelList() = 0;
    virtual void BuildActiveMixerChannelList() = 0;
};

// What a stop and restart of the sounding performances
// (DeactivatePerformanceRunTaskAndReactivate) builds for the current one in
// the slice is made by this first, on the thread that queues the restart.
class SstReactivationPreparer
{
  public:
    virtual ~SstReactivationPreparer() = default;
    virtual void PrepareReactivation() = 0;
};

// The product's part of a performance change: the sustain pedal survives it.
class SstControllerTransfer
{
  public:
    virtual ~SstControllerTransfer() = default;
    virtual void TransferControllerValues(SstPerformance* from, SstPerformance* to) = 0;
};

// What stealing frees, handed to the allocators and the cost accounting.
struct StolenResourceAccumulator
{
    Cost cost;
    int32_t mixerChannels = 0;
    int32_t effectSlots = 0;
    int32_t patchSlots = 0;

    void NotifyAllocators() const;
};

// The two sounding performance slots, the pending performance and the
// objects that are dying. Sub-rate thread only.
class SstManager : public DeletedAtShutdown, public SubRateSounds
{
  public:
    // A performance a slot let go in a slice, outside its pool: its revert
    // to the stored record (which builds a fresh copy) and its last release
    // (which frees it) run on the background thread.
    class Retirement final : public BackgroundDeletable
    {
      public:
        // The sub-rate thread: false when this one is still on its way.
        bool Take(PoolObjectPointer<SstPerformance>& performance);
        void RunBackgroundDeletion() override;
        bool IsFree() const { return !mBusy.load(std::memory_order_acquire); }

      private:
        PoolObjectPointer<SstPerformance> mPerformance;
        std::atomic<bool> mBusy{false};
    };
    static constexpr std::size_t kMaxRetirements = 8;

    class SoundingPerformancePointer
    {
      public:
        ~SoundingPerformancePointer() { Clear(); }
        void Set(SstPerformance* performance, int slot);
        void Clear();
        SstPerformance* Get() const { return mPerformance.Get(); }

      private:
        PoolObjectPointer<SstPerformance> mPerformance;
    };

    class PendingPerformancePointer
    {
      public:
        void Set(SstPerformance* performance, int slot)
        {
            mPerformance.Reset(performance);
            mSlot = slot;
        }
        void Update(SstPerformance* performance) { mPerformance.Reset(performance); }
        void reset() { mPerformance.Reset(nullptr); }
        SstPerformance* Get() const { return mPerformance.Get(); }
        int GetSlot() const { return mSlot; }

      private:
        PoolObjectPointer<SstPerformance> mPerformance;
        int32_t mSlot = 0;
    };

    // Reserved up front, so that listing a dying object never allocates on
    // the sub-rate thread.
    static constexpr std::size_t kMaxDyingObjects = 256;

    static SstManager* GetInstance();
    static SstManager* GetInstanceWithoutCreating();
    ~SstManager() override;

    void SetControllerTransfer(SstControllerTransfer* transfer) { mControllerTransfer = transfer; }

    void ChangeCurrentPerformance(SstPerformance* performance);
    void CompletePerformanceChange(SstPerformance* performance, int slot);
    int FindAvailableSstPerformanceIndex() const;
    void ProcessSubRate() override;
    void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) override;

    void AddDyingObject(SstStateMachine* object);
    void RemoveDyingObject(SstStateMachine* object);

    Cost StealDyingObjects(const Cost& cost, int mixerChannels, int effectSlots, int patchSlots);
    Cost StealDyingObjectsForPatchSlot(int count) { return StealDyingObjects(Cost::Zero, 0, 0, count); }
    Cost StealDyingObjectsForMixerChannel(int count) { return StealDyingObjects(Cost::Zero, count, 0, 0); }
    void StealAllDyingObjects();
    Cost StealDyingHoldingObjects();

    void DeactivateAllPerformances();
    void ReactivateCurrentPerformanceAfterDeactivateAllPerformances(bool flag);
    void DeactivatePerformanceRunTaskAndReactivate(const boost::function<void()>& task,
                                                   const boost::function<void()>& completion, bool flag);
    // Off the slice, before such a restart is queued. The preparer is set by
    // whoever knows the current performance, and outlives the restarts.
    static void SetReactivationPreparer(SstReactivationPreparer* preparer);
    static void PrepareReactivation();
    void Panic();
    void Shutdown();

    SstPerformance* GetSlotPerformance(int slot) const
    {
        return slot == 0 || slot == 1 ? mSlots[slot].Get() : nullptr;
    }
    SstPerformance* GetPendingPerformance() const { return mPending.Get(); }
    int GetPendingSlot() const { return mPending.GetSlot(); }
    int GetCurrentSlot() const { return mCurrentSlot; }
    const std::vector<SstStateMachine*, SystemHeapAllocator<SstStateMachine*>>& GetDyingObjects() const
    {
        return mDying;
    }
    // The one question other threads may ask of the dying list.
    bool HasDyingObjects() const { return mNumDying.load(std::memory_order_acquire) != 0; }

    // Messages kept while the chosen performance waits for its slot.
    static constexpr int kMaxHeldMessages = 64;
    int GetNumHeldMessages() const { return mNumHeld; }
    // The records whose performances still wait for the background thread.
    std::size_t GetNumRetiring() const;

  private:
    struct HeldMessage
    {
        MidiMessageContext context;
        uint8_t bytes[3];
        uint32_t size;
    };

    SstManager() = default;
    friend class SoundingPerformancePointer;
    // True when the performance went to a retirement record.
    bool Retire(PoolObjectPointer<SstPerformance>& performance);
    void HoldForPending(const MidiMessageContext& context, const SubRateMidiMessage& message);
    void ReplayHeld(SstPerformance* performance);
    void StealFirst(StolenResourceAccumulator& accumulator);
    void StealOne(SstStateMachine* object, StolenResourceAccumulator& accumulator);
    void Transfer(SstPerformance* from, SstPerformance* to);

    // Before the slots, so that a slot cleared at the end may still use them.
    Retirement mRetirements[kMaxRetirements];
    SoundingPerformancePointer mSlots[2];
    PendingPerformancePointer mPending;
    int32_t mCurrentSlot = 0;
    std::vector<SstStateMachine*, SystemHeapAllocator<SstStateMachine*>> mDying;
    std::atomic<std::size_t> mNumDying{0};
    SstControllerTransfer* mControllerTransfer = nullptr;
    HeldMessage mHeld[kMaxHeldMessages];
    int mNumHeld = 0;
};

// The mixer's allocator of the 16 mixer channels, which stealing informs;
// set by the mixer while it exists.
template <int N, int Invalid> class SlotAllocator;
void SetMixerChannelAllocator(SlotAllocator<16, -1>* allocator);
SlotAllocator<16, -1>* GetMixerChannelAllocator();
} // namespace Quorvane
