/*
 * Carries MIDI messages from input ports to listeners and hands out port devices by name. A
 * published message reaches the listeners, then the clock follower, then the active-sensing timer.
 * A device type keeps the scanned names under one mutex and weak references to its devices under
 * another; a dying device calls back into its type to drop its entry, so the type must outlive its
 * devices. The parameter descriptors translate between port index and name, and follow the type's
 * change messages.
 */
#include "MIDI/MidiDevice.h"

#include "MIDI/MidiDeviceParameterDescriptor.h"
#include "MIDI/MidiEngineServices.h"

#include <algorithm>

namespace Quorvane
{
// ---- input devices ----

MidiInputDevice::MidiInputDevice(MidiDeviceType* type, const std::string& name)
    : mDeviceType(type), mName(name)
{
    mClockSync.Initialize(18.0, 500.0);
}

// Stops the timer before the members its callback uses are destroyed. A device without a type has
// no entry to drop.
MidiInputDevice::~MidiInputDevice()
{
    StopTimer();
    if (mDeviceType != nullptr)
        mDeviceType->ForgetInputDevice(mName);
}

void MidiInputDevice::NotifyListeners(MidiInputDevice* source, const MidiMessage& message)
{
    mListeners.Notify([source, &message](Listener* listener)
                      { listener->HandleMidiMessage(source, message); });
}

void MidiInputDevice::PublishMessage(MidiInputDevice* source, const MidiMessage& message)
{
    NotifyListeners(source, message);
    const uint8_t status = message.GetStatusByte();
    if (status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC)
        mClockSync.HandleEvent(status);
    HandleActiveSensing(message);
}

// Each message starts the timer, but only 0xFE arms the release: a sender without active sensing
// may fall silent without consequence.
void MidiInputDevice::HandleActiveSensing(const MidiMessage& message)
{
    StartTimer(kActiveSensingTimeoutMs);
    if (message.GetStatusByte() == 0xFE)
        mActiveSensingSeen.store(true);
}

void MidiInputDevice::TimerCallback()
{
    // Without active sensing there is nothing to watch until a message comes.
    StopTimerInternal(false);
    // Reading and clearing the flag in one step gives one release per silence. The messages
    // published below start the timer again, but none is 0xFE, so the next time-out ends here
    // unless the sender has come back.
    if (!mActiveSensingSeen.exchange(false))
        return;
    // Three controllers on 16 channels make 48 messages: all sound off (120), all notes off (123),
    // reset all controllers (121).
    for (int channel = 1; channel <= 16; ++channel)
    {
        PublishMessage(this, MidiMessage::ControlChange(channel, 120, 0));
        PublishMessage(this, MidiMessage::ControlChange(channel, 123, 0));
        PublishMessage(this, MidiMessage::ControlChange(channel, 121, 0));
    }
}

ThreadPool* MidiInputDevice::GetThreadPool()
{
    return MidiEngineServices::GetHighPriorityThreadPool();
}

// ---- output devices ----

MidiOutputDevice::MidiOutputDevice(MidiDeviceType* type, const std::string& name)
    : mDeviceType(type), mName(name)
{
}

MidiOutputDevice::~MidiOutputDevice()
{
    if (mDeviceType != nullptr)
        mDeviceType->ForgetOutputDevice(mName);
}

// ---- device types ----

MidiDeviceType::MidiDeviceType(const char* name)
    : mName(name), mInputDescriptorName(std::string(name) + " Input"),
      mOutputDescriptorName(std::string(name) + " Output"),
      mInputDescriptor(
          std::make_unique<MidiDeviceParameterDescriptor<true>>(mInputDescriptorName.c_str(), this)),
      mOutputDescriptor(
          std::make_unique<MidiDeviceParameterDescriptor<false>>(mOutputDescriptorName.c_str(), this))
{
}

// Defined here, where the descriptors that the unique_ptrs delete are complete types. They go
// before the ChangeBroadcaster base, from which their destructors still unregister.
MidiDeviceType::~MidiDeviceType() = default;

// Order counts as well as content, because ports are addressed by index: the same names rearranged
// are a change.
bool MidiDeviceType::ScanForDevices()
{
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    DoScanForDevices(inputNames, outputNames);
    {
        std::lock_guard<std::mutex> lock(mNamesLock);
        if (inputNames == mInputNames && outputNames == mOutputNames)
            return false;
        mInputNames.swap(inputNames);
        mOutputNames.swap(outputNames);
    }
    // Sent after the lock is released: a listener that reads the names in its callback takes
    // mNamesLock, which is not recursive.
    SendChangeMessage();
    return true;
}

// mDevicesLock is held from lookup to insertion, so two callers asking for one name share one
// device. DoCreateInputDevice runs under it and must not call the Create methods or destroy a
// device of this type, which take the same lock.
std::shared_ptr<MidiInputDevice> MidiDeviceType::CreateInputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mDevicesLock);
    auto it = mInputDevices.find(name);
    if (it != mInputDevices.end())
    {
        if (std::shared_ptr<MidiInputDevice> live = it->second.lock())
            return live;
    }
    std::shared_ptr<MidiInputDevice> device(DoCreateInputDevice(name));
    // Overwrites an expired entry. A failed creation stores nothing and returns an empty pointer,
    // so the next call tries again.
    if (device)
        mInputDevices[name] = device;
    return device;
}

std::shared_ptr<MidiOutputDevice> MidiDeviceType::CreateOutputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mDevicesLock);
    auto it = mOutputDevices.find(name);
    if (it != mOutputDevices.end())
    {
        if (std::shared_ptr<MidiOutputDevice> live = it->second.lock())
            return live;
    }
    std::shared_ptr<MidiOutputDevice> device(DoCreateOutputDevice(name));
    if (device)
        mOutputDevices[name] = device;
    return device;
}

MidiOutputDevice* MidiDeviceType::DoCreateOutputDevice(const std::string&)
{
    return nullptr;
}

// A device going away may already have a successor under its name; that
// entry stays.
void MidiDeviceType::ForgetInputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mDevicesLock);
    auto it = mInputDevices.find(name);
    // When the last shared_ptr goes, the weak entry expires before the destructor gets here, so
    // the device's own entry passes this test.
    if (it != mInputDevices.end() && it->second.expired())
        mInputDevices.erase(it);
}

void MidiDeviceType::ForgetOutputDevice(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mDevicesLock);
    auto it = mOutputDevices.find(name);
    if (it != mOutputDevices.end() && it->second.expired())
        mOutputDevices.erase(it);
}

std::vector<std::string> MidiDeviceType::GetInputNames() const
{
    std::lock_guard<std::mutex> lock(mNamesLock);
    return mInputNames;
}

std::vector<std::string> MidiDeviceType::GetOutputNames() const
{
    std::lock_guard<std::mutex> lock(mNamesLock);
    return mOutputNames;
}

int MidiDeviceType::GetNumNames(bool input) const
{
    std::lock_guard<std::mutex> lock(mNamesLock);
    return static_cast<int>((input ? mInputNames : mOutputNames).size());
}

std::string MidiDeviceType::GetName(bool input, int index) const
{
    std::lock_guard<std::mutex> lock(mNamesLock);
    const std::vector<std::string>& names = input ? mInputNames : mOutputNames;
    return (index >= 0 && index < static_cast<int>(names.size())) ? names[index] : std::string();
}

int MidiDeviceType::IndexOfName(bool input, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mNamesLock);
    const std::vector<std::string>& names = input ? mInputNames : mOutputNames;
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// ---- port descriptors ----

template <bool Input>
MidiDeviceParameterDescriptor<Input>::MidiDeviceParameterDescriptor(const char* name, MidiDeviceType* type)
    : IntParameterDescriptor(name), mDeviceType(type)
{
    if (mDeviceType != nullptr)
        mDeviceType->AddChangeListener(this);
}

template <bool Input> MidiDeviceParameterDescriptor<Input>::~MidiDeviceParameterDescriptor()
{
    if (mDeviceType != nullptr)
        mDeviceType->RemoveChangeListener(this);
}

// The highest index: 2 for three ports, and -1, which reads as "None", when no port is listed.
template <bool Input> int MidiDeviceParameterDescriptor<Input>::GetMaxValue() const
{
    return (mDeviceType != nullptr ? mDeviceType->GetNumNames(Input) : 0) - 1;
}

template <bool Input>
std::string MidiDeviceParameterDescriptor<Input>::ConvertValueToText(const ParameterValue& value) const
{
    const int index = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
    if (index < 0)
        return "None";
    return mDeviceType != nullptr ? mDeviceType->GetName(Input, index) : std::string();
}

template <bool Input>
ParameterValue MidiDeviceParameterDescriptor<Input>::ConvertTextToValue(const std::string& text) const
{
    return ParameterValue(
        static_cast<int32_t>(mDeviceType != nullptr ? mDeviceType->IndexOfName(Input, text) : -1));
}

// Stores the name, since a rescan can move ports: with A and B listed, 1 is stored as B, and if a
// later scan gives C, A, B it loads as 2. A name no longer listed loads as -1.
template <bool Input>
ParameterValue MidiDeviceParameterDescriptor<Input>::ConvertValueToStorage(const ParameterValue& value) const
{
    return ParameterValue(ConvertValueToText(value));
}

template <bool Input>
ParameterValue
MidiDeviceParameterDescriptor<Input>::ConvertValueFromStorage(const ParameterValue& stored) const
{
    return ConvertTextToValue(stored.IsString() ? stored.GetString() : std::string());
}

template <bool Input> void MidiDeviceParameterDescriptor<Input>::ChangeListenerCallback(ChangeBroadcaster*)
{
    NotifyDescriptorChanged();
}

// The member bodies are defined in this file, so both versions are instantiated here for other
// files to link against.
template class MidiDeviceParameterDescriptor<true>;
template class MidiDeviceParameterDescriptor<false>;
} // namespace Quorvane
