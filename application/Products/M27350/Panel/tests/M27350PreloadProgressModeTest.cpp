// The preload progress mode on a local tree and the real panel device
// driver: what the bars and displays send as the preload goes, and when
// the mode hands over to the playing mode.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "M27350StartUpModeFixture.h"
#include "Object/ProgressItem.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "application/Products/M27350/Panel/PreloadProgressMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;
using namespace Quorvane::M27350::PanelTesting;

namespace
{
// A performance that was stored, as the recalled start-up one is.
class PreloadStoredPerformance : public ServerObject
{
  public:
    PreloadStoredPerformance() : ServerObject("Object") {}
    std::int64_t GetDatabaseRowId() const override { return 5; }
};

// The display LEDs first .. first + 7 showing a digit, its dot as given.
void PreloadDigit(std::map<int, int>& leds, int first, char c, bool dot)
{
    // Bit s of the mask belongs to LED first + s and the dot to first + 7, so a digit takes eight
    // ids in a row. Dark segments are entered as 0 so that the caller checks them too.
    const unsigned segments = LEDGroupFor7Seg::SegmentsOf(c);
    for (int s = 0; s < 7; ++s)
        leds[first + s] = (segments >> s) & 1u ? 127 : 0;
    leds[first + 7] = dot ? 127 : 0;
}

class M27350PreloadProgressMode : public StartUpModeFixture
{
  protected:
    M27350PreloadProgressMode() : StartUpModeFixture("Loading Initial Sound Data", 17, false) {}
    void SetUp() override
    {
        // The selector hangs off the tree's root by a placeholder parameter
        // too, then loses it.
        tree.Add("|Current Performance|Placeholder", 0, 1, 0);
        // The pointer is borrowed from the tree, and removing the placeholder leaves the selector
        // empty, as a start-up without a performance would find it.
        performance = GetRoot("|Current Performance");
        performance->RemoveChildObject("Placeholder", false);
    }
    void TearDown() override
    {
        // The mode goes first, so that it does not take the clean-up of the item and the
        // performance for the end of the preload.
        mode.reset();
        if (item)
            DeleteItem();
        performance->RemoveChildObject(0, performance->GetNumChildObjects(), false);
        ClearProgress();
    }
    void Build()
    {
        // Building the handler already sends LED records. Draining them here puts them into
        // panel.mLeds and leaves a later Take with only what came afterwards.
        mode = std::make_unique<PreloadProgressPanelEventHandler>();
        panel.Apply(panel.Take());
    }
    // Bar n (0 to 8) from its unit "1" to unit "8".
    std::vector<int> Bar(int n)
    {
        // Apply returns the levels gathered so far, not just the new records, so several bars can
        // be read one after another from a single change.
        const std::map<int, int> leds = panel.Apply(panel.Take());
        std::vector<int> levels;
        for (int unit = 1; unit <= 8; ++unit)
        {
            // The ids fall as the units rise: bar 0 runs from 168 for unit 1 down to 161 for unit
            // 8, and bar 8 from 232 down to 225.
            const int id = 169 + 8 * n - unit;
            levels.push_back(leds.count(id) != 0 ? leds.at(id) : 0);
        }
        return levels;
    }
    // 17 is this mode's own value and 0 the playing mode's, so a change from 17 to 0 is the
    // hand-over.
    int PanelMode() { return tree.Get("|M27350|Panel Mode").GetInt(); }

    ServerObject* performance = nullptr;
    std::unique_ptr<PreloadProgressPanelEventHandler> mode;
};
} // namespace

TEST_F(M27350PreloadProgressMode, BarsFollowThePercentageAndGoDarkWithTheItem)
{
    // The item exists before the mode is built, so the mode has to find it at entry rather than
    // hear of its creation.
    AddItem(0);
    Build();
    EXPECT_EQ(mode->GetName(), "M27350 Preload Progress");
    struct Case
    {
        int percent;
        int lit;
    };
    // The edges fit eight units rounded to the nearest: 6 % is 0.48 units and lights none, 7 % is
    // 0.56 and lights one, 93 % is 7.44 and 94 % is 7.52. The last case goes back down, so units
    // must also go dark again.
    for (const Case& c :
         {Case{0, 0}, Case{6, 0}, Case{7, 1}, Case{93, 7}, Case{94, 8}, Case{100, 8}, Case{3, 0}})
    {
        item->SetCurrentProgressValue(c.percent);
        std::vector<int> expected(8, 0);
        for (int k = 0; k < c.lit; ++k)
            expected[static_cast<std::size_t>(k)] = 127;
        // With no full unit to show, unit 1 still glows at 100 while the item exists, which tells
        // a preload at 0 % from no preload.
        if (c.lit == 0)
            expected[0] = 100;
        const std::vector<int> first = Bar(0);
        EXPECT_EQ(first, expected) << c.percent << " %";
        for (int bar = 1; bar <= 8; ++bar)
            EXPECT_EQ(Bar(bar), first) << c.percent << " %, bar " << bar;
    }
    // Without the item the weak glow of unit 1 must go as well, on all nine bars.
    DeleteItem();
    for (int bar = 0; bar <= 8; ++bar)
        EXPECT_EQ(Bar(bar), std::vector<int>(8, 0)) << "bar " << bar;
}

TEST_F(M27350PreloadProgressMode, AnItemCreatedLaterIsFollowed)
{
    Build();
    EXPECT_EQ(Bar(4), std::vector<int>(8, 0)) << "nothing to show yet";
    AddItem(50);
    EXPECT_EQ(Bar(4), (std::vector<int>{127, 127, 127, 127, 0, 0, 0, 0}));
    item->SetCurrentProgressValue(20);
    // 20 % is 1.6 units, rounded up to two. The value changes after the item was picked up, so
    // this also proves that the mode keeps listening to it.
    EXPECT_EQ(Bar(8), (std::vector<int>{127, 127, 0, 0, 0, 0, 0, 0}));
}

TEST_F(M27350PreloadProgressMode, DisplaysShowTheVersionAndShiftChangesNothing)
{
    Build();
    // No product in this process: version 0, 0, 0 in the layout 00. 0 0. 00.
    std::map<int, int> expected;
    // Six digits of eight ids each fill 113 to 160, right below the first bar's 161.
    PreloadDigit(expected, 113, '0', false);
    PreloadDigit(expected, 121, '0', true);
    PreloadDigit(expected, 129, '0', false);
    PreloadDigit(expected, 137, '0', true);
    PreloadDigit(expected, 145, '0', false);
    PreloadDigit(expected, 153, '0', false);
    const std::map<int, int> leds = panel.mLeds;
    for (const auto& [id, brightness] : expected)
        EXPECT_EQ(leds.count(id) != 0 ? leds.at(id) : 0, brightness) << "LED " << id;

    // The Shift handler asks the current handler set, this one.
    PanelEventManager::GetInstance()->AddEventHandler(mode.get(), PanelEventManager::kCallbackQueued);
    // The switch counts as handled although nothing on the panel changes.
    EXPECT_TRUE(mode->HandleSwitch(Testing::SwitchEventOf(29, true)));
    EXPECT_EQ(mode->GetLEDGroup(13)->GetCurrentStateName(), "Preload Progress");
    EXPECT_TRUE(mode->HandleSwitch(Testing::SwitchEventOf(29, false)));
    PanelEventManager::GetInstance()->RemoveEventHandler(mode.get(), PanelEventManager::kCallbackQueued);
    // Build drained the earlier records, so an empty list means that neither the press nor the
    // release sent anything.
    EXPECT_EQ(panel.Take(), std::vector<PanelRecord>{});
}

TEST_F(M27350PreloadProgressMode, TheReplacedPerformanceEndsTheModeButItsFirstArrivalDoesNot)
{
    Build();
    auto first = std::make_unique<ServerObject>("Object");
    performance->AddChildObject(first.get());
    EXPECT_EQ(PanelMode(), 17) << "a child added is no replacement";
    PreloadStoredPerformance recalled;
    // Index 0 holds the first arrival, so this swaps an existing performance, which is what the
    // mode takes as its end.
    ASSERT_TRUE(performance->ReplaceChildObject(0, &recalled, false));
    EXPECT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
}

TEST_F(M27350PreloadProgressMode, AModeAClientChoseMeanwhileOutlastsTheModesEnd)
{
    // Its set waits to be deleted until the chosen mode's set is built, and
    // may see the start-up performance arrive meanwhile.
    Build();
    auto first = std::make_unique<ServerObject>("Object");
    performance->AddChildObject(first.get());
    // The client's mode replaces 17 while the handler still lives. From here on the handler may no
    // longer write 0, or it would throw the client out of the chosen mode.
    tree.Set("|M27350|Panel Mode", 13);
    PreloadStoredPerformance recalled;
    ASSERT_TRUE(performance->ReplaceChildObject(0, &recalled, false));
    mode.reset(); // its notices and its timer end with it
    EXPECT_EQ(PanelMode(), 13);
}

TEST_F(M27350PreloadProgressMode, AStoredPerformanceEndsTheModeAfterASecond)
{
    PreloadStoredPerformance stored;
    // The performance is in place before the mode is built, so no replacement will be heard and
    // the mode must find it at entry.
    performance->AddChildObject(&stored);
    // Taken before Build, so the measured time can only be longer than the mode's own wait and the
    // lower bound holds however slow the building is.
    const auto entered = std::chrono::steady_clock::now();
    Build();
    EXPECT_EQ(PanelMode(), 17);
    ASSERT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
    // The shared timers count whole milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - entered, std::chrono::milliseconds(999));
}

TEST_F(M27350PreloadProgressMode, WithoutAReplacementTheModeEndsSoonAfterThePreload)
{
    // The fallback is static and is set before Build, so that the watcher has the short time from
    // the start.
    PreloadProgressWatcher::sPreloadGoneFallbackMs = 20;
    AddItem(40);
    Build();
    // An unrelated item comes and goes, which must not be mistaken for the end of the followed
    // one.
    progress->AddChildObject(new ProgressItem("Other", 100));
    progress->RemoveChildObject("Other", true);
    EXPECT_EQ(PanelMode(), 17) << "another item went; the preload goes on";
    DeleteItem();
    EXPECT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
}

TEST_F(M27350PreloadProgressMode, WithoutAPreloadAtEntryTheModeEndsSoon)
{
    // With no item at entry, the fallback alone has to bring the playing mode back.
    PreloadProgressWatcher::sPreloadGoneFallbackMs = 20;
    Build();
    EXPECT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
}

TEST_F(M27350PreloadProgressMode, APreloadStartingAfterEntryHoldsTheMode)
{
    PreloadProgressWatcher::sPreloadGoneFallbackMs = 300;
    Build();
    AddItem(10);
    // Twice the fallback of 300 ms: had the new item not stopped the wait begun at entry, the mode
    // would be 0 by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(PanelMode(), 17) << "the preload goes on";
    DeleteItem();
    EXPECT_TRUE(WaitFor([&] { return PanelMode() == 0; }));
}
