// The auto-import mode on a local tree and the real panel device driver:
// the touch-bar field fills column by column, and the item's end hands
// over to the preload progress mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "M27350StartUpModeFixture.h"
#include "Object/ProgressItem.h"
#include "UI/PanelDriver/PanelObjectClient.h"
#include "application/Products/M27350/Panel/AutoImportMode.h"
#include "application/Products/M27350/Panel/PreloadProgressMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
// Drives the auto-import mode with progress items and checks two outcomes: the LED levels bar by
// bar, and the Panel Mode value, which goes from 22 to 17 when the import hands over. The fixture
// builds the mode, takes the panel's records and turns them into columns of eight levels. Items
// are added before or after the build, because the mode has to cope with both orders.
class AutoImportWriteCounter : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* /*object*/) override { ++writes; }
    std::atomic<int> writes{0};
};

class M27350AutoImportMode : public StartUpModeFixture
{
  protected:
    // 22 is the Panel Mode value that has to stay while the import holds the mode.
    M27350AutoImportMode() : StartUpModeFixture("Auto Import", 22, true) {}
    void TearDown() override
    {
        // The mode goes before the progress items, so that clearing them cannot make it write the
        // panel mode.
        mode.reset();
        ClearProgress();
    }
    void Build()
    {
        // What the build itself draws is applied at once; a later Take holds only what the test
        // causes afterwards.
        mode = std::make_unique<AutoImportPanelEventHandler>();
        panel.Apply(panel.Take());
    }
    // Bar b (0 to 8), LEDs of rows 0 to 7.
    std::vector<int> Column(const std::map<int, int>& leds, int bar)
    {
        std::vector<int> levels;
        for (int row = 0; row < 8; ++row)
        {
            // Bar 0 covers LEDs 161 to 168 and bar 8 covers 225 to 232. An LED without a record
            // counts as dark.
            const int id = 161 + 8 * bar + row;
            levels.push_back(leds.count(id) != 0 ? leds.at(id) : 0);
        }
        return levels;
    }

    std::unique_ptr<AutoImportPanelEventHandler> mode;
};
} // namespace

TEST_F(M27350AutoImportMode, TheFieldFillsFromBarEightAColumnANinth)
{
    Build();
    EXPECT_EQ(mode->GetName(), "M27350 Auto Import");
    AddItem(0);
    struct Case
    {
        int percent;
        int columns;
    };
    // The columns are the percentage times nine, rounded to the nearest: 5 % gives 0.45 and no
    // column, 6 % gives 0.54 and one, 50 % gives 4.5 and five.
    for (const Case& c :
         {Case{0, 0}, Case{5, 0}, Case{6, 1}, Case{49, 4}, Case{50, 5}, Case{95, 9}, Case{100, 9}})
    {
        item->SetCurrentProgressValue(c.percent);
        const std::map<int, int> leds = panel.Apply(panel.Take());
        for (int bar = 0; bar <= 8; ++bar)
        {
            // Columns fill downwards from bar 8: five columns light bars 4 to 8. With none filled,
            // bar 8 still glows at 100.
            const bool lit = bar >= 9 - c.columns;
            const int level = lit ? 127 : bar == 8 ? 100 : 0;
            EXPECT_EQ(Column(leds, bar), std::vector<int>(8, level)) << c.percent << " %, bar " << bar;
        }
    }

    // Another item does not disturb the import's rows.
    ProgressItem other("Loading Initial Sound Data", 100);
    progress->AddChildObject(&other);
    // 28 % is 2.52 columns, so three: bar 6 is the last one lit.
    item->SetCurrentProgressValue(28);
    const std::map<int, int> leds = panel.Apply(panel.Take());
    EXPECT_EQ(Column(leds, 6), std::vector<int>(8, 127));
    EXPECT_EQ(Column(leds, 5), std::vector<int>(8, 0));
    // The item lives on the stack, so it must leave the tree before the test returns.
    progress->RemoveChildObject(progress->GetIndexOfChildObject(&other), 1, false);
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 22) << "only the import's end ends the mode";
}

TEST_F(M27350AutoImportMode, TheItemsEndDarkensTheFieldAndWritesThePreloadModeOnce)
{
    AddItem(60);
    Build();
    AutoImportWriteCounter counter;
    IntParameter& panelMode = tree.Get("|M27350|Panel Mode");
    // Listening starts after the build, so only writes caused by the item's end are counted; a
    // second write of 17 would not show in the value alone.
    panelMode.AddListener(&counter);
    DeleteItem();
    const std::map<int, int> leds = panel.Apply(panel.Take());
    for (int bar = 0; bar <= 8; ++bar)
        EXPECT_EQ(Column(leds, bar), std::vector<int>(8, 0)) << "bar " << bar;
    EXPECT_EQ(panelMode.GetInt(), 17);
    EXPECT_EQ(counter.writes.load(), 1);
    panelMode.RemoveListener(&counter);
}

TEST_F(M27350AutoImportMode, AnImportOverBeforeTheModeWasBuiltEndsItAnyway)
{
    // The preload runs: the import is over.
    auto* preload = new ProgressItem("Loading Initial Sound Data", 100);
    // The preload item is there before the build, so the mode must notice it without any notice of
    // its coming.
    progress->AddChildObject(preload);
    Build();
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 17);
    mode.reset();
    progress->RemoveChildObject(progress->GetIndexOfChildObject(preload), 1, true);

    // No item at all: a few seconds later.
    tree.Set("|M27350|Panel Mode", 22);
    PreloadProgressWatcher::sPreloadGoneFallbackMs = 20;
    Build();
    EXPECT_TRUE(PanelTesting::WaitFor([&] { return tree.Get("|M27350|Panel Mode").GetInt() == 17; }));
}

TEST_F(M27350AutoImportMode, AnImportUnderWayHoldsTheMode)
{
    // The item arrives within the 100 ms fallback, and the 400 ms sleep outlasts it: an import
    // under way must keep the fallback from ending the mode.
    PreloadProgressWatcher::sPreloadGoneFallbackMs = 100;
    Build();
    AddItem(30);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 22);
    DeleteItem();
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 17);
}
