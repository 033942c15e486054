// The voicing tool's panel on the real panel event manager, device driver
// and panel stand-in.
#include "application/Products/Tinsa/TinsaPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/DebugSettings.h"
#include "Engine/SystemPreferences.h"
#include "Object/ServerObject.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"

using namespace Quorvane;
using Bytes = std::vector<uint8_t>;

namespace
{
// Panel paths resolved in the local tree, as the in-process client would.
class TinsaTreeClient : public PanelObjectClient
{
  public:
    // Installed for as long as it lives. It keeps a reference to the root, which must outlive it.
    explicit TinsaTreeClient(Object& root) : mRoot(root) { Install(this); }
    ~TinsaTreeClient() override { Install(nullptr); }
    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        // A lookup that answers with the root itself counts as not found and gives null.
        Object* object = mRoot.GetMutableChildObjectByPath(path.c_str());
        return object != &mRoot ? object : nullptr;
    }

  private:
    Object& mRoot;
};

// Counts the panic function's calls.
class TinsaPanicTargets : public DebugSettings::EngineTargets
{
  public:
    void Panic() override { ++panics; }
    // Atomic, so a call on another thread can be counted while the test reads it.
    std::atomic<int> panics{0};
};

// Builds an 8-byte record with the code in byte 3, the brightness in byte 6 and the id in byte 7:
// (2, 127, 1) gives 0, 0, 0, 2, 0, 0, 127, 1.
Bytes TinsaLedRecord(int code, int brightness, int id)
{
    return {0,
            0,
            0,
            static_cast<uint8_t>(code),
            0,
            0,
            static_cast<uint8_t>(brightness),
            static_cast<uint8_t>(id)};
}

// Polls the driver as "High Priority" would until the bytes arrived.
bool TinsaPollUntil(TavuHbxDriver& driver, Testing::PanelDevicePeer& peer, const Bytes& expected, Bytes& seen)
{
    // 2000 rounds with 5 ms pauses give the bytes at least 10 seconds to arrive.
    for (int i = 0; i < 2000; ++i)
    {
        // The job runs on a thread of its own, joined before the peer is read, so the two never
        // overlap here.
        std::thread poller([&driver] { driver.RunJob(); });
        poller.join();
        const Bytes got = peer.Receive();
        // Bytes are gathered over the rounds because a record may arrive in pieces. Earlier
        // content of seen is searched too, so a caller clears it before waiting for a new record.
        seen.insert(seen.end(), got.begin(), got.end());
        if (std::search(seen.begin(), seen.end(), expected.begin(), expected.end()) != seen.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits (bounded) until the mode switch has ended with a set kept.
bool TinsaWaitForModeSet(const ProductPanelBase& panel)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel.GetModeHandler() == nullptr)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(TinsaPanel, SwitchZeroTriggersPanicAndDarkensLedBWhileHeld)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    ServerObject root("root");
    SystemPreferences preferences;
    root.AddChildObject(&preferences);
    TinsaTreeClient client(root);
    // The handlers bind this path in their constructors, so the tree and the client must stand
    // before the panel is made.
    ASSERT_NE(root.GetMutableChildObjectByPath("|System Preferences|Debug Settings|Panic"), nullptr);
    TinsaPanicTargets targets;
    DebugSettings::SetTargets(&targets);

    Testing::PanelDevicePeer peer;
    TavuHbxDriver driver(nullptr, &preferences, nullptr);
    ASSERT_TRUE(driver.Open());
    ASSERT_TRUE(peer.Accept());
    manager->RegisterDriver(&driver, false);
    manager->Start();
    {
        // This scope ends the panel while the manager and driver still exist, so the check after
        // it can see that no mode handler is left.
        Tinsa::MainProduct::TinsaPanel panel;
        Bytes seen;
        ASSERT_TRUE(TinsaPollUntil(driver, peer, TinsaLedRecord(2, 127, 1), seen));
        // Three records of 8 bytes each. The exact comparison works because the wait ends with the
        // record of LED B, which is lit last.
        EXPECT_EQ(seen, (Bytes{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 127, 0, 0, 0, 0, 2, 0, 0, 127, 1}))
            << "all LEDs off, then LED A and LED B lit";
        // The set lights its LEDs while it is built, before the switch hands
        // it to the manager and then keeps it: the switch's end is the set
        // the panel keeps.
        ASSERT_TRUE(TinsaWaitForModeSet(panel));
        EXPECT_EQ(manager->GetCurrentModeHandler(), panel.GetModeHandler());
        EXPECT_EQ(panel.MakeHandler(1), nullptr);

        peer.Send(Testing::EventRecord(3, 0, 0, 0, 0));
        seen.clear();
        ASSERT_TRUE(TinsaPollUntil(driver, peer, TinsaLedRecord(1, 0, 1), seen)) << "LED B dark";
        // The handler sets the parameter before it darkens the LED, so the panic call is expected
        // by the time the dark record has arrived.
        EXPECT_EQ(targets.panics, 1) << "Panic was set";
        peer.Send(Testing::EventRecord(5, 0, 0, 0, 0));
        // Cleared so that the comparison below covers only what the release sent: one record, for
        // LED B.
        seen.clear();
        ASSERT_TRUE(TinsaPollUntil(driver, peer, TinsaLedRecord(2, 127, 1), seen)) << "LED B lit again";
        EXPECT_EQ(seen, TinsaLedRecord(2, 127, 1)) << "LED A stays as it was";
        EXPECT_TRUE(manager->GetSwitchStateManager().IsModifier(0) == false);
    }
    EXPECT_EQ(manager->GetCurrentModeHandler(), nullptr);
    manager->UnregisterDriver(&driver);
    // The targets are a local object, so the pointer to them is withdrawn before the test returns.
    DebugSettings::SetTargets(nullptr);
    driver.Close();
}

TEST(TinsaPanel, SwitchesOneToThreeDoNothing)
{
    ServerObject root("root");
    SystemPreferences preferences;
    root.AddChildObject(&preferences);
    TinsaTreeClient client(root);
    // The handler set is built directly, without panel, manager or device, since building it and
    // passing it switches needs only the tree.
    Tinsa::MainProduct::VoicingToolPanelEventHandler mode;
    EXPECT_EQ(mode.GetName(), "VoicingTool_Master");
    EXPECT_EQ(mode.GetLEDA()->GetCurrentBrightness(), 127);
    for (int id = 1; id <= 3; ++id)
    {
        EXPECT_FALSE(mode.HandleSwitch(Testing::SwitchEventOf(id, true))) << id;
    }
    EXPECT_EQ(Tinsa::VoicingToolPanelSwitch().GetNumOfSwitchId(), 4);
}
