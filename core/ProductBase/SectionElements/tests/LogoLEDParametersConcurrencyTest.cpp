/*
 * Checks that the HSV and RGB views of one colour object still agree after two threads have
 * changed hue, saturation and value at the same time.
 */
#include "ProductBase/SectionElements/LogoLEDParametersBase.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Quorvane;
using LogoColour = ProductSectionElements::LogoLEDParametersBase;

TEST(LogoLEDParametersConcurrency, ChangesFromTwoThreadsLeaveBothViewsConsistent)
{
    LogoColour logo;
    constexpr int kRounds = 2000;
    std::thread hue(
        [&logo]
        {
            for (int i = 0; i < kRounds; ++i)
                logo.GetH().SetValue(ParameterValue(i * 7 % 361), Object::ChangeTypeInternal, false);
        });
    std::thread saturationAndValue(
        [&logo]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                logo.GetS().SetValue(ParameterValue(i * 3 % 101), Object::ChangeTypeInternal, false);
                logo.GetV().SetValue(ParameterValue(i * 5 % 128), Object::ChangeTypeInternal, false);
            }
        });
    hue.join();
    saturationAndValue.join();
    // Which write came last is open, so the check compares the views with each other and not with
    // fixed numbers.
    EXPECT_EQ(logo.GetRgb(), LogoColour::HsvToRgb(logo.GetHsv()));
}
