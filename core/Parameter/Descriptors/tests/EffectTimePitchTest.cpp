/*
 * Covers delay times, pitch tuning and the modulation intensity descriptors that go with them.
 * Each descriptor is built on the spot with its own limits, so the expected numbers can be worked
 * out from the constructor arguments. The later tests follow one chain: the modulation range sets
 * the limits of the intensity descriptor, and its maximum in turn decides how many break points
 * the control taper gets.
 */
#include <gtest/gtest.h>

#include <string>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

TEST(EffectTimePitchTest, DelayTimeTextsAndStorage)
{
    // The template argument is the number of steps per second, so 2.73 seconds becomes a maximum
    // of 2730.
    const DelayTimeParameterDescriptor<1000> delay("Test Delay Time", 0.0f, 2.73f);
    EXPECT_EQ(delay.GetMinValue(), 0);
    EXPECT_EQ(delay.GetMaxValue(), 2730);
    EXPECT_TRUE(delay.CanModulate());
    EXPECT_EQ(delay.GetUnitText(), "");
    EXPECT_EQ(delay.GetMaxTextLength(), 0);
    // The unit changes at one full second: 999 is shown in msec and 1000 as "1 sec". A float is
    // not a valid step and reads as 0.
    CheckTexts({
        {delay, ParameterValue(1500), "1.5 sec"},
        {delay, ParameterValue(2000), "2 sec"},
        {delay, ParameterValue(400), "400 msec"},
        {delay, ParameterValue(1000), "1 sec"},
        {delay, ParameterValue(999), "999 msec"},
        {delay, ParameterValue(0), "0 msec"},
        {delay, ParameterValue(2.5f), "0 msec"},
    });
    // A number without a unit counts as seconds, so "1.5" gives 1500. The space before the unit is
    // optional, and text without a number gives 0.
    CheckReads({
        {delay, "400 msec", ParameterValue(400)},
        {delay, "1.5", ParameterValue(1500)},
        {delay, "1.5 sec", ParameterValue(1500)},
        {delay, "1.5sec", ParameterValue(1500)},
        {delay, "0.4 msec", ParameterValue(0)}, // truncated toward zero
        {delay, "garbage", ParameterValue(0)},
        {delay, "", ParameterValue(0)},
        {delay, "9 sec", ParameterValue(2730)}, // clipped to the range
    });
    CheckStorage({
        {delay, ParameterValue(1500), ParameterValue(1.5f), ParameterValue(1500)},
        {delay, ParameterValue(400), ParameterValue(0.4f), ParameterValue(400)},
    });
}

TEST(EffectTimePitchTest, DelayTimeTextsReadBackEveryValue)
{
    // Every millisecond step reads back from its own text and as "N msec".
    const DelayTimeParameterDescriptor<1000> delay("Test Delay Time", 0.0f, 10.0f);
    // Reading truncates, so a text such as "1.001 sec" would lose a step if its product with 1000
    // came out just below 1001. Trying each value finds such cases.
    for (int v = 0; v <= 10000; ++v)
    {
        // ASSERT stops at the first bad value instead of reporting thousands of them.
        ASSERT_EQ(delay.ConvertTextToValue(delay.ConvertValueToText(ParameterValue(v))), ParameterValue(v))
            << delay.ConvertValueToText(ParameterValue(v));
        ASSERT_EQ(delay.ConvertTextToValue(std::to_string(v) + " msec"), ParameterValue(v)) << v;
    }
}

TEST(EffectTimePitchTest, PitchTuneTexts)
{
    // Values are in cents and texts in semitones, so 700 reads as "+7.00" and a coarse step is
    // 100.
    const PitchTuneParameterDescriptorTemplate<1> pitch("Test Pitch Shift", -2400.0f, 2400.0f, -2400.0f,
                                                        2400.0f, true);
    EXPECT_EQ(pitch.GetUnitText(), "semitones");
    EXPECT_EQ(pitch.GetCoarseChangeMultiplier(), 100);
    EXPECT_EQ(pitch.GetValueWithRelativeSteps(ParameterValue(0), 1, true), ParameterValue(100));
    CheckTexts({
        {pitch, ParameterValue(700), "+7.00"},
        {pitch, ParameterValue(-1250), "-12.50"},
        {pitch, ParameterValue(0), "0.00"},
        {pitch, ParameterValue(1), "+0.01"},
    });
    // "0.014" is 1.4 cents and becomes 1, while "99" would be 9900 and is clipped to 2400.
    CheckReads({
        {pitch, "-3.5", ParameterValue(-350)},
        {pitch, "+7", ParameterValue(700)},
        {pitch, "0.014", ParameterValue(1)},
        {pitch, "99", ParameterValue(2400)},
    });
    // Storage keeps cents as a float, not the semitones shown in the text.
    CheckStorage({
        {pitch, ParameterValue(-350), ParameterValue(-350.0f), ParameterValue(-350)},
    });
}

TEST(EffectTimePitchTest, ModulationRangeIsItsOwn)
{
    const PitchTuneParameterDescriptorTemplate<1> note("Test Note Interval", -4900.0f, 100.0f, -4900.0f,
                                                       100.0f, true);
    EXPECT_EQ(note.GetMinValue(), -4900);
    EXPECT_EQ(note.GetMaxValue(), 100);
    EXPECT_EQ(note.GetMinValueForModulation(), -4900);

    // Fractional modulation limits go to the nearest integer: -60.4 becomes -60 and 60.6 becomes
    // 61.
    const ExtendedModulationScaledValueParameterDescriptor<1> wide("Test Wide", -10.0f, 10.0f, -60.4f, 60.6f,
                                                                   nullptr, true);
    EXPECT_EQ(wide.GetMinValue(), -10);
    EXPECT_EQ(wide.GetMaxValue(), 10);
    EXPECT_EQ(wide.GetMinValueForModulation(), -60);
    EXPECT_EQ(wide.GetMaxValueForModulation(), 61);
    ASSERT_NE(wide.GetModulationIntensityDescriptor(), nullptr);
    // The default intensity sees the modulation range, not the value range.
    EXPECT_EQ(wide.GetModulationIntensityDescriptor()->GetMinValue(), -121);
    // 61 - (-60) = 121, so full intensity spans the modulation range from one end to the other.
    // The value range would have given only 20.
    EXPECT_EQ(wide.GetModulationIntensityDescriptor()->GetMaxValue(), 121);
    EXPECT_EQ(wide.ConvertValueToText(ParameterValue(5)), "+5");
    EXPECT_EQ(wide.GetModulationIntensityDescriptor()->ConvertValueToText(ParameterValue(5)), "+5");

    // With a range that starts at 0 and no modulation, 5 is shown without the plus sign that the
    // descriptor above gives it.
    const ExtendedModulationScaledValueParameterDescriptor<1> plain("Test Plain", 0.0f, 10.0f, 0.0f, 20.0f,
                                                                    nullptr, false);
    EXPECT_FALSE(plain.CanModulate());
    EXPECT_EQ(plain.ConvertValueToText(ParameterValue(5)), "5");

    const PitchTuneParameterDescriptorTemplate<1> fixed("Test Fixed", -100.0f, 100.0f, -100.0f, 100.0f,
                                                        false);
    EXPECT_FALSE(fixed.CanModulate());
}

TEST(EffectTimePitchTest, IntensityTaper)
{
    const PitchTuneParameterDescriptorTemplate<1> pitch("Pitch Shift", -2400.0f, 2400.0f, -2400.0f, 2400.0f,
                                                        true);
    const auto* intensity = pitch.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    EXPECT_STREQ(intensity->GetName(), "Pitch Shift Modulation Intensity");
    // The limits are the width of the modulation range in either direction: 2400 - (-2400) = 4800.
    EXPECT_EQ(intensity->GetMinValue(), -4800);
    EXPECT_EQ(intensity->GetMaxValue(), 4800);
    EXPECT_EQ(intensity->GetUnitText(), "semitones");
    EXPECT_EQ(intensity->ConvertValueToText(ParameterValue(-1250)), "-12.50");
    EXPECT_EQ(intensity->ConvertValueToStorage(ParameterValue(200)), ParameterValue(200.0f));

    // The cast gives null for a missing taper as well as for one of another kind, so the check
    // below covers both.
    const auto* taper =
        dynamic_cast<const PiecewiseLinearParameterControlTaper*>(intensity->GetControlTaper());
    ASSERT_NE(taper, nullptr);
    // Six break points serve the seven positions below. The centre is not one of them: 0 at 0.5
    // comes from interpolating between -200 at 0.35 and 200 at 0.65.
    EXPECT_EQ(taper->GetBreakPoints().size(), 6u);
    struct Point
    {
        float position;
        int value;
    } const points[] = {{0.0f, -4800}, {0.1f, -1200}, {0.35f, -200}, {0.5f, 0},
                        {0.65f, 200},  {0.9f, 1200},  {1.0f, 4800}};
    // The curve is checked in both directions. The middle 0.3 of the travel covers 400 steps and
    // the outer tenth at either end 3600, which leaves fine control around zero.
    for (const auto& p : points)
    {
        EXPECT_EQ(intensity->TransformControlPositionToValue(p.position), ParameterValue(p.value))
            << p.position;
        EXPECT_NEAR(intensity->TransformValueToControlPosition(ParameterValue(p.value)), p.position, 1e-6)
            << p.value;
    }
}

TEST(EffectTimePitchTest, IntensityTaperBreakPointsByMaximum)
{
    // The intensity maximum M is the modulation maximum less the minimum.
    struct Case
    {
        float modulationMin;
        float modulationMax;
        // For example, 334 - (-333) = 667.
        int m;
        // The count goes from 2 to 4 between 667 and 668 and from 4 to 6 between 1600 and 1601, so
        // the cases sit on both sides of each limit.
        size_t points;
    } const cases[] = {
        {-333.0f, 334.0f, 667, 2},  {-334.0f, 334.0f, 668, 4},    {-800.0f, 800.0f, 1600, 4},
        {-800.0f, 801.0f, 1601, 6}, {-2400.0f, 2400.0f, 4800, 6}, {0.0f, 0.0f, 0, 2},
    };
    for (const auto& c : cases)
    {
        const PitchTuneParameterDescriptorTemplate<1> d("Test", c.modulationMin, c.modulationMax,
                                                        c.modulationMin, c.modulationMax, true);
        const auto* taper = dynamic_cast<const PiecewiseLinearParameterControlTaper*>(
            d.GetModulationIntensityDescriptor()->GetControlTaper());
        ASSERT_NE(taper, nullptr);
        EXPECT_EQ(taper->GetBreakPoints().size(), c.points) << c.m;
        const int m = d.GetModulationIntensityDescriptor()->GetMaxValue();
        EXPECT_EQ(m, c.m);
        // The outermost points must reach the full range whatever the count. With a maximum of 0
        // there are still two points, both with value 0.
        EXPECT_EQ(taper->GetBreakPoints().front().mValue, ParameterValue(-m));
        EXPECT_EQ(taper->GetBreakPoints().back().mValue, ParameterValue(m));
    }
}

TEST(EffectTimePitchTest, SymmetricCenteredBreakPoints)
{
    // Each call adds a pair around the centre 0.5, at half the given distance to either side: 0.5
    // gives 0.25 and 0.75. The wider pair is added second yet ends up first and last in the list.
    PiecewiseLinearParameterControlTaper taper;
    taper.AddSymmetricCenteredBreakPoints(0.5f, ParameterValue(40));
    taper.AddSymmetricCenteredBreakPoints(1.0f, ParameterValue(2.5f)); // not an integer
    const auto& points = taper.GetBreakPoints();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].mControlPosition, 0.0f);
    // A float cannot be mirrored here, so the lower point gets 0 while the upper one keeps 2.5.
    EXPECT_EQ(points[0].mValue, ParameterValue(0));
    EXPECT_EQ(points[1].mControlPosition, 0.25f);
    EXPECT_EQ(points[1].mValue, ParameterValue(-40));
    EXPECT_EQ(points[2].mControlPosition, 0.75f);
    EXPECT_EQ(points[2].mValue, ParameterValue(40));
    EXPECT_EQ(points[3].mValue, ParameterValue(2.5f));
    PiecewiseLinearParameterControlTaper extreme;
    // Negating INT32_MIN would overflow, so the mirrored value stops at INT32_MAX.
    extreme.AddSymmetricCenteredBreakPoints(1.0f, ParameterValue(INT32_MIN));
    EXPECT_EQ(extreme.GetBreakPoints().front().mValue, ParameterValue(INT32_MAX));
}
