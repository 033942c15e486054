/*
 * Checks two jobs of the panel driver base: turning a PanelCommand message into a call of the
 * matching operation, and handing events to its listeners. The command test compares the call
 * texts that a recording driver notes. The listener test counts calls in two listeners, one of
 * which removes itself while it is being called.
 */
#include "UI/PanelDriver/PanelDriverBase.h"

#include <gtest/gtest.h>

#include "API/Message/PanelMessages.pb.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"

#include <string>
#include <vector>

using namespace Quorvane;
using namespace TavuProtocolMessage;

namespace
{
using RecordingDriver = Testing::RecordingPanelDriver;

class Listener : public PanelDriverBase::Listener
{
  public:
    Listener(PanelDriverBase& driver, bool removeSelf) : mDriver(driver), mRemoveSelf(removeSelf) {}
    void HandlePanelDriverEvent(const PanelEvent&) override
    {
        ++calls;
        if (mRemoveSelf)
            mDriver.RemoveListener(this);
    }
    int calls = 0;

  private:
    PanelDriverBase& mDriver;
    bool mRemoveSelf;
};
} // namespace

TEST(PanelCommandHandler, DispatchCallsTheAlternativesOperation)
{
    RecordingDriver driver;
    PanelCommand command;
    // With no alternative set, the dispatch must call nothing.
    driver.DispatchPanelCommand(command);
    EXPECT_TRUE(driver.Calls().empty());

    auto* text = command.mutable_set_character_display_text();
    text->set_id(1);
    text->set_brightness(64);
    text->set_text("12");
    driver.DispatchPanelCommand(command);
    // The same message is reused: choosing this alternative drops the text one, so each dispatch
    // adds exactly one call.
    command.mutable_set_led_state()->set_id(4);
    command.mutable_set_led_state()->set_state(LED_STATE_BLINK);
    command.mutable_set_led_state()->set_brightness(9);
    command.mutable_set_led_state()->set_blink_rate(LED_BLINK_RATE_NONE);
    driver.DispatchPanelCommand(command);
    auto* box = command.mutable_draw_lcd_box_fill();
    box->set_id(1);
    // Unset fields arrive as 0, so swapped arguments would show up in "box 1 0 1 0 0 1 2 0 0 5".
    box->set_round_u_r(LCD_ROUND_ON);
    box->set_color(LCD_COLOR_POSITIVE);
    box->set_x_pos(2);
    box->set_y_size(5);
    driver.DispatchPanelCommand(command);
    command.mutable_cycle_led()->set_id(3);
    command.mutable_cycle_led()->set_freq_hz_q12(4096);
    driver.DispatchPanelCommand(command);
    EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"text 12 1 64", "led 4 2 9 -1",
                                                        "box 1 0 1 0 0 1 2 0 0 5", "cycle 3 0 4096"}));
}

TEST(PanelDriverBase, ListenersAreCalledOnceAndMayLeaveDuringANotification)
{
    RecordingDriver driver;
    Listener leaving(driver, true);
    Listener staying(driver, false);
    driver.AddListener(&leaving);
    driver.AddListener(&staying);
    // Added twice on purpose: two events must still give 2 calls, not 4.
    driver.AddListener(&staying);
    PanelEvent event;
    event.mutable_switch_event()->set_switch_id(3);
    driver.NotifyEvent(event);
    driver.NotifyEvent(event);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(staying.calls, 2);
}
