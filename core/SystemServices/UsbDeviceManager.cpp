/*
 * Passes libusb's hot-plug events on to the listeners. The inner class owns the libusb context and
 * a thread that keeps handling events; libusb calls back on that thread, and the static callback
 * finds the manager through the user data pointer. If libusb or the registration fails, no thread
 * starts and the manager stays silent.
 */
#include "SystemServices/UsbDeviceManager.h"

#include "Util/Thread.h"

#include <libusb.h>

namespace Quorvane
{
class UsbDeviceManager::Pimpl : public Thread
{
  public:
    explicit Pimpl(UsbDeviceManager* owner) : Thread("libusb event handler")
    {
        if (libusb_init(&mContext) != LIBUSB_SUCCESS)
        {
            // Null tells the destructor that there is nothing to release.
            mContext = nullptr;
            return;
        }
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        // With no enumerate flag, devices already plugged in are not reported, only later changes.
        const int result = libusb_hotplug_register_callback(
            mContext, static_cast<libusb_hotplug_event>(events), static_cast<libusb_hotplug_flag>(0),
            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &Callback, owner,
            &mHandle);
        // The context stays open here and is released by the destructor.
        if (result != LIBUSB_SUCCESS)
            return;
        mRegistered = true;
        StartThread(5, SchedulingPolicy::OTHER);
    }

    ~Pimpl() override
    {
        if (mContext == nullptr)
            return;
        if (mRegistered)
            libusb_hotplug_deregister_callback(mContext, mHandle);
        // Run uses the context, so the thread has to stop before libusb_exit frees it.
        StopThread(1000);
        libusb_exit(mContext);
    }

    bool IsWatching() const { return mRegistered && IsThreadRunning(); }

  protected:
    void Run() override
    {
        // A bounded wait lets the thread see its stop request promptly.
        timeval timeout{0, 100000};
        try
        {
            while (!IsStopRequested())
                libusb_handle_events_timeout_completed(mContext, &timeout, nullptr);
        }
        catch (...)
        {
        }
    }

  private:
    static int LIBUSB_CALL Callback(libusb_context* context, libusb_device* device,
                                    libusb_hotplug_event event, void* userData)
    {
        return UsbDeviceManager::HotplugCallback(context, device, static_cast<int>(event), userData);
    }

    libusb_context* mContext = nullptr;
    libusb_hotplug_callback_handle mHandle = 0;
    bool mRegistered = false;
};

UsbDeviceManager::UsbDeviceManager() : mPimpl(std::make_unique<Pimpl>(this)) {}

UsbDeviceManager::~UsbDeviceManager()
{
    // The callback walks mListeners, so the event thread goes first, while that list still exists.
    mPimpl.reset();
}

bool UsbDeviceManager::IsWatching() const
{
    return mPimpl != nullptr && mPimpl->IsWatching();
}

int UsbDeviceManager::HotplugCallback(libusb_context*, libusb_device*, int event, void* userData)
{
    auto* manager = static_cast<UsbDeviceManager*>(userData);
    if (manager == nullptr)
        return 0;
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        manager->mListeners.Notify([](Listener* listener) { listener->UsbDeviceAdded(); });
    else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        manager->mListeners.Notify([](Listener* listener) { listener->UsbDeviceRemoved(); });
    // Zero keeps the callback registered; libusb drops it on 1.
    return 0;
}
} // namespace Quorvane
