/*
 * Checks the arithmetic between bar positions and macro values, in both directions, with tables of
 * worked numbers and a few extreme tapers.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"

#include <gtest/gtest.h>

namespace Quorvane::M27350
{
namespace
{
// Bar 6 goes through the taper: 500 becomes 200, and 200 of 1000 with maximum 500 writes 100. Bar
// 5 scales only its positive side, so -300 stays -300 whatever the maximum.
TEST(KeyLayerScaling, BarsScaleByTheirMaximumAndTheTaper)
{
    struct Case
    {
        int bar;
        int value;
        int maximum;
        int written;
    };
    // Taper X 500, Y 200 throughout.
    const Case cases[] = {
        {0, 1000, 750, 750}, {0, -1000, 750, -750}, {5, -300, 0, -300},  {5, -300, 1000, -300},
        {5, 1000, 400, 400}, {6, 500, 500, 100},    {6, 1000, 500, 500}, {6, -500, 500, -100},
        {3, 1, 1000, 1},     {3, 0, 1000, 0},       {0, 1000, 0, 0},     {0, -1000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyLayerSection::ScaleBarToMacro(c.bar, c.value, c.maximum, 500, 200), c.written)
            << c.bar << " " << c.value << " " << c.maximum;

    struct Shown
    {
        int bar;
        int macro;
        int maximum;
        int bar_value;
    };
    // The way back: macro 100 of 500 is 200, which the taper reaches at bar 500. With maximum 0
    // only the macro's sign counts.
    const Shown shown[] = {
        {0, 375, 750, 500}, {0, -375, 750, -500}, {5, -300, 400, -300},
        {5, 200, 400, 500}, {6, 100, 500, 500},   {6, 500, 500, 1000},
        {0, 375, 0, 1000},  {0, -5, 0, -1000},    {0, 0, 0, 0},
    };
    for (const Shown& c : shown)
        EXPECT_EQ(KeyLayerSection::ScaleMacroToBar(c.bar, c.macro, c.maximum, 500, 200), c.bar_value)
            << c.bar << " " << c.macro << " " << c.maximum;

    // A break at full scale: the taper is its first line up to the end,
    // which gives full scale.
    EXPECT_EQ(KeyLayerSection::Taper(999, 1000, 200), 200);
    EXPECT_EQ(KeyLayerSection::Taper(1000, 1000, 200), 1000);
    EXPECT_EQ(KeyLayerSection::Taper(-1000, 1000, 200), -1000);
    // This taper is flat at 1000 from 200 on; the inverse picks the far end.
    EXPECT_EQ(KeyLayerSection::ScaleMacroToBar(6, 500, 500, 200, 1000), 1000);
    EXPECT_EQ(KeyLayerSection::Taper(0, 0, 0), 0);
}
} // namespace
} // namespace Quorvane::M27350
