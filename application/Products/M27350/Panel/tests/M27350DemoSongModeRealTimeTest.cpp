// The demo song mode's position and category rows with their resend timers
// running, on the wall clock: once the set that keeps them is deleted, no
// resend reaches the panel.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "M27350LedTestSupport.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "application/Products/M27350/Panel/DemoSongMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
// The demo rows never show all members; these do, so that the resend timer
// runs as it does for a blinking all-members row.
template <class Group> class ResendingDemoRow : public Group
{
  public:
    ResendingDemoRow(std::string name, int id, LEDKeeperBase* keeper) : Group(std::move(name), id, keeper)
    {
        this->mAllMembers = true;
        this->RunUpdate(true);
    }
};

bool SendsToRows(const std::vector<PanelRecord>& records)
{
    for (const PanelRecord& r : records)
        if (r.code >= 1 && r.code <= 3 && r.p7 >= 2 && r.p7 <= 9)
            return true;
    return false;
}
} // namespace

TEST(M27350DemoSongModeRealTime, ADeletedModesRowTimersNeverFireAgain)
{
    LedTestTree tree;
    tree.Add(DemoSongPaths::kNumber, 1, 16, 6);
    PanelRecordRig panel;
    auto set = std::make_unique<EventHandlerBase>("demo rows");
    set->AddLEDSet(LED_Demo_Song_Position::kSetId,
                   new ResendingDemoRow<LED_Demo_Song_Position>("Demo Song Position",
                                                                LED_Demo_Song_Position::kSetId, set.get()));
    set->AddLEDSet(LED_Demo_Song_Category::kSetId,
                   new ResendingDemoRow<LED_Demo_Song_Category>("Demo Song Category",
                                                                LED_Demo_Song_Category::kSetId, set.get()));
    for (int id : {LED_Demo_Song_Position::kSetId, LED_Demo_Song_Category::kSetId})
    {
        auto* row = dynamic_cast<LEDGroupForScene*>(set->GetLEDGroup(id));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->IsResendTimerRunning()) << id;
    }
    EXPECT_TRUE(SendsToRows(panel.Take())) << "the first send";

    // A resend comes within a period and some.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool resent = false;
    while (!resent && std::chrono::steady_clock::now() < deadline)
    {
        resent = SendsToRows(panel.Take());
        if (!resent)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(resent);

    set.reset();
    // The other row's resend may have gone out while the set was deleted.
    panel.Take();
    // Longer than a period: a timer left running would have fired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(LEDGroupForScene::kResendPeriodMs * 3 / 2));
    EXPECT_FALSE(SendsToRows(panel.Take()));
}
