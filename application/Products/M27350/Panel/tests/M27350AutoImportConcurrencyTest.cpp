// The auto-import mode deleted (the panel leaves Auto Import) while the
// client's thread tells its meters that an import's progress item came or
// went.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "M27350StartUpModeFixture.h"
#include "application/Products/M27350/Panel/AutoImportMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
class M27350AutoImportConcurrency : public StartUpModeFixture
{
  protected:
    M27350AutoImportConcurrency() : StartUpModeFixture("Auto Import", 22, true) {}
    void TearDown() override { ClearProgress(); }
};
} // namespace

// Each meter lets a notice in flight end before its own part goes: the
// notice calls into the meter (it ended in a pure virtual call on a loaded
// first start).
TEST_F(M27350AutoImportConcurrency, AModeDeletedWhileTheClientsThreadTellsOfAnItemComingOrGoing)
{
    std::atomic<bool> telling{true};
    std::atomic<int> notices{0};
    std::thread notifier(
        [&]
        {
            while (telling.load())
            {
                progress->NotifyChildRemoved(0, 1);
                progress->NotifyChildAdded(0, 1);
                notices.fetch_add(1);
            }
        });
    for (int round = 0; round < 100 || (notices.load() < 2000 && round < 20000); ++round)
    {
        auto mode = std::make_unique<AutoImportPanelEventHandler>();
        panel.Apply(panel.Take());
    }
    telling = false;
    notifier.join();
    EXPECT_GE(notices.load(), 2000);
}
