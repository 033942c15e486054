/*
 * Draws level bars from parameters in a small in-process object tree and checks the brightness
 * left in their members. A test sets a parameter, then binds a bar to it by path, and binding
 * already draws the bar; later changes to the parameter or its enablement redraw a bar that is
 * still held. Expected rows list the members in registration order, with 127 for full, 0 for dark
 * and 9 for the rest member. The fixture owns the tree and its client, and the panel event manager
 * is a process-wide instance that has to exist before a test body runs.
 */
#include "UI/PanelDriver/LEDGroupForVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Object/ServerObject.h"
#include "PanelTreeClient.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/PanelEventManager.h"

using namespace Quorvane;
using Align = LEDGroupForVolume::LEDGroupAlign;

namespace
{
// Values 1 to 5 map to positions outside 0 .. 1 (or to none), as an odd
// taper might; the others to value / 1000.
class OddTaperDescriptor : public IntegerParameterDescriptor
{
  public:
    OddTaperDescriptor() : IntegerParameterDescriptor("Odd Taper", 0, 1000, false) {}
    // The bar takes its level from this position, not from the raw value, so five small integers
    // are enough to feed it a negative, an oversized, a NaN and two infinite positions. Value 0
    // still goes through the base class and gives an ordinary position.
    float TransformValueToControlPosition(const ParameterValue& value) const override
    {
        switch (value.GetInt32())
        {
        case 1:
            return -0.5f;
        case 2:
            return 1.5f;
        case 3:
            return std::numeric_limits<float>::quiet_NaN();
        case 4:
            return std::numeric_limits<float>::infinity();
        case 5:
            return -std::numeric_limits<float>::infinity();
        default:
            return IntegerParameterDescriptor::TransformValueToControlPosition(value);
        }
    }
};

// A bar of units 200 and up in a chosen variation, whose rest member shows 9.
class TestBar : public LEDGroupForVolume
{
  public:
    TestBar(int members, Align align, int variation)
        : LEDGroupForVolume("bar", 30, align), mVariation(variation)
    {
        // Members are registered here, before the bar is bound, because the first draw needs them.
        // The index in the bar is i and the unit number is 200 + i.
        for (int i = 0; i < members; ++i)
            RegisterLED(new LEDUnit(200 + i));
    }
    // A base constructor cannot reach this override, and mVariation is set only after the base is
    // built, so the variation takes effect in draws made once construction is over.
    int GetEmissionVariation() override { return mVariation; }
    // 9 differs from both 0 and 127, so an expected row can tell the rest member from a dark or a
    // fully lit one.
    int ZeroLEDBrightness() override { return 9; }
    // Counts the call and then runs the base version, so the test sees the real drawing as well as
    // the number of calls.
    void IndicateNoParameter() override
    {
        ++noParameter;
        LEDGroupForVolume::IndicateNoParameter();
    }
    std::vector<int> Brightness() const
    {
        std::vector<int> levels;
        for (int i = 0; i < GetNumMembers(); ++i)
            levels.push_back(GetMember(i)->GetCurrentBrightness());
        return levels;
    }

    int noParameter = 0;

  private:
    int mVariation;
};

// "|Bars|Level" (0..1000, position = value / 1000) and "|Bars|Odd".
class LEDBars : public ::testing::Test
{
  protected:
    // The client member is already constructed on the still empty root when this body fills the
    // tree, so paths can only be resolved after the constructor has run.
    LEDBars()
    {
        root.AddChildObject(&bars);
        bars.RegisterParameter(level, "Level", &permille, ParameterValue(0), Object::Enabled);
        bars.RegisterParameter(odd, "Odd", &oddTaper, ParameterValue(0), Object::Enabled);
    }
    // A fatal failure in SetUp keeps the test body from running, so no bar is built without a
    // manager.
    void SetUp() override { ASSERT_NE(PanelEventManager::GetInstance(), nullptr); }
    void Set(IntParameter& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }
    // SetCurrentState draws the bar at the parameter's present value. A test that checks this
    // first picture must therefore call Set before Bound.
    std::unique_ptr<TestBar> Bound(int members, Align align, int variation, const char* path = "|Bars|Level")
    {
        auto bar = std::make_unique<TestBar>(members, align, variation);
        bar->AddMainParameter("Normal", path);
        bar->SetCurrentState("Normal", false);
        return bar;
    }

    // The descriptors are declared ahead of the parameters registered with their addresses.
    // Members are destroyed in reverse order, so the descriptors outlive the parameters; keep this
    // order when adding one.
    IntegerParameterDescriptor permille{"Bar 0..1000", 0, 1000, false};
    OddTaperDescriptor oddTaper;
    ServerObject root{"root"};
    ServerObject bars{"Bars"};
    IntParameter level;
    IntParameter odd;
    Testing::PanelTreeClient client{root};
};
} // namespace

TEST_F(LEDBars, VariationsDrawTheirCases)
{
    using V = LEDGroupForVolume;
    struct Case
    {
        const char* what;
        int variation;
        Align align;
        int value;
        std::vector<int> levels;
    };
    // Centre alignment rounds the lit count: 0.437 * 8 = 3.496 lights 3 members and 0.44 * 8 =
    // 3.52 lights 4. The plain gradient rows equal 127 * (i + 2) / (k + 1) with the fraction
    // dropped, so k = 3 gives 63, 95, 127; at 0.44 k is still 3 and the fourth member is held at
    // 127. The from-centre gradient grows with the square: 127 * 1/16, 4/16, 9/16 and 16/16 give
    // 7, 31, 71 and 127. The on/off variations light the upper half for on and the lower half for
    // off, and top or bottom alignment can add one member across the middle.
    const Case cases[] = {
        {"normal at 0.5", V::kNormal, V::kAlignCenter, 500, {127, 127, 127, 127, 0, 0, 0, 0}},
        {"normal at 0", V::kNormal, V::kAlignCenter, 0, {9, 0, 0, 0, 0, 0, 0, 0}},
        {"unlisted variation", 99, V::kAlignCenter, 500, {127, 127, 127, 127, 0, 0, 0, 0}},
        {"top alignment at 0.5", V::kNormal, V::kAlignTop, 500, {127, 127, 127, 127, 0, 0, 0, 0}},
        {"bottom alignment at 0", V::kNormal, V::kAlignBottom, 0, {127, 0, 0, 0, 0, 0, 0, 0}},
        {"other alignment below 1", V::kNormal, static_cast<Align>(7), 999, {9, 0, 0, 0, 0, 0, 0, 0}},
        {"inverted at 0.25", V::kInvert, V::kAlignCenter, 250, {0, 0, 0, 0, 0, 0, 127, 127}},
        {"inverted at 0", V::kInvert, V::kAlignCenter, 0, {0, 0, 0, 0, 0, 0, 0, 9}},
        {"gradient at 0.5", V::kNormalGradient, V::kAlignCenter, 500, {50, 76, 101, 127, 0, 0, 0, 0}},
        {"gradient at 0.437", V::kNormalGradient, V::kAlignCenter, 437, {63, 95, 127, 0, 0, 0, 0, 0}},
        {"gradient held at full", V::kNormalGradient, V::kAlignCenter, 440, {63, 95, 127, 127, 0, 0, 0, 0}},
        {"inverted gradient at 0.5",
         V::kInvertGradient,
         V::kAlignCenter,
         500,
         {0, 0, 0, 0, 127, 101, 76, 50}},
        {"single at 0.5", V::kSingle, V::kAlignCenter, 500, {0, 0, 0, 127, 0, 0, 0, 0}},
        {"single below 1/8", V::kSingle, V::kAlignCenter, 100, {9, 0, 0, 0, 0, 0, 0, 0}},
        {"from centre at 0.5", V::kFromCenter, V::kAlignCenter, 500, {0, 0, 0, 9, 9, 0, 0, 0}},
        {"from centre at 0", V::kFromCenter, V::kAlignCenter, 0, {127, 127, 127, 127, 9, 0, 0, 0}},
        {"from-centre gradient at 1",
         V::kFromCenterGradient,
         V::kAlignCenter,
         1000,
         {0, 0, 0, 0, 7, 31, 71, 127}},
        {"from-centre gradient at 0",
         V::kFromCenterGradient,
         V::kAlignCenter,
         0,
         {127, 71, 31, 7, 0, 0, 0, 0}},
        {"from-centre gradient at 0.5",
         V::kFromCenterGradient,
         V::kAlignCenter,
         500,
         {0, 0, 0, 9, 9, 0, 0, 0}},
        {"zero-position from centre at 1",
         V::kFromCenterWithZeroPositionLED,
         V::kAlignCenter,
         1000,
         {0, 0, 0, 0, 127, 127, 127, 127}},
        {"zero-position from centre at 0.5",
         V::kFromCenterWithZeroPositionLED,
         V::kAlignCenter,
         500,
         {0, 0, 0, 9, 9, 0, 0, 0}},
        {"zero-position bar at 0",
         V::kNormalWithZeroPositionLED,
         V::kAlignCenter,
         0,
         {9, 0, 0, 0, 0, 0, 0, 0}},
        {"zero-position bar at 0.6",
         V::kNormalWithZeroPositionLED,
         V::kAlignCenter,
         600,
         {127, 127, 127, 127, 127, 0, 0, 0}},
        {"on when non-zero", V::kOnWhenNonZero, V::kAlignCenter, 500, {0, 0, 0, 0, 127, 127, 127, 127}},
        {"on when zero, off", V::kOnWhenZero, V::kAlignCenter, 500, {127, 127, 127, 127, 0, 0, 0, 0}},
        {"on when positive, top", V::kOnWhenPositive, V::kAlignTop, 1, {0, 0, 0, 127, 127, 127, 127, 127}},
        {"above half, bottom", V::kOnAboveHalf, V::kAlignBottom, 750, {0, 0, 0, 0, 127, 127, 127, 127}},
        {"not above half, bottom",
         V::kOnNotAboveHalf,
         V::kAlignBottom,
         750,
         {127, 127, 127, 127, 127, 0, 0, 0}},
    };
    // Each case gets a new bar, so its row comes from the first draw alone and nothing is left
    // over from the case before.
    for (const Case& c : cases)
    {
        Set(level, c.value);
        EXPECT_EQ(Bound(8, c.align, c.variation)->Brightness(), c.levels) << c.what;
    }

    struct NineCase
    {
        const char* what;
        int variation;
        int value;
        std::vector<int> levels;
    };
    // With an odd count, member 4 is the exact middle and belongs to both halves: on lights 4 to
    // 8, off lights 0 to 4. At 0.5 the middle member is fully lit, where a bar of eight shows two
    // members at the rest level.
    const NineCase nine[] = {
        {"from centre at 0.5", V::kFromCenter, 500, {0, 0, 0, 0, 127, 0, 0, 0, 0}},
        {"from centre at 1", V::kFromCenter, 1000, {0, 0, 0, 0, 127, 127, 127, 127, 127}},
        {"from-centre gradient on an empty span", V::kFromCenterGradient, 500, {0, 0, 0, 0, 127, 0, 0, 0, 0}},
        {"on", V::kOnWhenNonZero, 500, {0, 0, 0, 0, 127, 127, 127, 127, 127}},
        {"off", V::kOnWhenZero, 500, {127, 127, 127, 127, 127, 0, 0, 0, 0}},
    };
    for (const NineCase& c : nine)
    {
        Set(level, c.value);
        EXPECT_EQ(Bound(9, V::kAlignCenter, c.variation)->Brightness(), c.levels) << "9 members, " << c.what;
    }
}

TEST_F(LEDBars, ADisabledParameterDarkensAndAMissingOneIsIndicated)
{
    Set(level, 1000);
    std::unique_ptr<TestBar> full = Bound(8, LEDGroupForVolume::kAlignCenter, LEDGroupForVolume::kNormal);
    EXPECT_EQ(full->Brightness(), std::vector<int>(8, 127));
    // A disabled parameter darkens member 0 too: the row is all 0, without the rest level of 9
    // that an enabled parameter at 0 would show.
    level.SetEnabled(false);
    EXPECT_EQ(full->Brightness(), std::vector<int>(8, 0)) << "redrawn on the enablement change";
    level.SetEnabled(true);
    EXPECT_EQ(full->Brightness(), std::vector<int>(8, 127));

    std::unique_ptr<TestBar> lost =
        Bound(8, LEDGroupForVolume::kAlignCenter, LEDGroupForVolume::kNormal, "|Bars|Missing");
    lost->RunUpdate(true);
    // At least one call is asked for, not exactly one, because binding in Bound may already have
    // indicated the missing parameter before RunUpdate does.
    EXPECT_GE(lost->noParameter, 1);
    EXPECT_EQ(lost->Brightness(), std::vector<int>(8, 0));
    TestBar empty(0, LEDGroupForVolume::kAlignCenter, LEDGroupForVolume::kNormal);
    empty.RunUpdate(true);
    EXPECT_EQ(empty.noParameter, 0) << "a bar without members draws nothing";
}

TEST_F(LEDBars, PositionsOutsideTheRangeShowTheNearestEnd)
{
    struct Case
    {
        int value;
        std::vector<int> levels;
    };
    // The negative position, NaN and minus infinity end at the low end, where only the rest member
    // shows; 1.5 and plus infinity fill the bar.
    const Case cases[] = {
        {1, {9, 0, 0, 0}},         {2, {127, 127, 127, 127}}, {3, {9, 0, 0, 0}},
        {4, {127, 127, 127, 127}}, {5, {9, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Set(odd, c.value);
        EXPECT_EQ(
            Bound(4, LEDGroupForVolume::kAlignCenter, LEDGroupForVolume::kNormal, "|Bars|Odd")->Brightness(),
            c.levels)
            << "value " << c.value;
        // The same positions go through every variation with five members and top alignment. Only
        // the range 0 to 127 is checked here, since the right picture differs by variation. The
        // loop's level is a brightness and hides the fixture's parameter of that name.
        for (int variation = 0; variation < LEDGroupForVolume::kNumEmissionVariations; ++variation)
            for (int level : Bound(5, LEDGroupForVolume::kAlignTop, variation, "|Bars|Odd")->Brightness())
                EXPECT_TRUE(level >= 0 && level <= 127) << "variation " << variation << " value " << c.value;
    }
}

TEST_F(LEDBars, EveryVariationAlignmentSizeAndPositionGivesABrightness)
{
    int drawn = 0;
    for (int variation = 0; variation < LEDGroupForVolume::kNumEmissionVariations; ++variation)
        for (int align = 0; align <= 3; ++align)
            for (int members = 1; members <= 16; ++members)
            {
                // Resetting to 0 gives each bar the same starting picture. The bar is then kept
                // for all values, so this sweep also covers redrawing from one level to the next.
                Set(level, 0);
                std::unique_ptr<TestBar> bar = Bound(members, static_cast<Align>(align), variation);
                for (int value = 0; value <= 1000; value += 5)
                {
                    Set(level, value);
                    for (int brightness : bar->Brightness())
                    {
                        ++drawn;
                        // FAIL leaves the test at the first bad brightness, which keeps a broken
                        // formula from printing over a million messages.
                        if (brightness < 0 || brightness > 127)
                            FAIL() << "variation " << variation << " alignment " << align << " members "
                                   << members << " value " << value << ": " << brightness;
                    }
                }
            }
    // The count proves that no loop was skipped: 14 variations, 4 alignments, 1 + 2 + ... + 16 =
    // 136 members and 201 values from 0 to 1000 in steps of 5, together 1530816. The 14 is written
    // out, so it must change along with kNumEmissionVariations.
    EXPECT_EQ(drawn, 14 * 4 * 136 * 201);
}

TEST_F(LEDBars, CharacterDisplayLightsSingleMembersInsideItsRow)
{
    LEDGroupForCharacterDisplay display("chars", 31);
    for (int i = 0; i < 4; ++i)
        display.RegisterLED(new LEDUnit(220 + i));
    display.RunUpdate(true);
    // Index 2 is inside the row, 4 is the first index past its end and -1 lies before it. The last
    // two must leave all four members as they were.
    display.LEDOn(2);
    display.LEDOn(4);
    display.LEDOn(-1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(display.GetMember(i)->GetCurrentBrightness(), i == 2 ? 127 : 0);
    EXPECT_EQ(display.GetAlign(), LEDGroupForVolume::kAlignCenter);
}
