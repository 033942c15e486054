/*
 * Checks the colour object that keeps an RGB and an HSV view of one colour: the static
 * conversions, the starting state, and how a write to one view recomputes the other. Hue runs to
 * 360, saturation to 100, and the remaining channels to 127.
 */
#include "ProductBase/SectionElements/LogoLEDParametersBase.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using Logo = ProductSectionElements::LogoLEDParametersBase;

namespace
{
void LogoSet(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace

TEST(LogoLEDParameters, ConversionsBetweenTheViews)
{
    struct RgbCase
    {
        Logo::Rgb rgb;
        Logo::Hsv hsv;
    };
    // For {127, 100, 31} the spread is 96: saturation is 96 / 127, or 76 percent, and hue is 60 *
    // 69 / 96, about 43. A negative hue wraps, so {127, 0, 64} gives -30 and thus 330.
    const RgbCase fromRgb[] = {
        {{127, 0, 0}, {0, 100, 127}}, {{0, 127, 0}, {120, 100, 127}},  {{0, 0, 127}, {240, 100, 127}},
        {{0, 0, 0}, {0, 0, 0}},       {{127, 100, 31}, {43, 76, 127}}, {{127, 0, 64}, {330, 100, 127}},
        {{10, 10, 10}, {0, 0, 10}},
    };
    for (const RgbCase& c : fromRgb)
        EXPECT_EQ(Logo::RgbToHsv(c.rgb), c.hsv) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;

    struct HsvCase
    {
        Logo::Hsv hsv;
        Logo::Rgb rgb;
    };
    // Hue 360 equals hue 0, while a hue below the range gives black.
    const HsvCase fromHsv[] = {
        {{30, 50, 100}, {100, 75, 50}}, {{360, 100, 127}, {127, 0, 0}}, {{0, 0, 16}, {16, 16, 16}},
        {{120, 100, 127}, {0, 127, 0}}, {{240, 100, 127}, {0, 0, 127}}, {{300, 100, 127}, {127, 0, 127}},
        {{-60, 100, 127}, {0, 0, 0}},
    };
    for (const HsvCase& c : fromHsv)
        EXPECT_EQ(Logo::HsvToRgb(c.hsv), c.rgb) << c.hsv.h << " " << c.hsv.s << " " << c.hsv.v;
}

TEST(LogoLEDParameters, StartsWithItsDefaultsAndOnlyTheHsvViewEditable)
{
    Logo logo;
    EXPECT_STREQ(logo.GetName(), "Logo Params");
    EXPECT_EQ(logo.GetRgb(), (Logo::Rgb{127, 127, 127}));
    EXPECT_EQ(logo.GetHsv(), (Logo::Hsv{0, 0, 16}));
    EXPECT_FALSE(logo.GetR().IsEnabled());
    EXPECT_FALSE(logo.GetG().IsEnabled());
    EXPECT_FALSE(logo.GetB().IsEnabled());
    EXPECT_TRUE(logo.GetH().IsEnabled());
    EXPECT_EQ(logo.GetMutableChildObjectByPath("H"), &logo.GetH());
    EXPECT_FALSE(logo.HandleKeyboard(TavuProtocolMessage::KeyboardEvent()));

    // The two views start out unequal. Going through 17 makes the write of 16 a real change, which
    // recomputes RGB.
    LogoSet(logo.GetV(), 17);
    LogoSet(logo.GetV(), 16);
    EXPECT_EQ(logo.GetRgb(), (Logo::Rgb{16, 16, 16})) << "the defaults once converted";
}

TEST(LogoLEDParameters, EitherViewRecomputesTheOtherAndKeepsItself)
{
    Logo logo;
    // Saturation is still 0 here, so RGB is grey and carries no hue. The 30 must survive in the
    // HSV view until S is raised.
    LogoSet(logo.GetH(), 30);
    LogoSet(logo.GetV(), 100);
    LogoSet(logo.GetS(), 50);
    EXPECT_EQ(logo.GetRgb(), (Logo::Rgb{100, 75, 50}));
    EXPECT_EQ(logo.GetHsv(), (Logo::Hsv{30, 50, 100})) << "a change of S leaves H, S and V";

    // HSV is recomputed from half-finished colours on the way; only the third write completes pure
    // green.
    logo.GetR().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    logo.GetG().SetValue(ParameterValue(127), Object::ChangeTypeInternal, false);
    logo.GetB().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_EQ(logo.GetHsv(), (Logo::Hsv{120, 100, 127}));
    EXPECT_EQ(logo.GetRgb(), (Logo::Rgb{0, 127, 0}));

    // Out of range from a client: clipped to the descriptors.
    LogoSet(logo.GetH(), 999);
    LogoSet(logo.GetS(), -5);
    LogoSet(logo.GetV(), 4000);
    EXPECT_EQ(logo.GetHsv(), (Logo::Hsv{360, 0, 127}));
    EXPECT_EQ(logo.GetRgb(), (Logo::Rgb{127, 127, 127}));
}
