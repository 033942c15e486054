/*
 * Checks how the LFO frequency and its modulation intensity are scaled, shown, stored and
 * modulated. Frequencies are integers in thousandths of a hertz, while modulation works in
 * thousandths of an octave, so that amounts add where the factors they stand for multiply. The
 * first tests question the two descriptors directly. The later ones use a fixture that hangs a
 * real parameter and a controllable source in an object tree and reads the modulated result back
 * in hertz.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/LFO/FrequencyParamDescriptor.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

const FrequencyParamDescriptor& Frequency()
{
    return FrequencyParamDescriptor::Instance;
}

// The intensity descriptor is reached through the frequency descriptor, so the tests see the same
// pairing that a modulated frequency parameter uses.
const ModulationIntensityParameterDescriptor& Intensity()
{
    return *Frequency().GetModulationIntensityDescriptor();
}

TEST(LfoFrequencyDescriptorTest, RangeLimitsAndIntensityRange)
{
    EXPECT_STREQ(Frequency().GetName(), "LFO Frequency");
    EXPECT_EQ(Frequency().GetMinValue(), 1);
    EXPECT_EQ(Frequency().GetMaxValue(), 32000);
    EXPECT_EQ(Frequency().GetUnitText(), "Hz");
    EXPECT_EQ(Frequency().ConvertValueToText(ParameterValue(2000)), "2.000");
    // The modulation limits are the frequency limits as octaves around 1 Hz, times 1000:
    // log2(0.001) = -9.966 and log2(32) = 5. Their distance, 5000 + 9966 = 14966, is the intensity
    // range in either direction, enough to cross the whole frequency range.
    EXPECT_EQ(Frequency().GetMinValueForModulation(), -9966);
    EXPECT_EQ(Frequency().GetMaxValueForModulation(), 5000);
    EXPECT_TRUE(Frequency().CanModulate());
    EXPECT_STREQ(Intensity().GetName(), "LFO Frequency Modulation Intensity");
    EXPECT_EQ(Intensity().GetMinValue(), -14966);
    EXPECT_EQ(Intensity().GetMaxValue(), 14966);
    EXPECT_EQ(Intensity().GetFullScale(), 9966u);
    EXPECT_EQ(Intensity().GetCoarseChangeMultiplier(), 1000);
    EXPECT_EQ(Intensity().GetUnitText(), "");
}

TEST(LfoFrequencyDescriptorTest, KnobTaper)
{
    const struct
    {
        float knob;
        int value;
    } points[] = {{0.0f, 1},    {0.1f, 80},   {0.3f, 1000}, {0.4f, 2000},
                  {0.5f, 3000}, {0.9f, 9500}, {1.0f, 32000}};
    for (const auto& p : points)
        EXPECT_EQ(Frequency().TransformControlPositionToValue(p.knob).GetInt32(), p.value) << p.knob;
}

// Storage holds hertz as a float, so 2000 becomes 2.0. Recall is checked as conversion followed by
// ClipValue, and the pair must bring NaN, infinities and huge numbers to an end of the range.
TEST(LfoFrequencyDescriptorTest, StoredAsHertzAndClippedOnRecall)
{
    EXPECT_FLOAT_EQ(Frequency().ConvertValueToStorage(ParameterValue(2000)).GetFloat(), 2.0f);
    const struct
    {
        float stored;
        int value;
    } cases[] = {{2.0f, 2000},
                 {0.0005f, 1},
                 {-3.0f, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 1},
                 {std::numeric_limits<float>::infinity(), 32000},
                 {1e20f, 32000}};
    for (const auto& c : cases)
    {
        ParameterValue value = Frequency().ConvertValueFromStorage(ParameterValue(c.stored));
        Frequency().ClipValue(value);
        EXPECT_EQ(value.GetInt32(), c.value) << c.stored;
    }
}

// An intensity is shown and stored as a frequency factor but held as 1000 x log2(factor): 2 gives
// 1000, 0.5 gives -1000 and 1 gives 0, which is off.
TEST(LfoFrequencyDescriptorTest, IntensityTextsAndStorage)
{
    EXPECT_EQ(Intensity().ConvertValueToText(ParameterValue(0)), "x1.00000 (Off)");
    EXPECT_EQ(Intensity().ConvertValueToText(ParameterValue(1000)), "x2.0000");
    EXPECT_EQ(Intensity().ConvertValueToText(ParameterValue(-1000)), "x0.50000");
    const struct
    {
        // Zero and negative factors go to the minimum, and text that yields no finite number gives
        // 0, no modulation. A comma groups digits: "1,000" is read as 1000, and log2(1000) = 9.966
        // gives 9966.
        const char* text;
        int value;
    } texts[] = {{"x2", 1000},    {"2", 1000},     {"x1", 0},      {"x0.5", -1000}, {"x0", -14966},
                 {"x-1", -14966}, {"nan", 0},      {"", 0},        {"x", 0},        {"fast", 0},
                 {"xinf", 0},     {"1e30", 14966}, {"1,000", 9966}};
    for (const auto& t : texts)
        EXPECT_EQ(Intensity().ConvertTextToValue(t.text).GetInt32(), t.value) << t.text;

    EXPECT_FLOAT_EQ(Intensity().ConvertValueToStorage(ParameterValue(1000)).GetFloat(), 2.0f);
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(2.0f)).GetInt32(), 1000);
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(0.5f)).GetInt32(), -1000);
    // Nothing a logarithm can take reads as the minimum; huge factors saturate.
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(0.0f)).GetInt32(), -14966);
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(-2.0f)).GetInt32(), -14966);
    // An integer value is not taken as the factor 3 but reads as the minimum. NaN does so too,
    // unlike the text "nan", which gives 0.
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(int32_t{3})).GetInt32(), -14966);
    EXPECT_EQ(Intensity()
                  .ConvertValueFromStorage(ParameterValue(std::numeric_limits<float>::quiet_NaN()))
                  .GetInt32(),
              -14966);
    EXPECT_EQ(Intensity().ConvertValueFromStorage(ParameterValue(1e30f)).GetInt32(), 14966);
}

class LfoFrequencyModulationTest : public ::testing::Test
{
  protected:
    // The members are built in declaration order, so the owner exists before its source and
    // parameter are added, and the references stay bound to objects made by the owner.
    LfoFrequencyModulationTest()
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          source(owner.AddSource(275, "Source", 16384)),
          frequency(owner.AddParameter("Frequency", &Frequency(), 2000))
    {
        tree.root.AddChildObject(&owner);
    }
    // The owner is a member and is destroyed before the tree, so it is taken out of the root
    // first. Otherwise the root would still list a destroyed child.
    ~LfoFrequencyModulationTest() override
    {
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    double Hertz(int relativeQ30) const
    {
        // The result is thousandths of a hertz in Q14: dividing by 16384 removes the fraction bits
        // and by 1000 gives hertz.
        return Frequency().GetValueWithModulationsQ14(frequency, &data, relativeQ30) / 16384.0 / 1000.0;
    }

    Tree tree;
    ContextOwner owner;
    FixedSource& source;
    IntParameter& frequency;
    ChannelData data;
};

// The relative amount is Q30, with 1 << 30 for a full move to the end of the range. From 2 Hz to
// 32 Hz is four octaves, so half the amount moves two octaves and gives 8 Hz.
TEST_F(LfoFrequencyModulationTest, RelativeAmountMovesInOctavesTowardTheEnds)
{
    EXPECT_EQ(Frequency().GetValueWithModulationsQ14(frequency, &data, 0), 2000 * 16384);
    EXPECT_NEAR(Hertz(1 << 30), 32.0, 1e-3);
    EXPECT_NEAR(Hertz(-(1 << 30)), 0.001, 1e-6);
    EXPECT_NEAR(Hertz(1 << 29), 8.0, 1e-3);
    frequency.SetValue(ParameterValue(32000), Object::ChangeTypeInternal, false);
    EXPECT_NEAR(Hertz(-(1 << 30)), 0.001, 1e-6);
    frequency.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_NEAR(Hertz(1 << 30), 32.0, 1e-3);
}

TEST_F(LfoFrequencyModulationTest, RoutesMultiplyAndAreHeldToTheirRange)
{
    // An intensity of 1000 is one octave at full source: 2 Hz becomes 4, or 1 with the source at
    // -16384. Half the source moves half an octave, a factor of sqrt(2).
    Modulation& first = AddRoute(frequency, 275, 1000);
    EXPECT_NEAR(Hertz(0), 4.0, 1e-3);
    source.value = -16384;
    EXPECT_NEAR(Hertz(0), 1.0, 1e-3);
    source.value = 8192;
    EXPECT_NEAR(Hertz(0), 2.0 * std::sqrt(2.0), 1e-3);
    // Two full routes make 2 x 14966; their total is held to 14966 and the
    // product to the range.
    source.value = 16384;
    // 2 Hz lowered by 14.966 octaves lies far below the range, so the result stops at 0.001 Hz.
    first.GetIntensityParameter().SetValue(ParameterValue(-14966), Object::ChangeTypeInternal, false);
    EXPECT_NEAR(Hertz(0), 0.001, 1e-6);
    Modulation& second = AddRoute(frequency, 275, 14966);
    first.GetIntensityParameter().SetValue(ParameterValue(14966), Object::ChangeTypeInternal, false);
    frequency.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    // 0.001 Hz times 2^14.966 is just above 32 Hz: held to 32.
    EXPECT_EQ(Frequency().GetValueWithModulationsQ14(frequency, &data, 0), 32000 * 16384);
    // Routes add up in octaves: two of 7 octaves from 0.001 Hz make 14.
    first.GetIntensityParameter().SetValue(ParameterValue(7000), Object::ChangeTypeInternal, false);
    second.GetIntensityParameter().SetValue(ParameterValue(7000), Object::ChangeTypeInternal, false);
    frequency.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    // 0.001 Hz times 2^14 is 16.384 Hz, inside the range, so this checks the sum itself and not a
    // limit. From 2 Hz the same sum overshoots and is held to 32 Hz.
    EXPECT_NEAR(Hertz(0) / 16.384, 1.0, 2e-3);
    frequency.SetValue(ParameterValue(2000), Object::ChangeTypeInternal, false);
    EXPECT_EQ(Frequency().GetValueWithModulationsQ14(frequency, &data, 0), 32000 * 16384);
}
} // namespace
} // namespace Quorvane
