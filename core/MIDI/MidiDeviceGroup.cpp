/*
 * Merges several inputs into one source and spreads sent messages over several outputs. Input
 * changes are made under mInputLock and then published as a snapshot, so that members can be
 * looked up without waiting for the lock; the publisher instead waits until running walks are
 * over. Outputs have a lock of their own, held while sending. Sending also stamps the tick by
 * which ProcessActiveSensing judges how long the group has been quiet.
 */
#include "MIDI/MidiDeviceGroup.h"

#include "MIDI/MidiEngineServices.h"
#include "Util/STLHelper.h"

#include <algorithm>
#include <thread>

namespace Quorvane
{
MidiDeviceGroup::MidiDeviceGroup(const char* name)
    : MidiInputDevice(nullptr, name), MidiOutputDevice(nullptr, name)
{
}

MidiDeviceGroup::~MidiDeviceGroup()
{
    StopTimer();
}

void MidiDeviceGroup::RegisterInputDevice(MidiInputDevice* device)
{
    if (device == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mInputLock);
    RegisterInputDeviceUnlocked(device);
}

// The group shares ownership until the device is unregistered or the group cleared; with the
// raw-pointer overload the caller must keep the device alive until then.
void MidiDeviceGroup::RegisterInputDevice(const std::shared_ptr<MidiInputDevice>& device)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(mInputLock);
    STLHelper::push_back_unique(mOwnedInputs, device);
    RegisterInputDeviceUnlocked(device.get());
}

// Needs mInputLock. The snapshot goes out before the listener is added, so HasInput already knows
// the device when its first message arrives.
void MidiDeviceGroup::RegisterInputDeviceUnlocked(MidiInputDevice* device)
{
    STLHelper::push_back_unique(mInputs, device);
    PublishInputsLocked();
    device->AddListener(this);
}

// Must not be reached from a function that a walk calls: the walk's own count would keep the wait
// below from ending.
void MidiDeviceGroup::PublishInputsLocked()
{
    // The last wait left no walk on the spare snapshot.
    InputSnapshot& next = mSnapshots[mSnapshot.load(std::memory_order_relaxed) == &mSnapshots[0] ? 1 : 0];
    next.count = std::min(mInputs.size(), kMaxPublishedInputs);
    std::copy_n(mInputs.begin(), next.count, next.inputs.begin());
    // With 40 inputs, 32 are copied and complete is false; a walk then calls nothing and its
    // caller takes the lock.
    next.complete = mInputs.size() <= kMaxPublishedInputs;
    // In sequentially consistent order, a walk is either counted before the wait below reads zero
    // or already loads the new snapshot.
    mSnapshot.store(&next, std::memory_order_seq_cst);
    // A new member's follower may hold events already.
    MidiClockSync::NoteActivity();
    // A walk is a few hundred instructions that never block.
    while (mSnapshotWalks.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void MidiDeviceGroup::UnregisterInputDevice(MidiInputDevice* device)
{
    std::shared_ptr<MidiInputDevice> released;
    {
        std::lock_guard<std::mutex> lock(mInputLock);
        STLHelper::erase_value(mInputs, device);
        PublishInputsLocked();
        auto it =
            std::find_if(mOwnedInputs.begin(), mOwnedInputs.end(),
                         [device](const std::shared_ptr<MidiInputDevice>& p) { return p.get() == device; });
        if (it != mOwnedInputs.end())
        {
            released = *it;
            mOwnedInputs.erase(it);
        }
    }
    // The group must not be called by a device it no longer lists; when
    // this was the last holder the device goes here, outside the lock.
    if (device != nullptr)
        device->RemoveListener(this);
}

void MidiDeviceGroup::RegisterOutputDevice(MidiOutputDevice* device)
{
    if (device == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mOutputLock);
    STLHelper::push_back_unique(mOutputs, device);
}

void MidiDeviceGroup::RegisterOutputDevice(const std::shared_ptr<MidiOutputDevice>& device)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> lock(mOutputLock);
    STLHelper::push_back_unique(mOwnedOutputs, device);
    STLHelper::push_back_unique(mOutputs, device.get());
}

void MidiDeviceGroup::UnregisterOutputDevice(MidiOutputDevice* device)
{
    // Declared before the lock guard and so destroyed after it: the device's destructor runs with
    // the lock released.
    std::shared_ptr<MidiOutputDevice> released;
    std::lock_guard<std::mutex> lock(mOutputLock);
    STLHelper::erase_value(mOutputs, device);
    auto it =
        std::find_if(mOwnedOutputs.begin(), mOwnedOutputs.end(),
                     [device](const std::shared_ptr<MidiOutputDevice>& p) { return p.get() == device; });
    if (it != mOwnedOutputs.end())
    {
        released = *it;
        mOwnedOutputs.erase(it);
    }
}

// Bypasses PublishMessage, since each member already runs its own clock follower and
// active-sensing watch.
void MidiDeviceGroup::HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message)
{
    NotifyListeners(device, message);
}

// Outputs are called under the lock, so none is used once its unregistration has returned; they
// must not register or unregister from here.
void MidiDeviceGroup::SendMessage(const MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mOutputLock);
        for (MidiOutputDevice* output : mOutputs)
            output->SendMessage(message);
    }
    SetLastMIDIOutTick();
}

void MidiDeviceGroup::SetLastMIDIOutTick()
{
    // The tick is stored before the flag, so a reader that sees the flag also finds a valid tick.
    mLastOutputTick.store(MidiEngineServices::GetCurrentTick());
    mOutputSent.store(true);
}

void MidiDeviceGroup::ProcessActiveSensing()
{
    if (!mOutputSent.load())
        return;
    // Ticks wrap: compare by signed difference.
    const int32_t idle = static_cast<int32_t>(static_cast<uint32_t>(MidiEngineServices::GetCurrentTick()) -
                                              static_cast<uint32_t>(mLastOutputTick.load()));
    // From 0x7FFFFFF0 to 0x800000BB the difference is 203, enough to send despite the sign change.
    // SendMessage stamps the tick anew, which spaces repeated active sensing by at least 203
    // ticks.
    if (idle >= kActiveSensingIdleTicks)
    {
        const uint8_t activeSensing = 0xFE;
        SendMessage(MidiMessage(&activeSensing, 1));
    }
}

void MidiDeviceGroup::Clear()
{
    // These outlive the lock's scope, so listeners are removed and owned devices released without
    // it.
    std::vector<MidiInputDevice*> inputs;
    std::vector<std::shared_ptr<MidiInputDevice>> ownedInputs;
    {
        std::lock_guard<std::mutex> lock(mInputLock);
        inputs.swap(mInputs);
        ownedInputs.swap(mOwnedInputs);
        PublishInputsLocked();
    }
    for (MidiInputDevice* input : inputs)
        input->RemoveListener(this);
    std::vector<std::shared_ptr<MidiOutputDevice>> ownedOutputs;
    {
        std::lock_guard<std::mutex> lock(mOutputLock);
        mOutputs.clear();
        ownedOutputs.swap(mOwnedOutputs);
    }
}

void MidiDeviceGroup::ForEachInput(const std::function<void(MidiInputDevice*)>& function)
{
    std::lock_guard<std::mutex> lock(mInputLock);
    for (MidiInputDevice* input : mInputs)
        function(input);
}

// Compares pointers without touching the device, so the one asked about need not be alive.
bool MidiDeviceGroup::HasInput(const MidiInputDevice* device) const
{
    if (device == nullptr)
        return false;
    bool found = false;
    if (WalkSnapshot([device, &found](const MidiInputDevice* input) { found = found || input == device; }))
        return found;
    std::lock_guard<std::mutex> lock(mInputLock);
    return std::find(mInputs.begin(), mInputs.end(), device) != mInputs.end();
}

std::size_t MidiDeviceGroup::GetNumInputs()
{
    std::lock_guard<std::mutex> lock(mInputLock);
    return mInputs.size();
}

std::size_t MidiDeviceGroup::GetNumOutputs()
{
    std::lock_guard<std::mutex> lock(mOutputLock);
    return mOutputs.size();
}
} // namespace Quorvane
