/*
 * Moves voices and clusters between free, allocated and stolen lists; pushing to the tail keeps
 * each list oldest first. A queued voice waits in a ring until StartStaggeredVoices triggers it.
 * Freeing returns a voice to the free list, while a stolen cluster is parked with its started
 * voices until the DSP tick reaches the steal tick. mStaggerQueueCost and mStartedVoiceCount have
 * to follow these moves, since QueryVoices adds the queue's cost to the measured load. Owners are
 * notified after the lists have changed.
 */
#include "SubRate/VoiceModels/VoicePool.h"

#include "Engine/AudioTick.h"
#include "Engine/DelayedActivationBase.h"
#include "Engine/SstManager.h"
#include "Engine/SubRateEngine.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/CpuCycleCount.h"

#include <algorithm>
#include <cstdio>

namespace Quorvane
{
VoicePool VoicePool::mInstance;

namespace
{
// What an envelope asks of its voice: whether a key release started it,
// and whether it is held.
const EGBase::VoiceQueries kEnvelopeVoiceQueries{[](const Voice& voice) { return voice.GetTriggerMode(); },
                                                 [](const Voice& voice) { return voice.ShouldHold(); }};
} // namespace

VoicePool::VoicePool()
{
    EGBase::InstallVoiceQueries(&kEnvelopeVoiceQueries);
    for (int i = 0; i < kNumVoices; ++i)
    {
        mVoices[i].mVoiceNumber = i;
        mVoiceUsage.PushTail(&mVoices[i], Usage::Free);
    }
    for (int i = 0; i < kNumClusters; ++i)
    {
        mClusters[i].mClusterNumber = i;
        mClusterUsage.PushTail(&mClusters[i], Usage::Free);
    }
}

// Takes the voice that has been free longest. With none free it kills the oldest allocated voice
// at once, without waiting for the DSP as a steal does.
Voice* VoicePool::AcquireFreeVoice()
{
    if (mVoiceUsage[Usage::Free].IsEmpty())
        KillVoices(1);
    Voice* voice = mVoiceUsage[Usage::Free].Head();
    mVoiceUsage.PushTail(voice, Usage::Allocated);
    return voice;
}

VoiceCluster* VoicePool::AcquireFreeCluster()
{
    if (mClusterUsage[Usage::Free].IsEmpty())
        KillClusters(1);
    VoiceCluster* cluster = mClusterUsage[Usage::Free].Head();
    mClusterUsage.PushTail(cluster, Usage::Allocated);
    return cluster;
}

// Each Free takes the head off the allocated list, so reading Head again yields the next oldest.
// Clamping count first ends the loop when the list runs out.
void VoicePool::KillVoices(int count)
{
    count = std::min(count, mVoiceUsage[Usage::Allocated].GetCount());
    for (int i = 0; i < count; ++i)
        if (Voice* voice = mVoiceUsage[Usage::Allocated].Head())
            Free(voice);
}

int VoicePool::KillClustersInList(Usage usage, int count)
{
    int freed = 0;
    while (freed < count && !mClusterUsage[usage].IsEmpty())
    {
        Free(mClusterUsage[usage].Head());
        ++freed;
    }
    return freed;
}

// Stolen clusters go first because they are already on their way out. With 2 stolen and a count of
// 3, both go and then 1 allocated cluster.
int VoicePool::KillClusters(int count)
{
    const int stolen = KillClustersInList(Usage::Stolen, count);
    return stolen + KillClustersInList(Usage::Allocated, count - stolen);
}

void VoicePool::Free(Voice* voice)
{
    if (voice == nullptr || IsFree(voice))
        return;
    VoiceCluster* cluster = voice->GetCluster();
    FreeInternal(voice);
    if (cluster != nullptr && cluster->GetNumVoices() == 0)
        Free(cluster);
}

// Leaves an emptied cluster to the caller. The owner is fetched before RemoveVoice, as it is
// reached through the cluster.
void VoicePool::FreeInternal(Voice* voice)
{
    VoiceCluster* cluster = voice->GetCluster();
    TimbreVoiceAllocator* owner = cluster != nullptr ? cluster->GetOwner() : nullptr;
    if (cluster != nullptr)
        cluster->RemoveVoice(voice);
    if (!voice->IsStarted())
    {
        // The cost comes off only if the voice was really queued; one acquired but not yet queued
        // has added nothing to mStaggerQueueCost.
        if (EraseFromStaggerQueue(voice))
            mStaggerQueueCost -= voice->GetVoiceCost();
    }
    else
        mStartedVoiceCount -= voice->GetNumTalvorEquivalentVoices();
    voice->Free();
    mVoiceUsage.PushTail(voice, Usage::Free);
    if (owner != nullptr)
        owner->NotifyFree(voice);
}

void VoicePool::Free(VoiceCluster* cluster)
{
    if (cluster == nullptr || IsFree(cluster))
        return;
    // FreeInternal rather than Free(voice): the latter would call back into this method when the
    // last voice goes. RemoveVoice inside it changes the head and so ends the loop.
    while (Voice* voice = cluster->GetVoices().Head())
        FreeInternal(voice);
    mClusterUsage.PushTail(cluster, Usage::Free);
    if (TimbreVoiceAllocator* owner = cluster->GetOwner())
        owner->NotifyFree(cluster);
}

// Takes the voice off the allocated list but leaves mStartedVoiceCount alone; FreeInternal lowers
// that later.
void VoicePool::StealStartedVoice(Voice* voice)
{
    mVoiceUsage.PushTail(voice, Usage::Stolen);
    voice->Steal();
    if (SystemCost* cost = SystemCost::GetCurrent())
        cost->AddStolenCost(voice->GetVoiceCost());
    ++mStolenVoiceCount;
    if (TimbreVoiceAllocator* owner = voice->GetAllocator())
        owner->NotifySteal(voice);
}

void VoicePool::Steal(Voice* voice)
{
    if (voice == nullptr || !IsActive(voice))
        return;
    // A voice that has not started has no sound to end, so it is freed at once instead of passing
    // through the stolen list.
    if (!voice->IsStarted())
        Free(voice);
    else if (voice->GetState() != Voice::Stolen)
        StealStartedVoice(voice);
}

void VoicePool::StealClusterVoices(VoiceCluster* cluster)
{
    // The tick stamp and the push to the tail keep the stolen list in order of steal tick, which
    // FreeStolenClustersTheDspPassed relies on to stop early.
    cluster->mStealTick = AudioTick::sCurrent.load(std::memory_order_relaxed);
    mClusterUsage.PushTail(cluster, Usage::Stolen);
    ListLink<Voice>* link = cluster->GetVoices().First();
    while (link != nullptr)
    {
        Voice* voice = link->owner;
        // Step on before the voice is handled: FreeInternal unlinks it from this list.
        link = link->next;
        if (!IsActive(voice))
            continue;
        if (!voice->IsStarted())
            FreeInternal(voice);
        else if (voice->GetState() != Voice::Stolen)
            StealStartedVoice(voice);
    }
    if (cluster->GetNumVoices() == 0)
        Free(cluster);
    else if (TimbreVoiceAllocator* owner = cluster->GetOwner())
        owner->NotifySteal(cluster);
}

void VoicePool::Steal(VoiceCluster* cluster)
{
    if (cluster != nullptr && IsActive(cluster))
        StealClusterVoices(cluster);
}

bool VoicePool::FreeStolenVoices()
{
    if (mClusterUsage[Usage::Stolen].IsEmpty())
        return false;
    FreeStolenClustersTheDspPassed();
    return true;
}

void VoicePool::FreeStolenClustersTheDspPassed()
{
    const int32_t dspTick = DelayedActivationBase::GetDspTick();
    while (VoiceCluster* cluster = mClusterUsage[Usage::Stolen].Head())
    {
        // A positive difference means the DSP has not reached the steal yet. A cluster stolen at
        // tick 100 stays while the DSP is at 99 and goes at 100; those behind it were stolen no
        // earlier, so the loop can stop.
        if (AudioTick::Difference(cluster->GetStealTick(), dspTick) > 0)
            break;
        Free(cluster);
    }
}

// Shifts the later entries forward to close the gap, so the start order is kept: A B C D without B
// becomes A C D. The queue cost is left to the caller.
bool VoicePool::EraseFromStaggerQueue(Voice* voice)
{
    for (int i = 0; i < mStaggerCount; ++i)
    {
        if (StaggerAt(i) != voice)
            continue;
        for (int j = i; j + 1 < mStaggerCount; ++j)
            StaggerAt(j) = StaggerAt(j + 1);
        --mStaggerCount;
        return true;
    }
    return false;
}

void VoicePool::AddToStaggerStartQueue(Voice* voice)
{
    // A voice waits at most once; the ring holds every voice of the pool.
    for (int i = 0; i < mStaggerCount; ++i)
        if (StaggerAt(i) == voice)
            return;
    StaggerAt(mStaggerCount) = voice;
    ++mStaggerCount;
    mStaggerQueueCost += voice->GetVoiceCost();
}

namespace
{
// An override other than 0 wins over the engine's deadline; if both are 0 there is no deadline and
// the answer is false.
bool DeadlinePassed(uint64_t override, uint64_t engineDeadline)
{
    const uint64_t deadline = override != 0 ? override : engineDeadline;
    return deadline != 0 && CpuCycleCount::GetCycleCount() > deadline;
}
} // namespace

bool VoicePool::IsTriggerDeadlinePassed() const
{
    SubRateEngine* engine = SubRateEngine::GetCurrent();
    // The engine's deadlines hold only while its slices run.
    const bool running = engine != nullptr && engine->IsSubRateRunning();
    return DeadlinePassed(mTriggerDeadlineOverride,
                          running ? engine->GetEventProcessor().GetVoiceTriggerDeadline() : 0);
}

bool VoicePool::IsStaggerStartDeadlinePassed() const
{
    SubRateEngine* engine = SubRateEngine::GetCurrent();
    const bool running = engine != nullptr && engine->IsSubRateRunning();
    return DeadlinePassed(mStaggerDeadlineOverride,
                          running ? engine->GetEventProcessor().GetStaggerStartDeadline() : 0);
}

bool VoicePool::StaggerStartVoices()
{
    if (mStaggerCount == 0)
        return false;
    StartStaggeredVoices();
    return true;
}

void VoicePool::StartStaggeredVoices()
{
    // Nothing leaves the queue on this return or the next, so the same voices can be tried again
    // in a later tick.
    if (const SubRateEngine* engine = SubRateEngine::GetCurrent();
        engine != nullptr && engine->GetBlockCount() > 0)
        return;
    // After a hard-limit steal the DSP's measured load lags the steal; a start
    // now would be stolen again.
    if (const SystemCost* cost = SystemCost::GetCurrent(); cost != nullptr && cost->GetHardLimitWait() > 0)
        return;
    int startsLeft = mStaggerStartsPerTick;
    Cost started = Cost::Zero;
    while (startsLeft > 0 && mStaggerCount > 0)
    {
        if (IsStaggerStartDeadlinePassed())
            break;
        Voice* voice = StaggerAt(0);
        // A unison group starts in one tick unless it is larger than a tick allows.
        const int group = voice->GetInitialState()->unisonGroupMarker;
        // A voice with marker m needs m + 1 starts left. At 2 starts per tick, marker 1 waits when
        // 1 start is left and goes when 2 are; marker 2 could never fit, so it is not held back.
        if (group >= startsLeft && group < mStaggerStartsPerTick)
            break;
        mStaggerHead = (mStaggerHead + 1) % kNumVoices;
        --mStaggerCount;
        voice->Trigger();
        mStartedVoiceCount += voice->GetNumTalvorEquivalentVoices();
        mStaggerQueueCost -= voice->GetVoiceCost();
        started += voice->GetVoiceCost();
        --startsLeft;
    }
    if (started.IsGreaterThanZero())
        if (SystemCost* cost = SystemCost::GetCurrent())
            cost->AddStartedCost(started);
}

Cost VoicePool::GetCostOfNextStaggerVoices(int count) const
{
    Cost total = Cost::Zero;
    for (int i = 0; i < count && i < mStaggerCount; ++i)
        total += StaggerAt(i)->GetVoiceCost();
    return total;
}

bool VoicePool::QueryVoices(int numVoices, const Cost& requiredCost, const TimbreVoiceAllocator* requester,
                            int note)
{
    Cost excess = Cost::Zero;
    SystemCost* systemCost = SystemCost::GetCurrent();
    if (mLimitByCost && systemCost != nullptr && requiredCost.IsGreaterThanZero())
    {
        // What the request would push above the threshold, capped at the request's own cost so
        // that it does not steal for an overload that was there before. In one component: average
        // 90, queue 10, request 5 and threshold 80 give 25, capped to 5; with average 60 the
        // result is -5.
        excess = (systemCost->GetCurrentAverageSystemCost() + mStaggerQueueCost + requiredCost) -
                 systemCost->GetVoiceStealingThreshold();
        excess.audioRateCost = std::min(excess.audioRateCost, requiredCost.audioRateCost);
        excess.subRateCost = std::min(excess.subRateCost, requiredCost.subRateCost);
    }
    const int missing = numVoices - GetNumFreeVoices();
    if (missing <= 0 && !excess.IsGreaterThanZero())
        return true;
    int stolen = 0;
    // missing can be negative when only the cost is over, hence the floor of 0. The result is
    // false even if the steal freed voices at once; the caller has to ask again.
    Steal(std::max(missing, 0), excess, requester, note, stolen, 0);
    return false;
}

std::string VoicePool::LogVoiceUsage() const
{
    std::string text;
    char line[32];
    for (int first = 0; first < kNumVoices; first += 10)
    {
        std::snprintf(line, sizeof line, "%3d", first);
        text += line;
        text += ' ';
        for (int i = first; i < first + 10 && i < kNumVoices; ++i)
        {
            Voice* voice = const_cast<Voice*>(&mVoices[i]);
            // The + 1 maps the keys -1 (in no list), 0, 1 and 2 to '?', 'f', 'a' and 's'.
            const char* letters = "?fas";
            const int usage = mVoiceUsage.KeyOf(voice);
            text += letters[usage + 1];
        }
        text += '\n';
    }
    return text;
}

// Walks the allocated list only, so stolen voices are left out.
std::string VoicePool::LogVoicesForNote(int note) const
{
    std::string text;
    char line[96];
    for (const ListLink<Voice>* link = mVoiceUsage[Usage::Allocated].First(); link != nullptr;
         link = link->next)
    {
        const Voice* voice = link->owner;
        if (voice->GetNoteNumber() != note)
            continue;
        std::snprintf(line, sizeof line, "voice %3d note %3d state %d cluster %3d\n", voice->GetVoiceNumber(),
                      voice->GetNoteNumber(), static_cast<int>(voice->GetState()),
                      voice->GetCluster() != nullptr ? voice->GetCluster()->GetClusterNumber() : -1);
        text += line;
    }
    return text;
}

// --- the slice's steps ---------------------------------------------------------------------

unsigned VoicePool::GetPendingVoiceRequestCount()
{
    if (TimbreVoiceAllocator::PendingTriggerQueue::GetTotal() == 0)
        return 0;
    unsigned count = 0;
    for (TimbreVoiceAllocator* allocator : TimbreVoiceAllocator::sAllInstances)
        count += static_cast<unsigned>(allocator->GetNumPendingTriggers());
    return count;
}

bool VoicePool::ProcessPendingVoiceTriggers()
{
    if (TimbreVoiceAllocator::PendingTriggerQueue::GetTotal() == 0)
        return false;
    return ProcessQueuedTriggers();
}

bool VoicePool::ProcessQueuedTriggers()
{
    bool any = false;
    for (std::size_t i = 0; i < TimbreVoiceAllocator::sAllInstances.size(); ++i)
        if (TimbreVoiceAllocator* allocator = TimbreVoiceAllocator::sAllInstances[i];
            allocator->GetNumPendingTriggers() != 0)
        {
            allocator->ProcessPendingVoiceTriggers();
            any = true;
        }
    return any;
}

bool VoicePool::ProcessDelayedVoiceTriggers()
{
    return TimbreVoiceAllocator::ProcessAllDelayedVoiceTriggers();
}

bool VoicePool::ProcessVoices()
{
    // Only a voice that is not free can be in a model's modulo list.
    if (GetNumFreeVoices() == kNumVoices)
        return false;
    return ProcessVoiceModels();
}

bool VoicePool::ProcessVoiceModels()
{
    VoiceModelManager* registry = VoiceModelManager::GetInstance();
    return registry != nullptr && registry->ProcessSubRate();
}

// Has no early exit for an empty pool as ProcessVoices has, so the index advances even while no
// voice is in use.
void VoicePool::IncrementSubRateModuloIndex()
{
    if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
        registry->IncrementSubRateModuloIndex();
}

// Hands over the steals counted since the last call and resets them, so a second reader would miss
// them. The stores are relaxed since each meter value stands alone and orders no other data.
int VoicePool::TakeNumStolenVoicesInThisTick()
{
    const int count = mStolenVoiceCount;
    mStolenVoiceCount = 0;
    // Once per tick, at its end.
    mMeterActiveVoices.store(GetNumAllocatedVoices(), std::memory_order_relaxed);
    mMeterStartedVoices.store(mStartedVoiceCount, std::memory_order_relaxed);
    return count;
}

void VoicePool::StealDyingObjects(const Cost& need)
{
    if (SstManager* manager = SstManager::GetInstanceWithoutCreating())
        manager->StealDyingObjects(need, 0, 0, 0);
}

// The number stolen and the freed cost are dropped here; reactive is passed on as the
// limitToQuarter flag of StealCost.
void VoicePool::StealVoices(const Cost& cost, bool reactive)
{
    int stolen = 0;
    StealCost(cost, stolen, reactive);
}
} // namespace Quorvane
