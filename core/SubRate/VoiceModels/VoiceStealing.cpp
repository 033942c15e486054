// Stealing whole note clusters when voices or the processing budget run
// short: dying sounds first, then track priority by track priority the
// clusters that matter least, quietest first within each pass.

#include "Engine/AudioTick.h"
#include "Engine/SstManager.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/VoiceStealPass.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
using VoiceStealPass::Pass;
using VoiceStealPass::PassA;
using VoiceStealPass::PassB;
using VoiceStealPass::PassC;
using VoiceStealPass::PassD;

// Both components have to be met separately: a surplus of audio-rate cost does not make up for
// missing sub-rate cost. A zero excess is covered before anything is stolen.
bool Covers(const Cost& freed, const Cost& excess)
{
    return freed.audioRateCost >= excess.audioRateCost && freed.subRateCost >= excess.subRateCost;
}

// Gathers the facts about a live cluster and leaves the decision to ModeFor. Pass D and
// sympathetic clusters are settled without asking the owner, and pass A takes nothing else.
int ModeForPass(Pass pass, const VoiceCluster* cluster)
{
    if (pass == PassD || cluster->IsSympathetic())
        return VoiceStealPass::ModeFor(pass, {.sympathetic = cluster->IsSympathetic()});
    if (pass == PassA)
        return -1;
    const TimbreVoiceAllocator* owner = cluster->GetOwner();
    VoiceStealPass::ClusterFacts facts;
    // A cluster without an owner counts as a held key that is not the last lowest, so pass B
    // leaves it and pass C takes it with mode 4.
    facts.holding = owner != nullptr ? owner->GetHoldingState(cluster) : TimbreVoiceAllocator::KeyDown;
    facts.drum = cluster->IsDrum();
    facts.ageTicks =
        AudioTick::Difference(AudioTick::sCurrent.load(std::memory_order_relaxed), cluster->GetStartTick());
    facts.lastLowest =
        owner != nullptr && owner->IsLastLowestSoundingNoteForSlot(const_cast<VoiceCluster*>(cluster));
    return VoiceStealPass::ModeFor(pass, facts);
}
} // namespace

// The order of the tests matters: pass D takes whatever is left, pass A takes only sympathetic
// clusters, and passes B and C can then assume an ordinary one.
int VoiceStealPass::ModeFor(Pass pass, const ClusterFacts& facts)
{
    if (pass == PassD)
        return 0;
    if (pass == PassA)
        return facts.sympathetic ? 0 : -1;
    if (facts.sympathetic)
        return -1;
    // The comparison is strict, so a drum of exactly 1500 ticks is still protected and one of 1501
    // is not.
    const bool oldDrum = static_cast<float>(facts.ageTicks) > kDrumProtectionTicks;
    const bool held = facts.holding == TimbreVoiceAllocator::SostenutoHeld ||
                      facts.holding == TimbreVoiceAllocator::DamperHeld ||
                      facts.holding == TimbreVoiceAllocator::ReleasedHeld;
    if (pass == PassB)
    {
        if (facts.holding == TimbreVoiceAllocator::QuickReleased)
            return 0;
        if (facts.holding == TimbreVoiceAllocator::Released)
            return !facts.drum || oldDrum ? 1 : -1;
        if (held)
        {
            // A protected drum is only postponed here, since pass C takes held drums at any age.
            if (facts.drum)
                return oldDrum ? 2 : -1;
            return facts.lastLowest ? -1 : 2;
        }
        return -1;
    }
    // Pass C.
    if (facts.holding == TimbreVoiceAllocator::KeyDown)
        return !facts.drum && facts.lastLowest ? -1 : 4;
    // Pass B took the other held notes, so what waits here is young drums, taken now, and last
    // lowest notes, left for pass D.
    if (held)
        return facts.drum ? 0 : -1;
    if (facts.holding == TimbreVoiceAllocator::Released)
        return 0;
    return -1;
}

// Every estimate is prepared before the sort starts, so the order cannot shift while std::sort is
// comparing.
void VoicePool::SortVoiceClustersByLevelEstimate(VoiceCluster** clusters, int count)
{
    for (int i = 0; i < count; ++i)
        clusters[i]->PrepareLevelEstimateForSort();
    std::sort(clusters, clusters + count, VoiceCluster::CompareLevelEstimates);
}

// Expects level estimates prepared by the caller. The voice count and freed cost carry over from
// one pass to the next, and true means the whole steal can stop.
bool VoicePool::StealFromClusterList(VoiceCluster** clusters, int count, int& numVoices,
                                     const Cost& excessCost, Cost& freedCost, int& numStolen, int limit)
{
    std::sort(clusters, clusters + count, VoiceCluster::CompareLevelEstimates);
    for (int i = 0; i < count; ++i)
    {
        VoiceCluster* cluster = clusters[i];
        // Voices and cost are read before the cluster is stolen.
        const int voices = cluster->GetNumVoices();
        numVoices = std::max(0, numVoices - voices);
        numStolen += voices;
        freedCost += cluster->GetCost();
        const bool costMet = Covers(freedCost, excessCost);
        if (IsActive(cluster))
            StealClusterVoices(cluster);
        // The limit is tested after a whole cluster, so it can be overshot: with a limit of 4 and
        // clusters of 3 voices, 6 are stolen. It ends the steal even when the request is not met.
        if (limit != 0 && numStolen >= limit)
            return true;
        if (numVoices <= 0 && costMet)
            return true;
    }
    return false;
}

Cost VoicePool::Steal(int numVoices, const Cost& excessCost, const TimbreVoiceAllocator* requester, int note,
                      int& numStolen, int limit)
{
    numStolen = 0;
    if (mVoiceUsage[Usage::Allocated].IsEmpty())
        return Cost::Zero;
    // What the dying objects give back counts first and may make stealing clusters needless, but
    // only if no voices were asked for.
    Cost freed = Cost::Zero;
    if (SstManager* manager = SstManager::GetInstanceWithoutCreating())
        freed += manager->StealDyingHoldingObjects();
    if (Covers(freed, excessCost) && numVoices == 0)
        return freed;

    // Clusters are copied out of the usage list first, because stealing changes that list. Each
    // bucket has room for all clusters, and the priority is used as index, so it must be 0 or 1.
    VoiceCluster* buckets[2][kNumClusters];
    int counts[2] = {0, 0};
    for (ListLink<VoiceCluster>* link = mClusterUsage[Usage::Allocated].First(); link != nullptr;
         link = link->next)
    {
        const TimbreVoiceAllocator* owner = link->owner->GetOwner();
        const int priority = owner != nullptr ? owner->GetStealingPriority() : 0;
        buckets[priority][counts[priority]++] = link->owner;
    }

    VoiceCluster* candidates[kNumClusters];
    // Bucket 0 goes through all four passes before bucket 1 is touched, so even its held keys fall
    // before a released note of bucket 1.
    for (int b = 0; b < 2; ++b)
    {
        VoiceCluster** bucket = buckets[b];
        int& n = counts[b];
        for (Pass pass : {PassA, PassB, PassC, PassD})
        {
            int found = 0;
            // A chosen cluster leaves the bucket, so no later pass sees it again. With n = 4 and
            // entry 1 taken, entry 3 moves to place 1, n becomes 3 and i stays 1.
            for (int i = 0; i < n;)
            {
                const int mode = ModeForPass(pass, bucket[i]);
                if (mode < 0)
                {
                    ++i;
                    continue;
                }
                bucket[i]->PrepareLevelEstimateForStealingSort(mode, requester, note);
                candidates[found++] = bucket[i];
                // The last entry takes the freed place, which is examined again.
                bucket[i] = bucket[--n];
            }
            if (found > 0 &&
                StealFromClusterList(candidates, found, numVoices, excessCost, freed, numStolen, limit))
                return freed;
        }
    }
    // Pass D has emptied both buckets by now, so the freed cost may still be short of the request.
    return freed;
}

// Asks for no voices, so only the cost or the limit ends the steal early. The limit counts voices,
// not clusters: 40 allocated voices give 10.
Cost VoicePool::StealCost(const Cost& cost, int& numStolen, bool limitToQuarter)
{
    const int limit = limitToQuarter ? mVoiceUsage[Usage::Allocated].GetCount() / 4 : 0;
    return Steal(0, cost, nullptr, 0, numStolen, limit);
}

// Both loops read the head anew each time and end only because each steal or free takes that entry
// off the allocated list. Clusters go first, then the voices still allocated.
void VoicePool::StealAllVoices()
{
    while (VoiceCluster* cluster = mClusterUsage[Usage::Allocated].Head())
        StealClusterVoices(cluster);
    while (Voice* voice = mVoiceUsage[Usage::Allocated].Head())
    {
        if (!voice->IsStarted())
            Free(voice);
        else
            StealStartedVoice(voice);
    }
}
} // namespace Quorvane
