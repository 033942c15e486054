// A level bar on the whole road: an RPC write to a percent parameter of a
// served tree, the bar that follows it, the panel event manager and the
// device driver polled on a "High Priority" pool, down to the records the
// panel side receives.
#include "UI/PanelDriver/LEDGroupForVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "Engine/SystemPreferences.h"
#include "ObjectServerTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "TestObjects.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

using namespace Quorvane;
using namespace Quorvane::ObjectServerTesting;

namespace
{
using BarBytes = std::vector<uint8_t>;

constexpr int kBarSentinelId = 99;

// The panel's LEDs as the records left them: id to brightness (0 when off).
std::map<int, int> BarLedMap(const BarBytes& bytes)
{
    std::map<int, int> leds;
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8)
    {
        const int code = bytes[at + 3];
        if (code >= 1 && code <= 3)
            leds[bytes[at + 7]] = code == 1 ? 0 : bytes[at + 6];
    }
    return leds;
}

// Records received until the sentinel LED's record, which the test queues
// behind whatever the bar sent; the sentinel left out.
BarBytes BarReceiveUntilSentinel(Testing::PanelDevicePeer& peer)
{
    PanelEventManager::GetInstance()->SetLedState(kBarSentinelId, TavuProtocolMessage::LED_STATE_ON, 1,
                                                  TavuProtocolMessage::LED_BLINK_RATE_NONE);
    BarBytes seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const BarBytes got = peer.Receive();
        seen.insert(seen.end(), got.begin(), got.end());
        if (seen.size() >= 8 && seen.size() % 8 == 0 && seen[seen.size() - 1] == kBarSentinelId &&
            seen[seen.size() - 5] == 2)
        {
            seen.resize(seen.size() - 8);
            return seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the sentinel never arrived";
    return seen;
}
} // namespace

TEST(LEDBarEndToEnd, AnRpcWriteLightsTheBarAtThePanelAndTheSameValueSendsNothing)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);

    Server server{"_quorvane._tcp"};
    Testing::ScopedDirectory directory{&server};
    ServerObject section("Section");
    IntParameter level;
    section.RegisterParameter(level, "Level", &PercentParameterDescriptor::UnsignedInstance,
                              ParameterValue(0), Object::Enabled);
    server.AddChildObject(&section);
    StartedServer started{server};
    TavuProtocolMessage::ObjectService_Stub objects(
        started.ClientApplication().create_rpc_channel(Loopback(started.Port())), true);
    // Panel paths resolve in the served tree, where the in-process client's
    // proxies would lead.
    Testing::PanelTreeClient client(server);

    Testing::PanelDevicePeer peer;
    SystemPreferences preferences;
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    TavuHbxDriver driver(nullptr, &preferences, &pool);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    manager->RegisterDriver(&driver, false);
    {
        LEDGroupForVolume bar("Level Bar", 30, LEDGroupForVolume::kAlignCenter);
        for (int i = 0; i < 8; ++i)
            bar.RegisterLED(new LEDUnit(40 + i));
        bar.AddMainParameter("Normal", "|Section|Level");
        ASSERT_TRUE(bar.SetCurrentState("Normal", false));
        EXPECT_EQ(BarReceiveUntilSentinel(peer), BarBytes{}) << "at 0 every member stays dark";

        auto write = [&objects](int percent)
        {
            TavuProtocolMessage::SetValueRequest request;
            request.mutable_object_path()->set_path("|Section|Level");
            request.mutable_value()->set_int_value(percent);
            request.set_change_type(TavuProtocolMessage::OBJECT_CHANGED_INTERNALLY);
            TavuProtocolMessage::SetValueResponse response;
            objects.SetValue(request, &response, 5000);
            return response.result();
        };
        ASSERT_EQ(write(50), TavuProtocolMessage::RESULT_OK);
        const std::map<int, int> leds = BarLedMap(BarReceiveUntilSentinel(peer));
        EXPECT_EQ(leds, (std::map<int, int>{{40, 127}, {41, 127}, {42, 127}, {43, 127}}));

        ASSERT_EQ(write(50), TavuProtocolMessage::RESULT_OK);
        EXPECT_EQ(BarReceiveUntilSentinel(peer), BarBytes{}) << "the same value sends nothing";

        ASSERT_EQ(write(25), TavuProtocolMessage::RESULT_OK);
        EXPECT_EQ(BarLedMap(BarReceiveUntilSentinel(peer)), (std::map<int, int>{{42, 0}, {43, 0}}));
    }
    manager->UnregisterDriver(&driver);
    driver.Close();
    server.RemoveChildObject(0, server.GetNumChildObjects(), false);
}
