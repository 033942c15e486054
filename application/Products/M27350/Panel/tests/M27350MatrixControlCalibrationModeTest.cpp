// The touch-sensor calibration mode on a local tree, with the test in the
// matrix control's place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "application/Products/M27350/Panel/MatrixControlCalibrationMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
const std::string kSensorCalibration = "|M27350|Matrix Control|Enable Sensor Calibration";
const std::string kIgnoreNoteOn = "|M27350|Keyboard|Ignore Note On";

// Keeps the writes to both watched parameters in one list, so that a test can check their order as
// well as their values.
class SensorCalibrationWriteLog : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* object) override
    {
        writes.emplace_back(object->GetFullPath(), object->GetValue().GetInt32());
    }
    std::vector<std::pair<std::string, int>> writes;
};

class M27350MatrixControlCalibrationMode : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Starting at 15 makes the mode's own change to 0 visible.
        tree.Add("|M27350|Panel Mode", 0, 22, 15);
        tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
        // The log listens before a mode exists, so it also catches what the mode's constructor
        // writes.
        tree.Add(kIgnoreNoteOn, 0, 1, 0).AddListener(&log);
        tree.Add(kSensorCalibration, 0, 1, 0).AddListener(&log);
        tree.Add("|M27350|Organ|Section On/Off", 0, 1, 0);
    }
    void TearDown() override
    {
        // The mode goes first, while the tree it works on is whole. The listeners are then removed
        // by hand, because log is destroyed before tree.
        mode.reset();
        tree.Get(kIgnoreNoteOn).RemoveListener(&log);
        tree.Get(kSensorCalibration).RemoveListener(&log);
    }
    int PanelMode() { return tree.Get("|M27350|Panel Mode").GetInt(); }

    LedTestTree tree;
    PanelRecordRig panel;
    SensorCalibrationWriteLog log;
    std::unique_ptr<MatrixControlCalibrationPanelEventHandler> mode;
};
} // namespace

TEST_F(M27350MatrixControlCalibrationMode, StartsTheCalibrationAndEndsWhenItIsOver)
{
    mode = std::make_unique<MatrixControlCalibrationPanelEventHandler>();
    EXPECT_EQ(mode->GetName(), "M27350 Matrix Control Calibration");
    using Writes = std::vector<std::pair<std::string, int>>;
    // The calibration is switched on before notes are ignored, and nothing else is written to
    // these two.
    EXPECT_EQ(log.writes, (Writes{{kSensorCalibration, 1}, {kIgnoreNoteOn, 1}}));

    for (int id : {29, 33, 7})
        mode->HandleSwitch(Testing::SwitchEventOf(id, true));
    tree.Set("|M27350|Organ|Section On/Off", 1);
    tree.Set(kSensorCalibration, 1);
    EXPECT_EQ(PanelMode(), 15) << "switches, other objects and a 1 change nothing";
    // The change from 1 to 0 is what ends the mode.
    tree.Set(kSensorCalibration, 0);
    EXPECT_EQ(PanelMode(), 0);
}

TEST_F(M27350MatrixControlCalibrationMode, WithoutTheMatrixControlTheModeWaits)
{
    // A second tree without the calibration parameter, while the fixture's tree still exists. The
    // expectations hold only if the mode finds its paths in this one.
    LedTestTree bare;
    bare.Add("|M27350|Panel Mode", 0, 22, 15);
    bare.Add(kIgnoreNoteOn, 0, 1, 0);
    {
        // The inner scope destroys the mode before the tree it uses.
        MatrixControlCalibrationPanelEventHandler waiting;
        EXPECT_EQ(bare.Get(kIgnoreNoteOn).GetInt(), 1);
        EXPECT_EQ(bare.Get("|M27350|Panel Mode").GetInt(), 15);
    }
}
