// The product's reusable LED classes: manner LEDs, the valve lamp, the
// 7-segment layouts and the touch-bar brightnesses, checked by the records
// the panel receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "M27350LedTestSupport.h"
#include "UI/PanelDriver/LEDKeeperBase.h"
#include "application/Products/M27350/Panel/M27350LEDGroups.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
using Records = std::vector<PanelRecord>;

// The rig is destroyed before the tree, and LEDs made in a test body go before both.
class M27350ModelLED : public ::testing::Test
{
  protected:
    LedTestTree tree;
    PanelRecordRig panel;
};
} // namespace

TEST_F(M27350ModelLED, MannerLEDsStartByModeAndSendOnlyChanges)
{
    struct Case
    {
        int id;
        int mode;
        Records expected;
    };
    // The starting manner depends on the id as well as the mode: modes 9 and 10 make LED 18 blink
    // but light LED 6 steadily. An LED that starts dark sends nothing, as LED 7 does in modes 13
    // and 0.
    const Case cases[] = {
        {18, 9, {LedBlink(18, 2, 127)}},
        {18, 10, {LedBlink(18, 2, 127)}},
        {6, 9, {LedOn(6, 127)}},
        {6, 10, {LedOn(6, 127)}},
        {7, 1, {LedBlink(7, 2, 127)}},
        {7, 12, {LedBlink(7, 2, 127)}},
        {7, 20, {LedOn(7, 127)}},
        {7, 13, {}},
        {7, 0, {}},
    };
    for (const Case& c : cases)
    {
        // Each LED lives for one round, so a record sent by its destruction would show up in the
        // next case.
        TriMannerBinaryLED led(c.id, c.mode);
        EXPECT_EQ(panel.Take(), c.expected) << "id " << c.id << " mode " << c.mode;
    }

    // In mode 13 this LED starts off, which makes the first SetManner a repeat.
    TriMannerBinaryLED dark(7, 13);
    dark.SetManner(TriMannerBinaryLED::kOff);
    EXPECT_EQ(panel.Take(), Records{}) << "an equal manner sends nothing";
    dark.SetManner(TriMannerBinaryLED::kOn);
    dark.SetManner(TriMannerBinaryLED::kBlink);
    dark.SetManner(TriMannerBinaryLED::kOff);
    // Changes made between two calls of Take are all sent, in order, and not merged into the last
    // one.
    EXPECT_EQ(panel.Take(), (Records{LedOn(7, 127), LedBlink(7, 2, 127), LedOff(7)}));

    QuadMannerBinaryLED quad(10, 18);
    EXPECT_EQ(panel.Take(), Records{LedBlink(10, 2, 127)});
    quad.SetManner(QuadMannerBinaryLED::kFastBlink);
    // Rate 3 gives (3 << 5) | 31 = 0x7F, where the starting blink at rate 2 gave 0x5F.
    EXPECT_EQ(panel.Take(), Records{LedBlink(10, 3, 127)}) << "only the rate changes: 0x7F";
    quad.SetManner(QuadMannerBinaryLED::kFastBlink);
    EXPECT_EQ(panel.Take(), Records{});
    QuadMannerBinaryLED idle(11, 0);
    EXPECT_EQ(panel.Take(), Records{});
    EXPECT_EQ(QuadMannerBinaryLED(12, 19).GetManner(), QuadMannerBinaryLED::kBlink);
}

TEST_F(M27350ModelLED, TheValveLampFollowsTheDepthScaledByEachColour)
{
    // The depth starts at 0 in a range of 0 to 100, with the lamp enabled.
    tree.AddPlayingModePaths();
    std::vector<std::unique_ptr<TubeLevelLED>> lamp;
    for (int id : {1, 234, 235})
        lamp.push_back(std::make_unique<TubeLevelLED>(id));
    EXPECT_EQ(panel.Take(), (Records{LedOff(1), LedOff(234), LedOff(235)})) << "depth at its minimum";

    tree.Set("|Main Output|Valve Drive|ValveDrive Depth", 100);
    // Full depth shows the scale of each LED: 127 for 1 and 235, 64 for 234.
    EXPECT_EQ(panel.Take(), (Records{LedOn(1, 127), LedOn(234, 64), LedOn(235, 127)}));
    tree.Set("|Main Output|Valve Drive|ValveDrive Depth", 50);
    // Half of 127 is 63.5 and is sent as 63; half of 64 is exactly 32.
    EXPECT_EQ(panel.Take(), (Records{LedOn(1, 63), LedOn(234, 32), LedOn(235, 63)}));
    tree.Set("|Main Output|Valve Drive|Enable", 0);
    EXPECT_EQ(panel.Take(), (Records{LedOff(1), LedOff(234), LedOff(235)})) << "a disabled lamp is dark";
    tree.Set("|Main Output|Valve Drive|Enable", 1);
    // Enabling alone brings the levels back, from a depth that has not changed since.
    EXPECT_EQ(panel.Take(), (Records{LedOn(1, 63), LedOn(234, 32), LedOn(235, 63)}));

    // Another LED has no colour: its upper limit scales it.
    TubeLevelLED plain(14);
    // The depth is still 50, so a new LED sends its scaled level as soon as it is made.
    EXPECT_EQ(panel.Take(), Records{LedOn(14, 63)});
}

TEST_F(M27350ModelLED, TheValveLampWithAnEmptyRangeOrWithoutItsParametersIsDark)
{
    // With equal limits, a scale over maximum minus minimum would divide by zero; the lamp has to
    // come out dark instead.
    tree.Add("|Main Output|Valve Drive|ValveDrive Depth", 5, 5, 5);
    tree.Add("|Main Output|Valve Drive|Enable", 0, 1, 1);
    {
        TubeLevelLED lamp(1);
        EXPECT_EQ(panel.Take(), Records{LedOff(1)}) << "min = max";
    }
    // The second lamp finds neither depth nor enable parameter here, and still sends an off
    // record.
    LedTestTree bare;
    TubeLevelLED lamp(234);
    EXPECT_EQ(panel.Take(), Records{LedOff(234)});
}

TEST_F(M27350ModelLED, SevenSegmentLayoutsFollowTheLedSetId)
{
    // With an offset of 1, the value 8 is shown as 9.
    tree.Add("|Value", -200, 200, 8);
    // 'a' .. 'g' of a digit, then its dot.
    auto digit = [](int first, unsigned segments, int brightness = 127)
    {
        Records records;
        // Bit s of the glyph belongs to LED first + s, and each segment gets a record, lit or not.
        for (int s = 0; s < 7; ++s)
            records.push_back((segments >> s) & 1u ? LedOn(first + s, brightness) : LedOff(first + s));
        return records;
    };
    const unsigned zero = LEDGroupFor7Seg::SegmentsOf('0');
    const unsigned nine = LEDGroupFor7Seg::SegmentsOf('9');
    // An empty expected list means that this id sends nothing for its value, not even for the dot.
    struct Case
    {
        int id;
        int units;
        int offset;
        Records expected;
    };
    std::vector<Case> cases;
    {
        // The tens digit uses LEDs 0 to 6 and the ones digit 8 to 14. The 9 is shown as "09", so
        // the leading zero is lit too.
        Records two = digit(0, zero);
        for (const PanelRecord& r : digit(8, nine))
            two.push_back(r);
        cases.push_back({7, 16, 1, two});
        cases.push_back({13, 16, 1, two});
    }
    cases.push_back({9, 8, 1, digit(0, nine)});
    cases.push_back({11, 8, 1, digit(0, nine)});
    cases.push_back({8, 16, 1, {}});
    cases.push_back({12, 8, 0, {}});
    for (const Case& c : cases)
    {
        // Declared before the display, so the keeper outlives it.
        LEDKeeperBase keeper;
        M27350LEDGroupFor7Seg display("display", c.id);
        display.mValueOffset = c.offset;
        for (int u = 0; u < c.units; ++u)
        {
            // The keeper and the display get the same unit, and the test itself deletes none.
            auto* unit = new LEDUnit(u);
            keeper.AddLED(u, unit);
            display.RegisterKeptLED(unit);
        }
        // The dot starts lit, so that switching it off shows.
        display.GetMember(display.GetDotIndex())->SetCurrentBrightness(127, false);
        // Drops the records of the set-up, such as the lit dot, so that the next Take holds only
        // what the layout sends.
        panel.Take();
        display.AddMainParameter("Normal", "|Value");
        display.SetCurrentState("Normal", false);
        Records expected = c.expected;
        if (!expected.empty())
            expected.push_back(LedOff(display.GetDotIndex()));
        // Digits are sent where they changed from dark.
        Records lit;
        // Segments that are unlit in the glyph were dark already and send nothing, so their off
        // records are dropped from the expectation. The dot was lit, and its off record stays.
        for (const PanelRecord& r : expected)
            if (r.code != 1 || r.p7 == display.GetDotIndex())
                lit.push_back(r);
        EXPECT_EQ(panel.Take(), lit) << "id " << c.id;
    }
}

TEST_F(M27350ModelLED, SevenSegmentValuesOutsideTwoDigitsStayInTheGlyphTable)
{
    // The full int range lets the extreme values through unclamped by the parameter.
    tree.Add("|Value", INT_MIN, INT_MAX, 0);
    LEDKeeperBase keeper;
    M27350LEDGroupFor7Seg display("display", 7);
    display.mValueOffset = 1;
    for (int u = 0; u < 16; ++u)
    {
        auto* unit = new LEDUnit(u);
        keeper.AddLED(u, unit);
        display.RegisterKeptLED(unit);
    }
    display.AddMainParameter("Normal", "|Value");
    display.SetCurrentState("Normal", false);
    // The digits shown are, in order, 00, 00, 01, 24, 47, 47 and 07. INT_MAX and INT_MIN meet at
    // 2147483647, the first by the upper limit and the second as |-2147483647|.
    for (int value : {-1, 99, 100, 123, INT_MAX, INT_MIN, -8})
    {
        tree.Set("|Value", value);
        // The records are thrown away, since equal neighbours such as the two 47s may send none.
        // The check reads the LEDs' state from the keeper.
        panel.Take();
        // The last two decimal digits of |value + 1| (held at INT_MAX).
        const long long shown = std::llabs(std::min(static_cast<long long>(value) + 1, 2147483647LL));
        const unsigned tens = LEDGroupFor7Seg::SegmentsOf(static_cast<char>('0' + shown / 10 % 10));
        const unsigned ones = LEDGroupFor7Seg::SegmentsOf(static_cast<char>('0' + shown % 10));
        for (int s = 0; s < 7; ++s)
        {
            EXPECT_EQ(keeper.GetLED(s)->GetCurrentBrightness() > 0, ((tens >> s) & 1u) != 0) << value;
            EXPECT_EQ(keeper.GetLED(8 + s)->GetCurrentBrightness() > 0, ((ones >> s) & 1u) != 0) << value;
        }
        EXPECT_EQ(keeper.GetLED(15)->GetCurrentBrightness(), 0);
    }
}

TEST_F(M27350ModelLED, ATouchBarTakesItsBrightnessesFromTheProductAndResendsWhenTheyChange)
{
    tree.AddPlayingModePaths();
    tree.Add("|Bar|Enable", 0, 1, 1);
    // Index 1 is the parameter added after the main one, here "|Bar|Enable", so the test can
    // switch the bar off by itself.
    class EnabledBar : public M27350LEDGroupForMatrixControl
    {
      public:
        using M27350LEDGroupForMatrixControl::M27350LEDGroupForMatrixControl;
        bool IsLEDEnable() override { return PanelIsSet(GetCurrentParameter(1)); }
    };
    LEDKeeperBase keeper;
    EnabledBar bar("bar", 14);
    for (int u = 0; u < 8; ++u)
    {
        // The ids run down from 168 to 161 in the order of registration, so the bar fills from 168
        // downwards.
        auto* unit = new LEDUnit(168 - u);
        keeper.AddLED(168 - u, unit);
        bar.RegisterKeptLED(unit);
    }
    bar.AddMainParameter("Normal", "|M27350|Matrix Control|Matrix Bar 1");
    bar.AddParameter("Normal", "|Bar|Enable");
    bar.SetCurrentState("Normal", false);
    EXPECT_EQ(panel.Take(), Records{LedOn(168, 100)}) << "at 0 the first LED takes Zero On";

    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 4);
    // 4 of 16 is a quarter of the eight LEDs, so two are lit, and LED 168 rises from its zero
    // level of 100 to 127.
    EXPECT_EQ(panel.Take(), (Records{LedOn(168, 127), LedOn(167, 127)}));
    tree.Set("|Bar|Enable", 0);
    EXPECT_EQ(panel.Take(), (Records{LedOn(168, 10), LedOn(167, 10)})) << "disabled: Off Brightness";
    // Only the brightness parameter changes here; the bar's own value and its enable stay as they
    // were.
    tree.Set("|M27350|Matrix Control|Matrix LED Off Brightness", 30);
    EXPECT_EQ(panel.Take(), (Records{LedOn(168, 30), LedOn(167, 30)})) << "resent at once";
    tree.Set("|M27350|Matrix Control|Matrix Bar 1", 0);
    // Back at zero, the first LED stays on as a marker with the disabled level of 20, and the
    // second goes out.
    EXPECT_EQ(panel.Take(), (Records{LedOn(168, 20), LedOff(167)})) << "Zero Off while disabled";
    tree.Set("|M27350|Matrix Control|Matrix LED Zero Off Brightness", 5);
    EXPECT_EQ(panel.Take(), Records{LedOn(168, 5)});
}

TEST(M27350ModelLEDCycle, CycleFrequenciesAreUnsigned16BitHertzTimes4096)
{
    // 2 Hz times 4096 is 8192, or 0x2000.
    EXPECT_EQ(ToCycleFrequencyQ12(2.0), 0x2000);
    // 6.7 times 4096 is 27443.2, and the fraction is dropped.
    EXPECT_EQ(ToCycleFrequencyQ12(6.7), 27443);
    EXPECT_EQ(ToCycleFrequencyQ12(10.0), 0xA000);
    EXPECT_EQ(ToCycleFrequencyQ12(15.99), 65495);
    // 16 times 4096 is 65536, one more than 16 bits hold, so the result stops at 0xFFFF rather
    // than wrapping to 0.
    EXPECT_EQ(ToCycleFrequencyQ12(16.0), 0xFFFF);
    EXPECT_EQ(ToCycleFrequencyQ12(1e12), 0xFFFF);
    EXPECT_EQ(ToCycleFrequencyQ12(-1.0), 0);
    // The quotient is NaN, which fails every range comparison and has no defined conversion to an
    // integer, so it needs a result of its own.
    EXPECT_EQ(ToCycleFrequencyQ12(0.0 / 0.0), 0);
}
