// The LED group factory and the playing mode it serves: which groups, units
// and LED numbers a build makes, and what the organ display and the touch
// bars send as the product changes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "M27350LedTestSupport.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "application/Products/M27350/Panel/LEDGroupFactory.h"
#include "application/Products/M27350/Panel/OrganLEDs.h"
#include "application/Products/M27350/Panel/OrganTypeChecker.h"
#include "application/Products/M27350/Panel/PanelEventHandler.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
using FactoryRecords = std::vector<PanelRecord>;

// The LEDs of a digit (first to first + 7) showing a character.
std::map<int, int> FactoryDigit(int first, char c, int brightness, bool dot = false)
{
    std::map<int, int> leds;
    const unsigned segments = LEDGroupFor7Seg::SegmentsOf(c);
    // Bit s of the pattern is LED first + s; the eighth LED is the dot and is set apart from the
    // character. Dark segments are listed as 0, so whole maps can be compared.
    for (int s = 0; s < 7; ++s)
        leds[first + s] = (segments >> s) & 1u ? brightness : 0;
    leds[first + 7] = dot ? brightness : 0;
    return leds;
}

std::map<int, int> FactoryPick(const std::map<int, int>& leds, int first, int last)
{
    std::map<int, int> picked;
    // Every LED of the range gets an entry, 0 if the panel never heard of it, to match the
    // complete maps that FactoryDigit makes.
    for (int id = first; id <= last; ++id)
        picked[id] = leds.count(id) != 0 ? leds.at(id) : 0;
    return picked;
}

std::map<int, int> FactoryJoin(std::map<int, int> a, const std::map<int, int>& b)
{
    // On a duplicate LED the value from a would stay; the digits joined here do not overlap.
    a.insert(b.begin(), b.end());
    return a;
}

class M27350LEDGroupFactory : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tree.AddPlayingModePaths();
        // The checker is a singleton that outlives each test's tree, so it is initialised again
        // once this test's paths exist.
        OrganTypeChecker::GetInstance()->Initialize();
    }
    void Build()
    {
        mode = std::make_unique<PanelEventHandler>();
        panel.Apply(panel.Take());
    }
    std::map<int, int> Leds(int first, int last)
    {
        // New records are added to the picture so far, so two calls in a row can read different
        // ranges of the same state.
        return FactoryPick(panel.Apply(panel.Take()), first, last);
    }
    // Bar n (1 to 9) from its unit "1" (the highest LED) to unit "8".
    std::vector<int> Bar(int n)
    {
        const std::map<int, int> leds = panel.Apply(panel.Take());
        std::vector<int> levels;
        for (int unit = 1; unit <= 8; ++unit)
        {
            // Unit numbers run against LED numbers: bar 1 goes from 168 down to 161, bar 9 from
            // 232 down to 225.
            const int id = 168 + 8 * (n - 1) - unit + 1;
            levels.push_back(leds.count(id) != 0 ? leds.at(id) : 0);
        }
        return levels;
    }

    LedTestTree tree;
    PanelRecordRig panel;
    std::unique_ptr<PanelEventHandler> mode;
};
} // namespace

TEST_F(M27350LEDGroupFactory, IdsOutsideTheTableMakeNothing)
{
    LEDKeeperBase keeper;
    for (int id : {25, -1, 1000})
        EXPECT_EQ(LEDGroupFactory::GetInstance()->createLEDGroup(id, &keeper), nullptr) << id;
    // Id 0 is in the table, so here only the absent keeper is the reason for null.
    EXPECT_EQ(LEDGroupFactory::GetInstance()->createLEDGroup(0, nullptr), nullptr);
    // The refused calls must not have left any LED number with the keeper.
    EXPECT_TRUE(keeper.GetLEDOrder().empty());
    EXPECT_EQ(LEDGroupFactory::GetInstance(), LEDGroupFactory::GetInstance());
}

TEST_F(M27350LEDGroupFactory, ThePlayingModeKeepsEveryUnitOnceInItsOrder)
{
    Build();
    const std::vector<int> singles = {0,  1,  234, 235, 14, 233, 16, 15, 4,  3,  2, 5,
                                      28, 27, 26,  29,  25, 32,  31, 33, 30, 52, 17};
    const std::vector<int>& order = mode->GetLEDOrder();
    // This stops the test before the iterator arithmetic below could run past the end of a short
    // list.
    ASSERT_GE(order.size(), singles.size());
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + static_cast<long>(singles.size())), singles);
    // The groups' units make up the 188 + 16 = 204: 24 in groups 0 to 5, 100 in groups 6 to 13, 72
    // in nine touch bars of 8, and 8 for scenes and banks. With the 23 single LEDs the order holds
    // 227.
    EXPECT_EQ(order.size(), singles.size() + 188 + 16);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size()) << "no LED number twice";

    struct GroupCase
    {
        int id;
        const char* name;
        int units;
        int firstLed;
        int lastLed;
    };
    // Most groups count their LEDs upwards, but the touch controller types and the touch bars
    // count downwards, which is why the first LED can be higher than the last. The 16-unit
    // displays are two digits of eight LEDs, and the volumes have 13.
    const GroupCase groups[] = {
        {0, "Organ_type", 3, 22, 24},
        {1, "epiano_type", 3, 34, 36},
        {2, "piano_type", 3, 37, 39},
        {3, "keylayer_type", 6, 40, 45},
        {4, "touchcontroller_type", 3, 21, 19},
        {5, "effects_type", 6, 46, 51},
        {6, "Organ_volume", 13, 53, 65},
        {7, "Organ_Variation", 16, 113, 128},
        {8, "epiano_volume", 13, 68, 80},
        {9, "epiano_7seg", 8, 129, 136},
        {10, "Piano_volume", 13, 83, 95},
        {11, "Piano_7seg", 8, 137, 144},
        {12, "keylayer_volume", 13, 98, 110},
        {13, "keylayer_7seg", 16, 145, 160},
        {14, "touchSensors_matrix_0", 8, 168, 161},
        {22, "touchSensors_matrix_8", 8, 232, 225},
        {23, "scene_selector_scene", 4, 6, 9},
        {24, "scene_selector_bank", 4, 10, 13},
    };
    for (const GroupCase& g : groups)
    {
        auto* group = dynamic_cast<LEDGroup*>(mode->GetLEDGroup(g.id));
        ASSERT_NE(group, nullptr) << g.id;
        EXPECT_EQ(group->GetName(), g.name);
        ASSERT_EQ(group->GetNumMembers(), g.units) << g.name;
        EXPECT_EQ(group->GetMember(0)->GetId(), g.firstLed) << g.name;
        EXPECT_EQ(group->GetMember(0)->GetName(), "1") << g.name;
        EXPECT_EQ(group->GetMember(g.units - 1)->GetId(), g.lastLed) << g.name;
        EXPECT_EQ(group->GetMember(g.units - 1)->GetName(), std::to_string(g.units)) << g.name;
        EXPECT_EQ(mode->GetLED(g.firstLed), group->GetMember(0)) << "the keeper owns the unit";
    }
    // The bars between the two in the table are only checked for being there.
    for (int id = 15; id <= 21; ++id)
        EXPECT_NE(mode->GetLEDGroup(id), nullptr) << id;
    EXPECT_EQ(mode->GetLEDGroup(25), nullptr);
}

TEST_F(M27350LEDGroupFactory, TheOrganDisplayShowsTheVariationAndDimsWithTheSection)
{
    tree.Set("|M27350|Organ|Preset Variation", 6);
    Build();
    // Stored variation 6 is shown as 7, with a leading zero on the first digit.
    const auto seven = FactoryJoin(FactoryDigit(113, '0', 127), FactoryDigit(121, '7', 127));
    EXPECT_EQ(Leds(113, 128), seven);

    tree.Set("|M27350|Organ|Section On/Off", 0);
    // A section switched off dims its digits to a sixth, 127 / 6 = 21, instead of darkening them
    // as the demo song mode does. The level bar uses an eighth, 127 / 8 = 15.
    EXPECT_EQ(Leds(113, 128), FactoryJoin(FactoryDigit(113, '0', 21), FactoryDigit(121, '7', 21)));
    EXPECT_EQ(Leds(53, 65).at(53), 15) << "the level bar at an eighth";
    tree.Set("|M27350|Organ|Section On/Off", 1);
    EXPECT_EQ(Leds(113, 128), seven);
    EXPECT_EQ(Leds(53, 65).at(65), 127);

    // The other sections count from 1 as well.
    tree.Set("|M27350|Key/Layer|Preset Variation", 41);
    EXPECT_EQ(Leds(145, 160), FactoryJoin(FactoryDigit(145, '4', 127), FactoryDigit(153, '2', 127)));
    tree.Set("|M27350|Electric Piano|Preset Variation", 2);
    EXPECT_EQ(Leds(129, 136), FactoryDigit(129, '3', 127));
}

TEST_F(M27350LEDGroupFactory, TheTransposeShowsSignedUntilTheVariationChanges)
{
    tree.Set("|M27350|Organ|Preset Variation", 6);
    tree.Set("|M27350|Transpose|Value", -3);
    Build();
    auto* display = dynamic_cast<Organ7SegLED*>(mode->GetLEDGroup(7));
    ASSERT_NE(display, nullptr);
    // The display changes to the transpose only when its state is set by name; building with a
    // transpose of -3 does not ask for it.
    ASSERT_TRUE(mode->SetLEDSetCurrentState(7, "Transpose"));
    EXPECT_EQ(Leds(113, 128), FactoryJoin(FactoryDigit(113, '0', 127), FactoryDigit(121, '3', 127, true)))
        << "the dot is the minus sign";
    EXPECT_TRUE(display->IsBlinkTimerRunning());

    tree.Set("|M27350|Transpose|Value", 3);
    // The digit stays the same for 3 and -3; only the dot goes out.
    EXPECT_EQ(Leds(113, 128), FactoryJoin(FactoryDigit(113, '0', 127), FactoryDigit(121, '3', 127)));
    tree.Set("|M27350|Organ|Section On/Off", 0);
    EXPECT_EQ(Leds(113, 128).at(114), 127) << "the transpose is never dimmed";

    // Stored variation 8 is shown as 9. The section was switched off during the transpose, so the
    // returning variation appears at 21 and not at 127.
    tree.Set("|M27350|Organ|Preset Variation", 8);
    EXPECT_EQ(display->GetCurrentStateName(), "Preset") << "a variation change ends it at once";
    EXPECT_FALSE(display->IsBlinkTimerRunning());
    EXPECT_EQ(Leds(113, 128), FactoryJoin(FactoryDigit(113, '0', 21), FactoryDigit(121, '9', 21)));
}

TEST_F(M27350LEDGroupFactory, TouchBarsDrawByTheViewType)
{
    for (int bar = 1; bar <= 9; ++bar)
        tree.Set("|M27350|Matrix Control|Matrix Bar " + std::to_string(bar), 4);
    Build();
    // Value 4 of 16 is a quarter of the bar, two of eight LEDs. An inverted bar fills from unit 8,
    // so units 7 and 8 are lit.
    const std::vector<int> inverted = {0, 0, 0, 0, 0, 0, 127, 127};
    for (int bar = 1; bar <= 9; ++bar)
        EXPECT_EQ(Bar(bar), inverted) << "view 0, bar " << bar;

    // One step along a bar sends the one LED that changed.
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 6);
    // From 4 to 6 the bar grows from two LEDs to three. The third from the far end is unit 6,
    // which is LED 168 - 6 + 1 = 163. Comparing the whole list proves that nothing else was sent.
    EXPECT_EQ(panel.Take(), FactoryRecords{LedOn(163, 127)});
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 4);
    EXPECT_EQ(panel.Take(), FactoryRecords{LedOff(163)});

    // A view change redraws every bar although no value changed.
    tree.Set("|M27350|Matrix Control|Matrix View Type", 5);
    panel.Apply(panel.Take());
    for (int bar = 1; bar <= 9; ++bar)
        EXPECT_EQ(Bar(bar), (std::vector<int>{0, 0, 0, 0, 127, 127, 127, 127})) << "view 5, bar " << bar;

    tree.Set("|M27350|Matrix Control|Matrix View Type", 4);
    // The same two LEDs now count from unit 1, the mirror image of the inverted bar.
    EXPECT_EQ(Bar(9), (std::vector<int>{127, 127, 0, 0, 0, 0, 0, 0})) << "bar 9 a normal bar";

    // Key/Layer view: bars from the centre, bar 9 on/off by its switch type.
    tree.Set("|M27350|Key/Layer|Assignable Type 2", 1);
    tree.Set("|M27350|Matrix Control|Matrix View Type", 6);
    // Bar 9 still holds 4, and 4 / 16 is 0.25. As an on/off bar it shows no amount: one half is
    // lit for off and the other for on.
    EXPECT_EQ(Bar(9), (std::vector<int>{127, 127, 127, 127, 0, 0, 0, 0})) << "0.25: not above 0.5";
    tree.Set("|M27350|Matrix Control|Matrix Bar 9", 9);
    // 9 / 16 is 0.5625, the first step above the threshold; the next check takes 8 / 16, exactly
    // 0.5, which still counts as off.
    EXPECT_EQ(Bar(9), (std::vector<int>{0, 0, 0, 0, 127, 127, 127, 127})) << "0.5625 is above 0.5";
    tree.Set("|M27350|Matrix Control|Matrix Bar 9", 8);
    EXPECT_EQ(Bar(9), (std::vector<int>{127, 127, 127, 127, 0, 0, 0, 0})) << "0.5 is not";

    // The gradient's empty spans at 7/16 and 9/16 give full brightness.
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 9);
    // One step above the centre lights unit 5 alone, and one step below lights unit 4 alone.
    EXPECT_EQ(Bar(1), (std::vector<int>{0, 0, 0, 0, 127, 0, 0, 0}));
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 7);
    EXPECT_EQ(Bar(1), (std::vector<int>{0, 0, 0, 127, 0, 0, 0, 0}));

    // The section that enables a bar follows the view; a disabled bar glows
    // at Off Brightness.
    tree.Set("|M27350|Key/Layer|Section On/Off", 0);
    // Bar 1 still holds 7, so only unit 4 glows, now at 10; the dark LEDs stay at 0.
    EXPECT_EQ(Bar(1), (std::vector<int>{0, 0, 0, 10, 0, 0, 0, 0}));
    tree.Set("|M27350|Matrix Control|Matrix LED Off Brightness", 40);
    // Changing the brightness alone must redraw the bar, though neither its value nor the section
    // changed.
    EXPECT_EQ(Bar(1), (std::vector<int>{0, 0, 0, 40, 0, 0, 0, 0}));
}

TEST_F(M27350LEDGroupFactory, AnUnresolvedViewTypeDrawsANormalBarAndANonIntegerOneAnInvertedBar)
{
    // A tree of its own is needed because the fixture's has a view type. This one has only a bar
    // value and the organ's on/off.
    LedTestTree bare;
    bare.Add("|M27350|Matrix Control|Matrix Bar 1", 0, 16, 4);
    bare.Add("|M27350|Organ|Section On/Off", 0, 1, 1);
    // Declared before the groups, the keeper is destroyed after them, which matters because it
    // owns their units.
    LEDKeeperBase keeper;
    std::unique_ptr<LEDGroup> bar(LEDGroupFactory::GetInstance()->createLEDGroup(14, &keeper));
    ASSERT_NE(bar, nullptr);
    auto* matrix = dynamic_cast<SectionLEDMatrixControl*>(bar.get());
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->GetEmissionVariation(), LEDGroupForVolume::kNormal);
    // The view decides which section enables a bar. Without one the bar stays disabled, although
    // the organ is on.
    EXPECT_FALSE(matrix->IsLEDEnable());
    // The first bar is deleted before the second tree is made, so it never sees the change of
    // trees.
    bar.reset();

    LedTestTree textual;
    textual.Add("|M27350|Matrix Control|Matrix Bar 1", 0, 16, 4);
    textual.Add("|M27350|Organ|Section On/Off", 0, 1, 1);
    // A view type that holds text.
    textual.AddText("|M27350|Matrix Control|Matrix View Type", "EQ");
    std::unique_ptr<LEDGroup> second(LEDGroupFactory::GetInstance()->createLEDGroup(15, &keeper));
    auto* textBar = dynamic_cast<SectionLEDMatrixControl*>(second.get());
    ASSERT_NE(textBar, nullptr);
    // Text is treated like view 0 above: the bar is inverted and the organ section enables it. A
    // path that exists but holds no integer thus differs from a path that is absent.
    EXPECT_EQ(textBar->GetEmissionVariation(), LEDGroupForVolume::kInvert);
    EXPECT_TRUE(textBar->IsLEDEnable()) << "the organ's on/off enables it";
}
