#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HeldLookupTreeClient.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane
{
namespace
{
constexpr int kLedStateLookupId = 7;

// Runs the call on a thread of its own; Finished says whether it ended
// within the deadline (the thread is joined in any case).
class LedStateLookupCall
{
  public:
    explicit LedStateLookupCall(std::function<void()> call)
        : mThread(
              [this, call = std::move(call)]
              {
                  call();
                  std::lock_guard<std::mutex> lock(mMutex);
                  mDone = true;
                  mChanged.notify_all();
              })
    {
    }
    ~LedStateLookupCall() { Join(); }
    bool Finished(std::chrono::seconds deadline = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, deadline, [this] { return mDone; });
    }
    void Join()
    {
        if (mThread.joinable())
            mThread.join();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mDone = false;
    std::thread mThread;
};

// One LED with two states, each following one lamp parameter, whose paths
// resolve through a client that can hold a lookup as a slow server would.
class LedStateLookupTest : public ::testing::Test
{
  protected:
    LedStateLookupTest()
    {
        root.RegisterParameter(lampA, "Lamp A", &range, ParameterValue(0), Object::Enabled);
        root.RegisterParameter(lampB, "Lamp B", &range, ParameterValue(0), Object::Enabled);
        led.AddMainParameter("A", "|Lamp A");
        led.AddMainParameter("B", "|Lamp B");
        // A state one of whose paths has nothing to resolve to yet: choosing
        // it again tries its paths again.
        led.AddMainParameter("Partial", "|Lamp A");
        led.AddParameter("Partial", "|Not Yet");
    }
    void SetUp() override
    {
        manager = PanelEventManager::GetInstance();
        ASSERT_NE(manager, nullptr);
        manager->RegisterDriver(&driver, false);
        ASSERT_TRUE(led.SetCurrentState("A", false));
    }
    void TearDown() override
    {
        client.Release();
        led.StopFollowing();
        if (manager != nullptr)
            manager->UnregisterDriver(&driver);
    }

    // The brightness the last command for the LED sent; -1 for none.
    int LastBrightness() const
    {
        int brightness = -1;
        const std::string prefix = "led " + std::to_string(kLedStateLookupId) + " ";
        for (const std::string& call : driver.Calls())
            if (call.compare(0, prefix.size(), prefix) == 0)
            {
                int state = 0;
                std::sscanf(call.c_str() + prefix.size(), "%d %d", &state, &brightness);
            }
        return brightness;
    }
    static void Write(IntParameter& lamp, int value)
    {
        lamp.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    IntegerParameterDescriptor range{"Lamp Range", 0, 1, false};
    ServerObject root{"root"};
    IntParameter lampA;
    IntParameter lampB;
    Testing::HeldLookupTreeClient client{root};
    Testing::RecordingPanelDriver driver;
    PanelEventManager* manager = nullptr;
    LED led{0, kLedStateLookupId, 50};
};

// While the new state's path waits for the server, a panel event to the
// LED goes on; the LED then follows the new state alone.
TEST_F(LedStateLookupTest, APanelEventDoesNotWaitForTheLookupOfAStateChange)
{
    client.Hold("|Lamp B");
    LedStateLookupCall change([this] { led.SetCurrentState("B", false); });
    ASSERT_TRUE(client.WaitUntilHeld());
    LedStateLookupCall event([this] { led.ResendLedCommand(); });
    const bool eventFinished = event.Finished();
    client.Release();
    change.Join();
    event.Join();
    EXPECT_TRUE(eventFinished) << "a panel event waited for the lookup";

    EXPECT_EQ(led.GetCurrentStateName(), "B");
    EXPECT_EQ(LastBrightness(), 0) << "lamp B is off";
    Write(lampB, 1);
    EXPECT_EQ(LastBrightness(), LEDUnit::kMaxBrightness);
    driver.ClearCalls();
    Write(lampA, 0);
    EXPECT_EQ(LastBrightness(), -1) << "the old state's lamp is no longer followed";
}

// The state is chosen again while one of its paths is still missing: a
// notice of the lamp it follows meanwhile goes on, and lights the LED.
TEST_F(LedStateLookupTest, ANoticeDoesNotWaitForALookupThatTriesAPathAgain)
{
    led.SetCurrentState("Partial", false);
    ASSERT_EQ(led.GetCurrentStateName(), "Partial");
    client.Hold("|Lamp A");
    LedStateLookupCall retry([this] { led.SetCurrentState("Partial", false); });
    ASSERT_TRUE(client.WaitUntilHeld());
    LedStateLookupCall notice([this] { Write(lampA, 1); });
    const bool noticeFinished = notice.Finished();
    client.Release();
    retry.Join();
    notice.Join();
    EXPECT_TRUE(noticeFinished) << "a notice waited for the lookup";
    EXPECT_EQ(LastBrightness(), LEDUnit::kMaxBrightness);
    Write(lampA, 0);
    EXPECT_EQ(LastBrightness(), 0) << "still followed";
}

// A rebinding that waits for the server while another state is chosen
// lands on the state current by then, and the LED follows that one.
TEST_F(LedStateLookupTest, ARebindingKeepsTheStateChosenWhileItsLookupWaits)
{
    client.Hold("|Lamp A");
    LedStateLookupCall rebinding([this] { led.ResetConnection(); });
    ASSERT_TRUE(client.WaitUntilHeld());
    LedStateLookupCall change([this] { led.SetCurrentState("B", false); });
    const bool changeFinished = change.Finished();
    client.Release();
    rebinding.Join();
    change.Join();
    EXPECT_TRUE(changeFinished) << "the state change waited for the rebinding's lookup";

    EXPECT_EQ(led.GetCurrentStateName(), "B");
    Write(lampB, 1);
    EXPECT_EQ(LastBrightness(), LEDUnit::kMaxBrightness);
    driver.ClearCalls();
    Write(lampA, 1);
    EXPECT_EQ(LastBrightness(), -1) << "the state left is no longer followed";
}

} // namespace
} // namespace Quorvane
