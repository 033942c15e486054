// The touch-sensor calibration mode deleted (the panel leaves mode 15) while
// the client's thread tells it that the calibration ended.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "application/Products/M27350/Panel/MatrixControlCalibrationMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
const std::string kSensorCalibration = "|M27350|Matrix Control|Enable Sensor Calibration";
const std::string kPanelMode = "|M27350|Panel Mode";

// Holds the mode's notice in flight: the mode's write of the panel mode
// stops here, on the client's thread, until the panel's thread has had the
// chance to finish deleting the mode.
class PanelModeGate : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* /*object*/) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // Bounded: with the mode waiting for this notice, the deletion never
        // ends while it is held, and the gate gives up after the deadline.
        changed.wait_for(lock, std::chrono::seconds(1), [this] { return deleted; });
        deletedInFlight = deleted;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool deleted = false;
    bool deletedInFlight = false;
};
} // namespace

// The mode's destructor lets a notice it has begun end before the mode goes:
// the notice reads the mode's calibration object.
TEST(M27350MatrixControlCalibrationConcurrency, AModeDeletedWhileTheClientsThreadTellsOfTheCalibrationsEnd)
{
    LedTestTree tree;
    PanelRecordRig panel;
    tree.Add(kPanelMode, 0, 22, 15);
    tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
    tree.Add("|M27350|Keyboard|Ignore Note On", 0, 1, 0);
    tree.Add(kSensorCalibration, 0, 1, 0);
    PanelModeGate gate;
    tree.Get(kPanelMode).AddListener(&gate);
    auto mode = std::make_unique<MatrixControlCalibrationPanelEventHandler>();

    std::thread client([&] { tree.Set(kSensorCalibration, 0); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    std::thread panelThread(
        [&]
        {
            mode.reset();
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.deleted = true;
            gate.changed.notify_all();
        });
    client.join();
    panelThread.join();
    tree.Get(kPanelMode).RemoveListener(&gate);

    EXPECT_FALSE(gate.deletedInFlight) << "the mode was gone while its notice still ran";
    EXPECT_EQ(tree.Get(kPanelMode).GetInt(), 0);
}
