/*
 * Checks the conversions between engine integers and their stored numbers, their texts and their
 * fixed-point forms. The colour enums feed both a table filled at run time and a constant one, so
 * the two ways of building a mapping meet the same cases. Much of the rest is about edges: ties in
 * rounding, values out of range, NaN and input of the wrong type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Parameter/MathUtil.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ParameterTextConverter.h"
#include "Parameter/StringListParameterDescriptor.h"

using namespace Quorvane;

namespace
{

// Green and Blue share 20 on purpose, so reading 20 back has two candidates and shows which index
// wins.
enum class StoredColour
{
    Red = 10,
    Green = 20,
    Blue = 20
};
enum class EngineColour
{
    Red,
    Green,
    Blue
};

// Falls back to index 1 for unknown stored numbers, where kColours falls back to 2, so a test can
// tell the default from plain zero.
class ColourConverter : public TableMappingStorageConverter<StoredColour, EngineColour, 3, 1>
{
  public:
    ColourConverter()
    {
        Set(EngineColour::Red, StoredColour::Red);
        Set(EngineColour::Green, StoredColour::Green);
        Set(EngineColour::Blue, StoredColour::Blue);
    }
};

// Rows out of engine order, and the one without an index takes its place.
constexpr StringListTable<StoredColour, EngineColour, 3, 2> kColours{{
    {EngineColour::Blue, "Blue", StoredColour::Blue},
    {"Green", StoredColour::Green},
    {EngineColour::Red, "Red", StoredColour::Red},
}};
// An engine type of int with texts alone, so the stored numbers are the indices 0 and 1.
constexpr StringListTable<StoredColour, int, 2> kByIndex{{"Zero", "One"}};

} // namespace

TEST(ConverterTest, ScaledFloatStorage)
{
    const ScaledFloatParameterStorageConverter<100> c;
    const auto& d = IntParameterDescriptor::sDummyInstance.Get();
    EXPECT_EQ(c.ConvertValueToStorage(d, ParameterValue(150)), ParameterValue(1.5f));
    // Ties go to the even integer: 0.125 * 100 = 12.5 gives 12, and 0.375 * 100 = 37.5 gives 38.
    // Values beyond the int range saturate, and NaN becomes 0.
    struct Case
    {
        float stored;
        int32_t engine;
    } const cases[] = {
        {0.125f, 12},
        {0.375f, 38},
        {1.5f, 150},
        {-0.125f, -12},
        {3.4e38f, INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ(c.ConvertValueFromStorage(d, ParameterValue(k.stored)), ParameterValue(k.engine))
            << k.stored;
    }
    // A value of the wrong type counts as zero in both directions: text where an integer is
    // expected, and an integer where a float is.
    EXPECT_EQ(c.ConvertValueToStorage(d, ParameterValue("text")), ParameterValue(0.0f));
    EXPECT_EQ(c.ConvertValueFromStorage(d, ParameterValue(5)), ParameterValue(0));
}

TEST(ConverterTest, TableMapping)
{
    const ColourConverter c;
    const auto& d = IntParameterDescriptor::sDummyInstance.Get();
    EXPECT_EQ(c.ConvertValueToStorage(d, ParameterValue(0)), ParameterValue(10));
    EXPECT_EQ(c.ConvertValueToStorage(d, ParameterValue(2)), ParameterValue(20));
    EXPECT_EQ(c.ConvertValueToStorage(d, ParameterValue(7)),
              ParameterValue(10)); // outside the table: index 0
    EXPECT_EQ(c.ConvertValueFromStorage(d, ParameterValue(20)), ParameterValue(1)); // lowest index wins
    EXPECT_EQ(c.ConvertValueFromStorage(d, ParameterValue(99)), ParameterValue(1)); // the default
    EXPECT_EQ(c.ConvertValueFromStorage(d, ParameterValue("10")),
              ParameterValue(1)); // not an integer: 0, not in table
}

TEST(ConverterTest, StringListTableDescriptor)
{
    // The rows are listed as Blue, Green, Red, yet the texts must come out by engine index. Green
    // has no index and sits in the second row, so it takes index 1.
    const StringListParameterDescriptor<kColours> d("Colour", true);
    EXPECT_EQ(d.GetNumStrings(), 3);
    EXPECT_EQ(d.GetMaxValue(), 2);
    EXPECT_TRUE(d.CanModulate());
    EXPECT_EQ(d.GetStrings(), &StringListParameterDescriptor<kColours>::kNames[0]);
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(0)), "Red");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(1)), "Green");
    EXPECT_EQ(d.ConvertValueToText(ParameterValue(2)), "Blue");
    EXPECT_EQ(d.ConvertTextToValue("Blue"), ParameterValue(2));
    // Index 5 is past the last entry and clips to 2.
    ParameterValue high(5);
    d.ClipValue(high);
    EXPECT_EQ(high, ParameterValue(2));

    const ParameterStorageConverter* storage = d.GetStorageConverter();
    ASSERT_EQ(storage, &kColours);
    EXPECT_EQ(storage->ConvertValueToStorage(d, ParameterValue(0)), ParameterValue(10));
    EXPECT_EQ(storage->ConvertValueToStorage(d, ParameterValue(2)), ParameterValue(20));
    EXPECT_EQ(storage->ConvertValueFromStorage(d, ParameterValue(20)),
              ParameterValue(1)); // lowest index wins
    EXPECT_EQ(storage->ConvertValueFromStorage(d, ParameterValue(99)), ParameterValue(2)); // the default

    // The shorter count lowers the maximum to 1, but the table behind it stays whole.
    const StringListParameterDescriptor<kColours> firstTwo("Colour", 2, false);
    EXPECT_EQ(firstTwo.GetMaxValue(), 1);
    EXPECT_FALSE(firstTwo.CanModulate());
    EXPECT_EQ(firstTwo.GetStorageConverter()->ConvertValueToStorage(firstTwo, ParameterValue(2)),
              ParameterValue(20)); // storage still maps every entry

    // Texts alone: stored as their index, unknown numbers read as entry 0.
    const StringListParameterDescriptor<kByIndex> byIndex("Index");
    EXPECT_EQ(byIndex.ConvertValueToText(ParameterValue(1)), "One");
    EXPECT_EQ(kByIndex.ToStored(1), 1);
    EXPECT_EQ(kByIndex.FromStored(1), 1);
    EXPECT_EQ(kByIndex.FromStored(7), 0);
}

TEST(ConverterTest, IntegerTexts)
{
    const auto& plus = IntegerNumberParameterTextConverter<true>::Instance;
    const auto& plain = IntegerNumberParameterTextConverter<false>::Instance;
    EXPECT_EQ(plus.ConvertValueToText(0), "0");
    EXPECT_EQ(plus.ConvertValueToText(7), "+7");
    EXPECT_EQ(plus.ConvertValueToText(-7), "-7");
    EXPECT_EQ(plain.ConvertValueToText(7), "7");
    // Parsing skips the leading space and stops at the first character that is not a digit.
    EXPECT_EQ(plus.ConvertTextToValue(" 12abc"), 12);
    EXPECT_EQ(plus.ConvertTextToValue("abc"), 0);
    // Numbers too long for 32 bits stop at the limits instead of wrapping.
    EXPECT_EQ(plus.ConvertTextToValue("99999999999"), INT32_MAX);
    EXPECT_EQ(plus.ConvertTextToValue("-99999999999"), INT32_MIN);
}

TEST(ConverterTest, DecimalTexts)
{
    // Scales 1 and 10 both give one decimal; 50 needs two, since its step is 0.02.
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(1), 1);
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(10), 1);
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(50), 2);
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(100), 2);
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(1000), 3);
    EXPECT_EQ(DecimalNumberParameterTextConverter::DecimalsForScale(10000), 4);

    const DecimalNumberParameterTextConverter tenths(10, true);
    const DecimalNumberParameterTextConverter hundredths(100, false);
    // At scale 1 the text has no decimal point, although DecimalsForScale(1) is 1.
    const DecimalNumberParameterTextConverter whole(1, true);
    struct Case
    {
        const DecimalNumberParameterTextConverter& c;
        int value;
        const char* text;
    } const toText[] = {
        {tenths, 5, "+0.5"},
        {tenths, -5, "-0.5"},
        {tenths, 0, "0.0"},
        {hundredths, 150, "1.50"},
        {whole, 3, "+3"},
        {whole, -3, "-3"},
        {hundredths, INT32_MIN, "-21474836.48"},
    };
    for (const auto& k : toText)
    {
        EXPECT_EQ(k.c.ConvertValueToText(k.value), k.text);
    }
    // Parsed numbers are scaled and then rounded to even: 1.25 gives 12.5 and so 12, while 1.35
    // gives 13.5 and so 14. Commas between digits are dropped, so 1,000.5 reads as 10005 tenths.
    struct TextCase
    {
        const DecimalNumberParameterTextConverter& c;
        const char* text;
        int value;
    } const fromText[] = {
        {tenths, "1.25", 12},
        {tenths, "1.35", 14},
        {tenths, "abc", 0},
        {tenths, "-2.5", -25},
        {hundredths, "1e300", INT32_MAX},
        {hundredths, "nan", 0},
        {tenths, "1,000.5", 10005},
    };
    for (const auto& k : fromText)
    {
        EXPECT_EQ(k.c.ConvertTextToValue(k.text), k.value) << k.text;
    }
}

TEST(ConverterTest, FixedPointHelpers)
{
    // 1 << 30 is 1.0 in Q30 and would be 32768 in Q15, one more than 16 bits can hold, so it stops
    // at 32767.
    EXPECT_EQ(ParamUtil::ConvertNormalizedQ30ToQ15(1 << 30), 32767);
    EXPECT_EQ(ParamUtil::ConvertNormalizedQ30ToQ15(INT32_MIN), -32768);
    EXPECT_EQ(ParamUtil::ConvertNormalizedQ30ToQ15(1 << 29), 16384);
    EXPECT_EQ(ParamUtil::ConvertUParam100ToU16(100), 65535);
    EXPECT_EQ(ParamUtil::ConvertUParam100ToU16(50), 32768);
    EXPECT_EQ(ParamUtil::ConvertUParam100ToU16(0), 0);
    // The negative side reaches -32768 but the positive one ends at 32767, as in any signed 16-bit
    // word.
    EXPECT_EQ(ParamUtil::ConvertSParam100ToS16(-100), -32768);
    EXPECT_EQ(ParamUtil::ConvertSParam100ToS16(100), 32767);
    EXPECT_EQ(ParamUtil::ConvertSParam100ToS16(0), 0);
    EXPECT_EQ(ParamUtil::ConvertSParam100ToS16(-50), -16384);

    EXPECT_EQ(MathUtil::RoundToInt(2.5f), 2);
    EXPECT_EQ(MathUtil::RoundToInt(3.5f), 4);
    EXPECT_EQ(MathUtil::RoundToInt(-2.5f), -2);
    // One step up covers half the distance left to the maximum, 0.5 to 0.75; one step down covers
    // half the distance to the minimum, 0.5 to 0.25.
    EXPECT_FLOAT_EQ(MathUtil::RelativeAdjustValue<float>(0.5f, 0.0f, 1.0f, 1, 1), 0.75f);
    EXPECT_FLOAT_EQ(MathUtil::RelativeAdjustValue<float>(0.5f, 0.0f, 1.0f, -1, 1), 0.25f);

    EXPECT_EQ(MathUtil::ExpFloat(0.0f, 16), 1.0f);
    EXPECT_EQ(MathUtil::Exp2Table[0], 1.0f);
    // Entry 256 closes the octave, so interpolation from entry 255 still has an upper neighbour.
    EXPECT_EQ(MathUtil::Exp2Table[256], 2.0f);
    for (float x : {-3.0f, -0.5f, 0.7f, 2.0f})
    {
        // The tolerance grows with the result, making this a relative check: near x = 2 it allows
        // about 0.0007.
        EXPECT_NEAR(MathUtil::ExpFloat(x, 24), std::exp(x), std::exp(x) * 1e-4) << x;
    }
}
