// The tap-tempo switch deleted while the client's thread tells it that the
// performance was replaced.
#include "application/Products/M27350/Panel/TapTempoSwitches.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"

using namespace Quorvane;
using namespace Quorvane::M27350;

namespace
{
// Where the notice to the probed switch has got to. Outside the switch, so
// it can be read while the switch is being deleted.
struct TapNoticeProbe
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool deleting = false;
    bool left = false;
};
TapNoticeProbe gTapNotice;

// Holds the notice until its deletion has begun, then lets the switch's
// own restart run.
class TapTempoHeldNotice : public SwitchHandler_TapTempo
{
  public:
    void ChildChanged(Object* parent, int index, Object* child) override
    {
        {
            std::unique_lock<std::mutex> lock(gTapNotice.mutex);
            gTapNotice.entered = true;
            gTapNotice.changed.notify_all();
            gTapNotice.changed.wait_for(lock, std::chrono::seconds(30), [] { return gTapNotice.deleting; });
        }
        // Room for a deletion that does not wait to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SwitchHandler_TapTempo::ChildChanged(parent, index, child);
        std::lock_guard<std::mutex> lock(gTapNotice.mutex);
        gTapNotice.left = true;
    }
};
} // namespace

TEST(M27350TapTempo, ADeletedSwitchOutlastsTheRestartNoticeInFlight)
{
    ServerObject root{"root"};
    ServerObject performance{"Current Performance"};
    root.AddChildObject(&performance);
    {
        Testing::PanelTreeClient client(root);
        auto* tap = new TapTempoHeldNotice;
        std::thread notifier([&] { performance.NotifyChildChanged(0, nullptr); });
        {
            std::unique_lock<std::mutex> lock(gTapNotice.mutex);
            ASSERT_TRUE(gTapNotice.changed.wait_for(lock, std::chrono::seconds(30),
                                                    [] { return gTapNotice.entered; }));
            gTapNotice.deleting = true;
        }
        gTapNotice.changed.notify_all();
        delete tap;
        bool left = false;
        {
            std::lock_guard<std::mutex> lock(gTapNotice.mutex);
            left = gTapNotice.left;
        }
        notifier.join();
        EXPECT_TRUE(left) << "the switch went while its notice was still running";
    }
    root.RemoveChildObject(0, root.GetNumChildObjects(), false);
}
