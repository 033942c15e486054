#pragma once

#include "MIDI/MidiDevice.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/SharedThreadTimer.h"
#include "Util/Singleton.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Quorvane
{
// Owns the MIDI device types; the default type is "the" port type that
// panels and drivers offer. Types that ask for it are rescanned after USB
// hot-plug (a while after the event, once the device settled).
class MidiDeviceManager : public SharedThreadTimer,
                          public DeletedAtShutdown,
                          public Singleton<MidiDeviceManager, true>
{
  public:
    static constexpr int kUsbAddedRescanDelayMs = 3000;
    static constexpr int kUsbRemovedRescanDelayMs = 1000;

    ~MidiDeviceManager() override;

    // Scans the type, takes ownership and, when asked, makes it the default.
    void RegisterDeviceType(MidiDeviceType* type, bool makeDefault);
    MidiDeviceType* GetDefaultDeviceType() const;
    std::vector<MidiDeviceType*> GetDeviceTypes() const;
    bool IsListeningToUsb() const { return mListeningToUsb; }

    // From the USB device manager.
    void UsbDeviceAdded();
    void UsbDeviceRemoved();

  protected:
    void TimerCallback() override;

  private:
    friend class Singleton<MidiDeviceManager, true>;
    MidiDeviceManager();

    bool mListeningToUsb = false;
    mutable std::mutex mTypesLock;
    std::vector<std::unique_ptr<MidiDeviceType>> mDeviceTypes;
    std::unique_ptr<MidiDeviceType> mDummyType;
    MidiDeviceType* mDefaultType;
};
} // namespace Quorvane
