/*
 * Pins down the numbers and texts of the envelope generator's time, curve and level descriptors.
 * Times are integer step counts that convert to seconds for storage and to seconds or milliseconds
 * for display, and modulation intensities are hundredths of an octave that show and store as a
 * factor. The tests go from the text helpers to ranges and tapers, then to conversion in both
 * directions, including unreadable text and stored values of the wrong type. Expected values are
 * exact, so a change of rounding or float precision shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "SubRate/Components/Modulator/EGTimeParameterDescriptor.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"

namespace Quorvane
{
namespace
{

using Intensity = ExponentialModulationIntensityParameterDescriptor<2, 100>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Checks the type before reading, so a conversion that returns a float fails here instead of
// passing by a matching number.
int ToInt(const ParameterValue& value)
{
    EXPECT_EQ(value.GetType(), ParameterValue::TypeInt32);
    return value.GetInt32();
}

// The precision is one digit more than the place of the step's leading digit: 1/750 is 0.00133,
// whose first digit is in the third place, so 4. Steps of 1 and above get 1, and zero, NaN and
// tiny steps end at 10.
TEST(QuantizedTextTest, PrecisionFollowsTheStepSize)
{
    const struct
    {
        float step;
        int precision;
    } cases[] = {{1.0f, 1},     {5.0f, 1},       {0.99f, 2},         {0.1f, 2},      {0.0999f, 3},
                 {0.01f, 3},    {1.0f / 750, 4}, {1.0f / 93.75f, 3}, {1.0f / 48, 3}, {0.0001f, 5},
                 {0.00001f, 6}, {0.000001f, 7},  {1e-7f, 8},         {1e-8f, 9},     {9e-9f, 10},
                 {0.0f, 10},    {kNaN, 10}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetQuantizedDisplayPrecision(c.step), c.precision) << c.step;
    }
}

TEST(QuantizedTextTest, ShortestFormIsPaddedOrCutNeverRounded)
{
    EXPECT_EQ(FormatShortestDecimal(1.0, 4), "1.0000");
    // 20/750 is 0.02666..., and cutting gives 0.0266 where rounding would give 0.0267.
    EXPECT_EQ(FormatShortestDecimal(20.0 / 750.0, 4), "0.0266");
    EXPECT_EQ(FormatShortestDecimal(0.99999, 2), "0.99");
    EXPECT_EQ(FormatShortestDecimal(-0.5, 4), "-0.5000");
    EXPECT_EQ(FormatShortestDecimal(100.0, 3), "100.000");
    EXPECT_EQ(FormatShortestDecimal(2.5, 1), "2.5");
    EXPECT_EQ(FormatShortestDecimal(0.0, 1), "0.0");
}

// A step lasts modulo/750 s, so 90 s is 67500 steps at modulo 1 and 8437.5 at modulo 8, which
// rounds up to 8438. The inner taper points are cut instead: 1 s is 93.75 steps and becomes 93, 5
// s is 468.75 and becomes 468.
TEST(EGTimeTest, RangeTaperAndModulationRangeAtModulo1And8)
{
    const struct
    {
        int modulo;
        int max;
        int taper[5];
    } cases[] = {{1, 67500, {0, 75, 750, 3750, 67500}}, {8, 8438, {0, 46, 93, 468, 8438}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.modulo);
        EGTimeParameterDescriptor descriptor(90.0f, 90.0f, c.modulo);
        EXPECT_STREQ(descriptor.GetName(), "EG Time");
        EXPECT_EQ(descriptor.GetMinValue(), 0);
        EXPECT_EQ(descriptor.GetMaxValue(), c.max);
        // The cast checks the concrete taper type, since the break points are read through it.
        const auto* taper =
            dynamic_cast<const EGTimeParameterDescriptor::ControlTaper*>(descriptor.GetControlTaper());
        ASSERT_NE(taper, nullptr);
        const auto& points = taper->GetBreakPoints();
        ASSERT_EQ(points.size(), 5u);
        const float positions[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(points[i].mControlPosition, positions[i]);
            EXPECT_EQ(points[i].mValue.GetInt32(), c.taper[i]) << i;
        }
        // The reverse lookup must hit the middle break point exactly, which puts about one second
        // at half travel.
        EXPECT_EQ(descriptor.TransformValueToControlPosition(ParameterValue(c.taper[2])), 0.5f);
    }
}

// The limits are hundredths of an octave around one second, rounded outward, so the step length
// drops out: 100 x log2(90) is 649.2 and gives 650, and 100 x log2(0.00533) is about -755.2 and
// gives -756.
TEST(EGTimeTest, ModulationRangeIsTheSameAtEveryModulo)
{
    for (int modulo = 1; modulo <= 16; ++modulo)
    {
        SCOPED_TRACE(modulo);
        EGTimeParameterDescriptor descriptor(90.0f, 90.0f, modulo);
        EXPECT_EQ(descriptor.GetMinValueForModulation(), -756);
        EXPECT_EQ(descriptor.GetMaxValueForModulation(), 650);
        const ModulationIntensityParameterDescriptor* intensity =
            descriptor.GetModulationIntensityDescriptor();
        ASSERT_NE(intensity, nullptr);
        EXPECT_NE(dynamic_cast<const Intensity*>(intensity), nullptr);
        EXPECT_TRUE(descriptor.CanModulate());
        // The intensity must be able to span the whole range in either direction: 650 + 756 =
        // 1406. Full scale is the larger of the two magnitudes, 756.
        EXPECT_EQ(intensity->GetMinValue(), -1406);
        EXPECT_EQ(intensity->GetMaxValue(), 1406);
        EXPECT_EQ(intensity->GetFullScale(), 756u);
        EXPECT_EQ(intensity->GetCoarseChangeMultiplier(), 100);
    }
}

// The bounds are natural logs of step counts. The lower one comes from the smallest modulated
// time, 0.00533 s x 750 = 3.9975 steps, because zero has no logarithm.
TEST(EGTimeTest, BoundsOfTheRelativeAdjustment)
{
    EGTimeParameterDescriptor ninety(90.0f, 90.0f, 1);
    EXPECT_FLOAT_EQ(ninety.GetSmallestModulatedTimeSteps(), 3.9975f);
    EXPECT_EQ(ninety.GetUpperAdjustmentBound(), std::log(67500.0f));
    EXPECT_EQ(ninety.GetLowerAdjustmentBound(), std::log(0.00533f * 750.0f));
    EGTimeParameterDescriptor eleven(90.0f, 11.0f, 1);
    // The second constructor argument sets the upper bound apart from the range: 11 s x 750 = 8250
    // steps.
    EXPECT_EQ(eleven.GetUpperAdjustmentBound(), std::log(8250.0f));
    EXPECT_EQ(ninety.GetCoarseChangeMultiplier(), 750);
}

TEST(EGTimeTest, SecondsTextAndStorage)
{
    EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    EXPECT_EQ(descriptor.GetUnitText(), "sec");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(20)), "0.0266");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(750)), "1.0000");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(67500)), "90.0000");
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(20)).GetFloat(), 0.026666667f);
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(750)).GetFloat(), 1.0f);
    // Text is rounded to the nearest step, which makes up for the cut digits: 0.0266 x 750 = 19.95
    // gives 20 again.
    EXPECT_EQ(ToInt(descriptor.ConvertTextToValue("0.0266")), 20);
    EXPECT_EQ(ToInt(descriptor.ConvertTextToValue("1.5")), 1125);
    EXPECT_EQ(ToInt(descriptor.ConvertValueFromStorage(ParameterValue(0.026666667f))), 20);
    EXPECT_EQ(ToInt(descriptor.ConvertValueFromStorage(ParameterValue(1.0f))), 750);

    // At modulo 8 a step is about 0.0107 s, so three decimals are shown, and 93/93.75 s reads
    // 0.992.
    EGTimeParameterDescriptor slow(90.0f, 90.0f, 8);
    EXPECT_EQ(slow.ConvertValueToText(ParameterValue(93)), "0.992");
}

TEST(EGTimeTest, BadTextAndStoredValuesStayInRange)
{
    EGTimeParameterDescriptor descriptor(90.0f, 90.0f, 1);
    // Unreadable or non-finite text gives 0, and readable numbers beyond the range clamp, even
    // 1e40, which no float can hold. The comma in "1,5" is skipped, so it reads as 15 s, or 11250
    // steps.
    const struct
    {
        const char* text;
        int value;
    } texts[] = {{"nan", 0}, {"inf", 0},       {"-inf", 0},  {"1e40", 67500}, {"-1", 0},
                 {"0", 0},   {"x0", 0},        {"x-2", 0},   {"", 0},         {"1,5", 11250},
                 {"x", 0},   {"no number", 0}, {"-1e40", 0}, {"1e308", 67500}};
    for (const auto& c : texts)
    {
        EXPECT_EQ(ToInt(descriptor.ConvertTextToValue(c.text)), c.value) << c.text;
    }
    // Stored infinity clamps to the maximum, unlike the text "inf". The integer 5 and the string
    // "1.0" give 0 because just a float is accepted as a stored time.
    const struct
    {
        ParameterValue stored;
        int value;
    } stored[] = {{ParameterValue(kNaN), 0},  {ParameterValue(kInf), 67500},  {ParameterValue(-kInf), 0},
                  {ParameterValue(-3.0f), 0}, {ParameterValue(1e30f), 67500}, {ParameterValue(5), 0},
                  {ParameterValue("1.0"), 0}, {ParameterValue(), 0}};
    for (const auto& c : stored)
    {
        EXPECT_EQ(ToInt(descriptor.ConvertValueFromStorage(c.stored)), c.value);
    }
    // A value that is no integer stores as 0 s.
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(1.5f)).GetFloat(), 0.0f);
}

// A range ending at 0.5 s is shown in milliseconds and one ending at 2 s in seconds. Storage stays
// in seconds either way: 4800 steps at 48000 per second show as 100 ms and store as 0.1.
TEST(TimeDescriptorTest, BelowOneSecondTheTextIsInMilliseconds)
{
    MultiplicativelyModulatedQuantizedTimeParameterDescriptor descriptor("Short", 0.0f, 0.5f, 0.0f, 0.5f,
                                                                         0.001f, 48000.0f, true);
    EXPECT_EQ(descriptor.GetUnitText(), "ms");
    EXPECT_EQ(descriptor.GetMaxValue(), 24000);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(4800)), "100.000");
    EXPECT_EQ(ToInt(descriptor.ConvertTextToValue("100")), 4800);
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(4800)).GetFloat(), 0.1f);

    AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor samples("Samples", 0.0f, 0.5f, 1,
                                                                               true);
    EXPECT_EQ(samples.GetQuantization(), 48000.0f);
    EXPECT_EQ(samples.GetUnitText(), "ms");
    EXPECT_EQ(samples.ConvertValueToText(ParameterValue(4800)), "100.000");
    EXPECT_EQ(samples.GetSmallestModulatedTime(), 0.001f);

    // Modulo 4 leaves 750/4 = 187.5 steps per second, so 2 s is 375 steps.
    SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor steps("Steps", 0.0f, 2.0f, 4, false);
    EXPECT_EQ(steps.GetQuantization(), 187.5f);
    EXPECT_EQ(steps.GetUnitText(), "sec");
    EXPECT_EQ(steps.GetMaxValue(), 375);
    EXPECT_FALSE(steps.CanModulate());
    EXPECT_EQ(steps.ConvertValueToText(ParameterValue(375)), "2.0000");
}

// The factor is 2^(value/100), so 100 doubles and -100 halves. Zero means no change and is marked
// as off, as is a value that is not an integer.
TEST(ExponentialIntensityTest, TextOfFactors)
{
    EGTimeParameterDescriptor time(90.0f, 90.0f, 1);
    const ModulationIntensityParameterDescriptor& intensity = *time.GetModulationIntensityDescriptor();
    EXPECT_EQ(intensity.ConvertValueToText(ParameterValue(0)), "x1.0000 (Off)");
    EXPECT_EQ(intensity.ConvertValueToText(ParameterValue(100)), "x2.000");
    EXPECT_EQ(intensity.ConvertValueToText(ParameterValue(-100)), "x0.5000");
    EXPECT_EQ(intensity.ConvertValueToText(ParameterValue(1.5f)), "x1.0000 (Off)");
    EXPECT_EQ(intensity.GetUnitText(), "");
    EXPECT_EQ(intensity.GetName(), std::string("EG Time Modulation Intensity"));

    // Zero, negative and tiny factors have no usable logarithm and go to the minimum, while
    // unreadable text means no modulation. One leading "x" is accepted, two are not. "1,5" reads
    // as 15, and 100 x log2(15) = 390.7 gives 391.
    const struct
    {
        const char* text;
        int value;
    } texts[] = {{"x2", 100}, {"2", 100},     {"0.5", -100}, {"x0.5", -100}, {"x1", 0},       {"nan", 0},
                 {"inf", 0},  {"1e40", 1406}, {"-1", -1406}, {"0", -1406},   {"x0", -1406},   {"x-2", -1406},
                 {"", 0},     {"1,5", 391},   {"x", 0},      {"xx2", 0},     {"1e-40", -1406}};
    for (const auto& c : texts)
    {
        EXPECT_EQ(ToInt(intensity.ConvertTextToValue(c.text)), c.value) << c.text;
    }
}

TEST(ExponentialIntensityTest, StoredAsTheFactor)
{
    EGTimeParameterDescriptor time(90.0f, 90.0f, 1);
    const ModulationIntensityParameterDescriptor& intensity = *time.GetModulationIntensityDescriptor();
    EXPECT_EQ(intensity.ConvertValueToStorage(ParameterValue(100)).GetFloat(), 2.0f);
    EXPECT_EQ(intensity.ConvertValueToStorage(ParameterValue(-100)).GetFloat(), 0.5f);
    EXPECT_EQ(intensity.ConvertValueToStorage(ParameterValue(0)).GetFloat(), 1.0f);
    EXPECT_EQ(intensity.ConvertValueToStorage(ParameterValue(0.25f)).GetFloat(), 1.0f);
    // Each intensity must survive storing and recalling, so the rounding after the logarithm has
    // to undo the float error of exp2 over the whole range.
    for (int m = -1406; m <= 1406; ++m)
    {
        const ParameterValue stored = intensity.ConvertValueToStorage(ParameterValue(m));
        ASSERT_EQ(stored.GetFloat(), std::exp2(static_cast<float>(m) / 100.0f));
        ASSERT_EQ(ToInt(intensity.ConvertValueFromStorage(stored)), m);
    }
    // Values that are not a finite positive float fall to the minimum, including positive infinity
    // and the integer 3. This differs from the text conversion, where "nan" and "inf" give 0.
    const struct
    {
        ParameterValue stored;
        int value;
    } cases[] = {
        {ParameterValue(kNaN), -1406},   {ParameterValue(kInf), -1406}, {ParameterValue(-kInf), -1406},
        {ParameterValue(-2.0f), -1406},  {ParameterValue(0.0f), -1406}, {ParameterValue(1e30f), 1406},
        {ParameterValue(1e-30f), -1406}, {ParameterValue(3), -1406},    {ParameterValue(), -1406}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ToInt(intensity.ConvertValueFromStorage(c.stored)), c.value);
    }
}

// These descriptors are shared global instances. The curve labels just its two end values with
// words.
TEST(EGLevelTest, CurveAndLevelDescriptors)
{
    const ParameterDescriptorEGCurve& curve = sParameterDescriptorEGCurve;
    EXPECT_STREQ(curve.GetName(), "EG Curve");
    EXPECT_EQ(curve.GetMinValue(), 0);
    EXPECT_EQ(curve.GetMaxValue(), 10);
    EXPECT_TRUE(curve.CanModulate());
    EXPECT_EQ(curve.ConvertValueToText(ParameterValue(0)), "0(linear)");
    EXPECT_EQ(curve.ConvertValueToText(ParameterValue(5)), "5");
    EXPECT_EQ(curve.ConvertValueToText(ParameterValue(1)), "1");
    EXPECT_EQ(curve.ConvertValueToText(ParameterValue(9)), "9");
    EXPECT_EQ(curve.ConvertValueToText(ParameterValue(10)), "10(exp/log)");
    EXPECT_EQ(curve.ConvertValueToStorage(ParameterValue(7)).GetFloat(), 7.0f);
    // Stored values are clamped on recall, 12 to 10, and NaN becomes the minimum.
    EXPECT_EQ(ToInt(curve.ConvertValueFromStorage(ParameterValue(12.0f))), 10);
    EXPECT_EQ(ToInt(curve.ConvertValueFromStorage(ParameterValue(kNaN))), 0);

    const ParameterDescriptorEGUnipolarExtendedLevel& unipolar = sParameterDescriptorEGUnipolarExtendedLevel;
    EXPECT_STREQ(unipolar.GetName(), "EG UnipolarExtendedLevel");
    EXPECT_EQ(unipolar.GetMinValue(), 0);
    EXPECT_EQ(unipolar.GetMaxValue(), 100);
    EXPECT_TRUE(unipolar.CanModulate());
    // The intensity range is wider than the level's own: -150 to 150 against 0 to 100. The same
    // text "150" is therefore kept as an intensity but clamped to 100 as a level.
    const ModulationIntensityParameterDescriptor& extended = *unipolar.GetModulationIntensityDescriptor();
    EXPECT_EQ(extended.GetMinValue(), -150);
    EXPECT_EQ(extended.GetMaxValue(), 150);
    EXPECT_EQ(ToInt(extended.ConvertTextToValue("-150")), -150);
    EXPECT_EQ(ToInt(extended.ConvertTextToValue("200")), 150);
    EXPECT_EQ(ToInt(unipolar.ConvertTextToValue("150")), 100);
    EXPECT_EQ(unipolar.ConvertValueToText(ParameterValue(40)), "40");

    const ScaledValueParameterDescriptor<1>& bipolar = sParameterDescriptorEGLevelBipolar;
    EXPECT_STREQ(bipolar.GetName(), "EG Level Bipolar");
    EXPECT_EQ(bipolar.GetMinValue(), -100);
    EXPECT_EQ(bipolar.GetMaxValue(), 100);
    EXPECT_TRUE(bipolar.CanModulate());
    // A bipolar value carries an explicit plus sign, and zero has none.
    EXPECT_EQ(bipolar.ConvertValueToText(ParameterValue(5)), "+5");
    EXPECT_EQ(bipolar.ConvertValueToText(ParameterValue(0)), "0");
    EXPECT_EQ(bipolar.ConvertValueToText(ParameterValue(-5)), "-5");
    EXPECT_EQ(bipolar.ConvertValueToStorage(ParameterValue(-40)).GetFloat(), -40.0f);
}

} // namespace
} // namespace Quorvane
