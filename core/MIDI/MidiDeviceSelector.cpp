/*
 * Ties an index-valued parameter to the device that is open under that index. A value change
 * arrives in ObjectValueChanged, which notes the port name and has the subclass create or drop its
 * device. A change of the port list arrives in ChangeListenerCallback, which turns the remembered
 * name back into an index and sets it as the value. Subclasses call Start in their constructor and
 * Stop in their destructor, because these callbacks end in their DoCreateDevice.
 */
#include "MIDI/MidiDeviceSelector.h"

#include "MIDI/MidiDeviceParameterDescriptor.h"

namespace Quorvane
{
namespace
{
const ParameterDescriptor* InputDescriptor(MidiDeviceType* type)
{
    // Without a device type the shared dummy descriptor is used, so the base class gets a valid
    // descriptor either way.
    return type != nullptr ? static_cast<const ParameterDescriptor*>(&type->GetInputDescriptor())
                           : &IntParameterDescriptor::sDummyInstance.Get();
}

const ParameterDescriptor* OutputDescriptor(MidiDeviceType* type)
{
    return type != nullptr ? static_cast<const ParameterDescriptor*>(&type->GetOutputDescriptor())
                           : &IntParameterDescriptor::sDummyInstance.Get();
}
} // namespace

MidiDeviceSelectorBase::MidiDeviceSelectorBase(const char* name, MidiDeviceType* type,
                                               const ParameterDescriptor* descriptor)
    : mDeviceType(type)
{
    InitializeValue(name, descriptor, ParameterValue(-1), Object::Enabled);
}

MidiDeviceSelectorBase::~MidiDeviceSelectorBase()
{
    // The subclass destructors have already stopped it; mStarted turns this second call into a
    // no-op.
    Stop();
}

void MidiDeviceSelectorBase::Start()
{
    if (mStarted)
        return;
    mStarted = true;
    if (mDeviceType != nullptr)
        mDeviceType->AddChangeListener(this);
    Object::AddListener(this);
}

void MidiDeviceSelectorBase::Stop()
{
    if (!mStarted)
        return;
    mStarted = false;
    Object::RemoveListener(this);
    if (mDeviceType != nullptr)
        mDeviceType->RemoveChangeListener(this);
}

void MidiDeviceSelectorBase::ObjectValueChanged(Object*)
{
    const int index = GetInt();
    // While mResolving is set, the index was derived from the name, so the name is kept. A
    // vanished port gives -1, and converting that to text would overwrite the name needed to find
    // the port again.
    if (!mResolving)
        mSelectedName = GetParameterDescriptor()->ConvertValueToText(ParameterValue(index));
    if (index >= 0)
        DoCreateDevice(mSelectedName.c_str());
    else
        DoCreateDevice(nullptr);
}

void MidiDeviceSelectorBase::ChangeListenerCallback(ChangeBroadcaster*)
{
    if (mSelectedName.empty())
        return;
    // The port keeps its name across the change; a missing one shows -1 and
    // is selected again when it reappears.
    const ParameterValue found = GetParameterDescriptor()->ConvertTextToValue(mSelectedName);
    const int index = found.GetType() == ParameterValue::TypeInt32 ? found.GetInt32() : 0;
    mResolving = true;
    SetValue(ParameterValue(index), ChangeTypeInternal, false);
    mResolving = false;
}

MidiInputSelector::MidiInputSelector(const char* name, MidiDeviceType* type)
    : MidiDeviceSelectorBase(name, type, InputDescriptor(type))
{
    Start();
}

MidiInputSelector::~MidiInputSelector()
{
    // Stopped first, so that a late value or list change can't select a device again. The null
    // call then takes this object off the current device's listeners.
    Stop();
    DoCreateDevice(nullptr);
}

void MidiInputSelector::DoCreateDevice(const char* name)
{
    std::shared_ptr<MidiInputDevice> device =
        (name != nullptr && GetDeviceType() != nullptr) ? GetDeviceType()->CreateInputDevice(name) : nullptr;
    std::shared_ptr<MidiInputDevice> previous;
    {
        std::lock_guard<std::mutex> lock(mDeviceLock);
        // Selecting the same device again, or none twice, leaves the listener registration as it
        // is.
        if (device == mSelected)
            return;
        previous = mSelected;
        mSelected = device;
    }
    // The listener calls run after mDeviceLock is released; the two local pointers keep both
    // devices alive until then.
    if (previous)
        previous->RemoveListener(this);
    if (device)
        device->AddListener(this);
}

std::shared_ptr<MidiInputDevice> MidiInputSelector::GetSelectedDevice() const
{
    std::lock_guard<std::mutex> lock(mDeviceLock);
    return mSelected;
}

void MidiInputSelector::HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message)
{
    const MidiMessage copy(message);
    mListeners.Notify([device, &copy](MidiInputDevice::Listener* listener)
                      { listener->HandleMidiMessage(device, copy); });
}

MidiOutputSelector::MidiOutputSelector(const char* name, MidiDeviceType* type)
    : MidiDeviceSelectorBase(name, type, OutputDescriptor(type))
{
    Start();
}

MidiOutputSelector::~MidiOutputSelector()
{
    Stop();
}

void MidiOutputSelector::DoCreateDevice(const char* name)
{
    std::shared_ptr<MidiOutputDevice> device =
        (name != nullptr && GetDeviceType() != nullptr) ? GetDeviceType()->CreateOutputDevice(name) : nullptr;
    // The device is created before the lock is taken, so GetSelectedDevice never waits for a port
    // to be created.
    std::lock_guard<std::mutex> lock(mDeviceLock);
    mSelected = device;
}

std::shared_ptr<MidiOutputDevice> MidiOutputSelector::GetSelectedDevice() const
{
    std::lock_guard<std::mutex> lock(mDeviceLock);
    return mSelected;
}
} // namespace Quorvane
