// The organ display reached at once from the panel thread (state changes),
// from notifications (variation and transpose changes) and from its own
// blink timer, then destroyed while its timer runs. No driver listens: the
// commands go nowhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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
