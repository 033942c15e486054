#include <gtest/gtest.h>

#include <cmath>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

// Named: the tests compile in batches.
namespace DelayTimeTenthsTesting
{
using Tenths = DelayTimeParameterDescriptor<10000>;

TEST(DelayTimeTenthsTest, TextsReadsAndStorage)
{
    const Tenths delay("Test Reverse Time", 0.02f, 2.64f);
    EXPECT_EQ(delay.GetMinValue(), 200);
    EXPECT_EQ(delay.GetMaxValue(), 26400);
    EXPECT_TRUE(delay.CanModulate());
    EXPECT_EQ(delay.GetCoarseChangeMultiplier(), 10000);
    CheckTexts({
        {delay, ParameterValue(26400), "2.64 sec"},
        {delay, ParameterValue(10000), "1 sec"},
        {delay, ParameterValue(9999), "999.9 msec"},
        {delay, ParameterValue(5000), "500 msec"},
        {delay, ParameterValue(1.5f), "0 msec"}, // not an integer: 0
    });
    CheckReads({
        {delay, "1.2 sec", ParameterValue(12000)},
        {delay, "1200 msec", ParameterValue(12000)},
        {delay, "1.2", ParameterValue(12000)},
        {delay, "msec", ParameterValue(200)}, // no leading digits: 0, clipped
        {delay, "9 sec", ParameterValue(26400)},
    });
    CheckStorage({
        {delay, ParameterValue(26400), ParameterValue(2.64f), ParameterValue(26400)},
        {delay, ParameterValue(12345), ParameterValue(1.2345f), ParameterValue(12345)},
    });
}

TEST(DelayTimeTenthsTest, TempoSynchronisedLengths)
{
    struct Case
    {
        float bpm;
        int baseNote;
        int timesQ14;
        float samples;
    };
    const Case cases[] = {
        {120.0f, 4, 16384, 12000.0f},       // 1/8 at 120 BPM: 250 ms
        {120.0f, 9, 16384, 96000.0f},       // a whole note: 2 s
        {120.0f, 6, 2 * 16384, 48000.0f},   // two quarters
        {60.0f, 1, 16384, 8000.0f},         // a 1/16 triplet: 240000 / (60 * 24) ms
        {40.0f, 9, 32 * 16384, 9216000.0f}, // far beyond any delay line
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Tenths::BPMParamsToDelayFloatCoef(c.bpm, c.baseNote, c.timesQ14, 0, 1.0f), c.samples)
            << c.bpm << " " << c.baseNote;

    // An offset lengthens by offset / (scale * 16384) percent.
    EXPECT_FLOAT_EQ(Tenths::BPMParamsToDelayFloatCoef(120.0f, 4, 16384, 10 * 16384, 1.0f), 13200.0f);
    // A base note outside the table counts as 1/32.
    EXPECT_FLOAT_EQ(Tenths::BPMParamsToDelayFloatCoef(120.0f, 12, 16384, 0, 1.0f), 3000.0f);
    // Tempo 0 gives infinity, never NaN, so a caller's limit holds; no scale means no offset.
    EXPECT_TRUE(std::isinf(Tenths::BPMParamsToDelayFloatCoef(0.0f, 4, 16384, 0, 1.0f)));
    EXPECT_FLOAT_EQ(Tenths::BPMParamsToDelayFloatCoef(120.0f, 4, 16384, 500, 0.0f), 12000.0f);
}
} // namespace DelayTimeTenthsTesting
