#include "UI/PanelDriver/ProductPanelBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HeldLookupTreeClient.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingDriverFixture.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "Util/tests/support/HeldTimer.h"

using namespace Quorvane;

namespace
{
// Builds a set per mode 0..8 with one LED (id = mode) that follows
// "|Lamp"; no set for 9 and above.
class ModeSwitchingPanel : public ProductPanelBase
{
  public:
    EventHandlerBase* MakeHandler(int mode) override
    {
        EventHandlerBase* handler = nullptr;
        if (mode >= 0 && mode < 9)
        {
            handler = new EventHandlerBase("mode " + std::to_string(mode));
            handler->AddLED(mode, new LED(0, mode, 50), "|Lamp");
        }
        std::lock_guard<std::mutex> lock(mutex);
        built.push_back(mode);
        changed.notify_all();
        return handler;
    }
    void RecallHardAnalogValue() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++recalls;
        changed.notify_all();
    }
    ~ModeSwitchingPanel() override { StopModeSwitch(); }

    // Waits (bounded) until a switch to the mode completed: the recall of
    // the controls is its last step.
    bool WaitForBuild(int mode)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(
            lock, std::chrono::seconds(10),
            [&] { return !built.empty() && built.back() == mode && recalls == built.size(); });
    }
    // Waits (bounded) for the controls' recall number n.
    bool WaitForRecalls(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return recalls == n; });
    }
    std::size_t Recalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recalls;
    }
    std::vector<int> Built()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return built;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> built;
    std::size_t recalls = 0;
};

class ProductPanelBaseTest : public Testing::RecordingDriverTest
{
  protected:
    ProductPanelBaseTest()
    {
        root.RegisterParameter(panelMode, "Panel Mode", &modes, ParameterValue(2), Object::Enabled);
        root.RegisterParameter(lamp, "Lamp", &modes, ParameterValue(1), Object::Enabled);
        root.AddChildObject(&currentPerformance);
    }
    IntegerParameterDescriptor modes{"Panel App Modes", 0, 22, false};
    ServerObject root{"root"};
    IntParameter panelMode;
    IntParameter lamp;
    ServerObject currentPerformance{"Current Performance"};
    Testing::HeldLookupTreeClient client{root};
};
} // namespace

TEST_F(ProductPanelBaseTest, AModeIsBuiltAfterTheDelayWithOneAllLedsOffFirst)
{
    ModeSwitchingPanel panel;
    EXPECT_TRUE(panel.SetModeParameter("|Panel Mode"));
    EXPECT_EQ(panel.GetCurrentMode(), 2);
    EXPECT_FALSE(panel.IsTimerRunning()) << "taking the value does not switch";

    EXPECT_TRUE(panel.SetPanelEventHandler(2, true));
    EXPECT_EQ(manager->GetCurrentModeHandler(), &panel.GetPlaceholder());
    ASSERT_TRUE(panel.WaitForBuild(2));
    EXPECT_EQ(panel.Built(), std::vector<int>{2});
    EXPECT_EQ(manager->GetCurrentModeHandler(), panel.GetModeHandler());
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "mode 2");
    EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"all off", "led 2 1 127 -1"}));
    EXPECT_EQ(panel.Recalls(), 1u);

    // The current mode again does nothing; forced, it is built again.
    EXPECT_TRUE(panel.SetPanelEventHandler(2, false));
    EXPECT_FALSE(panel.IsTimerRunning());
    panel.SetPanelEventHandler(2, true);
    {
        std::unique_lock<std::mutex> lock(panel.mutex);
        ASSERT_TRUE(
            panel.changed.wait_for(lock, std::chrono::seconds(10), [&] { return panel.recalls == 2; }));
    }
    EXPECT_EQ(panel.Built(), (std::vector<int>{2, 2}));
}

TEST_F(ProductPanelBaseTest, TheModeParameterSwitchesAndTheLastRequestIsBuilt)
{
    ModeSwitchingPanel panel;
    panel.SetModeParameter("|Panel Mode");
    panelMode.SetValue(ParameterValue(2), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(panel.IsTimerRunning()) << "the value it has";
    panelMode.SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
    panelMode.SetValue(ParameterValue(5), Object::ChangeTypeInternal, false);
    ASSERT_TRUE(panel.WaitForBuild(5));
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "mode 5");
    EXPECT_EQ(manager->GetCurrentModeHandler(), panel.GetModeHandler());

    // A mode without a set leaves the panel without a mode handler.
    panel.SetPanelEventHandler(9, false);
    ASSERT_TRUE(panel.WaitForBuild(9));
    EXPECT_EQ(manager->GetCurrentModeHandler(), nullptr);
    EXPECT_EQ(panel.GetModeHandler(), nullptr);
}

TEST_F(ProductPanelBaseTest, AReplacedPerformanceRebindsTheModeAndRecallsTheControls)
{
    {
        ModeSwitchingPanel panel;
        panel.SetPanelEventHandler(3, true);
        ASSERT_TRUE(panel.WaitForBuild(3));
        driver.ClearCalls();
        const int lookups = client.lookups;
        panel.ChildChanged(&currentPerformance, 0, nullptr);
        EXPECT_GT(client.lookups, lookups) << "the LED resolved its path again";
        EXPECT_EQ(driver.Calls(), std::vector<std::string>{"led 3 1 127 -1"});
        EXPECT_EQ(panel.Recalls(), 2u);
    }
    EXPECT_EQ(manager->GetCurrentModeHandler(), nullptr) << "a destroyed application leaves no handler";
}

TEST_F(ProductPanelBaseTest, LedsBuiltAndDeletedWhileTheirParameterChangesOnAnotherThread)
{
    ModeSwitchingPanel panel;
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int value = 0; !stop.load(); ++value)
                lamp.SetValue(ParameterValue(value & 1), Object::ChangeTypeInternal, false);
        });
    for (int i = 0; i < 20; ++i)
    {
        const int mode = i % 9;
        panel.SetPanelEventHandler(mode, true);
        ASSERT_TRUE(panel.WaitForBuild(mode));
    }
    stop = true;
    writer.join();
}

namespace
{
// The lamps the recorded commands leave lit.
std::set<int> ProductPanelLitLamps(const std::vector<std::string>& calls)
{
    std::set<int> lit;
    for (const std::string& call : calls)
    {
        if (call == "all off")
            lit.clear();
        std::istringstream fields(call);
        std::string command;
        int id = 0;
        int state = 0;
        int brightness = 0;
        if (fields >> command >> id >> state >> brightness && command == "led")
        {
            if (brightness > 0)
                lit.insert(id);
            else
                lit.erase(id);
        }
    }
    return lit;
}
} // namespace

// The performance is replaced while the server is slow to answer: the mode
// switch asked for meanwhile neither waits for the rebinding's lookups nor
// deletes the set they rebind, and the old set's lamps, lit again when its
// rebinding ends, do not stay over the new mode's.
TEST_F(ProductPanelBaseTest, AModeSwitchCompletesWhileARebindingWaitsForTheServer)
{
    ModeSwitchingPanel panel;
    panel.SetPanelEventHandler(3, true);
    ASSERT_TRUE(panel.WaitForBuild(3));
    client.Hold("|Lamp");
    std::thread rebinding([&] { panel.ChildChanged(&currentPerformance, 0, nullptr); });
    ASSERT_TRUE(client.WaitUntilHeld());
    std::thread switcher([&] { panel.SetPanelEventHandler(4, true); });
    const bool built = panel.WaitForBuild(4);
    client.Release();
    switcher.join();
    rebinding.join();
    ASSERT_TRUE(built) << "the mode switch waited for the rebinding's lookup";
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "mode 4");
    EXPECT_EQ(manager->GetCurrentModeHandler(), panel.GetModeHandler());
    EXPECT_EQ(ProductPanelLitLamps(driver.Calls()), std::set<int>{4});
}

// A set built while the performance was replaced may hold the old one's
// objects: it resolves its paths again once it is in place.
TEST_F(ProductPanelBaseTest, ASetBuiltWhileThePerformanceIsReplacedIsBoundAgain)
{
    ModeSwitchingPanel panel;
    panel.SetPanelEventHandler(3, true);
    ASSERT_TRUE(panel.WaitForBuild(3));
    const int lookups = client.LookupsOf("|Lamp");
    client.Hold("|Lamp");
    panel.SetPanelEventHandler(5, true);
    ASSERT_TRUE(client.WaitUntilHeld()) << "the build of mode 5 resolves its lamp";
    std::thread rebinding([&] { panel.ChildChanged(&currentPerformance, 0, nullptr); });
    rebinding.join();
    client.Release();
    // The rebinding's recall, then the switch's, its last step.
    ASSERT_TRUE(panel.WaitForRecalls(3));
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "mode 5");
    EXPECT_EQ(client.LookupsOf("|Lamp"), lookups + 2) << "built, then bound again";
    EXPECT_EQ(ProductPanelLitLamps(driver.Calls()), std::set<int>{5});
}

// A retired set's rebinding that lit its lamp before the next mode's all-off
// left nothing over that mode's lamps: the switch sends its one all-off and
// no second one.
TEST_F(ProductPanelBaseTest, ARetiredSetLitBeforeTheNextModesAllOffIsNotRelit)
{
    ModeSwitchingPanel panel;
    panel.SetPanelEventHandler(3, true);
    ASSERT_TRUE(panel.WaitForBuild(3));
    client.Hold("|Lamp");
    std::thread rebinding([&] { panel.ChildChanged(&currentPerformance, 0, nullptr); });
    ASSERT_TRUE(client.WaitUntilHeld());
    Testing::HeldTimer blocker;
    blocker.StartTimer(0);
    ASSERT_TRUE(blocker.WaitUntilHeld());
    panel.SetPanelEventHandler(4, true);
    driver.ClearCalls();
    client.Release();
    rebinding.join();
    blocker.Release();
    // The rebinding's recall, then the switch's, its last step.
    ASSERT_TRUE(panel.WaitForRecalls(3));
    EXPECT_EQ(panel.GetModeHandler()->GetName(), "mode 4");
    const std::vector<std::string> calls = driver.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "all off"), 1) << "the switch's own all-off only";
    EXPECT_EQ(ProductPanelLitLamps(calls), std::set<int>{4});
}
