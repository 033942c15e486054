/*
 * Pins the gain descriptors down with literal tables. Gain values are ints in tenths of a decibel,
 * so -60 means -6.0 dB, and the bottom of the range stands for silence. One test follows such a
 * value to text, back from text and through storage; the next maps control positions to values;
 * the last turns tenths into linear factors, with and without a modulation sum. The volume
 * descriptor is the shared instance, while the taper test also builds two descriptors with a
 * maximum above 0 dB.
 */
#include <gtest/gtest.h>

#include <limits>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/Gain.pb.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

TEST(GainTest, VolumeTextsAndStorage)
{
    const auto& volume = VolumeParameterDescriptor::Instance.Get();
    EXPECT_STREQ(volume.GetName(), "Volume Decibel");
    EXPECT_EQ(volume.GetMinValue(), -850);
    EXPECT_EQ(volume.GetMaxValue(), 0);
    EXPECT_EQ(volume.GetUnitText(), "dB");
    EXPECT_TRUE(volume.CanModulate());
    // The range that modulation works in reaches down to -100.0 dB, below the -85.0 dB that a user
    // can set. The level checks with modulation depend on this lower floor.
    EXPECT_EQ(volume.GetMinValueForModulation(), -1000);
    EXPECT_EQ(TavuProtocolMessage::Gain::MINUS_INFINITY_THRESHOLD_DB, -1000);

    const auto& gain = EQMajorParameterDescriptors::GainInstance.Get();
    // Only the bottom of the range prints as -Inf: -849 still shows a number, and -2000 is treated
    // as the bottom. A plus sign appears above zero, but 0 itself prints without one.
    CheckTexts({
        {volume, ParameterValue(-850), "-Inf"},
        {volume, ParameterValue(-849), "-84.9"},
        {volume, ParameterValue(-60), "-6.0"},
        {volume, ParameterValue(0), "0.0"},
        {volume, ParameterValue(-2000), "-Inf"},
        {gain, ParameterValue(60), "+6.0"},
        {gain, ParameterValue(-180), "-18.0"},
    });
    // Input is scaled to tenths and held within the range, so "+3" means 30 and ends at the
    // maximum 0. "-12.25" comes to -122.5 tenths and reads as -122.
    CheckReads({
        {volume, " -inf ", ParameterValue(-850)},
        {volume, "-INF", ParameterValue(-850)},
        {volume, "-6", ParameterValue(-60)},
        {volume, "-12.25", ParameterValue(-122)},
        {volume, "+3", ParameterValue(0)},
        {volume, "abc", ParameterValue(0)},
        {gain, "4.5", ParameterValue(45)},
    });
    // Storage holds decibels as a float, so 125 becomes 12.5. The bottom is stored as -1000.0
    // instead of -85.0 and must come back as -850.
    CheckStorage({
        {volume, ParameterValue(-850), ParameterValue(-1000.0f), ParameterValue(-850)},
        {volume, ParameterValue(-849), ParameterValue(-84.9f), ParameterValue(-849)},
        {volume, ParameterValue(-60), ParameterValue(-6.0f), ParameterValue(-60)},
        {volume, ParameterValue("x"), ParameterValue(0.0f), ParameterValue(0)},
        {gain, ParameterValue(125), ParameterValue(12.5f), ParameterValue(125)},
    });
    // An int in place of the stored float, and a NaN, both come back as 0, which for the volume is
    // full level and not silence.
    EXPECT_EQ(volume.ConvertValueFromStorage(ParameterValue(7)), ParameterValue(0));
    EXPECT_EQ(volume.ConvertValueFromStorage(ParameterValue(std::numeric_limits<float>::quiet_NaN())),
              ParameterValue(0));
}

TEST(GainTest, Tapers)
{
    const auto& volume = VolumeParameterDescriptor::Instance.Get();
    const MinusInfinityGainDecibelParameterDescriptor plus6("Plus 6", 6.0f, false);
    const MinusInfinityGainDecibelParameterDescriptor plus12("Plus 12", 12.0f, false);
    struct Case
    {
        // The reference lets one table hold descriptors of different classes without copying them;
        // they must outlive the table.
        const ParameterDescriptor& d;
        float position;
        int32_t value;
    } const cases[] = {
        {volume, 0.0f, -850}, {volume, 0.15f, -400}, {volume, 0.85f, -60},  {volume, 1.0f, 0},
        {plus6, 0.75f, -60},  {plus6, 1.0f, 60},     {plus12, 0.10f, -400}, {plus12, 0.70f, -60},
        {plus12, 0.95f, 60},  {plus12, 1.0f, 120},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.d.TransformControlPositionToValue(c.position), ParameterValue(c.value))
            << c.d.GetName() << " " << c.position;
    }
    EXPECT_FLOAT_EQ(volume.TransformValueToControlPosition(ParameterValue(-400)), 0.15f);
}

TEST(GainTest, LinearLevels)
{
    struct Case
    {
        int tenths;
        float linear;
    } const cases[] = {{0, 1.0f}, {-60, 0.5012f}, {60, 1.9953f}, {-850, 0.0f}, {-200, 0.1f}, {200, 10.0f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(c.tenths), c.linear,
                    2e-4f)
            << c.tenths;
    }
    // 0 dB must give exactly 1.0, so that unity gain leaves a signal unaltered; a near match is
    // not enough here.
    EXPECT_EQ(MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(0), 1.0f);
    // The argument is tenths of a decibel with 14 fraction bits. The extra 8192 in the next check
    // is half a tenth, so 60.5 tenths, or 6.05 dB, gives 2.0068.
    EXPECT_NEAR(GainDecibelParameterDescriptor::CalculateLinearGain(-60 * 16384), 0.5012f, 2e-4f);
    EXPECT_NEAR(GainDecibelParameterDescriptor::CalculateLinearGain(60 * 16384 + 8192), 2.0068f, 2e-4f);

    const auto& volume = VolumeParameterDescriptor::Instance.Get();
    const auto* intensity = volume.GetModulationIntensityDescriptor();
    ASSERT_NE(intensity, nullptr);
    EXPECT_EQ(intensity->GetFullScale(), 1000u);
    // A route sum for +20.0 dB and -20.0 dB (Q30 of the full scale 1000).
    const int64_t up = (int64_t(200) << 30) / 1000;
    // From the minimum, modulation starts at -1000 and not at -850: -1000 + 200 = -800, which is
    // -80 dB or 0.0001. Starting at -850 would give about 0.00056.
    EXPECT_NEAR(volume.GetLevelWithModulationsFloat(-850, up), 0.0001f, 1e-6f);
    EXPECT_EQ(volume.GetLevelWithModulationsFloat(-850, -up), 0.0f);
    EXPECT_NEAR(volume.GetLevelWithModulationsFloat(-200, up), 1.0f, 1e-3f);
    EXPECT_NEAR(volume.GetLevelWithModulationsFloat(-60, up), 1.0f, 1e-6f); // limited at 0 dB
    EXPECT_NEAR(volume.GetLevelWithModulationsFloat(-60, 0), 0.5012f, 2e-4f);
}
