// A switch of the panel stand-in, through the real device driver and the
// panel event manager, steps a real parameter on the "Front Panel" thread;
// the mode's LED command goes back to the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Engine/SystemPreferences.h"
#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"
#include "PanelDriverTestSupport.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

using namespace Quorvane;

namespace
{
// Steps its "Normal" objects on a press, then lights LED 5.
class RoadSwitch : public EventHandlerBase::SwitchHandlerBase
{
  public:
    explicit RoadSwitch(int id) : SwitchHandlerBase(id) {}
    bool HandleEventSub(const TavuProtocolMessage::SwitchEvent& event) override
    {
        // True only if the press really edited a parameter; the LED command depends on it.
        const bool edited = DefaultEdit(event);
        if (edited)
            PanelEventManager::GetInstance()->SetLedState(5, TavuProtocolMessage::LED_STATE_ON, 127,
                                                          TavuProtocolMessage::LED_BLINK_RATE_NONE);
        {
            // The LED command is issued before the count goes up, so a test that sees handled
            // above 0 can rely on the command having been given to the manager. The lock guards
            // both fields, since this runs on the manager's thread while the test waits.
            std::lock_guard<std::mutex> lock(mutex);
            ++handled;
            stepped = edited;
        }
        changed.notify_all();
        return edited;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
    bool stepped = false;
};
} // namespace

TEST(PanelSwitchRoad, AStandInSwitchStepsAParameterOnTheFrontPanelThread)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);

    IntegerParameterDescriptor range("Road Step", 0, 3, false);
    // The root of the object server's paths, so undo finds the parameter.
    ServerObject root("");
    RootObjectDirectory directory(&root);
    ObjectDirectory::SetEngineDirectory(&directory);
    // Starts from an empty history, so the later CanUndo() can only come from this test's step.
    UndoManager::defaultInstance.ClearUndoHistory();
    ServerObject front("Front");
    IntParameter step;
    root.AddChildObject(&front);
    front.RegisterParameter(step, "Step", &range, ParameterValue(0), Object::Enabled);
    // Installed before the handler gets its path, so that "|Front|Step" resolves in the local
    // tree.
    Testing::PanelTreeClient client(root);

    EventHandlerBase mode("Road Mode");
    auto* handler = new RoadSwitch(12);
    handler->AddMainParameter("Normal", "|Front|Step");
    mode.AddHandler(12, handler);
    // The state name must match the one the parameter was added under, or the press would find
    // nothing to step.
    ASSERT_TRUE(mode.SetCurrentSwitchState(12, "Normal"));

    Testing::PanelDevicePeer peer;
    SystemPreferences preferences;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    manager->RegisterDriver(&driver, false);
    manager->ReplacePanelEventHandler(&mode);
    manager->Start();

    // Switch 12 pressed; the test's thread polls as "High Priority" would.
    peer.Send(Testing::EventRecord(3, 0, 0, 0, 12));
    // One poll, joined at once, only takes the record in; the handler runs later on another
    // thread, which is why the test then waits.
    std::thread poller([&driver] { driver.RunJob(); });
    poller.join();
    {
        std::unique_lock<std::mutex> lock(handler->mutex);
        // The predicate also covers a handler that finished before the wait began, when its
        // notification would be missed.
        ASSERT_TRUE(
            handler->changed.wait_for(lock, std::chrono::seconds(10), [&] { return handler->handled > 0; }));
        EXPECT_TRUE(handler->stepped);
    }
    // One press moves the value from 0 to 1, within the range 0 to 3.
    EXPECT_EQ(step.GetValue(), ParameterValue(1));
    EXPECT_TRUE(UndoManager::defaultInstance.CanUndo()) << "a user change";
    EXPECT_TRUE(manager->GetSwitchStateManager().IsPressed(12));

    // The LED command waits in the driver until it is polled again; this second run writes it out
    // as one 8-byte record.
    driver.RunJob();
    const std::vector<uint8_t> written = peer.Receive();
    EXPECT_EQ(written, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 127, 5})) << "LED 5 on at 127";

    // The manager outlives this test, so it must let go of the local mode and driver before they
    // are destroyed. The undo history and the directory are likewise cleared while the objects
    // they refer to still exist.
    manager->ReplacePanelEventHandler(nullptr);
    manager->UnregisterDriver(&driver);
    driver.Close();
    UndoManager::defaultInstance.ClearUndoHistory();
    ObjectDirectory::SetEngineDirectory(nullptr);
}
