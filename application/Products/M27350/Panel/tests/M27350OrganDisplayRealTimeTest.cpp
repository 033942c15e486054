// The organ display's transpose on the real shared timer: it blinks every
// 500 ms for about five seconds, then shows the variation again.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h" // ends the shared timer thread after the tests
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "application/Products/M27350/Panel/LEDGroupFactory.h"
#include "application/Products/M27350/Panel/OrganLEDs.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

TEST(M27350OrganDisplayRealTime, ANegativeTransposeBlinksForAboutFiveSecondsThenTheVariationReturns)
{
    LedTestTree tree;
    tree.AddPlayingModePaths();
    tree.Set("|M27350|Organ|Preset Variation", 6);
    tree.Set("|M27350|Transpose|Value", -3);
    PanelRecordRig panel;
    LEDKeeperBase keeper;
    keeper.AddLEDSet(7, LEDGroupFactory::GetInstance()->createLEDGroup(7, &keeper));
    auto* display = dynamic_cast<Organ7SegLED*>(keeper.GetLEDGroup(7));
    ASSERT_NE(display, nullptr);
    panel.Apply(panel.Take());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(keeper.SetLEDSetCurrentState(7, "Transpose"));
    // LED 122 is segment b of the second digit, lit in '3' and in '7';
    // LED 128 the dot, the minus sign.
    std::map<int, int> leds = panel.Apply(panel.Take());
    const auto at = [&leds](int id) { return leds.count(id) != 0 ? leds.at(id) : 0; };
    EXPECT_EQ(at(122), 127);
    EXPECT_EQ(at(128), 127);
    int darkPhases = 0;
    int litPhases = 0;
    bool wasDark = false;
    while (display->GetCurrentStateName() == "Transpose" &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    {
        leds = panel.Apply(panel.Take());
        const bool dark = at(122) == 0 && at(128) == 0;
        if (dark && !wasDark)
            ++darkPhases;
        if (!dark && wasDark)
            ++litPhases;
        wasDark = dark;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto shown = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(display->GetCurrentStateName(), "Preset");
    EXPECT_GE(shown, std::chrono::milliseconds(5000)) << "the eleventh tick ends it";
    EXPECT_GE(darkPhases, 2) << "it blinked";
    EXPECT_GE(litPhases, 1);

    leds = panel.Apply(panel.Take());
    EXPECT_EQ(at(122), 127) << "'7' again";
    EXPECT_EQ(at(128), 0) << "no minus sign";
    EXPECT_EQ(at(113 + 6), 0) << "'0' has no g";
    EXPECT_FALSE(display->IsBlinkTimerRunning());
}
