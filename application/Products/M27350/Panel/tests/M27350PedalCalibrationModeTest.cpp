// The pedal calibration mode on a local tree and the real panel device
// driver, with the test in the keyboard controller's place: what the mode
// writes as each pedal's range becomes usable or is skipped, and its LEDs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
// Each prefix ends in "|", so a leaf name is appended as it stands: kDamper + "Can Calibrate" is a
// full path.
const std::string kDamper = "|M27350|Keyboard|Pedals|Damper|";
const std::string kRotor = "|M27350|Keyboard|Pedals|Rotor Speed|";
const std::string kControl = "|M27350|Keyboard|Pedals|Control|";

// The calibration switches' writes, in order.
class PedalWriteLog : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* object) override
    {
        // Pairs with the lock in Take, so a change reported from another thread cannot meet the
        // exchange halfway.
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(object->GetFullPath(), object->GetValue().GetInt32());
    }
    std::vector<std::pair<std::string, int>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Leaves the list empty, so each check sees only the writes made since the previous Take.
        return std::exchange(writes, {});
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> writes;
};

class M27350PedalCalibrationMode : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The mode starts at 14, so the later write of 17 can be told from the start value. The
        // paths must all exist before Build makes the handler.
        tree.Add("|M27350|Panel Mode", 0, 22, 14);
        tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
        tree.Add("|M27350|Keyboard|Ignore Note On", 0, 1, 0);
        for (const std::string& pedal : {kDamper, kRotor, kControl})
        {
            // Only the switches the handler writes are logged; the test's own changes to "Can
            // Calibrate" stay out of the expected lists.
            tree.Add(pedal + "Enable Calibration", 0, 1, 0).AddListener(&log);
            tree.Add(pedal + "Can Calibrate", 0, 1, 0);
        }
    }
    void TearDown() override
    {
        // The handler goes while the tree and the log still exist. The log is declared after the
        // tree and so destroyed before it, which is why it must be detached here.
        mode.reset();
        for (const std::string& pedal : {kDamper, kRotor, kControl})
            tree.Get(pedal + "Enable Calibration").RemoveListener(&log);
    }
    void Build()
    {
        mode = std::make_unique<PedalCalibrationPanelEventHandler>();
        panel.Apply(panel.Take());
    }
    void Press(int id)
    {
        EXPECT_TRUE(mode->HandleSwitch(Testing::SwitchEventOf(id, true)));
        EXPECT_TRUE(mode->HandleSwitch(Testing::SwitchEventOf(id, false)));
    }
    // LEDs 6, 7, 8, 18: brightness, negative when blinking.
    std::vector<int> Leds()
    {
        const std::map<int, int> leds = panel.Apply(panel.Take());
        std::vector<int> shown;
        // An LED without an entry reads as 0, the same as a dark one.
        for (int id : {6, 7, 8, 18})
            shown.push_back(leds.count(id) != 0 ? leds.at(id) : 0);
        return shown;
    }
    using Writes = std::vector<std::pair<std::string, int>>;

    LedTestTree tree;
    PanelRecordRig panel;
    PedalWriteLog log;
    std::unique_ptr<PedalCalibrationPanelEventHandler> mode;
};

// Blinking at rate 2, as Apply shows it.
constexpr int kBlinking = -((2 << 5) | (127 >> 2));
} // namespace

TEST_F(M27350PedalCalibrationMode, EachUsableRangeMovesOnToTheNextPedal)
{
    Build();
    EXPECT_EQ(mode->GetName(), "M27350 Pedal Calibration");
    EXPECT_EQ(tree.Get("|M27350|Keyboard|Ignore Note On").GetInt(), 1);
    EXPECT_EQ(log.Take(), (Writes{{kDamper + "Enable Calibration", 1}}));
    // kBlinking is -((2 << 5) | (127 >> 2)) = -(64 | 31) = -95. LED 18 blinks along with the
    // damper's LED 6 in this first stage only.
    EXPECT_EQ(Leds(), (std::vector<int>{kBlinking, 0, 0, kBlinking}));

    // The rotor reports a usable range before its turn. That neither moves the damper's stage on
    // nor finishes the rotor's when it begins: below, the value has to drop to 0 and rise again.
    tree.Set(kRotor + "Can Calibrate", 1);
    tree.Set(kDamper + "Can Calibrate", 0);
    EXPECT_EQ(log.Take(), Writes{}) << "another pedal's range, or an unusable one";
    tree.Set(kDamper + "Can Calibrate", 1);
    // The old pedal's switch goes off before the next one goes on, so two are never on together.
    EXPECT_EQ(log.Take(), (Writes{{kDamper + "Enable Calibration", 0}, {kRotor + "Enable Calibration", 1}}));
    EXPECT_EQ(Leds(), (std::vector<int>{127, kBlinking, 0, 0}));

    tree.Set(kRotor + "Can Calibrate", 0);
    tree.Set(kRotor + "Can Calibrate", 1);
    EXPECT_EQ(log.Take(), (Writes{{kRotor + "Enable Calibration", 0}, {kControl + "Enable Calibration", 1}}));
    EXPECT_EQ(Leds(), (std::vector<int>{127, 127, kBlinking, 0}));

    // Taken before the write that starts the wait, so the time measured below cannot come out
    // shorter than the wait itself.
    const auto done = std::chrono::steady_clock::now();
    tree.Set(kControl + "Can Calibrate", 1);
    EXPECT_EQ(log.Take(), (Writes{{kControl + "Enable Calibration", 0}}));
    EXPECT_EQ(Leds(), (std::vector<int>{127, 127, 127, 0}));
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 14);
    EXPECT_TRUE(WaitFor([&] { return tree.Get("|M27350|Panel Mode").GetInt() == 17; }));
    // The shared timers count whole milliseconds, so one may end up to a
    // millisecond before the clock here says.
    EXPECT_GE(std::chrono::steady_clock::now() - done, std::chrono::milliseconds(999));
}

TEST_F(M27350PedalCalibrationMode, ASkipSwitchActsOnlyForThePedalBeingCalibrated)
{
    Build();
    log.Take();
    // Switch 33 skips the damper, 34 the rotor and 35 the control pedal. With the damper being
    // calibrated, the other two must do nothing.
    Press(34);
    Press(35);
    EXPECT_EQ(log.Take(), Writes{}) << "their pedals wait";
    Press(33);
    EXPECT_EQ(log.Take(), (Writes{{kDamper + "Enable Calibration", 0}, {kRotor + "Enable Calibration", 1}}));
    Press(33);
    EXPECT_EQ(log.Take(), Writes{}) << "the damper is done";
    Press(34);
    Press(35);
    EXPECT_EQ(log.Take(), (Writes{{kRotor + "Enable Calibration", 0},
                                  {kControl + "Enable Calibration", 1},
                                  {kControl + "Enable Calibration", 0}}));
    EXPECT_EQ(Leds(), (std::vector<int>{127, 127, 127, 0}));
}

TEST_F(M27350PedalCalibrationMode, TheModeGoesCleanlyWhileTheFinishIsPending)
{
    Build();
    Press(33);
    Press(34);
    Press(35);
    // The third skip has started the one-second wait for mode 17; destroying the handler now must
    // cancel it.
    mode.reset();
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 14) << "the pending write went with the mode";
}
