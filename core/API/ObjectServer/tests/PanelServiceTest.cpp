// The panel service over loopback TCP: commands reach every driver of the
// panel event manager and come back as notifications, client events are
// handled like the hardware's and published.
#include "ObjectServerTestSupport.h"

#include "API/Message/PanelMessages.pb.h"
#include "API/Message/PanelMessages.rpcz.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/PanelDriverBase.h"
#include "UI/PanelDriver/PanelEventManager.h"

#include <mutex>

namespace Quorvane
{
namespace
{
using namespace ObjectServerTesting;
using namespace TavuProtocolMessage;

// A driver that notes the LED commands it is given.
class PanelSvcRecordingDriver : public PanelDriverBase
{
  public:
    // The enum arguments are noted as their integer values: LED 12 set to blink at brightness 70
    // with no blink rate becomes "led 12 2 70 -1".
    void SetLedState(int id, LedState state, int brightness, LedBlinkRate blinkRate) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("led " + std::to_string(id) + " " + std::to_string(state) + " " +
                        std::to_string(brightness) + " " + std::to_string(blinkRate));
    }
    void AllLedOff() override {}
    void SetLedBarValue(int, LedBarType, int) override {}
    void SetLedBarBehavior(LedBarType) override {}
    void SetVolumeLedValue(int, int) override {}
    void SetCharacterDisplayText(int id, const char* text, int brightness) override
    {
        // Text and LED commands go into the same list, so one comparison in a test checks both
        // their contents and the order in which they came.
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("text " + std::to_string(id) + " " + text + " " + std::to_string(brightness));
    }
    void RequestSwitchStatus(int) override {}
    void RequestAnalogValue(int) override {}
    void RequestAudioEventStatus(AudioEvent::Type) override {}
    void CycleLed(int, CycleLedPattern, int) override {}
    void DrawLcdDisplayString(int, DrawLcdForm, DrawLcdColor, DrawLcdFont, int, int, int, int,
                              const char*) override
    {
    }
    void DrawLcdBoxFill(int, DrawLcdRound, DrawLcdRound, DrawLcdRound, DrawLcdRound, DrawLcdColor, int, int,
                        int, int) override
    {
    }
    void DrawLcdSetContrast(int, int) override {}

    // Returns a copy made under the lock, so a test can compare it even if another command arrives
    // meanwhile.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> calls;
};

class PanelService : public testing::Test
{
  protected:
    // The members below are already built when this body runs. The event manager is a process-wide
    // singleton that keeps a pointer to the driver, so every registration here needs the matching
    // removal in the destructor.
    PanelService()
    {
        PanelEventManager::GetInstance()->RegisterDriver(&driver, false);
        // The second argument makes the stub own the channel, so nothing else has to delete it.
        stub = std::make_unique<PanelService_Stub>(
            started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
        // PublishedSoFar hands over what has arrived and forgets it. Calling it here drops
        // anything published during setup, so the tests can expect exact counts.
        started.PublishedSoFar();
    }
    // A destructor body runs before the members are destroyed, so the manager lets go of the
    // driver while it still exists.
    ~PanelService() override { PanelEventManager::GetInstance()->UnregisterDriver(&driver); }

    PanelSvcRecordingDriver driver;
    // The order of declaration matters: started refers to server, and the stub's channel comes
    // from started's client application, so the stub stands last and is destroyed first.
    Server server{"_quorvane._tcp"};
    StartedServer started{server};
    std::unique_ptr<PanelService_Stub> stub;
};

TEST_F(PanelService, ACommandReachesTheDriversAndEveryClient)
{
    SetLedStateRequest led;
    led.set_id(12);
    led.set_state(LED_STATE_BLINK);
    led.set_brightness(70);
    led.set_blink_rate(LED_BLINK_RATE_NONE);
    SetLedStateResponse answer;
    // Waits for the answer for at most 5000 milliseconds. The driver's list is read without
    // further waiting, so the command has to be carried out before the answer comes back.
    stub->SetLedState(led, &answer, 5000);
    EXPECT_EQ(answer.ByteSizeLong(), 0u);
    SetCharacterDisplayTextRequest text;
    text.set_id(1);
    text.set_brightness(9);
    text.set_text("Hi");
    SetCharacterDisplayTextResponse shown;
    stub->SetCharacterDisplayText(text, &shown, 5000);
    EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"led 12 2 70 -1", "text 1 Hi 9"}));

    const std::vector<ServerPublishMessage> published = started.PublishedSoFar();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].object_id(), 1);
    ASSERT_TRUE(published[0].panel_command().command().has_set_led_state());
    const SetLedStateRequest& sent = published[0].panel_command().command().set_led_state();
    // Comparing the serialized bytes covers all fields at once, including whether each one is set.
    EXPECT_EQ(sent.SerializeAsString(), led.SerializeAsString()) << "the same four values";
    EXPECT_EQ(published[1].panel_command().command().set_character_display_text().text(), "Hi");
}

TEST_F(PanelService, ClientEventsAreHandledAndPublishedButCalibrationsStayLocal)
{
    PanelEventManager& manager = *PanelEventManager::GetInstance();
    // The queue belongs to the singleton and may already hold events, so the checks below count
    // from this size instead of from zero.
    const std::size_t queued = manager.GetNumberOfQueuedEvents();
    SendPanelEventRequest press;
    press.mutable_event()->mutable_switch_event()->set_switch_id(17);
    press.mutable_event()->mutable_switch_event()->set_type(SwitchEvent::TYPE_ON);
    SendPanelEventResponse answer;
    stub->SendPanelEvent(press, &answer, 5000);
    std::vector<ServerPublishMessage> published = started.PublishedSoFar();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].object_id(), 1);
    EXPECT_EQ(published[0].panel_event().event().switch_event().switch_id(), 17);
    EXPECT_EQ(manager.GetNumberOfQueuedEvents(), queued + 1) << "queued for the current mode";

    SendPanelEventRequest calibration;
    calibration.mutable_event()->mutable_sensor_calibration_event()->set_line(2);
    stub->SendPanelEvent(calibration, &answer, 5000);
    // The press was taken out by the call above, so an empty list here means that the calibration
    // itself was not published.
    EXPECT_TRUE(started.PublishedSoFar().empty());
    EXPECT_EQ(manager.GetNumberOfQueuedEvents(), queued + 2) << "handled like any event";
}
} // namespace
} // namespace Quorvane
