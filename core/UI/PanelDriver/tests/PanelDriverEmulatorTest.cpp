/*
 * Drives the emulated panel on a clock held by the test and compares the events and LED outputs
 * that come out. The clocked emulator is its own listener, so an event goes from a Notify call
 * through the driver and back into its text list. Emulated switches and LEDs enter themselves in
 * the emulator when built, after which commands find them by id. LED timers are expired by hand,
 * so the tests measure time in numbers and never wait.
 */
#include "UI/PanelDriver/PanelDriverEmulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace
{
// An emulator on a clock the test moves; events are noted as short texts.
class ClockedEmulator : public PanelDriverEmulator, public PanelDriverBase::Listener
{
  public:
    ClockedEmulator() { AddListener(this); }
    // The body runs before the base classes are destroyed, so the listener list still exists when
    // this object leaves it.
    ~ClockedEmulator() override { RemoveListener(this); }

    void HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent& event) override
    {
        if (event.has_encoder_event())
            events.push_back("encoder " + std::to_string(event.encoder_event().encoder_id()) + " " +
                             std::to_string(event.encoder_event().value()));
        else if (event.has_switch_event())
            events.push_back("switch " + std::to_string(event.switch_event().switch_id()) + " " +
                             std::to_string(event.switch_event().type()));
        else if (event.has_analog_value_event())
            events.push_back("analog " + std::to_string(event.analog_value_event().channel()) + " " +
                             std::to_string(event.analog_value_event().value()));
        else if (event.has_keyboard_event())
            events.push_back("key " + std::to_string(event.keyboard_event().note()) + " " +
                             std::to_string(event.keyboard_event().velocity()) + " " +
                             std::to_string(event.keyboard_event().type()));
    }

    // Milliseconds. It moves only when a test adds to it, so the distance between two calls is
    // exact.
    uint32_t now = 1000;
    std::vector<std::string> events;

  protected:
    uint32_t GetMillisecondCounter() const override { return now; }
};

class EmulatedSwitch : public PanelDriverEmulator::Switch
{
  public:
    EmulatedSwitch(PanelDriverEmulator* emulator, int id) : Switch(emulator), mId(id)
    {
        // By now mId is set and the override of GetSwitchID is in force, so the emulator may ask
        // for the id during this call.
        emulator->AddSwitch(this);
    }
    int GetSwitchID() const override { return mId; }

  private:
    int mId;
};

// Its timer is driven by the test: starts are noted, never scheduled.
class DrivenLed : public PanelDriverEmulator::Led
{
  public:
    DrivenLed(PanelDriverEmulator* emulator, int id) : Led(emulator), mId(id) { emulator->AddLed(this); }
    int GetLedID() const override { return mId; }
    void SetLedOutput(TavuProtocolMessage::LedState state, int brightness,
                      TavuProtocolMessage::LedBlinkRate) override
    {
        outputs.push_back({state, brightness});
    }
    // One call counts as one elapsed interval of the cycle timer.
    void Expire() { TimerCallback(); }

    std::vector<int> starts;
    // Pairs of state and brightness; the blink rate is not kept.
    std::vector<std::pair<int, int>> outputs;

  protected:
    void StartCycleTimer(int intervalMs) override { starts.push_back(intervalMs); }
    void StopCycleTimerFromCallback() override {}

  private:
    int mId;
};
} // namespace

TEST(PanelDriverEmulator, EncoderStepsWithin50MsLeaveWithTheNextLaterStep)
{
    ClockedEmulator emulator;
    emulator.NotifyEncoderValue(2, 1);
    EXPECT_EQ(emulator.events, std::vector<std::string>{"encoder 2 1"}) << "the first step leaves at once";
    for (int i = 0; i < 3; ++i)
    {
        // Steps at 1003, 1006 and 1009 ms lie within 50 ms of the event sent at 1000, so they are
        // added up and held.
        emulator.now += 3;
        emulator.NotifyEncoderValue(2, 1);
    }
    EXPECT_EQ(emulator.events.size(), 1u);
    // At 1060 ms the held 3 and this step leave as one event of value 4, under the id of the
    // encoder that made the last step.
    emulator.now += 51;
    emulator.NotifyEncoderValue(3, 1);
    EXPECT_EQ(emulator.events, (std::vector<std::string>{"encoder 2 1", "encoder 3 4"}));
}

TEST(PanelDriverEmulator, EncoderTimesStayRightAcrossTheCounterWrap)
{
    ClockedEmulator emulator;
    emulator.now = 0xFFFFFFF0u;
    emulator.NotifyEncoderValue(0, 1);
    emulator.now += 20; // wraps to 4
    // The 32-bit unsigned difference 4 - 0xFFFFFFF0 is 20, the same as without a wrap, so this
    // step is held.
    emulator.NotifyEncoderValue(0, -1);
    EXPECT_EQ(emulator.events.size(), 1u) << "20 ms across the wrap is still within 50 ms";
    // Now 60 ms have passed since the event sent but only 40 since the held step. That the sum -2
    // leaves here shows that the 50 ms run from the last event sent.
    emulator.now += 40;
    emulator.NotifyEncoderValue(0, -1);
    EXPECT_EQ(emulator.events, (std::vector<std::string>{"encoder 0 1", "encoder 0 -2"}));
}

TEST(PanelDriverEmulator, SwitchesReportChangesAndTheirStatus)
{
    ClockedEmulator emulator;
    EmulatedSwitch element(&emulator, 7);
    // A status request gives an event even though nothing changed: "switch 7 0". Id 8 belongs to
    // no listed switch and gives none.
    emulator.RequestSwitchStatus(7);
    emulator.RequestSwitchStatus(8);
    element.NotifySwitchOnOff(true);
    // Repeating the same state is no change and gives no event; the second "switch 7 1" comes from
    // the status request below.
    element.NotifySwitchOnOff(true);
    emulator.RequestSwitchStatus(7);
    emulator.NotifyKeyboardEvent(60, 64, false);
    emulator.NotifyAnalogValue(3, 515);
    EXPECT_EQ(emulator.events, (std::vector<std::string>{"switch 7 0", "switch 7 1", "switch 7 1",
                                                         "key 60 64 0", "analog 3 515"}));
}

TEST(PanelDriverEmulator, AMomentCycleIsLitAQuarterOfItsPeriod)
{
    ClockedEmulator emulator;
    DrivenLed led(&emulator, 4);
    // 4096 is 1 Hz in Q12, a period of 1000 ms: 250 lit and 750 dark. The call starts the first
    // interval but sets no output; each expiry then sets one output and starts the other interval.
    emulator.CycleLed(4, TavuProtocolMessage::CYCLE_LED_MOMENT, 4096);
    ASSERT_EQ(led.starts, std::vector<int>{250});
    led.Expire();
    led.Expire();
    led.Expire();
    EXPECT_EQ(led.starts, (std::vector<int>{250, 750, 250, 750}));
    EXPECT_EQ(led.outputs, (std::vector<std::pair<int, int>>{{1, 0}, {1, 127}, {1, 0}}))
        << "dark for 750 ms after each 250 ms lit";
}

TEST(PanelDriverEmulator, AMomentCycleAtFrequencyZeroStaysDarkWithoutATimer)
{
    ClockedEmulator emulator;
    DrivenLed led(&emulator, 4);
    // Frequency 0 has no period to split, so the LED gets a single output of brightness 0 and no
    // timer is started.
    emulator.CycleLed(4, TavuProtocolMessage::CYCLE_LED_MOMENT, 0);
    EXPECT_TRUE(led.starts.empty());
    EXPECT_EQ(led.outputs, (std::vector<std::pair<int, int>>{{1, 0}}));
    emulator.CycleLed(5, TavuProtocolMessage::CYCLE_LED_MOMENT, 4096);
    EXPECT_TRUE(led.starts.empty()) << "another id";
}

TEST(PanelDriverEmulator, ARectCycleRisesAndFallsEvery16Ms)
{
    ClockedEmulator emulator;
    DrivenLed led(&emulator, 1);
    emulator.CycleLed(1, TavuProtocolMessage::CYCLE_LED_RECT, 4096); // 1000 ms: 31 steps
    EXPECT_EQ(led.starts, std::vector<int>{16});
    // 62 expiries of 16 ms are 992 ms, about one period: 31 steps up and 31 down. Each expiry
    // gives one output, which must stay within 0 to 127 at both turning points.
    for (int i = 0; i < 62; ++i)
        led.Expire();
    ASSERT_EQ(led.outputs.size(), 62u);
    for (const auto& output : led.outputs)
    {
        EXPECT_GE(output.second, 0);
        EXPECT_LE(output.second, 127);
    }
    EXPECT_EQ(led.starts.size(), 1u) << "the timer keeps running by itself";
}

TEST(PanelDriverEmulator, CommandsReachOnlyListedElementsAndElementsLeaveWhenDestroyed)
{
    ClockedEmulator emulator;
    {
        // The elements are declared after the emulator, so they are destroyed while it still
        // exists and can take themselves off its lists.
        DrivenLed led(&emulator, 2);
        emulator.SetLedState(2, TavuProtocolMessage::LED_STATE_ON, 90,
                             TavuProtocolMessage::LED_BLINK_RATE_NONE);
        emulator.SetLedState(3, TavuProtocolMessage::LED_STATE_ON, 80,
                             TavuProtocolMessage::LED_BLINK_RATE_NONE);
        emulator.AllLedOff();
        EXPECT_EQ(led.outputs, (std::vector<std::pair<int, int>>{{1, 90}, {0, 0}}));
        EmulatedSwitch element(&emulator, 9);
    }
    // Both elements are gone. An LED still listed would be called after its end, and a switch
    // still listed would answer the request for id 9 with an event.
    emulator.AllLedOff();
    emulator.RequestSwitchStatus(9);
    emulator.DrawLcdSetContrast(0, 10);
    emulator.RequestAudioEventStatus(TavuProtocolMessage::AudioEvent::Type{});
    EXPECT_TRUE(emulator.events.empty());
}
