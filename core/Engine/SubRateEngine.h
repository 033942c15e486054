#pragma once

#include "Engine/EngineThread.h"
#include "Engine/SubRateInterfaces.h"
#include "Engine/SubRateLock.h"
#include "Engine/SubRateMidiSteps.h"
#include "Engine/SubrateEventProcessor.h"
#include "MIDI/MidiDevice.h"
#include "Object/SubRateTasks.h"
#include "Storage/SubRateBlocker.h"
#include "Util/TaskQueue.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Quorvane
{
class DspSharedMemHostInterface;
class SystemCost;

// The engine's sub-rate half: the sub-rate lock and its blocks, the "Engine"
// thread, the time slice and the MIDI entry and dispatch. The engine
// singleton derives from it; the subsystems above plug into the slice's steps.
class SubRateEngine : public TaskQueue::Owner,
                      public SubRateTasks,
                      public SubrateEventProcessor::Dispatcher,
                      public MidiInputDevice::Listener
{
  public:
    using ScopedSubrateBlocker = ScopedSubRateBlock;

    static constexpr int kEnginePriority = 9;

    SubRateEngine();
    ~SubRateEngine() override;
    SubRateEngine(const SubRateEngine&) = delete;
    SubRateEngine& operator=(const SubRateEngine&) = delete;

    // The MIDI steps the slice runs unless others are set.
    SubRateMidiSteps& GetMidiSteps() { return mMidiSteps; }

    // The one whose queue and blocks the object tree uses.
    static SubRateEngine* GetCurrent() { return sCurrent.load(std::memory_order_acquire); }

    // After the processor clocks are known: the cycle budgets. Installs the
    // default steps as well.
    void InitializeSubRate();
    // Shuts the sub-rate task queue down (its remaining tasks dropped).
    void UninitializeSubRate();

    // Waits for sub-rate tasks are taken again, unless the DSP ended.
    void StartSubRate();
    // True when it was running. A caller still waiting for a queued task
    // is released with false, its task dropped: a stopped thread runs none.
    bool StopSubRate();
    bool IsSubRateRunning() const { return mRunning.load(std::memory_order_acquire); }

    void BeginBlockSubRate();
    void EndBlockSubRate();
    int32_t GetBlockCount() const { return mBlockCount.load(std::memory_order_acquire); }

    // Sub-rate queue here; a derived engine answers for its other queues.
    bool IsTaskThreadWorking(const TaskQueue& queue) override;
    bool IsCurrentlyInTaskThread(const TaskQueue& queue) override;
    bool IsSubRateTaskQueue(const TaskQueue& queue) const
    {
        return &queue == &mEventProcessor.GetTaskQueue();
    }

    bool Push(const Task& task, bool runInCallerWhenIdle) override;
    bool PushAndWaitForExecution(const Task& task) override;

    void RunSubRateTimeSlice(bool catchingUp);

    // Input threads: queues the message for the next slice. The engine
    // listens to both MIDI device groups.
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;
    void HandleMidiMessage(const MidiInputDevice* device, const uint8_t* data, uint32_t length);
    // Sub-rate thread: one queued message.
    void DispatchMidiMessage(const MidiInputDevice* device, SubRateMidiMessage& message) override;
    void SetIgnoreMidi(bool ignore) { mIgnoreMidi.store(ignore, std::memory_order_release); }
    bool IsIgnoringMidi() const { return mIgnoreMidi.load(std::memory_order_acquire); }

    // The steps of the slice; set before the sub-rate starts.
    void SetVoices(SubRateVoices* voices);
    void SetEffectSlots(SubRateEffectSlots* slots) { mEffectSlots = slots; }
    void SetSounds(SubRateSounds* sounds) { mSounds = sounds; }
    void SetMainOutput(SubRateMainOutput* output) { mMainOutput = output; }
    void SetMidi(SubRateMidi* midi) { mMidi = midi; }
    void SetMeters(SubRateMeters* meters) { mMeters = meters; }
    void SetMidiDispatchTargets(MidiDispatchTargets* targets) { mMidiTargets = targets; }
    // Null (the default) takes the mapped interface and the current system cost.
    void SetDspInterface(DspSharedMemHostInterface* host) { mHost = host; }
    void SetSystemCost(SystemCost* cost);

    TaskQueue& GetSubRateTaskQueue() { return mEventProcessor.GetTaskQueue(); }
    SubrateEventProcessor& GetEventProcessor() { return mEventProcessor; }
    EngineThread& GetEngineThread() { return mThread; }
    pthread_t GetSubRateThreadId() const { return mSubRateThreadId.load(std::memory_order_acquire); }
    bool IsCatchingUp() const { return mCatchingUp; }
    uint32_t GetTailCycles() const { return mTailCycles; }
    // Slices that ran their steps, and components that threw in them.
    uint64_t GetNumberOfSlices() const { return mSlices.load(std::memory_order_relaxed); }
    uint64_t GetNumberOfFailures() const { return mFailures.load(std::memory_order_relaxed); }

  protected:
    // The slice's own steps (transition manager, effect slot manager, MIDI)
    // where nothing else was put in their place.
    void InstallDefaultSteps();

    // Slices then run on the calling thread, which counts as the sub-rate
    // thread; for tools and tests that drive the slice themselves.
    void StartSubRateOnCallingThread();

  private:
    friend class EngineThread;
    DspSharedMemHostInterface* Host() const;
    SystemCost* Cost() const;
    // Jumps the tick forward under the sub-rate lock.
    void JumpToTick(int32_t tick);
    void SynchronizeImageToTick();
    void SetSubRateThread(pthread_t id);
    template <class Step> void Guarded(const char* step, Step&& run);
    // A guarded step that gives the cycle count at its end.
    template <class Step> uint64_t GuardedUntil(const char* step, Step&& run);

    // Waits for the sub-rate thread are refused once the DSP ended: it
    // ticks no more, so the thread would never come to them.
    void AcceptWaitsUnlessDspEnded();

    static void BeginBlockHook();
    static void EndBlockHook();
    static void DspEndedHook();

    // Serialises starting and stopping.
    std::mutex mStartStop;
    SubRateLock mSubRateLock;
    std::condition_variable_any mBlockCondition;
    std::atomic<bool> mRunning{false};
    std::atomic<int32_t> mBlockCount{0};
    std::atomic<pthread_t> mSubRateThreadId{};
    std::atomic<bool> mIgnoreMidi{false};
    bool mCatchingUp = false;
    uint32_t mTailCycles = 0;
    std::atomic<uint64_t> mSlices{0};
    std::atomic<uint64_t> mFailures{0};

    SubRateMidiSteps mMidiSteps;
    SubrateEventProcessor mEventProcessor;
    EngineThread mThread;

    SubRateVoices* mVoices = nullptr;
    SubRateEffectSlots* mEffectSlots = nullptr;
    SubRateSounds* mSounds = nullptr;
    SubRateMainOutput* mMainOutput = nullptr;
    SubRateMidi* mMidi = nullptr;
    SubRateMeters* mMeters = nullptr;
    MidiDispatchTargets* mMidiTargets = nullptr;
    DspSharedMemHostInterface* mHost = nullptr;
    SystemCost* mSystemCost = nullptr;

    static inline std::atomic<SubRateEngine*> sCurrent{nullptr};
};
} // namespace Quorvane
