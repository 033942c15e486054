// The prototype's handler set and application on the real object server
// and the in-process client over loopback: switches write the engine's
// debug settings, and the LEDs follow what the server publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/Event/PanelEvent.pb.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/SharedThreadTimer.h"
#include "Util/Thread.h"
#include "application/Products/M27350/Proto1Test/Proto1TestLEDGroups.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"

using namespace Quorvane;
using namespace Quorvane::M27350::Proto1Test;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
// Names below "Debug Settings". These settings belong to the engine and outlive a test, so they
// are cleared both before and after each one.
constexpr const char* kProto1Settings[] = {"McBSP1 Output",      "McBSP4 Output", "Enable Busy Loop",
                                           "Enable eMMC Access", "Panic",         "All LED On"};

// The engine's preferences served by the program's server, the in-process
// client connected, the panel commands recorded.
class Proto1Panel : public ServedPanelTest
{
  protected:
    void SetUp() override
    {
        // The settings start cleared before the server publishes them.
        preferences = Engine::GetInstance()->GetSystemPreferences();
        ResetSettings();
        ServedPanelTest::SetUp();
    }
    void TearDown() override
    {
        // The served fixture is taken down first, so the clearing writes come after the test's
        // panel setup has ended.
        ServedPanelTest::TearDown();
        ResetSettings();
    }

    void ResetSettings()
    {
        for (const char* name : kProto1Settings)
            Setting(name).SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    }
    Object& Setting(const std::string& name)
    {
        // The path is relative to the preferences object, unlike the client paths, which start
        // with "|System Preferences".
        Object* setting = preferences->GetMutableChildObjectByPath(("Debug Settings|" + name).c_str());
        EXPECT_NE(setting, nullptr) << name;
        return *setting;
    }
    int Value(const std::string& name)
    {
        const ParameterValue value = Setting(name).GetValue();
        // -1 stands for a value of another type and equals none of the values the tests expect.
        return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : -1;
    }
    // At the server and at the client's proxy, which the next press reads:
    // presses come no faster than the server's echo of the last one.
    bool ValueBecomes(const std::string& name, int value)
    {
        // All three conditions matter before the next press. A cycle switch pressed while the
        // proxy still holds 2 would write 3 a second time instead of going on to 4.
        return WaitFor(
            [&]
            {
                HandlerData::ObjectRef proxy = PanelObjectClient::GetInstalled()->GetObjectInternal(
                    "|System Preferences|Debug Settings|" + name);
                // A setting busy with its action ("Panic", "Enable eMMC
                // Access") is disabled until the action is done.
                return Value(name) == value && Setting(name).IsEnabled() && proxy &&
                       proxy->GetValue() == ParameterValue(value);
            });
    }
    void WriteSettingByRpc(const std::string& name, int value)
    {
        // Takes the remote client's route to the server, where Write below changes the server's
        // object directly.
        WriteByRpc("|System Preferences|Debug Settings|" + name, value);
    }
    void Write(const std::string& name, int value)
    {
        // The LEDs react once the server has published the change to the client, so callers wait
        // for the result instead of reading it at once.
        Setting(name).SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    long CountCallsStartingWith(const std::string& prefix)
    {
        const auto calls = driver.Calls();
        // Matches at the start of the call only. Callers end an LED prefix with a space, as in
        // "led 15 ", so that LED 150 is not counted.
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
    // Each LED's last command: "on", "off" or "blink <rate>".
    std::map<int, std::string> LedStates()
    {
        // Replays the recorded calls in order, each overwriting the LED's earlier entry. Calls
        // cleared from the driver are forgotten, so an LED without a later command is missing from
        // the map.
        std::map<int, std::string> states;
        for (const std::string& call : driver.Calls())
        {
            int id, state, brightness, rate;
            // Other calls, such as "all off" or "behaviour", do not yield four numbers and are
            // skipped.
            if (std::sscanf(call.c_str(), "led %d %d %d %d", &id, &state, &brightness, &rate) != 4)
                continue;
            // Either sign of darkness is enough: the OR LEDs send off with brightness 127 when
            // built and with 0 later. The rate is ignored for a steady LED, because their on
            // command carries 1 Hz as well.
            if (state == TavuProtocolMessage::LED_STATE_OFF || brightness == 0)
                states[id] = "off";
            else if (state == TavuProtocolMessage::LED_STATE_ON)
                states[id] = "on";
            else
                states[id] = "blink " + std::to_string(rate);
        }
        return states;
    }
    bool LedsBecome(const std::map<int, std::string>& expected)
    {
        const bool reached = WaitFor(
            [&]
            {
                const auto states = LedStates();
                return std::all_of(expected.begin(), expected.end(),
                                   [&](const auto& entry)
                                   {
                                       auto it = states.find(entry.first);
                                       // An LED with no recorded command counts as off, so
                                       // expecting "off" here does not prove that a command was
                                       // sent.
                                       const std::string seen = it == states.end() ? "off" : it->second;
                                       return seen == entry.second;
                                   });
            });
        // On a timeout each expected LED is reported with its last state, including those that
        // match, to give the whole picture.
        if (!reached)
            for (const auto& [id, state] : expected)
                ADD_FAILURE() << "LED " << id << " expected " << state << ", seen "
                              << (LedStates().count(id) ? LedStates()[id] : "nothing");
        return reached;
    }
};
} // namespace

// Each press starts from the value the previous row left, so the order of the table is part of the
// test.
TEST_F(Proto1Panel, SwitchesStepSetAndCycleTheirDebugSettings)
{
    PanelEventHandler set;
    struct Press
    {
        int id;
        bool press;
        const char* setting;
        int expected;
    };
    // Switch 34 cycles 2, 3, 4 and back to 2, and starts at 2 from either 0 or 5. Switch 35 sets 5
    // and 33 sets 0. Switch 8 cycles McBSP4 in the same way and 7 clears it, while 6, 5 and 42
    // toggle between 0 and 1. Release rows repeat the value already there. Each setting ends at 0,
    // which the last check of this test relies on.
    const Press presses[] = {
        {34, true, "McBSP1 Output", 2},      {34, false, "McBSP1 Output", 2},
        {34, true, "McBSP1 Output", 3},      {34, true, "McBSP1 Output", 4},
        {34, true, "McBSP1 Output", 2},      {35, true, "McBSP1 Output", 5},
        {35, false, "McBSP1 Output", 5},     {34, true, "McBSP1 Output", 2},
        {35, true, "McBSP1 Output", 5},      {33, true, "McBSP1 Output", 0},
        {33, false, "McBSP1 Output", 0},     {8, true, "McBSP4 Output", 2},
        {8, false, "McBSP4 Output", 2},      {8, true, "McBSP4 Output", 3},
        {8, true, "McBSP4 Output", 4},       {8, true, "McBSP4 Output", 2},
        {7, true, "McBSP4 Output", 0},       {7, false, "McBSP4 Output", 0},
        {6, true, "Enable Busy Loop", 1},    {6, false, "Enable Busy Loop", 1},
        {6, true, "Enable Busy Loop", 0},    {5, true, "Enable eMMC Access", 1},
        {5, false, "Enable eMMC Access", 1}, {5, true, "Enable eMMC Access", 0},

        {42, true, "All LED On", 1},         {42, false, "All LED On", 1},
        {42, true, "All LED On", 0},
    };
    for (const Press& p : presses)
    {
        SCOPED_TRACE(std::to_string(p.id) + (p.press ? " pressed" : " released"));
        // A press is handled and a release is not, so the press flag doubles as the expected
        // result.
        EXPECT_EQ(set.HandleSwitch(Testing::SwitchEventOf(p.id, p.press)), p.press);
        EXPECT_TRUE(ValueBecomes(p.setting, p.expected));
    }

    // "Panic" is a momentary action: the settings run it and fall back to 0.
    struct PanicCounter : DebugSettings::EngineTargets
    {
        void Panic() override { ++panics; }
        // Atomic because the action may run on another thread while the wait below reads it.
        std::atomic<int> panics{0};
    } counter;
    DebugSettings::SetTargets(&counter);
    EXPECT_TRUE(set.HandleSwitch(Testing::SwitchEventOf(13, true)));
    EXPECT_TRUE(WaitFor([&] { return counter.panics == 1; }));
    EXPECT_FALSE(set.HandleSwitch(Testing::SwitchEventOf(13, false)));
    EXPECT_TRUE(ValueBecomes("Panic", 0));
    // Cleared before counter goes out of scope, so the settings do not keep a pointer to it.
    DebugSettings::SetTargets(nullptr);

    // Defined switches without a handler, the knobs and the touch bars: a
    // write they made would reach the server before the marker below.
    for (int id : {9, 14, 43})
        for (bool press : {true, false})
            EXPECT_FALSE(set.HandleSwitch(Testing::SwitchEventOf(id, press))) << id;
    for (int channel = 0; channel < 24; ++channel)
    {
        EXPECT_FALSE(set.HandleAnalogValue(Testing::AnalogEventOf(channel, 1023))) << channel;
    }
    // The marker press. Once its value has arrived, an earlier stray write would have arrived too,
    // so the zeros checked next are conclusive.
    EXPECT_TRUE(set.HandleSwitch(Testing::SwitchEventOf(6, true)));
    ASSERT_TRUE(ValueBecomes("Enable Busy Loop", 1));
    for (const char* name : {"McBSP1 Output", "McBSP4 Output", "Enable eMMC Access", "Panic", "All LED On"})
        EXPECT_EQ(Value(name), 0) << name;
}

// Checks the LED bar command at two places: as a call on the recording driver and as the 8-byte
// record the panel device receives.
TEST_F(Proto1Panel, TheTapTempoSwitchTurnsTheLedBarsWithAllLedOn)
{
    // The panel device's side too, for the records it receives.
    Testing::PanelDevicePeer peer;
    // Declared before the device that uses it, so it is destroyed after it.
    ThreadPool pool("High Priority", 8, SchedulingPolicy::RR, 500);
    TavuHbxDriver device(nullptr, nullptr, &pool);
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(peer.Accept());
    manager->RegisterDriver(&device, false);
    // Kept across calls, because one Receive may end in the middle of a record.
    std::vector<uint8_t> received;
    auto receives = [&](const std::vector<uint8_t>& record)
    {
        return WaitFor(
            [&]
            {
                const std::vector<uint8_t> more = peer.Receive();
                received.insert(received.end(), more.begin(), more.end());
                // Steps in whole records of 8 bytes. With 12 bytes received, the one at 0 is
                // compared and the other 4 wait for the next poll.
                for (std::size_t at = 0; at + 8 <= received.size(); at += 8)
                    if (std::equal(record.begin(), record.end(), received.begin() + static_cast<long>(at)))
                        return true;
                return false;
            });
    };

    PanelEventHandler set;
    const std::string none = "behaviour " + std::to_string(TavuProtocolMessage::LED_BAR_NONE);
    const std::string normal = "behaviour " + std::to_string(TavuProtocolMessage::LED_BAR_NORMAL);
    EXPECT_EQ(CountCallsStartingWith("behaviour"), 0) << "nothing sent at construction";

    set.HandleSwitch(Testing::SwitchEventOf(42, true));
    ASSERT_TRUE(CallsInclude(none));
    EXPECT_TRUE(receives({0, 0, 0, 19, 0, 0, 0, 0xFF}));
    // The next press toggles from the proxy's value, so the test waits until that is 1; from a
    // stale 0 it would write 1 again.
    EXPECT_TRUE(ValueBecomes("All LED On", 1));
    set.HandleSwitch(Testing::SwitchEventOf(42, false));
    set.HandleSwitch(Testing::SwitchEventOf(42, true));
    ASSERT_TRUE(CallsInclude(normal));
    EXPECT_TRUE(receives({0, 0, 0, 19, 0, 0, 0, 0x01}));
    EXPECT_TRUE(ValueBecomes("All LED On", 0));
    // Two presses and a release gave exactly two commands, so the release sent none.
    EXPECT_EQ(CountCallsStartingWith("behaviour"), 2);
    // Unregistered before it is closed and destroyed, so the manager no longer sends to it.
    manager->UnregisterDriver(&device);
    device.Close();

    // A remote client's write has the same effect.
    driver.ClearCalls();
    WriteSettingByRpc("All LED On", 1);
    ASSERT_TRUE(CallsInclude(none));
    WriteSettingByRpc("All LED On", 0);
    ASSERT_TRUE(CallsInclude(normal));
}

TEST_F(Proto1Panel, TheRowsShowTheMcBspModesUntilAllLedOnHoldsThemLit)
{
    const std::string lit = "on";
    const std::string dark = "off";
    // Set before the handler set exists, to show that a new row does not read the current value.
    Write("McBSP1 Output", 2);
    std::unique_ptr<PanelEventHandler> set;
    // Built once the client's proxy holds 2, so that no later notice of it
    // can reach the row.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            HandlerData::ObjectRef proxy = PanelObjectClient::GetInstalled()->GetObjectInternal(
                "|System Preferences|Debug Settings|McBSP1 Output");
            return proxy && proxy->GetValue() == ParameterValue(2);
        }));
    set = std::make_unique<PanelEventHandler>();
    ASSERT_EQ(set->GetLedGroups().size(), 2u);
    EXPECT_EQ(set->GetLedGroups()[0]->GetName(), "Scene");
    EXPECT_EQ(set->GetLedGroups()[1]->GetName(), "Part");
    // McBSP1 holds 2, which would light LED 7, yet LED 6 is lit: the row starts from 0 and waits
    // for a change.
    EXPECT_TRUE(LedsBecome({{6, lit}, {7, dark}, {8, dark}, {4, lit}, {3, dark}}))
        << "a new row shows 0 whatever the setting holds";

    const std::string blink1 = "blink " + std::to_string(TavuProtocolMessage::LED_BLINK_RATE_1_HZ);
    const std::string blink4 = "blink " + std::to_string(TavuProtocolMessage::LED_BLINK_RATE_4_HZ);
    struct Row
    {
        int mode;
        std::map<int, std::string> scene;
        // An empty map means the mode is not written to McBSP4, which keeps its earlier value.
        std::map<int, std::string> part;
    };
    // Mode 0 lights the first member, 2 to 4 the second (steady, 1 Hz, 4 Hz) and 5 the third; 1
    // and 6 light none. In the Part row LED 4 is the first member and LED 3 the second.
    const Row rows[] = {
        {0, {{6, lit}, {7, dark}, {8, dark}}, {{4, lit}, {3, dark}}},
        {1, {{6, dark}, {7, dark}, {8, dark}}, {{4, dark}, {3, dark}}},
        {2, {{6, dark}, {7, lit}, {8, dark}}, {{4, dark}, {3, lit}}},
        {3, {{6, dark}, {7, blink1}, {8, dark}}, {{4, dark}, {3, blink1}}},
        {4, {{6, dark}, {7, blink4}, {8, dark}}, {{4, dark}, {3, blink4}}},
        {5, {{6, dark}, {7, dark}, {8, lit}}, {}},
        {6, {{6, dark}, {7, dark}, {8, dark}}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        // The first row writes 0 over the 2 set above, so it is a real change as well.
        Write("McBSP1 Output", row.mode);
        EXPECT_TRUE(LedsBecome(row.scene));
        // McBSP4 goes up to "Test Signal (Right Only)".
        if (!row.part.empty())
        {
            Write("McBSP4 Output", row.mode);
            EXPECT_TRUE(LedsBecome(row.part));
        }
    }

    // McBSP4 still holds 4 from the last row that wrote it, which is why LED 3 returns to a 4 Hz
    // blink at the end while LED 7 blinks at 1 Hz.
    Write("McBSP1 Output", 3);
    ASSERT_TRUE(LedsBecome({{7, blink1}}));
    Write("All LED On", 1);
    const std::map<int, std::string> allLit = {{6, lit}, {7, lit}, {8, lit}, {4, lit}, {3, lit}};
    EXPECT_TRUE(LedsBecome(allLit)) << "steadily, though McBSP1 asks for a blink";
    // The mode changes twice while the test holds the rows lit. Waiting for 0 makes sure the
    // client saw the first change and not just the final 3.
    Write("McBSP1 Output", 0);
    ASSERT_TRUE(ValueBecomes("McBSP1 Output", 0));
    Write("McBSP1 Output", 3);
    Write("All LED On", 0);
    // On release the rows go back to what their settings hold now, with no new mode written.
    EXPECT_TRUE(LedsBecome({{6, dark}, {7, blink1}, {8, dark}, {4, dark}, {3, blink4}}));

    // Indexes just outside 0 and 1 give null, which the handler set skips when it builds its rows.
    EXPECT_EQ(LEDGroupFactory::GetInstance()->createLEDGroup(2, set.get()), nullptr);
    EXPECT_EQ(LEDGroupFactory::GetInstance()->createLEDGroup(-1, set.get()), nullptr);
    EXPECT_EQ(LEDGroupFactory::GetInstance(), LEDGroupFactory::GetInstance());
}

TEST_F(Proto1Panel, OrLedsLightWhileAnyOfTheirSettingsIsOnAndSendOnlyChanges)
{
    PanelEventHandler set;
    // Told of eMMC changes after the OR LED, so that its command shows the
    // OR LED has seen the same change.
    LED marker(0, 200, 50);
    marker.AddMainParameter("Normal", "|System Preferences|Debug Settings|Enable eMMC Access");
    marker.SetCurrentState("Normal", false);
    auto eMMC = [&](int value)
    {
        // The marker's commands carry no blink rate, while the OR LEDs send 1 Hz, so the rate is
        // part of the match.
        const std::string mark = "led 200 " +
                                 std::to_string(value != 0 ? TavuProtocolMessage::LED_STATE_ON
                                                           : TavuProtocolMessage::LED_STATE_OFF) +
                                 (value != 0 ? " 127 " : " 0 ") +
                                 std::to_string(TavuProtocolMessage::LED_BLINK_RATE_NONE);
        // Cleared before the write, so a match can come from this change alone. It also restarts
        // the per-LED counts used below.
        driver.ClearCalls();
        Write("Enable eMMC Access", value);
        return CallsInclude(mark);
    };
    EXPECT_EQ(LedStates()[15], "off");
    EXPECT_EQ(LedStates()[16], "off");

    ASSERT_TRUE(eMMC(1));
    EXPECT_EQ(LedStates()[15], "on");
    // Clearing drops the earlier "led 15" on command, so the count of zero below concerns the All
    // LED On change alone.
    driver.ClearCalls();
    Write("All LED On", 1);
    // OR LED 16 hears the change after OR LED 15.
    ASSERT_TRUE(LedsBecome({{16, "on"}}));
    EXPECT_EQ(CountCallsStartingWith("led 15 "), 0) << "the result stayed on";
    // LED 15 has now lost one of its two settings but not the other, so its result is still true
    // and nothing is sent.
    ASSERT_TRUE(eMMC(0));
    EXPECT_EQ(CountCallsStartingWith("led 15 "), 0) << "held by All LED On";
    Write("All LED On", 0);
    const std::string blinkRate = std::to_string(TavuProtocolMessage::LED_BLINK_RATE_1_HZ);
    EXPECT_TRUE(CallsInclude("led 15 0 0 " + blinkRate));
    EXPECT_TRUE(CallsInclude("led 16 0 0 " + blinkRate));
    // The last setting going to 0 produces a single off command, state 0 and brightness 0.
    EXPECT_EQ(CountCallsStartingWith("led 15 "), 1);
}

TEST_F(Proto1Panel, TheApplicationBuildsItsModeAndLightsEveryTestLed)
{
    Proto1TestPanel panel;
    EventHandlerBase* set = nullptr;
    // The constructor does not promise a finished mode, so the test waits until the panel has its
    // handler set and the manager uses the same one.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            set = panel.GetModeHandler();
            return set != nullptr && manager->GetCurrentModeHandler() == set;
        }));
    EXPECT_EQ(set->GetName(), "M27350_Proto1Test");
    EXPECT_EQ(panel.GetCurrentMode(), 0);
    // The cast relies on mode 0, whose handler set is a PanelEventHandler.
    EXPECT_EQ(static_cast<PanelEventHandler*>(set)->GetNumTestLeds(), 216);
    EXPECT_TRUE(manager->GetSwitchStateManager().IsModifier(29));
    // The blanking has to precede the set's own commands, or it would darken the steady LEDs,
    // which are switched on just once.
    EXPECT_EQ(driver.Calls().front(), "all off");
    const std::string steady = " 1 127 " + std::to_string(TavuProtocolMessage::LED_BLINK_RATE_1_HZ);
    for (int id : {12, 14, 50})
        EXPECT_TRUE(CallsInclude("led " + std::to_string(id) + steady)) << id;
    // Indexing the map gives an empty string for an LED without a command, so this check, unlike
    // LedsBecome, requires that an off command was really sent.
    std::map<int, std::string> states = LedStates();
    for (int id : {0, 100, 235})
        EXPECT_EQ(states[id], "off") << id;

    Write("All LED On", 1);
    // Covers 5 row LEDs, 2 OR LEDs, 13 steady ones and 216 test LEDs, together 236. The steady
    // ones are on already and get no command from this setting.
    std::map<int, std::string> everyLed;
    for (int id = 0; id < 236; ++id)
        everyLed[id] = "on";
    EXPECT_TRUE(LedsBecome(everyLed));
    Write("All LED On", 0);
    // LED 6 stays on for another reason than 12 and 33: McBSP1 is 0, which lights the first member
    // of its row.
    std::map<int, std::string> testLedsDark = {{0, "off"},  {100, "off"}, {235, "off"}, {15, "off"},
                                               {16, "off"}, {12, "on"},   {33, "on"},   {6, "on"}};
    EXPECT_TRUE(LedsBecome(testLedsDark)) << "the steady LEDs stay on";
    // The ids run from 0 to 235, so a command for 236 would mean the loop went one too far.
    EXPECT_EQ(CountCallsStartingWith("led 236 "), 0);

    EXPECT_EQ(panel.MakeHandler(1), nullptr);
    EXPECT_EQ(panel.MakeHandler(-1), nullptr);
    // MakeHandler returns a new object on each call, and the caller takes it over here.
    std::unique_ptr<EventHandlerBase> first(panel.MakeHandler(0));
    std::unique_ptr<EventHandlerBase> second(panel.MakeHandler(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // The cycle switch's handler is compared too, to show that two sets share no handler objects.
    EXPECT_NE(first->GetSwitchEventHandler(34), second->GetSwitchEventHandler(34));
}
