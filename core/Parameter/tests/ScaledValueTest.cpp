/*
 * Pins down how scaled descriptors map between whole-number steps, stored floats and display text.
 * The template argument is the number of steps per unit, so 2.5 at 100 steps is 250. The last test
 * checks the break points of the frequency tapers, which turn a control position from 0 to 1 into
 * a value.
 */
#include <gtest/gtest.h>

#include "Parameter/ScaledValueParameterDescriptor.h"

using namespace Quorvane;

TEST(ScaledValueTest, Hundredths)
{
    // The limits are given in units and held in steps: 12.5 times 100 gives 1250.
    const ScaledValueParameterDescriptor<100> d("Level", -12.5f, 12.5f);
    EXPECT_EQ(d.GetMinValue(), -1250);
    EXPECT_EQ(d.GetMaxValue(), 1250);
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(250)), "+2.50");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(-250)), "-2.50");
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(250)), ParameterValue(2.5f));
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(2.504f)), ParameterValue(250));
    // Out-of-range input is clamped in both directions: 99.0 would be 9900 steps but ends at 1250,
    // and 5000 steps are stored as 12.5, not 50.
    EXPECT_EQ(d.ConvertValueFromStorage(ParameterValue(99.0f)), ParameterValue(1250));
    EXPECT_EQ(d.ConvertValueToStorage(ParameterValue(5000)), ParameterValue(12.5f));
}

TEST(ScaledValueTest, TenthsAndHalves)
{
    const ScaledValueParameterDescriptor<10> tenths("Tenths", 0.0f, 100.0f);
    // One relative step with the last argument true moves a whole unit, which is ten steps here,
    // so 5 becomes 15.
    EXPECT_EQ(tenths.GetValueWithRelativeSteps(ParameterValue(5), 1, true), ParameterValue(15));
    EXPECT_EQ(tenths.ConvertTextToValue("12.34"), ParameterValue(123));
    EXPECT_EQ(tenths.ConvertValueToText(ParameterValue(5)), "0.5");
    // A stored 12.34 reads as 123 and writes back as 12.3.
    EXPECT_EQ(tenths.ConvertValueFromStorage(ParameterValue(12.34f)), ParameterValue(123));
    EXPECT_EQ(tenths.ConvertValueToStorage(ParameterValue(123)), ParameterValue(12.3f));

    const ScaledValueParameterDescriptor<2> halves("Halves", 0.0f, 10.0f);
    EXPECT_EQ(halves.GetMaxValue(), 20);
    EXPECT_EQ(halves.ConvertValueToText(ParameterValue(3)), "1.5");
    EXPECT_EQ(halves.GetCoarseChangeMultiplier(), 2);
}

TEST(ScaledValueTest, FrequencyTapers)
{
    // The cast is unchecked, so pass only descriptors whose control taper is piecewise linear.
    auto points = [](const ParameterDescriptor& d)
    {
        std::vector<std::pair<float, int32_t>> out;
        for (const auto& p :
             static_cast<const PiecewiseLinearParameterControlTaper*>(d.GetControlTaper())->GetBreakPoints())
        {
            out.emplace_back(p.mControlPosition, p.mValue.GetInt32());
        }
        return out;
    };
    const LinearFrequencyParameterDescriptor<1> audio("Audio", 20.0f, 20000.0f);
    // The points are evenly spaced in log(1 + f), not in log(f): halfway between 20 and 20000 is
    // sqrt(21 * 20001) - 1, about 647.
    const std::vector<std::pair<float, int32_t>> audioPoints = {
        {0.0f, 20}, {0.25f, 116}, {0.5f, 647}, {0.75f, 3599}, {1.0f, 20000},
    };
    EXPECT_EQ(points(audio), audioPoints);
    EXPECT_EQ(audio.GetUnitText(), "Hz");
    EXPECT_EQ(audio.TransformControlPositionToValue(0.0f), ParameterValue(20));
    EXPECT_EQ(audio.TransformControlPositionToValue(1.0f), ParameterValue(20000));
    EXPECT_FLOAT_EQ(audio.TransformValueToControlPosition(ParameterValue(647)), 0.5f);

    const LinearFrequencyParameterDescriptor<1000> bipolar("Bipolar", -10.0f, 10.0f);
    // Each half follows the same curve mirrored about 0: a quarter of the way up from the centre
    // is 11^0.25 - 1, about 0.821, or 821 steps.
    const std::vector<std::pair<float, int32_t>> bipolarPoints = {
        {0.0f, -10000}, {0.125f, -5040}, {0.25f, -2317}, {0.375f, -821}, {0.5f, 0},
        {0.625f, 821},  {0.75f, 2317},   {0.875f, 5040}, {1.0f, 10000},
    };
    EXPECT_EQ(points(bipolar), bipolarPoints);

    const LinearFrequencyParameterDescriptor<10> negative("Negative", -100.0f, -1.0f);
    const auto negativePoints = points(negative);
    // A wholly negative range still rises with the control, from -1000 to -10.
    EXPECT_EQ(negativePoints.front().second, -1000);
    EXPECT_EQ(negativePoints.back().second, -10);
}
