/*
 * Two tests write an equalizer to an object file, decode that file as text against its .proto
 * schema, and read it back into a second EQ. The text shows which units and fields reach the file,
 * while the second EQ shows that the raw parameter values survive the trip. Both halves use the
 * same temporary file, which is removed at the end.
 */
#include "SubRate/Components/EQ/NineBandGraphicEQ.h"
#include "SubRate/Components/EQ/ThreeBandEQ.h"

#include "SubRate/Components/EQ/tests/EQComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace Quorvane
{
namespace EQStoredFormTestImpl
{
using namespace EQComponentTest;

void Set(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The process id in the name keeps test processes that run side by side from overwriting each
// other's file.
std::string TempFile(const char* name)
{
    return ::testing::TempDir() + "/" + name + "_" + std::to_string(::getpid()) + ".obj";
}

TEST(EQStoredFormTest, TheThreeBandEQInAnObjectFileDecodesWithProtoc)
{
    BudgetFixture budget(Budget::AtOnce);
    // "Mid Freq" is stored even where it is not a child.
    ThreeBandEQ eq("EQ", false, nullptr, false, false, 80.0f, 3200.0f, 10000.0f, 18.0f, &budget.cost);
    // Mid gain is left alone, so its stored form is covered only by the buffer comparison at the
    // end.
    Set(eq.GetEnable(), 1);
    Set(eq.GetTrim(), -850);
    Set(eq.GetLowGain(), -35);
    Set(eq.GetHighGain(), 180);
    const std::string file = TempFile("three_band_eq");
    ASSERT_TRUE(eq.WriteToFile(file, nullptr));
    const std::string text =
        DecodeObjectFile(file, "TavuProtocolMessage.ThreeBandEQ", "SubRate/Components/EQ/ThreeBandEQ.proto");
    // Each needle ends in a line break, which pins the whole number: "value: 18" followed by a
    // break matches neither 180 nor 18.5. The trim shows that -Inf, raw -850, is stored as -1000
    // and not as -85.
    EXPECT_NE(text.find("enable {\n  value: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("trim_db {\n  value: -1000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("low_gain_db {\n  value: -3.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mid_frequency_hz {\n  value: 3200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("high_gain_db {\n  value: 18\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("deprecated"), std::string::npos) << text;

    ThreeBandEQ copy("EQ", false, nullptr, false, false, 80.0f, 3200.0f, 10000.0f, 18.0f, &budget.cost);
    ASSERT_TRUE(copy.ReadFromFile(file, nullptr));
    EXPECT_TRUE(copy.IsEnabledOn());
    EXPECT_EQ(copy.GetTrim().GetInt(), -850);
    EXPECT_EQ(copy.GetLowGain().GetInt(), -35);
    EXPECT_EQ(copy.GetHighGain().GetInt(), 180);
    // Equal buffers cover the fields that were not compared one by one above.
    std::string first, second;
    ASSERT_TRUE(eq.WriteToBuffer(&first));
    ASSERT_TRUE(copy.WriteToBuffer(&second));
    EXPECT_EQ(first, second);
    std::remove(file.c_str());
}

TEST(EQStoredFormTest, TheMasterEQInAnObjectFileDecodesWithProtoc)
{
    BudgetFixture budget(Budget::AtOnce);
    NineBandGraphicEQ eq("Master EQ", &budget.cost);
    Set(eq.GetEnable(), 1);
    Set(eq.GetTrim(), -60);
    Set(eq.GetBand(0), 120);
    // This is below the band's limit of -120, so the parameter clips it when it is set. The file
    // then holds -12, and the copy reads back -120.
    Set(eq.GetBand(8), -125);
    const std::string file = TempFile("nine_band_eq");
    ASSERT_TRUE(eq.WriteToFile(file, nullptr));
    const std::string text = DecodeObjectFile(file, "TavuProtocolMessage.NineBandGraphicEQ",
                                              "SubRate/Components/EQ/NineBandGraphicEQ.proto");
    EXPECT_NE(text.find("trim_db {\n  value: -6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("band_gain_db {\n  value: 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("band_gain_db {\n  value: -12\n"), std::string::npos) << "-12.5 clipped: " << text;
    // Counts the field name in the text: bands still at 0 dB must be written too, or a later band
    // would be read back into an earlier one's place.
    size_t bands = 0;
    for (size_t at = text.find("band_gain_db"); at != std::string::npos;
         at = text.find("band_gain_db", at + 1))
        ++bands;
    EXPECT_EQ(bands, 9u);

    NineBandGraphicEQ copy("Master EQ", &budget.cost);
    ASSERT_TRUE(copy.ReadFromFile(file, nullptr));
    EXPECT_EQ(copy.GetTrim().GetInt(), -60);
    EXPECT_EQ(copy.GetBand(0).GetInt(), 120);
    EXPECT_EQ(copy.GetBand(8).GetInt(), -120);
    std::remove(file.c_str());
}
} // namespace EQStoredFormTestImpl
} // namespace Quorvane
