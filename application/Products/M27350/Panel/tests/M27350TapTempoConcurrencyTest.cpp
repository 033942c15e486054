// The tap-tempo switch deleted while the client's thread tells it that the
// performance was replaced.
#include "application/Products/M27350/Panel/TapTempoSwitches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"

using namespace Quorvane;
using namespace Quorvane::M27350;

TEST(M27350TapTempo, SwitchesDeletedWhileTheClientsThreadTellsOfANewPerformance)
{
    ServerObject root{"root"};
    ServerObject performance{"Current Performance"};
    root.AddChildObject(&performance);
    {
        Testing::PanelTreeClient client(root);
        std::atomic<bool> telling{true};
        std::atomic<int> notices{0};
        // Each notice restarts every switch's tap sequence on this thread.
        std::thread notifier(
            [&]
            {
                while (telling.load())
                {
                    performance.NotifyChildChanged(0, nullptr);
                    notices.fetch_add(1);
                }
            });
        for (int round = 0; round < 300 || notices.load() < 1000; ++round)
        {
            auto tap = std::make_unique<SwitchHandler_TapTempo>();
            EXPECT_EQ(tap->GetTapCount(), 0u);
        }
        telling = false;
        notifier.join();
    }
    root.RemoveChildObject(0, root.GetNumChildObjects(), false);
}
