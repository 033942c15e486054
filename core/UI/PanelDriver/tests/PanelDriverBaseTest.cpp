#include "UI/PanelDriver/PanelDriverBase.h"

#include <gtest/gtest.h>

#include "API/Message/PanelMessages.pb.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"

#include <string>
#include <vector>

using namespace Quorvane;
using namespace TavuProtocolMessage;

namespace
{
// Records each command as text.
class RecordingDriver : public PanelDriverBase
{
  public:
    void SetLedState(int id, LedState state, int brightness, LedBlinkRate rate) override
    {
        Add("led", {id, state, brightness, rate});
    }
    void AllLedOff() override { Add("all off", {}); }
    void SetLedBarValue(int line, LedBarType type, int value) override { Add("bar", {line, type, value}); }
    void SetLedBarBehavior(LedBarType type) override { Add("behaviour", {type}); }
    void SetVolumeLedValue(int id, int value) override { Add("volume", {id, value}); }
    void SetCharacterDisplayText(int id, const char* text, int brightness) override
    {
        Add(std::string("text ") + text, {id, brightness});
    }
    void RequestSwitchStatus(int id) override { Add("switch", {id}); }
    void RequestAnalogValue(int channel) override { Add("analog", {channel}); }
    void RequestAudioEventStatus(AudioEvent::Type type) override { Add("audio", {type}); }
    void CycleLed(int id, CycleLedPattern pattern, int frequency) override
    {
        Add("cycle", {id, pattern, frequency});
    }
    void DrawLcdDisplayString(int id, DrawLcdForm form, DrawLcdColor color, DrawLcdFont font, int x, int y,
                              int w, int h, const char* text) override
    {
        Add(std::string("string ") + text, {id, form, color, font, x, y, w, h});
    }
    void DrawLcdBoxFill(int id, DrawLcdRound a, DrawLcdRound b, DrawLcdRound c, DrawLcdRound d,
                        DrawLcdColor color, int x, int y, int w, int h) override
    {
        Add("box", {id, a, b, c, d, color, x, y, w, h});
    }
    void DrawLcdSetContrast(int id, int contrast) override { Add("contrast", {id, contrast}); }

    std::vector<std::string> calls;

  private:
    void Add(std::string name, std::initializer_list<int> arguments)
    {
        for (int a : arguments)
            name += " " + std::to_string(a);
        calls.push_back(name);
    }
};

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
    driver.DispatchPanelCommand(command);
    EXPECT_TRUE(driver.calls.empty());

    auto* text = command.mutable_set_character_display_text();
    text->set_id(1);
    text->set_brightness(64);
    text->set_text("12");
    driver.DispatchPanelCommand(command);
    command.mutable_set_led_state()->set_id(4);
    command.mutable_set_led_state()->set_state(LED_STATE_BLINK);
    command.mutable_set_led_state()->set_brightness(9);
    command.mutable_set_led_state()->set_blink_rate(LED_BLINK_RATE_NONE);
    driver.DispatchPanelCommand(command);
    auto* box = command.mutable_draw_lcd_box_fill();
    box->set_id(1);
    box->set_upper_right(LCD_ROUND_ON);
    box->set_color(LCD_COLOR_POSITIVE);
    box->set_x(2);
    box->set_height(5);
    driver.DispatchPanelCommand(command);
    command.mutable_cycle_led()->set_id(3);
    command.mutable_cycle_led()->set_frequency(4096);
    driver.DispatchPanelCommand(command);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"text 12 1 64", "led 4 2 9 -1",
                                                      "box 1 0 1 0 0 1 2 0 0 5", "cycle 3 0 4096"}));
}

TEST(PanelDriverBase, ListenersAreCalledOnceAndMayLeaveDuringANotification)
{
    RecordingDriver driver;
    Listener leaving(driver, true);
    Listener staying(driver, false);
    driver.AddListener(&leaving);
    driver.AddListener(&staying);
    driver.AddListener(&staying);
    PanelEvent event;
    event.mutable_switch_event()->set_switch_id(3);
    driver.NotifyEvent(event);
    driver.NotifyEvent(event);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(staying.calls, 2);
}
