/*
 * Weighs fixed costs and measured load against thresholds and asks the stealer for room when they
 * are exceeded. A fixed cost is first reserved, then moved to the allocated total, and at last
 * freed. Once a tick the measured cycles are smoothed into averages, corrected by recently started
 * and stolen costs, and compared with the reactive and hard limits. The thresholds are 0 until
 * InitializeCpuUsageThreshold has run, and that needs CpuInfo to be initialized first.
 */
#include "CostProfile/SystemCost.h"

#include <algorithm>
#include <atomic>

namespace Quorvane
{
const Cost SystemCost::MinimumCostToSteal{10000, 10000};
const Cost SystemCost::MaximumCostToSteal{50000, 50000};

namespace
{
// Not owned, and null until SetCurrent is called. The atomic covers the pointer alone, not the
// state of the object behind it.
std::atomic<SystemCost*> sCurrent{nullptr};

int32_t Percent(float factor, uint32_t cyclesPerFrame)
{
    // The fraction is dropped, so 0.9 of 693333 cycles (623999.7) becomes 623999.
    return static_cast<int32_t>(factor * static_cast<float>(cyclesPerFrame));
}

// First sample taken as it is; then (n-1)/n of the old value plus 1/n.
uint32_t Smooth(uint32_t average, uint32_t sample, unsigned shift)
{
    // An average of 0 stands for no sample yet, so one that has fallen back to 0 also jumps
    // straight to the next sample.
    if (average == 0)
        return sample;
    const uint64_t weight = (uint64_t{1} << shift) - 1;
    return static_cast<uint32_t>((uint64_t{average} * weight + sample) >> shift);
}

int32_t Decay(int32_t value, int32_t factor)
{
    // The factor is a fraction of 65536: 20722 keeps about 32 % and 49145 about 75 %. The shift
    // rounds down, so small values do reach 0.
    return static_cast<int32_t>((int64_t{value} * factor) >> 16);
}

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}
} // namespace

SystemCost* SystemCost::GetCurrent()
{
    return sCurrent.load();
}

void SystemCost::SetCurrent(SystemCost* systemCost)
{
    sCurrent.store(systemCost);
}

void SystemCost::InitializeCpuUsageThreshold()
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    const uint32_t dsp = info->GetDspCyclesPerFrame();
    const uint32_t arm = info->GetArmCyclesPerFrame();
    mVoiceStealingThreshold = {Percent(0.9f, dsp), Percent(0.88f, arm)};
    mFixedCostThreshold = {Percent(0.85f, dsp), Percent(0.85f, arm)};
    mReactiveStealingThreshold = {Percent(0.92f, dsp), Percent(0.92f, arm)};
    mHardLimit = {static_cast<int32_t>(0.98 * dsp), static_cast<int32_t>(1.5 * arm)};
}

void SystemCost::SetArmVoiceStealingThreshold(int percent)
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    mVoiceStealingThreshold.subRateCost = Percent(percent * 0.01f, info->GetArmCyclesPerFrame());
}

void SystemCost::SetDspVoiceStealingThreshold(int percent)
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    mVoiceStealingThreshold.audioRateCost = Percent(percent * 0.01f, info->GetDspCyclesPerFrame());
}

void SystemCost::SetArmReactiveStealingThreshold(int percent)
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    mReactiveStealingThreshold.subRateCost = Percent(percent * 0.01f, info->GetArmCyclesPerFrame());
}

void SystemCost::SetDspReactiveStealingThreshold(int percent)
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    mReactiveStealingThreshold.audioRateCost = Percent(percent * 0.01f, info->GetDspCyclesPerFrame());
}

void SystemCost::SetFixedCostThreshold(int percent)
{
    const CpuInfo* info = mCpuInfo != nullptr ? mCpuInfo : CpuInfo::GetInstance();
    mFixedCostThreshold = {Percent(percent * 0.01f, info->GetDspCyclesPerFrame()),
                           Percent(percent * 0.01f, info->GetArmCyclesPerFrame())};
}

Cost SystemCost::Committed() const
{
    // A stolen object stays in the allocated or reserved total until its owner lets go of it. Its
    // cost is taken off here so that the room can be promised at once: 589000 allocated with 5000
    // pending counts as 584000.
    return (mAllocatedFixedCost + mReservedFixedCost) - mFixedCostPendingRelease;
}

bool SystemCost::ReserveFixedCost(const Cost& cost, bool* exceeded, const char* /*name*/)
{
    Cost committed = Committed();
    if (mFixedCostStealingEnabled)
    {
        // The difference stops at 0 in each component, so need holds just what is missing: 589000
        // + 1000 against 589333 leaves 667.
        Cost need = (committed + cost) - mFixedCostThreshold;
        if (need.IsGreaterThanZero())
        {
            if (mStealer != nullptr)
                mStealer->StealDyingObjects(need);
            // StealDyingObjects reports back through StealFixedCost, which raises the pending
            // total, so the earlier committed value is stale.
            committed = Committed();
            need = (committed + cost) - mFixedCostThreshold;
            if (need.IsGreaterThanZero())
                return false;
        }
    }

    const Cost previousReserved = mReservedFixedCost;
    mReservedFixedCost += cost;
    // Pending releases are not counted as room, so a reservation that succeeded through stealing
    // can still report exceeded. The flag is only ever raised here, never cleared; the caller must
    // start it at false.
    const Cost room = mFixedCostThreshold - mAllocatedFixedCost;
    const Cost wanted = previousReserved + cost;
    if (exceeded != nullptr &&
        (wanted.audioRateCost > room.audioRateCost || wanted.subRateCost > room.subRateCost))
        *exceeded = true;

    committed = Committed();
    // The voice figures lag behind, so voices started and stolen since the last assessment are
    // added and taken off. With 2000 committed and 637000 DSP voice cycles against a threshold of
    // 637866, the projection is 1134 too high. The reservation stands even then; voices are asked
    // to make the room.
    const uint32_t dspVoiceCycles = mDspReport != nullptr ? mDspReport->GetDspVoiceCycles() : 0;
    const int64_t audioVoices = std::max<int64_t>(0, int64_t{dspVoiceCycles} + mAddedThisTick.audioRateCost -
                                                         mStolenThisTick.audioRateCost);
    const int64_t subVoices = std::max<int64_t>(
        0, int64_t{mAverageArmVoiceCycles} + mAddedThisTick.subRateCost - mStolenThisTick.subRateCost);
    const Cost projected{
        ClampToInt32(committed.audioRateCost + audioVoices - mReactiveStealingThreshold.audioRateCost),
        ClampToInt32(committed.subRateCost + subVoices - mReactiveStealingThreshold.subRateCost)};
    if (projected.IsGreaterThanZero())
    {
        if (mStealer != nullptr)
            mStealer->StealVoices(projected, false);
        if (exceeded != nullptr)
            *exceeded = true;
    }
    return true;
}

void SystemCost::AllocateFixedCost(const Cost& cost, bool wasReserved, const char* /*name*/)
{
    mAllocatedFixedCost += cost;
    if (wasReserved)
        mReservedFixedCost -= cost;
}

void SystemCost::FreeFixedCost(const Cost& cost, const char* /*name*/)
{
    // An owner that was stolen from ends its pending release here; otherwise Committed would go on
    // subtracting a cost that is no longer in the allocated total.
    mAllocatedFixedCost -= cost;
    mFixedCostPendingRelease -= cost;
}

void SystemCost::CancelFixedCostReservation(const Cost& cost, const char* /*name*/)
{
    mReservedFixedCost -= cost;
    mFixedCostPendingRelease -= cost;
}

void SystemCost::StealFixedCost(const Cost& cost)
{
    // The per-tick stolen total is left alone because ReserveFixedCost applies that one to voice
    // cycles, and this is fixed cost.
    mFixedCostPendingRelease += cost;
    mStolenCost += cost;
}

void SystemCost::AddStartedCost(const Cost& cost)
{
    mAddedCost += cost;
    mAddedThisTick += cost;
}

void SystemCost::AddStolenCost(const Cost& cost)
{
    mStolenCost += cost;
    mStolenThisTick += cost;
}

Cost SystemCost::GetCurrentAverageSystemCost() const
{
    return {ClampToInt32(int64_t{mAverageDspCycles} + mAddedCost.audioRateCost - mStolenCost.audioRateCost),
            ClampToInt32(int64_t{mAverageArmTotalCycles} + mAddedCost.subRateCost - mStolenCost.subRateCost)};
}

// Flattened: the slice calls it every tick, and the assessment's own call
// would cost a second set of saved registers.
[[gnu::flatten]] void SystemCost::ProcessSubRate(uint32_t armTotal, uint32_t armNonVoice, uint32_t armVoice)
{
    const uint32_t dspTotal = mDspReport != nullptr ? mDspReport->GetDspTotalCycles() : 0;
    const Cost measured{ClampToInt32(dspTotal), ClampToInt32(armTotal)};
    AssessCurrentSystemCost(measured, armNonVoice, armVoice);
}

void SystemCost::AssessCurrentSystemCost(const Cost& measured, uint32_t armNonVoice, uint32_t armVoice)
{
    // 1. Averages.
    mAverageDspCycles =
        Smooth(mAverageDspCycles, static_cast<uint32_t>(std::max(0, measured.audioRateCost)), 2);
    // The shift sets the pace: a new sample moves the DSP average by a quarter of the difference
    // and the ARM averages by a sixteenth.
    mAverageArmTotalCycles =
        Smooth(mAverageArmTotalCycles, static_cast<uint32_t>(std::max(0, measured.subRateCost)), 4);
    mAverageArmNonVoiceCycles = Smooth(mAverageArmNonVoiceCycles, armNonVoice, 4);
    mAverageArmVoiceCycles = Smooth(mAverageArmVoiceCycles, armVoice, 4);

    // 2. Meters.
    if (mMeterSink != nullptr)
        mMeterSink->ReportAll({ClampToInt32(int64_t{mAverageArmTotalCycles} + mAverageDspCycles),
                               ClampToInt32(mAverageDspCycles), ClampToInt32(mAverageArmTotalCycles),
                               ClampToInt32(mAverageArmNonVoiceCycles), ClampToInt32(mAverageArmVoiceCycles),
                               ClampToInt32(mAllocatedFixedCost.subRateCost),
                               ClampToInt32(mAllocatedFixedCost.audioRateCost)});

    // 3.
    mAddedThisTick = Cost::Zero;
    mStolenThisTick = Cost::Zero;
    // Averages, meters and the per-tick totals are kept up to date regardless. Decay, the wait
    // counters and the hard limit all stand still while reactive stealing is off.
    if (!mReactiveStealingEnabled)
        return;

    // 4. What was stolen or started fades into the measurement.
    mStolenCost.audioRateCost = Decay(mStolenCost.audioRateCost, 20722);
    mAddedCost.audioRateCost = Decay(mAddedCost.audioRateCost, 20722);
    mStolenCost.subRateCost = Decay(mStolenCost.subRateCost, 49145);
    mAddedCost.subRateCost = Decay(mAddedCost.subRateCost, 49145);

    // 5.
    if (mSubRateStealWait > 0)
        --mSubRateStealWait;
    // Counting down before the test below means that a wait of 3 allows the next steal on the
    // third tick after the last one.
    if (mAudioRateStealWait > 0)
        --mAudioRateStealWait;

    // 6. Reactive stealing.
    Cost steal = Cost::Zero;
    // With only one processor waiting, the other may still steal; the waiting component is zeroed
    // below.
    if (!(mSubRateStealWait > 0 && mAudioRateStealWait > 0))
    {
        const Cost average = GetCurrentAverageSystemCost();
        Cost excess = Cost::Zero;
        if (average.audioRateCost > mReactiveStealingThreshold.audioRateCost ||
            average.subRateCost > mReactiveStealingThreshold.subRateCost)
            excess = average - mReactiveStealingThreshold;
        // A steal takes a few ticks to show in the measurement; the wait keeps
        // the same excess from being stolen twice.
        if (mSubRateStealWait > 0)
            excess.subRateCost = 0;
        else if (excess.subRateCost > 0)
            mSubRateStealWait = mTicksToWaitAfterSubRateSteal;
        if (mAudioRateStealWait > 0)
            excess.audioRateCost = 0;
        else if (excess.audioRateCost > 0)
            mAudioRateStealWait = mTicksToWaitAfterAudioRateSteal;
        steal = excess;
    }

    // 7. Hard limit of the DSP.
    if (mHardLimitWait > 0)
        --mHardLimitWait;
    else if (measured.audioRateCost > mHardLimit.audioRateCost)
    {
        // The hard limit looks at the raw sample, not the average, so a single heavy tick is
        // enough. Only the DSP figure triggers it, though an ARM excess over its own limit is
        // added as well.
        steal += measured - mHardLimit;
        if (mStealer != nullptr && mStealer->GetStaggerWaitingCount() > 0)
            steal +=
                mStealer->GetCostOfNextStaggerVoices(mStealer->GetStaggerBatchSize() * mStaggerMultiplier);
        // This wait is counted down in place of the check, so a length of 3 skips three ticks and
        // the fourth can act again.
        mHardLimitWait = mHardLimitWaitLength;
    }

    // 8. One reactive steal asks for a bounded amount.
    if (steal.IsGreaterThanZero())
    {
        // The DSP share is only capped, at 10000. The ARM share is raised to at least 10000, even
        // from 0, and capped at 50000, so an excess of 30000 and 2000 asks for 10000 and 10000.
        steal.audioRateCost = std::min(steal.audioRateCost, MinimumCostToSteal.audioRateCost);
        steal.subRateCost = steal.subRateCost < MinimumCostToSteal.subRateCost
                                ? MinimumCostToSteal.subRateCost
                                : std::min(steal.subRateCost, MaximumCostToSteal.subRateCost);
        if (mStealer != nullptr)
            mStealer->StealVoices(steal, true);
    }
}
} // namespace Quorvane
