#pragma once

#include "MIDI/MidiDevice.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Quorvane
{
// Several inputs and outputs as one device: what any member input publishes
// reaches the group's listeners (with the member as source), and what is
// sent to the group goes to every output. A group that went quiet sends
// active sensing, so that receivers know it is still there.
class MidiDeviceGroup : public MidiInputDevice, public MidiOutputDevice, public MidiInputDevice::Listener
{
  public:
    // Ticks of silence after which active sensing is sent (about 271 ms).
    static constexpr int kActiveSensingIdleTicks = 203;

    explicit MidiDeviceGroup(const char* name);
    ~MidiDeviceGroup() override;

    const std::string& GetName() const { return MidiInputDevice::GetName(); }

    void RegisterInputDevice(MidiInputDevice* device);
    void RegisterInputDevice(const std::shared_ptr<MidiInputDevice>& device);
    void UnregisterInputDevice(MidiInputDevice* device);
    void RegisterOutputDevice(MidiOutputDevice* device);
    void RegisterOutputDevice(const std::shared_ptr<MidiOutputDevice>& device);
    void UnregisterOutputDevice(MidiOutputDevice* device);

    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;
    void SendMessage(const MidiMessage& message) override;

    void SetLastMIDIOutTick();
    // Once per sub-rate tick.
    void ProcessActiveSensing();
    void Clear();

    // Calls the function for every input in registration order, under the
    // input lock (held only by registration, never while messages flow).
    void ForEachInput(const std::function<void(MidiInputDevice*)>& function);
    // Without the input lock: the sub-rate thread asks this of every
    // message it dispatches.
    bool HasInput(const MidiInputDevice* device) const;
    // The same as ForEachInput for the sub-rate thread, which must not wait
    // on the input lock: it walks a snapshot of the list instead. A change of
    // the list waits until no walk is under way, so an input is never
    // touched once its unregistration has returned.
    template <class Function> void ForEachInputWithoutLock(Function&& function)
    {
        if (!WalkSnapshot(function))
            ForEachInput(function);
    }
    std::size_t GetNumInputs();
    std::size_t GetNumOutputs();

  private:
    void RegisterInputDeviceUnlocked(MidiInputDevice* device);
    // Under the input lock, after every change of the list.
    void PublishInputsLocked();
    // Calls the function for every input of the current snapshot; false,
    // calling none, when the list is longer than a snapshot holds.
    template <class Function> bool WalkSnapshot(Function&& function) const
    {
        mSnapshotWalks.fetch_add(1, std::memory_order_seq_cst);
        const InputSnapshot* snapshot = mSnapshot.load(std::memory_order_seq_cst);
        const bool complete = snapshot->complete;
        if (complete)
        {
            for (std::size_t i = 0; i < snapshot->count; ++i)
                function(snapshot->inputs[i]);
        }
        mSnapshotWalks.fetch_sub(1, std::memory_order_release);
        return complete;
    }

    static constexpr std::size_t kMaxPublishedInputs = 32;

    mutable std::mutex mInputLock;
    std::vector<MidiInputDevice*> mInputs;
    std::vector<std::shared_ptr<MidiInputDevice>> mOwnedInputs;
    // The inputs as read without the lock; beyond its size the lock is taken.
    struct InputSnapshot
    {
        std::array<MidiInputDevice*, kMaxPublishedInputs> inputs{};
        std::size_t count = 0;
        bool complete = true; // false: more inputs than it holds
    };
    // Two, so that one is filled while walks may still read the other.
    InputSnapshot mSnapshots[2];
    std::atomic<const InputSnapshot*> mSnapshot{&mSnapshots[0]};
    mutable std::atomic<int> mSnapshotWalks{0};
    mutable std::mutex mOutputLock;
    std::vector<MidiOutputDevice*> mOutputs;
    std::vector<std::shared_ptr<MidiOutputDevice>> mOwnedOutputs;
    std::atomic<bool> mOutputSent{false};
    std::atomic<int32_t> mLastOutputTick{0};
};
} // namespace Quorvane
