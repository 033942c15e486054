#pragma once

#include "CostProfile/Cost.h"
#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/SubRateInterfaces.h"
#include "SubRate/VoiceModels/LinkedList.h"
#include "SubRate/VoiceModels/Voice.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Quorvane
{
class TimbreVoiceAllocator;

// The one pool of 128 voices and 128 clusters that all tracks share: it
// hands them out, frees and steals them, and starts queued voices at most
// two per tick. It is the slice's voice steps and the voice side of the
// system cost's stealing. Sub-rate thread only; nothing is locked, nothing
// allocates.
class VoicePool : public SubRateVoices, public SystemCost::Stealer
{
  public:
    enum class Usage : int
    {
        Free = 0,
        Allocated = 1,
        Stolen = 2
    };
    static constexpr int kNumVoices = Quorvane::kNumVoices;
    static constexpr int kNumClusters = Quorvane::kNumVoices;
    static constexpr int kDefaultStaggerStartsPerTick = 2;

    static VoicePool mInstance;

    VoicePool();
    VoicePool(const VoicePool&) = delete;
    VoicePool& operator=(const VoicePool&) = delete;

    Voice* AcquireFreeVoice();
    VoiceCluster* AcquireFreeCluster();
    // Free the oldest allocated voices (clusters: stolen ones first) at once.
    void KillVoices(int count);
    int KillClusters(int count);
    void Free(Voice* voice);
    void Free(VoiceCluster* cluster);
    void Steal(Voice* voice);
    void Steal(VoiceCluster* cluster);
    // The stolen clusters whose steal tick the DSP has reached.
    bool FreeStolenVoices() override;
    void AddToStaggerStartQueue(Voice* voice);
    bool StaggerStartVoices() override;
    Cost GetCostOfNextStaggerVoices(int count) const override;
    // True when the voices can be had now; otherwise it steals what is
    // missing and the caller waits.
    bool QueryVoices(int numVoices, const Cost& requiredCost, const TimbreVoiceAllocator* requester,
                     int note);

    // --- stealing ---
    // Returns the cost freed; numStolen: the voices stolen. A limit above 0
    // stops once that many voices were stolen.
    Cost Steal(int numVoices, const Cost& excessCost, const TimbreVoiceAllocator* requester, int note,
               int& numStolen, int limit);
    bool StealFromClusterList(VoiceCluster** clusters, int count, int& numVoices, const Cost& excessCost,
                              Cost& freedCost, int& numStolen, int limit);
    Cost StealCost(const Cost& cost, int& numStolen, bool limitToQuarter);
    void StealAllVoices();
    static void SortVoiceClustersByLevelEstimate(VoiceCluster** clusters, int count);

    bool IsActive(Voice* voice) const { return mVoiceUsage.Has(Usage::Allocated, voice); }
    bool IsActive(VoiceCluster* cluster) const { return mClusterUsage.Has(Usage::Allocated, cluster); }
    bool IsFree(Voice* voice) const { return mVoiceUsage.Has(Usage::Free, voice); }
    bool IsFree(VoiceCluster* cluster) const { return mClusterUsage.Has(Usage::Free, cluster); }
    bool IsStolen(VoiceCluster* cluster) const { return mClusterUsage.Has(Usage::Stolen, cluster); }

    // One line per ten voices: "%3d" and one of "?fas" per voice.
    std::string LogVoiceUsage() const;
    std::string LogVoicesForNote(int note) const;

    Voice& GetVoice(int index) { return mVoices[index]; }
    VoiceCluster& GetCluster(int index) { return mClusters[index]; }
    int GetNumFreeVoices() const { return mVoiceUsage[Usage::Free].GetCount(); }
    int GetNumAllocatedVoices() const { return mVoiceUsage[Usage::Allocated].GetCount(); }
    int GetNumStolenVoices() const { return mVoiceUsage[Usage::Stolen].GetCount(); }
    int GetNumAllocatedClusters() const { return mClusterUsage[Usage::Allocated].GetCount(); }
    int GetNumStolenClusters() const { return mClusterUsage[Usage::Stolen].GetCount(); }
    int GetStartedVoiceCount() const { return mStartedVoiceCount; }
    int GetStaggerQueueLength() const { return mStaggerCount; }
    const Cost& GetStaggerQueueCost() const { return mStaggerQueueCost; }
    int GetStaggerStartsPerTick() const { return mStaggerStartsPerTick; }
    void SetStaggerStartsPerTick(int count) { mStaggerStartsPerTick = count < 1 ? 1 : count; }
    // Any thread: the counts as the last tick ended, for the meters.
    int GetActiveVoiceCountForMeters() const { return mMeterActiveVoices.load(std::memory_order_relaxed); }
    int GetStartedVoiceCountForMeters() const { return mMeterStartedVoices.load(std::memory_order_relaxed); }
    bool IsLimitByCost() const { return mLimitByCost; }
    void SetLimitByCost(bool on) { mLimitByCost = on; }

    // Cycle-count deadlines (GetCycleCount units) for tests; 0 takes the
    // engine's of the current slice.
    void SetDeadlinesForTests(uint64_t trigger, uint64_t staggerStart)
    {
        mTriggerDeadlineOverride = trigger;
        mStaggerDeadlineOverride = staggerStart;
    }
    bool IsTriggerDeadlinePassed() const;
    bool IsStaggerStartDeadlinePassed() const;

    // --- the slice's voice steps ---
    unsigned GetPendingVoiceRequestCount() override;
    bool ProcessPendingVoiceTriggers() override;
    bool ProcessDelayedVoiceTriggers() override;
    bool ProcessVoices() override;
    void IncrementSubRateModuloIndex() override;
    int TakeNumStolenVoicesInThisTick() override;

    // --- the system cost's stealing ---
    void StealDyingObjects(const Cost& need) override;
    void StealVoices(const Cost& cost, bool reactive) override;
    int GetStaggerWaitingCount() const override { return mStaggerCount; }
    int GetStaggerBatchSize() const override { return mStaggerStartsPerTick; }

  private:
    // The steps' work once their first test found some: apart, so that a
    // tick with nothing to do saves no registers for it.
    [[gnu::noinline]] void FreeStolenClustersTheDspPassed();
    [[gnu::noinline]] void StartStaggeredVoices();
    [[gnu::noinline]] bool ProcessQueuedTriggers();
    [[gnu::noinline]] bool ProcessVoiceModels();
    void FreeInternal(Voice* voice);
    void StealStartedVoice(Voice* voice);
    void StealClusterVoices(VoiceCluster* cluster);
    int KillClustersInList(Usage usage, int count);
    bool EraseFromStaggerQueue(Voice* voice);
    Voice*& StaggerAt(int position) { return mStagger[(mStaggerHead + position) % kNumVoices]; }
    Voice* StaggerAt(int position) const { return mStagger[(mStaggerHead + position) % kNumVoices]; }

    int32_t mStaggerStartsPerTick = kDefaultStaggerStartsPerTick;
    int32_t mStolenVoiceCount = 0;
    int32_t mStartedVoiceCount = 0;
    bool mLimitByCost = true;
    Cost mStaggerQueueCost;
    Voice mVoices[kNumVoices];
    LinkedListGroup<Voice, 3, Usage, &Voice::GetUsageListLink> mVoiceUsage;
    VoiceCluster mClusters[kNumClusters];
    LinkedListGroup<VoiceCluster, 3, Usage, &VoiceCluster::GetUsageListLink> mClusterUsage;
    // A ring, oldest first: each voice waits in it at most once.
    Voice* mStagger[kNumVoices] = {};
    int mStaggerHead = 0;
    int mStaggerCount = 0;
    std::atomic<int> mMeterActiveVoices{0};
    std::atomic<int> mMeterStartedVoices{0};
    uint64_t mTriggerDeadlineOverride = 0;
    uint64_t mStaggerDeadlineOverride = 0;
};
} // namespace Quorvane
