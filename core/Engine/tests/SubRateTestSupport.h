/*
 * Gives tests of the sub-rate engine a virtual processor clock and a fake for the steps of a
 * slice. RecordingSteps registers itself with the engine, which then calls back into it; a call
 * can log its name, spend configured cycles on the virtual clock and answer whether it had work.
 * Spending moves the counter the engine's cycle counting reads, so a test decides how late a slice
 * appears to run. Completed slices are collected under a mutex, so a test thread can wait for an
 * engine running on another thread.
 */
#pragma once

#include "Engine/AudioTick.h"
#include "Engine/SubRateEngine.h"
#include "Util/CpuCycleCount.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
// Virtual processor time: the counter moves only when a fake step spends cycles.
struct VirtualCycles
{
    // Static, so the plain function pointer handed to CpuCycleCount can reach it. Instances
    // therefore share one clock, and only one should be alive at a time.
    static inline std::atomic<uint32_t> sCounter{0};
    static uint32_t Read() { return sCounter.load(std::memory_order_relaxed); }
    // Cycles must be a multiple of 64, the counter's unit.
    static void Spend(uint32_t cycles) { sCounter.fetch_add(cycles / 64, std::memory_order_relaxed); }
    // Widened before the multiplication, so the product isn't cut to 32 bits. At the starting
    // count of 1000 this gives 64000 cycles, and after Spend(6400) it gives 70400.
    static uint64_t NowCycles() { return uint64_t{Read()} * 64; }

    VirtualCycles()
    {
        // Restart the count before the source is installed, so a test doesn't inherit cycles spent
        // by an earlier one.
        sCounter = 1000;
        CpuCycleCount::SetCounterSourceForTests(&VirtualCycles::Read);
    }
    ~VirtualCycles() { CpuCycleCount::SetCounterSourceForTests(nullptr); }
};

// Makes the inherited start function callable from a test, which can then run slices on its own
// thread.
class ManualSubRateEngine : public SubRateEngine
{
  public:
    using SubRateEngine::StartSubRateOnCallingThread;
};

// Every step of the slice, recording the order of the calls (when asked to)
// and spending the cycles configured per step.
class RecordingSteps : public SubRateVoices,
                       public SubRateEffectSlots,
                       public SubRateSounds,
                       public SubRateMidi,
                       public SubRateMeters
{
  public:
    // One entry per ProcessActiveSensing call, the step used here as the end of a slice.
    struct Slice
    {
        int32_t tick;
        bool catchingUp;
        bool events; // the event work ran
    };

    // Hands out raw pointers to this object and to mainOutput, and the destructor doesn't take
    // them back. The engine must be built first and must run no more slices once this object is
    // gone.
    explicit RecordingSteps(SubRateEngine& engine) : mEngine(engine)
    {
        engine.SetVoices(this);
        engine.SetEffectSlots(this);
        engine.SetSounds(this);
        engine.SetMainOutput(&mainOutput);
        engine.SetMidi(this);
        engine.SetMeters(this);
    }

    // SubRateVoices
    unsigned GetPendingVoiceRequestCount() override { return Record("pending-count"), 0; }
    bool ProcessPendingVoiceTriggers() override
    {
        Record("pending-triggers");
        // Cycles left until the deadline, sampled before this step spends its own. Signed, so a
        // missed deadline shows as negative: a deadline of 70000 read at 76800 leaves -6800.
        triggerDeadlineLeft = static_cast<int64_t>(mEngine.GetEventProcessor().GetVoiceTriggerDeadline()) -
                              static_cast<int64_t>(VirtualCycles::NowCycles());
        VirtualCycles::Spend(triggerCycles);
        return triggerCycles != 0;
    }
    bool ProcessDelayedVoiceTriggers() override
    {
        Record("delayed-triggers");
        VirtualCycles::Spend(delayedCycles);
        return delayedCycles != 0;
    }
    bool FreeStolenVoices() override
    {
        Record("free-stolen");
        // Marks the slice as one with event work; ProcessActiveSensing stores the flag and clears
        // it for the next slice.
        eventsThisSlice = true;
        VirtualCycles::Spend(freeCycles);
        return freeCycles != 0;
    }
    bool StaggerStartVoices() override
    {
        Record("stagger");
        staggerDeadlineLeft = static_cast<int64_t>(mEngine.GetEventProcessor().GetStaggerStartDeadline()) -
                              static_cast<int64_t>(VirtualCycles::NowCycles());
        VirtualCycles::Spend(staggerCycles);
        return staggerCycles != 0;
    }
    bool ProcessVoices() override
    {
        Record("voices");
        VirtualCycles::Spend(voiceCycles);
        return voiceCycles != 0;
    }
    void IncrementSubRateModuloIndex() override { Record("modulo"); }
    // A fixed 3, which differs from the initial -1 of stolenReported, so a test can tell that the
    // count reached the meter.
    int TakeNumStolenVoicesInThisTick() override { return Record("stolen-count"), 3; }

    // SubRateEffectSlots
    void RebalanceLoadIfChanged() override { Record("rebalance"); }
    void AdvanceLoadGroup() override { Record("load-group"); }

    // SubRateSounds
    void ProcessSubRate() override
    {
        // Recorded and paid for before the throw, so a failing step still leaves its trace and its
        // cost.
        Record("performances");
        VirtualCycles::Spend(performanceCycles);
        if (throwInPerformances)
            throw std::runtime_error("performance failed");
    }
    void HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& message) override
    {
        Record("midi");
        lastContext = context;
        // The bytes are copied so that a test can compare them after the call has returned.
        lastMessage.assign(message.bytes, message.bytes + message.size);
        dispatched.push_back(lastMessage);
        VirtualCycles::Spend(midiCycles);
    }

    // A separate object because SubRateSounds also has a ProcessSubRate() without arguments: one
    // override in RecordingSteps would serve both and the log couldn't tell them apart.
    struct MainOutput : SubRateMainOutput
    {
        explicit MainOutput(RecordingSteps& steps) : owner(steps) {}
        void ProcessSubRate() override { owner.Record("main-output"); }
        void HandleMidiMessage(const SubRateMidiMessage& message) override
        {
            owner.Record("main-output-midi");
            owner.mainOutputMessages.emplace_back(message.bytes, message.bytes + message.size);
        }
        RecordingSteps& owner;
    };

    // SubRateMidi
    void ProcessSync() override { Record("sync"); }
    void ProcessActiveSensing() override
    {
        Record("active-sensing");
        {
            std::lock_guard<std::mutex> lock(mutex);
            slices.push_back({AudioTick::sCurrent - 1, mEngine.IsCatchingUp(), eventsThisSlice});
            eventsThisSlice = false;
        }
        condition.notify_all();
    }
    bool IsExternalDevice(const MidiInputDevice* device) override
    {
        // A virtual port counts as external too. While either pointer is still null, a null device
        // matches it.
        return device == externalDevice || device == virtualPort;
    }
    bool IsVirtualInputPort(const MidiInputDevice* device) override { return device == virtualPort; }

    // SubRateMeters
    void NotifyNumStolenVoicesInThisTick(int count) override
    {
        Record("stolen-meter");
        stolenReported = count;
    }
    void ProcessPerformanceDisplay() override
    {
        Record("perf-display");
        VirtualCycles::Spend(tailCycles);
    }

    // Waits until a slice for at least this many slices in all ran.
    bool WaitForSlices(std::size_t count)
    {
        // The predicate is checked under the lock before waiting, so slices that ran earlier
        // count. False means 20 seconds passed without enough of them.
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, std::chrono::seconds(20), [&] { return slices.size() >= count; });
    }
    std::vector<Slice> Slices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return slices;
    }

    // The log has no lock of its own, unlike slices, so read it only when no other thread is
    // running steps.
    void Record(const char* step)
    {
        if (recording)
            calls.emplace_back(step);
    }

    bool recording = false;
    std::vector<std::string> calls;
    // A step that spends nothing answers that it had nothing to do.
    uint32_t freeCycles = 0;
    uint32_t triggerCycles = 0;
    uint32_t delayedCycles = 0;
    uint32_t staggerCycles = 0;
    uint32_t voiceCycles = 0;
    uint32_t midiCycles = 0;
    uint32_t performanceCycles = 0;
    uint32_t tailCycles = 0;
    int64_t triggerDeadlineLeft = 0;
    int64_t staggerDeadlineLeft = 0;
    bool throwInPerformances = false;
    int stolenReported = -1;
    bool eventsThisSlice = false;
    const MidiInputDevice* externalDevice = nullptr;
    const MidiInputDevice* virtualPort = nullptr;
    MidiMessageContext lastContext;
    std::vector<uint8_t> lastMessage;
    std::vector<std::vector<uint8_t>> dispatched;
    std::vector<std::vector<uint8_t>> mainOutputMessages;

    MainOutput mainOutput{*this};
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<Slice> slices;

  private:
    SubRateEngine& mEngine;
};

// Device identities for the dispatch; only their addresses matter.
inline const MidiInputDevice* FakeDevice(int n)
{
    // A static local of an inline function is one object across the program, so the same n gives
    // the same address in every source file. Valid n is 0 to 7, and the pointer must not be
    // dereferenced.
    static char storage[8];
    return reinterpret_cast<const MidiInputDevice*>(&storage[n]);
}
} // namespace Quorvane::Testing
