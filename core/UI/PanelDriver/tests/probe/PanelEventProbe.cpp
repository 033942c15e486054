// Test double of a panel application: the real driver polled on a "High
// Priority" pool, each event printed as one JSON line; a switch lights its
// LED, an encoder sets the LED bar of its id. Runs until stdin closes.
#include "Engine/SystemPreferences.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/Thread.h"

#include <google/protobuf/util/json_util.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Quorvane;
using namespace TavuProtocolMessage;

namespace
{
class Probe : public PanelDriverBase::Listener
{
  public:
    explicit Probe(TavuHbxDriver& driver) : mDriver(driver) {}

    void HandlePanelDriverEvent(const PanelEvent& event) override
    {
        std::string json;
        google::protobuf::util::JsonPrintOptions options;
        options.always_print_primitive_fields = true;
        options.preserve_proto_field_names = true;
        (void)google::protobuf::util::MessageToJsonString(event, &json, options);
        std::printf("%s\n", json.c_str());
        std::fflush(stdout);
        if (event.has_switch_event())
            mDriver.SetLedState(event.switch_event().switch_id(),
                                event.switch_event().type() == SwitchEvent::TYPE_ON ? LED_STATE_ON
                                                                                    : LED_STATE_OFF,
                                LED_MAX_BRIGHTNESS, LED_BLINK_RATE_NONE);
        if (event.has_encoder_event())
            mDriver.SetLedBarValue(event.encoder_event().encoder_id(), LED_BAR_NORMAL,
                                   event.encoder_event().value() & 0xFF);
    }

  private:
    TavuHbxDriver& mDriver;
};
} // namespace

int main()
{
    Quorvane::SystemPreferences preferences;
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    TavuHbxDriver driver(nullptr, &preferences, &pool);
    Probe probe(driver);
    driver.AddListener(&probe);
    if (!driver.Open())
    {
        std::printf("{\"open\":false}\n");
        return 1;
    }
    std::printf("{\"open\":true}\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    driver.Close();
    driver.RemoveListener(&probe);
    return 0;
}
