#pragma once

#include "MIDI/MidiDevice.h"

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
    std::size_t GetNumInputs();
    std::size_t GetNumOutputs();

  private:
    void RegisterInputDeviceUnlocked(MidiInputDevice* device);
    // Under the input lock, after every change of the list.
    void PublishInputsLocked();

    static constexpr std::size_t kMaxPublishedInputs = 32;

    mutable std::mutex mInputLock;
    std::vector<MidiInputDevice*> mInputs;
    std::vector<std::shared_ptr<MidiInputDevice>> mOwnedInputs;
    // The inputs as read without the lock; beyond its size the lock is taken.
    std::array<std::atomic<const MidiInputDevice*>, kMaxPublishedInputs> mPublishedInputs{};
    std::atomic<bool> mAllInputsPublished{true};
    mutable std::mutex mOutputLock;
    std::vector<MidiOutputDevice*> mOutputs;
    std::vector<std::shared_ptr<MidiOutputDevice>> mOwnedOutputs;
    std::atomic<bool> mOutputSent{false};
    std::atomic<int32_t> mLastOutputTick{0};
};
} // namespace Quorvane
