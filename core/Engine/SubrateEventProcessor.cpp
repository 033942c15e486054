#include "Engine/SubrateEventProcessor.h"

#include "CostProfile/CpuInfo.h"
#include "CostProfile/SystemCost.h"
#include "Util/CpuCycleCount.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
// The counter counts units of 64 cycles in 32 bits: a 38-bit cycle count.

uint32_t TruncatedShare(double share, int32_t remaining)
{
    return static_cast<uint32_t>(share * static_cast<double>(remaining));
}
} // namespace

namespace TimeSliceEval
{
void TimeSliceEval::StartMeasuring(uint64_t now)
{
    mSectionStart = now;
    mIndex = 0;
}

void TimeSliceEval::SuspendMeasuring(uint64_t now)
{
    if (mIndex >= mNumSections)
        return;
    const uint32_t last = CpuCycleCount::ElapsedCyclesBetween(mSectionStart, now);
    mLast[mIndex] = last;
    mAverage[mIndex] =
        mAverage[mIndex] == 0 ? last : static_cast<uint32_t>(mAverage[mIndex] * 63u + last) / 64u;
    ++mIndex;
}
} // namespace TimeSliceEval

SubrateEventProcessor::SubrateEventProcessor(TaskQueue::Owner* owner) : mTaskQueue(owner) {}

SubrateEventProcessor::~SubrateEventProcessor() = default;

void SubrateEventProcessor::Initialize()
{
    mTaskQueue.Reopen();
    CpuCycleCount::ARMCycleCount::GetInstance();
    const CpuInfo* info = CpuInfo::GetInstance();
    const uint32_t perFrame = info != nullptr ? info->GetArmCyclesPerFrame() : 0;
    mTickBudget = static_cast<uint32_t>(0.85 * static_cast<double>(perFrame));
}

void SubrateEventProcessor::Uninitialize()
{
    mTaskQueue.Shutdown(2);
}

SystemCost* SubrateEventProcessor::CurrentSystemCost() const
{
    return mSystemCost != nullptr ? mSystemCost : SystemCost::GetCurrent();
}

bool SubrateEventProcessor::PrepForTick(unsigned, bool catchingUp)
{
    if (catchingUp)
    {
        ++mCatchUpCount;
        if (mCatchUpCount == 1)
            return false;
        mBudgets = {0, kMinimumBudget, 0, kMinimumBudget};
        return true;
    }
    mCatchUpCount = 0;
    const SystemCost* cost = CurrentSystemCost();
    const int64_t average =
        cost != nullptr ? int64_t{cost->GetAverageArmNonVoiceCycles()} + cost->GetAverageArmVoiceCycles() : 0;
    const int64_t remaining = int64_t{mTickBudget} - average;
    mRemainingCycles = static_cast<int32_t>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
    // Without known clocks there is no budget to share: the floors keep
    // events moving.
    if (mRemainingCycles < 0 || mTickBudget == 0)
        mBudgets = {0, kMinimumBudget, kMinimumBudget, kMinimumBudget};
    else
        mBudgets = {TruncatedShare(0.1, mRemainingCycles), TruncatedShare(0.3, mRemainingCycles),
                    TruncatedShare(0.2, mRemainingCycles), TruncatedShare(0.4, mRemainingCycles)};
    return true;
}

uint64_t SubrateEventProcessor::Process(unsigned pendingVoiceRequests, bool catchingUp, uint64_t now)
{
    mEventsThisTick = PrepForTick(pendingVoiceRequests, catchingUp);
    if (!mEventsThisTick)
        return now;
    const uint64_t tasksStart = now;
    mEval.StartMeasuring(tasksStart);

    // The floor keeps requests moving even when the slice is over budget.
    const int32_t taskBudget = static_cast<int32_t>(std::max(mBudgets.taskQueue, kMinimumBudget));
    // An empty queue gives the whole budget back: no call for it, and its
    // section ends on the read that began it.
    uint64_t start = tasksStart;
    if (mTaskQueue.IsEmpty())
        mCarry = taskBudget;
    else
    {
        // The read that began the section starts the first task, and the
        // one that ended the last task ends the section.
        uint32_t counter = static_cast<uint32_t>(tasksStart / 64u);
        mCarry = mTaskQueue.ExecuteAll(taskBudget, counter);
        start = uint64_t{counter} * 64u;
    }
    mEval.SuspendMeasuring(start);

    // Not measured: with nothing to free the next section starts on the
    // same read.
    if (mVoices != nullptr && mVoices->FreeStolenVoices())
        start = CpuCycleCount::GetCycleCount();
    mEval.RestartSection(start);
    int64_t triggerBudget = mBudgets.voiceTrigger;
    if (mCarry > 0)
    {
        triggerBudget += mCarry;
        mCarry = 0;
    }
    mVoiceTriggerDeadline.store(start + static_cast<uint64_t>(triggerBudget), std::memory_order_relaxed);
    bool triggered = false;
    if (mVoices != nullptr)
    {
        triggered = mVoices->ProcessPendingVoiceTriggers();
        triggered = mVoices->ProcessDelayedVoiceTriggers() || triggered;
    }
    const uint64_t end = triggered ? CpuCycleCount::GetCycleCount() : start;
    mEval.SuspendMeasuring(end);
    int64_t carry = mCarry + triggerBudget - CpuCycleCount::ElapsedCyclesBetween(start, end);
    int64_t midiBudget = mBudgets.midi;
    if (carry > 0)
    {
        midiBudget += carry;
        carry = 0;
    }

    // Reads of the counter a few instructions apart are one read.
    now = end;
    mEval.RestartSection(now);
    int64_t used = 0;
    SubRateMidiQueue::Entry entry;
    while (used < midiBudget && mMidiQueue.Front(entry))
    {
        const uint64_t before = now;
        if (mDispatcher != nullptr)
        {
            SubRateMidiMessage message{entry.bytes, entry.size};
            mDispatcher->DispatchMidiMessage(entry.device, message);
        }
        mMidiQueue.Pop();
        now = CpuCycleCount::GetCycleCount();
        used += CpuCycleCount::ElapsedCyclesBetween(before, now);
    }
    mEval.SuspendMeasuring(now);
    carry = carry + midiBudget - used;
    mCarry = static_cast<int32_t>(std::clamp<int64_t>(carry, INT32_MIN, INT32_MAX));
    return now;
}

uint64_t SubrateEventProcessor::ProcessStaggerStartVoices(uint64_t now)
{
    if (!mEventsThisTick)
        return now;
    int64_t budget = mBudgets.staggerStart;
    if (mCarry > 0)
    {
        budget += mCarry;
        mCarry = 0;
    }
    mStaggerStartDeadline.store(now + static_cast<uint64_t>(budget), std::memory_order_relaxed);
    mEval.RestartSection(now);
    const uint64_t end =
        mVoices != nullptr && mVoices->StaggerStartVoices() ? CpuCycleCount::GetCycleCount() : now;
    mEval.SuspendMeasuring(end);
    return end;
}

bool SubrateEventProcessor::PushMidiMessage(const MidiInputDevice* device, const uint8_t* data,
                                            uint32_t length)
{
    return mMidiQueue.Push(device, data, length);
}
} // namespace Quorvane
