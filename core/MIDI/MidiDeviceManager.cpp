/*
 * Keeps the registered MIDI device types behind one mutex and hands out raw pointers to them, with
 * a port-less dummy as the default until a registration replaces it. The two USB notifications
 * don't scan; they start a timer, and its callback rescans the types that want it.
 */
#include "MIDI/MidiDeviceManager.h"

namespace Quorvane
{
namespace
{
// The default until a real type is registered: no ports.
class DummyMidiDeviceType : public MidiDeviceType
{
  public:
    DummyMidiDeviceType() : MidiDeviceType("Dummy") {}

  protected:
    void DoScanForDevices(std::vector<std::string>&, std::vector<std::string>&) override {}
    MidiInputDevice* DoCreateInputDevice(const std::string&) override { return nullptr; }
};
} // namespace

MidiDeviceManager::MidiDeviceManager()
    : mDummyType(std::make_unique<DummyMidiDeviceType>()), mDefaultType(mDummyType.get())
{
}

MidiDeviceManager::~MidiDeviceManager()
{
    // Stopped before the types are destroyed, because TimerCallback walks them.
    StopTimer();
    std::lock_guard<std::mutex> lock(mTypesLock);
    mDefaultType = nullptr;
    mDeviceTypes.clear();
    mDummyType.reset();
}

void MidiDeviceManager::RegisterDeviceType(MidiDeviceType* type, bool makeDefault)
{
    if (type == nullptr)
        return;
    // Scanned before it enters the list and outside mTypesLock, so nobody can get the type from
    // here until its first scan has returned.
    type->ScanForDevices();
    std::lock_guard<std::mutex> lock(mTypesLock);
    mDeviceTypes.emplace_back(type);
    if (makeDefault)
        mDefaultType = type;
    // The USB device manager would call UsbDeviceAdded/Removed; no type of
    // this system asks for it, the raw-MIDI type watches its own devices.
    if (!mListeningToUsb && type->ShouldRescanOnUsbDeviceHotplug())
        mListeningToUsb = true;
}

MidiDeviceType* MidiDeviceManager::GetDefaultDeviceType() const
{
    std::lock_guard<std::mutex> lock(mTypesLock);
    return mDefaultType;
}

std::vector<MidiDeviceType*> MidiDeviceManager::GetDeviceTypes() const
{
    std::lock_guard<std::mutex> lock(mTypesLock);
    std::vector<MidiDeviceType*> types;
    for (const auto& type : mDeviceTypes)
        types.push_back(type.get());
    return types;
}

void MidiDeviceManager::UsbDeviceAdded()
{
    StartTimer(kUsbAddedRescanDelayMs);
}

void MidiDeviceManager::UsbDeviceRemoved()
{
    StartTimer(kUsbRemovedRescanDelayMs);
}

void MidiDeviceManager::TimerCallback()
{
    StopTimerInternal(false);
    // GetDeviceTypes returns a copy of the list, so mTypesLock is not held while the scans run.
    for (MidiDeviceType* type : GetDeviceTypes())
    {
        if (type->ShouldRescanOnUsbDeviceHotplug())
            type->ScanForDevices();
    }
}
} // namespace Quorvane
