// The pedal calibration mode's stages driven from two threads at once, as
// the "Front Panel" thread's skips and the "Client" thread's reports do.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "application/Products/M27350/Panel/PedalCalibrationMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
const char* const kPedalRacePedals[] = {"|M27350|Keyboard|Pedals|Damper|",
                                        "|M27350|Keyboard|Pedals|Rotor Speed|",
                                        "|M27350|Keyboard|Pedals|Control|"};

class M27350PedalCalibrationRace : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tree.Add("|M27350|Panel Mode", 0, 22, 14);
        tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
        tree.Add("|M27350|Keyboard|Ignore Note On", 0, 1, 0);
        for (const char* pedal : kPedalRacePedals)
        {
            tree.Add(std::string(pedal) + "Enable Calibration", 0, 1, 0);
            tree.Add(std::string(pedal) + "Can Calibrate", 0, 1, 0);
        }
    }
    void Report(int pedal, int value)
    {
        tree.Set(std::string(kPedalRacePedals[pedal]) + "Can Calibrate", value);
    }
    int Enabled(int pedal)
    {
        return tree.Get(std::string(kPedalRacePedals[pedal]) + "Enable Calibration").GetInt();
    }

    LedTestTree tree;
    PanelRecordRig panel;
};
} // namespace

TEST_F(M27350PedalCalibrationRace, SkipsAndReportsFromTwoThreadsLeaveOneStage)
{
    for (int round = 0; round < 20; ++round)
    {
        for (int pedal = 0; pedal < 3; ++pedal)
        {
            Report(pedal, 0);
            tree.Set(std::string(kPedalRacePedals[pedal]) + "Enable Calibration", 0);
        }
        auto mode = std::make_unique<PedalCalibrationPanelEventHandler>();
        std::atomic<bool> go{false};
        std::thread panelThread(
            [&]
            {
                while (!go)
                    std::this_thread::yield();
                mode->HandleSwitch(Testing::SwitchEventOf(33, true));
            });
        std::thread clientThread(
            [&]
            {
                while (!go)
                    std::this_thread::yield();
                Report(0, 1);
            });
        go = true;
        panelThread.join();
        clientThread.join();
        // Whichever came first, the other found the damper done: one step.
        EXPECT_EQ(Enabled(0), 0) << round;
        EXPECT_EQ(Enabled(1), 1) << round;
        EXPECT_EQ(Enabled(2), 0) << round;
        mode.reset();
    }
}

// The mode deleted (the panel leaves mode 14) while the client's thread
// reports the damper's range: the last skip handler to go takes the stage
// checker with it, and a report the checker has begun ends first.
TEST_F(M27350PedalCalibrationRace, AModeDeletedWhileTheClientsThreadReportsARange)
{
    std::atomic<bool> reporting{true};
    std::atomic<int> reports{0};
    std::thread clientThread(
        [&]
        {
            while (reporting.load())
            {
                const int n = reports.fetch_add(1);
                Report(0, n % 2);
            }
        });
    for (int round = 0; round < 100 || (reports.load() < 2000 && round < 20000); ++round)
    {
        auto mode = std::make_unique<PedalCalibrationPanelEventHandler>();
        panel.Apply(panel.Take());
    }
    reporting = false;
    clientThread.join();
    EXPECT_GE(reports.load(), 2000);
}
