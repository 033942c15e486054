// The organ display reached at once from the panel thread (state changes),
// from notifications (variation and transpose changes) and from its own
// blink timer, then destroyed while its timer runs. No driver listens: the
// commands go nowhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "HeldLookupTreeClient.h"
#include "M27350LedTestSupport.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "application/Products/M27350/Panel/LEDGroupFactory.h"
#include "application/Products/M27350/Panel/OrganLEDs.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

TEST(M27350OrganDisplayConcurrency, StateChangesNotificationsAndTicksDoNotRaceAndTheDisplayGoesCleanly)
{
    LedTestTree tree;
    tree.AddPlayingModePaths();
    for (int round = 0; round < 3; ++round)
    {
        auto keeper = std::make_unique<LEDKeeperBase>();
        keeper->AddLEDSet(7, LEDGroupFactory::GetInstance()->createLEDGroup(7, keeper.get()));
        auto* display = dynamic_cast<Organ7SegLED*>(keeper->GetLEDGroup(7));
        ASSERT_NE(display, nullptr);
        std::atomic<bool> stop{false};
        std::thread frontPanel(
            [&]
            {
                while (!stop.load())
                {
                    keeper->SetLEDSetCurrentState(7, "Transpose");
                    keeper->ResendLedStatus();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        std::thread client(
            [&]
            {
                for (int i = 0; !stop.load(); ++i)
                {
                    tree.Set("|M27350|Transpose|Value", i % 7 - 3);
                    if (i % 5 == 0)
                        tree.Set("|M27350|Organ|Preset Variation", i % 16);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            });
        // Long enough for several blink ticks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        stop.store(true);
        frontPanel.join();
        client.join();
        keeper->SetLEDSetCurrentState(7, "Transpose");
        EXPECT_TRUE(display->IsBlinkTimerRunning());
        keeper.reset();
    }
}

// The display turns to the transpose while the server is slow to answer its
// path: the panel's redraw meanwhile does not wait for the lookup.
TEST(M27350OrganDisplayConcurrency, ARedrawDoesNotWaitForTheLookupOfAStateChange)
{
    LedTestTree tree;
    tree.AddPlayingModePaths();
    Quorvane::Testing::HeldLookupTreeClient client(tree.Root());
    auto keeper = std::make_unique<LEDKeeperBase>();
    keeper->AddLEDSet(7, LEDGroupFactory::GetInstance()->createLEDGroup(7, keeper.get()));
    ASSERT_NE(dynamic_cast<Organ7SegLED*>(keeper->GetLEDGroup(7)), nullptr);

    client.Hold(Organ7SegLED::kTransposeValuePath);
    std::thread frontPanel([&] { keeper->SetLEDSetCurrentState(7, Organ7SegLED::kTransposeState); });
    ASSERT_TRUE(client.WaitUntilHeld());
    std::mutex mutex;
    std::condition_variable changed;
    bool told = false;
    std::thread redraw(
        [&]
        {
            keeper->ResendLedStatus();
            std::lock_guard<std::mutex> lock(mutex);
            told = true;
            changed.notify_all();
        });
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished = changed.wait_for(lock, std::chrono::seconds(10), [&] { return told; });
    }
    client.Release();
    frontPanel.join();
    redraw.join();
    EXPECT_TRUE(finished) << "the redraw waited for the lookup";
    EXPECT_EQ(keeper->GetLEDGroup(7)->GetCurrentStateName(), Organ7SegLED::kTransposeState);
    keeper.reset();
}
