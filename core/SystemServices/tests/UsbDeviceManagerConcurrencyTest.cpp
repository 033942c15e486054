/*
 * Calls the hotplug callback by hand, with null context and device, so that no USB hardware is
 * needed. An arrival and a departure must each count once at the listener. Once removed, the
 * listener must hear nothing more.
 */
#include <gtest/gtest.h>

#include "SystemServices/UsbDeviceManager.h"

#include <libusb.h>

#include <atomic>

namespace Quorvane
{
namespace
{
struct CountingListener : UsbDeviceManager::Listener
{
    void UsbDeviceAdded() override { ++added; }
    void UsbDeviceRemoved() override { ++removed; }
    std::atomic<int> added{0};
    std::atomic<int> removed{0};
};

// Runs wherever libusb works or not: a container without USB gives no
// events and no error, and the event thread stops with the manager.
TEST(UsbDeviceManagerConcurrencyTest, HotplugEventsReachListenersAndOthersNobody)
{
    UsbDeviceManager* manager = UsbDeviceManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    CountingListener listener;
    manager->AddListener(&listener);

    UsbDeviceManager::HotplugCallback(nullptr, nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, manager);
    UsbDeviceManager::HotplugCallback(nullptr, nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, manager);
    // In libusb 3 is the arrived and left bits together and 0 is neither. Both must leave the
    // counters alone, and returning 0 keeps a callback registered.
    EXPECT_EQ(UsbDeviceManager::HotplugCallback(nullptr, nullptr, 3, manager), 0);
    EXPECT_EQ(UsbDeviceManager::HotplugCallback(nullptr, nullptr, 0, manager), 0);
    EXPECT_EQ(listener.added.load(), 1);
    EXPECT_EQ(listener.removed.load(), 1);

    manager->RemoveListener(&listener);
    UsbDeviceManager::HotplugCallback(nullptr, nullptr, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, manager);
    EXPECT_EQ(listener.added.load(), 1);

    // Comes last, because no later GetInstance call gets a manager back.
    delete manager;
    EXPECT_EQ(UsbDeviceManager::GetInstance(), nullptr) << "never created twice";
}
} // namespace
} // namespace Quorvane
