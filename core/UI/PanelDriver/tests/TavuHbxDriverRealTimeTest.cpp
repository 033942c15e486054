#include "UI/PanelDriver/TavuHbxDriver.h"

#include <gtest/gtest.h>

#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"

#include <vector>

using namespace Quorvane;
using namespace TavuProtocolMessage;
using Bytes = std::vector<uint8_t>;

// The driver waits a while before each reopening, so this runs on the clock.
TEST(TavuHbxDriverRealTime, FailedWritesStopOutputAndAReopenedDeviceComesBack)
{
    Testing::PanelDevicePeer peer;
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver owned(nullptr, &preferences, nullptr);
    TavuHbxDriver* driver = &owned;
    ASSERT_TRUE(driver->Open());
    ASSERT_TRUE(peer.Accept());
    peer.Disconnect();
    for (int i = 0; i < 11; ++i)
    {
        driver->SetLedState(1, LED_STATE_ON, 1, LED_BLINK_RATE_NONE);
        driver->RunJob();
    }
    EXPECT_EQ(driver->GetWriteErrorCount(), 11);
    driver->SetLedState(1, LED_STATE_ON, 1, LED_BLINK_RATE_NONE); // dropped
    driver->RunJob();                                             // stops output, closes the device
    // The device returns; after the back-off the driver reconnects.
    bool reconnected = false;
    for (int i = 0; i < 400 && !reconnected; ++i)
    {
        driver->RunJob();
        reconnected = driver->GetWriteErrorCount() == 0;
        if (!reconnected)
            usleep(1000);
    }
    ASSERT_TRUE(reconnected);
    ASSERT_TRUE(peer.Accept());
    driver->SetLedState(2, LED_STATE_ON, 1, LED_BLINK_RATE_NONE);
    driver->RunJob();
    EXPECT_EQ(peer.Receive(), (Bytes{0, 0, 0, 2, 0, 0, 1, 2}));
}
