#pragma once

#include "Engine/SubRateInterfaces.h"
#include "Engine/SubRateMidiQueue.h"
#include "Util/CpuCycleCount.h"
#include "Util/TaskQueue.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
class SystemCost;

namespace TimeSliceEval
{
// Cycle statistics per section of the event processing, smoothed 63/64.
class TimeSliceEval
{
  public:
    static constexpr uint8_t kNumSections = 4;

    void StartMeasuring(uint64_t now);
    void RestartSection(uint64_t now) { mSectionStart = now; }
    // Closes the current section.
    void SuspendMeasuring(uint64_t now);

    uint32_t GetAverage(int section) const { return mAverage[section]; }
    uint32_t GetLast(int section) const { return mLast[section]; }
    uint8_t GetCurrentSection() const { return mIndex; }

  private:
    uint32_t mAverage[kNumSections] = {};
    uint32_t mLast[kNumSections] = {};
    uint64_t mSectionStart = 0;
    uint8_t mNumSections = kNumSections;
    uint8_t mIndex = 0;
};
} // namespace TimeSliceEval

// The event work at the start of each slice: the sub-rate task queue, voice
// triggers and queued MIDI within cycle budgets, and the staggered voice
// starts later in the slice.
class SubrateEventProcessor
{
  public:
    // Where queued messages go, one at a time, on the sub-rate thread.
    class Dispatcher
    {
      public:
        virtual ~Dispatcher() = default;
        virtual void DispatchMidiMessage(const MidiInputDevice* device, SubRateMidiMessage& message) = 0;
    };

    struct Budgets
    {
        uint32_t taskQueue = 0;
        uint32_t voiceTrigger = 0;
        uint32_t midi = 0;
        uint32_t staggerStart = 0;
    };

    static constexpr uint32_t kMinimumBudget = 10000;

    explicit SubrateEventProcessor(TaskQueue::Owner* owner);
    ~SubrateEventProcessor();

    // After the processor clocks are known.
    void Initialize();
    void Uninitialize();

    void SetDispatcher(Dispatcher* dispatcher) { mDispatcher = dispatcher; }
    void SetVoices(SubRateVoices* voices) { mVoices = voices; }
    // Null takes the current system cost.
    void SetSystemCost(SystemCost* cost) { mSystemCost = cost; }

    bool PrepForTick(unsigned pendingVoiceRequests, bool catchingUp);
    // Each gives the cycle count at its end, so that the slice's next section
    // starts on the same read; both also start on the caller's.
    uint64_t Process(unsigned pendingVoiceRequests, bool catchingUp, uint64_t now);
    uint64_t Process(unsigned pendingVoiceRequests, bool catchingUp)
    {
        return Process(pendingVoiceRequests, catchingUp, CpuCycleCount::GetCycleCount());
    }
    uint64_t ProcessStaggerStartVoices(uint64_t now = CpuCycleCount::GetCycleCount());

    // Any thread. False when the queue had no room (the message is dropped).
    bool PushMidiMessage(const MidiInputDevice* device, const uint8_t* data, uint32_t length);
    std::size_t GetNumberOfQueuedMidiMessages() const { return mMidiQueue.Size(); }
    const SubRateMidiQueue& GetMidiQueue() const { return mMidiQueue; }

    TaskQueue& GetTaskQueue() { return mTaskQueue; }
    const TaskQueue& GetTaskQueue() const { return mTaskQueue; }
    const Budgets& GetBudgets() const { return mBudgets; }
    uint32_t GetTickBudget() const { return mTickBudget; }
    int32_t GetRemainingCycles() const { return mRemainingCycles; }
    int32_t GetCarry() const { return mCarry; }
    int32_t GetCatchUpCount() const { return mCatchUpCount; }
    // Absolute cycle counts (counter x 64) the voice code stops at.
    uint64_t GetVoiceTriggerDeadline() const { return mVoiceTriggerDeadline.load(std::memory_order_relaxed); }
    uint64_t GetStaggerStartDeadline() const { return mStaggerStartDeadline.load(std::memory_order_relaxed); }
    const TimeSliceEval::TimeSliceEval& GetSectionStatistics() const { return mEval; }

  private:
    SystemCost* CurrentSystemCost() const;

    TaskQueue mTaskQueue;
    SubRateMidiQueue mMidiQueue;
    Dispatcher* mDispatcher = nullptr;
    SubRateVoices* mVoices = nullptr;
    SystemCost* mSystemCost = nullptr;

    TimeSliceEval::TimeSliceEval mEval;
    Budgets mBudgets;
    uint32_t mTickBudget = 0;
    int32_t mRemainingCycles = 0;
    int32_t mCarry = 0;
    int32_t mCatchUpCount = 0;
    // Whether this slice's event work runs (not on a first catch-up slice).
    bool mEventsThisTick = false;
    std::atomic<uint64_t> mVoiceTriggerDeadline{0};
    std::atomic<uint64_t> mStaggerStartDeadline{0};
};
} // namespace Quorvane
