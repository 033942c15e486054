#pragma once

#include "Util/DeletedAtShutdown.h"
#include "Util/ListenerList.h"
#include "Util/Singleton.h"

#include <memory>

struct libusb_context;
struct libusb_device;

namespace Quorvane
{
// Tells its listeners when any USB device arrives or leaves. Without USB
// access (no libusb, no hot-plug support) it simply never reports.
class UsbDeviceManager : public Singleton<UsbDeviceManager, true>, public DeletedAtShutdown
{
  public:
    class Listener
    {
      public:
        virtual ~Listener() = default;
        // Called on the "libusb event handler" thread; hand the work on.
        virtual void UsbDeviceAdded() = 0;
        virtual void UsbDeviceRemoved() = 0;
    };

    ~UsbDeviceManager() override;

    void AddListener(Listener* listener) { mListeners.Add(listener); }
    void RemoveListener(Listener* listener) { mListeners.Remove(listener); }

    // True while hot-plug events can arrive.
    bool IsWatching() const;

    // libusb's hot-plug callback; event 1 arrived, 2 left, others ignored.
    static int HotplugCallback(libusb_context* context, libusb_device* device, int event, void* userData);

    class Pimpl;

  private:
    friend class Singleton<UsbDeviceManager, true>;
    UsbDeviceManager();

    ListenerList<Listener> mListeners;
    std::unique_ptr<Pimpl> mPimpl;
};
} // namespace Quorvane
