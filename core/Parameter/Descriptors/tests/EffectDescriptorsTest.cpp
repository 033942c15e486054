/*
 * Fixes the names, ranges, texts, stored forms and fixed-point coefficients of the effect
 * descriptors. The list descriptors are checked entry by entry in both directions, and the numeric
 * ones go through the shared case tables. Several numeric ranges give an end value a meaning of
 * its own, such as an infinite ratio or a filter that is out of the path, and the text, storage
 * and coefficient tests each follow that value through.
 */
#include <gtest/gtest.h>

#include <limits>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

TEST(EffectDescriptorsTest, StringLists)
{
    struct Case
    {
        const FixedStringListParameterDescriptor& d;
        const char* name;
        std::vector<std::string> strings;
        bool modulatable;
    } const cases[] = {
        {EffectOwnLfoParameterDescriptors::twoValueWaveformInstance,
         "Effect Own LFO Wave Triangle or Sin",
         {"Triangle", "Sine"},
         false},
        {EffectOwnLfoParameterDescriptors::stepValueWaveformInstance,
         "Effect Own LFO Wave with Step and Random",
         {"Triangle", "Sine", "Step-Tri", "Step-Sin", "Random"},
         false},
        {EffectOwnLfoParameterDescriptors::SweepModeInstance,
         "Effect Own LFO Sweep Mode",
         {"LFO", "EG", "Mod"},
         false},
        {EffectOwnLfoParameterDescriptors::TypeInstance,
         "Effect LFO Type",
         {"Off", "Common1", "Common2"},
         false},
        {DualEffectParameterDescriptors::ProcessModeInstance, "Process Mode", {"Parallel", "Serial"}, true},
        {DualEffectParameterDescriptors::OutputModeInstance, "Output Mode", {"Mono", "Stereo"}, true},
        {TwoAlgorithmEQParameterDescriptors::LEQFcInstance,
         "Two Algorithm LEQ Type",
         {"Low", "Mid-Low"},
         false},
        {TwoAlgorithmEQParameterDescriptors::HEQFcInstance,
         "Two Algorithm HEQ Type",
         {"High", "Mid-High"},
         false},
        {EffectOSCParameterDescriptors::ModeInstance,
         "Effect Oscillator Mode",
         {"Note (Key Follow)", "Fixed"},
         false},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.d.GetName(), c.name);
        // Must hold before the loop, which takes its indices from the expected list and would
        // otherwise ask for entries the descriptor lacks.
        ASSERT_EQ(c.d.GetNumStrings(), static_cast<int>(c.strings.size())) << c.name;
        EXPECT_EQ(c.d.CanModulate(), c.modulatable) << c.name;
        // The index is the value, the stored form and the position of the text at once: "Serial"
        // is 1 in each of them. Reordering a list would therefore change what saved settings mean.
        for (size_t i = 0; i < c.strings.size(); ++i)
        {
            EXPECT_EQ(c.d.ConvertValueToText(ParameterValue(static_cast<int>(i))), c.strings[i]);
            EXPECT_EQ(c.d.ConvertTextToValue(c.strings[i]), ParameterValue(static_cast<int>(i)));
            EXPECT_EQ(c.d.ConvertValueToStorage(ParameterValue(static_cast<int>(i))),
                      ParameterValue(static_cast<int>(i)));
        }
        // One past the last entry gives an empty text, for example 2 in a list of two.
        EXPECT_EQ(c.d.ConvertValueToText(ParameterValue(static_cast<int>(c.strings.size()))), "");
    }
    // The two-waveform list still maps all nine stored waveforms.
    const auto& two = EffectOwnLfoParameterDescriptors::twoValueWaveformInstance.Get();
    // Calling the converter directly leaves out the descriptor's own clipping, so 8 passes through
    // both ways. Through the descriptor the same 8 ends as 1, the last of the two entries.
    EXPECT_EQ(two.GetStorageConverter()->ConvertValueToStorage(two, ParameterValue(8)), ParameterValue(8));
    EXPECT_EQ(two.GetStorageConverter()->ConvertValueFromStorage(two, ParameterValue(8)), ParameterValue(8));
    EXPECT_EQ(two.ConvertValueFromStorage(ParameterValue(8)),
              ParameterValue(1)); // then clipped to the offered range
}

// The limits are integer steps, not display units: the Q range 5 to 100 reads as 0.5 to 10.0, and
// ratio 25 reads as 2.5 : 1.
TEST(EffectDescriptorsTest, NumericInstances)
{
    CheckRanges({
        {TwoAlgorithmEQParameterDescriptors::GainInstance, "Two Algorithm EQ Gain", -150, 150, true},
        {EQMajorParameterDescriptors::QInstance, "EQ Q Major Range", 5, 100, true},
        {EQMajorParameterDescriptors::NonModulatableQInstance, "EQ Q Major Range Non-Mod", 5, 100, false},
        {EQMajorParameterDescriptors::TrimInstance, "EQ Trim Major Range", -850, 0, true},
        {EQMajorParameterDescriptors::NonModulatableTrimInstance, "EQ Trim Major Range Non-Mod", -850, 0,
         false},
        {EQMajorParameterDescriptors::GainInstance, "EQ Gain Major Range", -180, 180, true},
        {EQMajorParameterDescriptors::NonModulatableGainInstance, "EQ Gain Major Range Non-Mod", -180, 180,
         false},
        {CompressionRatioParameterDescriptor::Instance, "Compression Ratio", 10, 600, true},
        {PreAmpHighCutParameterDescriptor::Instance, "Pre Amp High Cut", 53, 20001, true},
        {PreAmpLowCutParameterDescriptor::Instance, "Pre Amp Low Cut", 10, 8000, true},
    });
}

TEST(EffectDescriptorsTest, RatioAndCutTextsAndStorage)
{
    // Infinity is the stored form of both open ends, ratio 600 and high cut 20001, so neither can
    // be mistaken for a finite setting.
    const float inf = std::numeric_limits<float>::infinity();
    const auto& ratio = CompressionRatioParameterDescriptor::Instance.Get();
    const auto& high = PreAmpHighCutParameterDescriptor::Instance.Get();
    const auto& low = PreAmpLowCutParameterDescriptor::Instance.Get();
    const auto& q = EQMajorParameterDescriptors::QInstance.Get();
    // Only the exact end value has the special text. One step inside, 20000 and 11 already read as
    // plain numbers.
    CheckTexts({
        {ratio, ParameterValue(600), "Inf : 1"},
        {ratio, ParameterValue(25), "2.5 : 1"},
        {ratio, ParameterValue(10), "1.0 : 1"},
        {high, ParameterValue(20001), "Thru"},
        {high, ParameterValue(20000), "20000"},
        {low, ParameterValue(10), "0"},
        {low, ParameterValue(11), "11"},
        {q, ParameterValue(7), "0.7"},
    });
    // Reading a ratio ignores case and spaces. A bare "4" means 4 : 1 and gives 40, and "100"
    // would be 1000, so it is clipped to 600. Text without a number falls to the low end of the
    // range.
    CheckReads({
        {ratio, "inf:1", ParameterValue(600)},
        {ratio, " Inf : 1", ParameterValue(600)},
        {ratio, "2.5 : 1", ParameterValue(25)},
        {ratio, "4", ParameterValue(40)},
        {ratio, "abc", ParameterValue(10)},
        {ratio, ":", ParameterValue(10)},
        {ratio, "100", ParameterValue(600)},
        {high, "Thru", ParameterValue(20001)},
        {high, "", ParameterValue(53)},
        {high, "1000", ParameterValue(1000)},
        {high, "abc", ParameterValue(53)},
        {low, "Thru", ParameterValue(10)},
        {low, "0", ParameterValue(10)},
        {low, "250", ParameterValue(250)},
    });
    // Stored values are floats in real units, so ratio 25 is kept as 2.5. The low cut's end value
    // is stored as 0 rather than infinity.
    CheckStorage({
        {ratio, ParameterValue(600), ParameterValue(inf), ParameterValue(600)},
        {ratio, ParameterValue(25), ParameterValue(2.5f), ParameterValue(25)},
        {high, ParameterValue(20001), ParameterValue(inf), ParameterValue(20001)},
        {high, ParameterValue(20000), ParameterValue(20000.0f), ParameterValue(20000)},
        {low, ParameterValue(10), ParameterValue(0.0f), ParameterValue(10)},
        {low, ParameterValue(400), ParameterValue(400.0f), ParameterValue(400)},
    });
    // 100 : 1 would be step 1000, so it is clipped to 600 and from then on counts as infinite.
    EXPECT_EQ(ratio.ConvertValueFromStorage(ParameterValue(100.0f)), ParameterValue(600));
    // NaN compares false with both limits, so clipping alone cannot be relied on to catch it. It
    // must come out as the minimum.
    EXPECT_EQ(ratio.ConvertValueFromStorage(ParameterValue(std::numeric_limits<float>::quiet_NaN())),
              ParameterValue(10));
    // The sign matters: only positive infinity means "Thru".
    EXPECT_EQ(high.ConvertValueFromStorage(ParameterValue(-inf)), ParameterValue(53));
    EXPECT_EQ(low.ConvertValueFromStorage(ParameterValue(5)), ParameterValue(10));

    // Halfway gives 10 : 1. An even spread over 10 to 600 would give 305, so the control is
    // tapered towards the low ratios.
    EXPECT_EQ(ratio.TransformControlPositionToValue(0.5f), ParameterValue(100));
    EXPECT_EQ(high.TransformControlPositionToValue(1.0f), ParameterValue(20001));
    EXPECT_EQ(low.TransformControlPositionToValue(0.0f), ParameterValue(10));
    EXPECT_EQ(high.GetUnitText(), "Hz");
}

// Inputs are the integer value times 16384, and results are Q31, where INT32_MAX stands for 1
// because 2^31 does not fit.
TEST(EffectDescriptorsTest, Coefficients)
{
    // The inverse ratio runs from 0 at the infinite end to full scale at 1 : 1. At 2 : 1 it is a
    // half, which is 1 << 30.
    EXPECT_EQ(CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(600 * 16384), 0);
    EXPECT_EQ(CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(10 * 16384), INT32_MAX);
    EXPECT_EQ(CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(20 * 16384), 1 << 30);
    // Zero has no inverse and saturates to full scale, the same as 1 : 1.
    EXPECT_EQ(CompressionRatioParameterDescriptor::CalculateInverseRatioQ31(0), INT32_MAX);

    EXPECT_EQ(PreAmpHighCutParameterDescriptor::CalculateThruHighCutQ31(20001 * 16384), INT32_MAX);
    const int32_t cut1k = PreAmpHighCutParameterDescriptor::CalculateThruHighCutQ31(1000 * 16384);
    // One-pole coefficient at 48 kHz: for 1000 Hz the exponent is about -0.131, which gives about
    // 0.123.
    EXPECT_NEAR(cut1k / 2147483648.0, 1.0 - std::exp(-6.283185307 * 1000 / 48000), 1e-4);

    using Low = PreAmpLowCutParameterDescriptor;
    // At the low end one coefficient is full scale and the other two are 0, so the signal is not
    // filtered.
    EXPECT_EQ(Low::CalculateThruLowCutQ31(10 * 16384), (Low::Coefficients{INT32_MAX, 0, 0}));
    const auto c = Low::CalculateThruLowCutQ31(100 * 16384);
    // At 100 Hz e is about 0.987, so a and b come to about 0.9935. Those two must match exactly,
    // not just within the tolerance.
    const double e = std::exp(-6.283185307 * 100 / 48000);
    EXPECT_NEAR(c.c / 2147483648.0, e, 1e-4);
    EXPECT_NEAR(c.a / 2147483648.0, (1 + e) / 2, 1e-4);
    EXPECT_EQ(c.a, c.b);
}
