#include "HeapCallCounter.h"

#include <gtest/gtest.h>

#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

#include <string>
#include <vector>

using namespace Quorvane;
using namespace TavuProtocolMessage;

namespace
{
// Counts without keeping, as a listener on the polling thread must.
class CountingListener : public PanelDriverBase::Listener
{
  public:
    void HandlePanelDriverEvent(const PanelEvent& event) override
    {
        ++count;
        parameterBytes += static_cast<int>(event.sensor_calibration_event().parameter().size());
    }
    int count = 0;
    int parameterBytes = 0;
};

// Every kind of event record, 256 bytes in all: one pass reads them at once.
std::vector<uint8_t> EveryKindOfEvent()
{
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const std::vector<uint8_t>& record)
    { bytes.insert(bytes.end(), record.begin(), record.end()); };
    for (int i = 0; i < 3; ++i)
    {
        add(Testing::EventRecord(1, 0, 0, static_cast<uint8_t>(60 + i), 40));
        add(Testing::EventRecord(2, 0, 0, static_cast<uint8_t>(60 + i), 40));
        add(Testing::EventRecord(1, 0, 0x9F, static_cast<uint8_t>(30 + i), 20));
        add(Testing::EventRecord(3, 0, 0, 0, static_cast<uint8_t>(i)));
        add(Testing::EventRecord(5, 0, 0, 0, static_cast<uint8_t>(i)));
        add(Testing::EventRecord(6, 0, 0, 2, 0xFD));
        add(Testing::EventRecord(11, 0, 4, 0x03, 0xFF));
    }
    add(Testing::EventRecord(12, 0, 0, 0, 0x21));
    add(Testing::EventRecord(13, 0, 0, 1, 9));
    add(Testing::EventRecord(15, 0, 0, 0, 2));
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

void QueueCommandsOfEveryShape(TavuHbxDriver& driver)
{
    for (int i = 0; i < 12; ++i)
        driver.SetLedState(i, LED_STATE_ON, 100, LED_BLINK_RATE_NONE);
    driver.SetCharacterDisplayText(1, "ab", 127);
    driver.DrawLcdDisplayString(0, LCD_FORM_LEFT, LCD_COLOR_POSITIVE, LCD_FONT_MONO_SCAPE, 0, 0, 10, 10,
                                "a text that is longer");
    driver.DrawLcdSetContrast(0, 20);
    TavuHbxDriver::SetSensorCalibrationParameter(1, std::string(64, 'x'));
}
} // namespace

TEST(PanelDriverAllocationTest, PollingPassesMakeNoHeapCall)
{
    Testing::PanelDevicePeer peer;
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    CountingListener listener;
    driver.AddListener(&listener);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    const std::vector<uint8_t> events = EveryKindOfEvent();
    ASSERT_EQ(events.size(), 256u);

    long heapCalls = 0;
    std::size_t written = 0;
    for (int round = 0; round < 20; ++round)
    {
        peer.Send(events);
        QueueCommandsOfEveryShape(driver);
        Testing::StartCountingHeapCalls();
        for (int pass = 0; pass < 4; ++pass)
            driver.RunJob();
        heapCalls += Testing::StopCountingHeapCalls();
        written += peer.Receive().size();
    }
    EXPECT_EQ(heapCalls, 0);
    EXPECT_EQ(listener.count, 20 * 24);
    EXPECT_EQ(listener.parameterBytes, 20 * 64);
    // 12 LEDs, one 7-segment record, a 30-byte string, a 10-byte contrast
    // record and the 72-byte calibration record, every round.
    EXPECT_EQ(written, 20u * (12 * 8 + 8 + 30 + 10 + 72));
}

TEST(PanelDriverAllocationTest, EventsCopiedOnTheHeapWhenNestedStillReachEveryListener)
{
    // A listener that makes its driver notify again while being notified:
    // the inner notification cannot use the kept copies.
    class Reentrant : public PanelDriverBase::Listener
    {
      public:
        explicit Reentrant(TavuHbxDriver& driver) : mDriver(driver) {}
        void HandlePanelDriverEvent(const PanelEvent& event) override
        {
            seen.push_back(event.switch_event().switch_id());
            if (event.switch_event().switch_id() == 1)
            {
                PanelEvent inner;
                inner.mutable_switch_event()->set_switch_id(2);
                mDriver.NotifyEvent(inner);
            }
            // The outer copy is untouched by the inner notification.
            seen.push_back(event.switch_event().switch_id());
        }
        std::vector<int> seen;

      private:
        TavuHbxDriver& mDriver;
    };
    Quorvane::SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    Reentrant listener(driver);
    driver.AddListener(&listener);
    PanelEvent outer;
    outer.mutable_switch_event()->set_switch_id(1);
    driver.NotifyEvent(outer);
    EXPECT_EQ(listener.seen, (std::vector<int>{1, 2, 2, 1}));
}
