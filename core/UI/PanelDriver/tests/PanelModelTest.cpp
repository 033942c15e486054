/*
 * Checks how PanelModel registers switches and analog controls by id and name, and how an Analog
 * keeps its value between its limits. An unregistered id answers the default range 0 to 1023, and
 * limits that contradict each other are refused rather than swapped.
 */
#include "UI/PanelDriver/PanelModel.h"

#include <gtest/gtest.h>

using namespace Quorvane;

TEST(PanelModel, AnEmptyModelAnswersTheFullRange)
{
    PanelModel model;
    EXPECT_EQ(model.GetMinAnalogValue(5), 0);
    EXPECT_EQ(model.GetMaxAnalogValue(5), 1023);
    EXPECT_EQ(model.GetAnalog(5), nullptr);
    EXPECT_FALSE(model.HasSwitch(5));
    EXPECT_FALSE(model.HasAnalogValueChannel("x"));
    // The cast picks the overload taking a C string; a null name counts as not found.
    EXPECT_FALSE(model.HasSwitch(static_cast<const char*>(nullptr)));
}

TEST(PanelModel, RegisteredRangesApplyTheMinimumFirst)
{
    struct Case
    {
        int min, max, expectedMin, expectedMax;
    };
    // For 200..100 the minimum 200 is accepted against the default maximum 1023, then 100 is
    // refused as lying below it, leaving 200..1023. Negative minimums are allowed.
    for (const Case& c : {Case{200, 100, 200, 1023}, Case{0, 500, 0, 500}, Case{-10, 10, -10, 10}})
    {
        PanelModel model;
        model.RegisterAnalogValue(5, "x", c.min, c.max);
        EXPECT_EQ(model.GetMinAnalogValue(5), c.expectedMin) << c.min << ".." << c.max;
        EXPECT_EQ(model.GetMaxAnalogValue(5), c.expectedMax) << c.min << ".." << c.max;
        const Analog* analog = model.GetAnalog(5);
        ASSERT_NE(analog, nullptr);
        EXPECT_GE(analog->GetValue(), analog->GetMinValue());
        EXPECT_LE(analog->GetValue(), analog->GetMaxValue());
    }
}

TEST(PanelModel, TheFirstRegistrationOfAnIdStays)
{
    PanelModel model;
    model.RegisterAnalogValue(5, "x", 0, 500);
    // A repeated id is ignored as a whole: neither the new name nor the new range is taken over.
    model.RegisterAnalogValue(5, "y", 100, 200);
    EXPECT_TRUE(model.HasAnalogValueChannel("x"));
    EXPECT_FALSE(model.HasAnalogValueChannel("y"));
    EXPECT_EQ(model.GetMinAnalogValue(5), 0);
    EXPECT_EQ(model.GetMaxAnalogValue(5), 500);

    model.RegisterSwitch(3, "Play");
    model.RegisterSwitch(3, "Stop");
    EXPECT_TRUE(model.HasSwitch(3));
    EXPECT_TRUE(model.HasSwitch("Play"));
    EXPECT_FALSE(model.HasSwitch("Stop"));
}

TEST(PanelModel, AnalogValuesStayInTheirRange)
{
    Analog analog(1, "Knob");
    // SetValue clamps first and then reports whether the stored value changed, so the second 2000
    // returns false.
    EXPECT_TRUE(analog.SetValue(2000));
    EXPECT_EQ(analog.GetValue(), 1023);
    EXPECT_FALSE(analog.SetValue(2000));
    // Lowering the maximum pulls the value down from 1023 to 100. The minimum may then equal the
    // maximum, which pins the value: -5 clamps to 100 and changes nothing.
    EXPECT_TRUE(analog.SetMaxValue(100));
    EXPECT_EQ(analog.GetValue(), 100);
    EXPECT_TRUE(analog.SetMinValue(100));
    EXPECT_FALSE(analog.SetMinValue(101)) << "above the maximum";
    EXPECT_FALSE(analog.SetMaxValue(99)) << "below the minimum";
    EXPECT_FALSE(analog.SetValue(-5));
    EXPECT_EQ(analog.GetValue(), 100);
}
