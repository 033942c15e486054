/*
 * Checks the descriptors for percentages, panning, balance, wet/dry mixes and a few relatives. The
 * first test compares names, limits, modulation and units of the shared instances. The second
 * takes single values through text output, text input and storage. The recurring idea is that the
 * value stays a plain int, while each kind has its own wording for it, and that unreadable text
 * falls back to a value fixed per kind.
 */
#include <gtest/gtest.h>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

TEST(PercentTest, InstancesAndRanges)
{
    // The plain, tenths and hundredths kinds cover the same 100 percent with ints of 100, 1000 and
    // 10000, so a value means nothing without its descriptor. Modulatable and non-modulatable
    // twins share name and limits and differ only in the modulation flag.
    CheckRanges(
        {
            {PercentParameterDescriptor::SignedInstance, "Percent Signed", -100, 100, true, "%"},
            {PercentParameterDescriptor::SignedNonModulatableInstance, "Percent Signed", -100, 100, false,
             "%"},
            {PercentParameterDescriptor::UnsignedInstance, "Percent Unsigned", 0, 100, true, "%"},
            {PercentParameterDescriptor::UnsignedNonModulatableInstance, "Percent Unsigned", 0, 100, false,
             "%"},
            {PercentTenthsParameterDescriptor::SignedInstance, "PercentTenths Signed", -1000, 1000, true,
             "%"},
            {PercentTenthsParameterDescriptor::UnsignedNonModulatableInstance, "PercentTenths Unsigned", 0,
             1000, false, "%"},
            {PercentHundredthsParameterDescriptor::SignedInstance, "PercentHundredths Signed", -10000, 10000,
             true, "%"},
            {PercentHundredthsParameterDescriptor::UnsignedInstance, "PercentHundredths Unsigned", 0, 10000,
             true, "%"},
            {PanParameterDescriptor::Instance, "Pan", -100, 100, true, "%"},
            {PanParameterDescriptor::NonModulatableInstance, "Pan", -100, 100, false, "%"},
            {BalanceParameterDescriptor::LRBalanceInstance, "LR Balance", 0, 100, true, "%"},
            {WetDryPercentParameterDescriptor::UnipolarInstance, "Wet/Dry Unipolar", 0, 100, true, ""},
            {WetDryPercentParameterDescriptor::BipolarInstance, "Wet/Dry Bipolar", -100, 100, true, ""},
            {FuzzyThresholdParameterDescriptor::instance, "Fuzzy Threshold", 0, 100, true, "%"},
            {TimeOverParameterDescriptor::Instance, "Delay Time Over", 0, 1, true, ""},
            {PhaseDegreesParameterDescriptor::SignedInstance, "Phase", -180, 180, true, "deg"},
        },
        true);
}

TEST(PercentTest, TextsAndStorage)
{
    const auto& pan = PanParameterDescriptor::Instance.Get();
    const auto& balance = BalanceParameterDescriptor::LRBalanceInstance.Get();
    const auto& uni = WetDryPercentParameterDescriptor::UnipolarInstance.Get();
    const auto& bi = WetDryPercentParameterDescriptor::BipolarInstance.Get();
    const auto& fuzzy = FuzzyThresholdParameterDescriptor::instance.Get();
    const auto& over = TimeOverParameterDescriptor::Instance.Get();
    const auto& tenths = PercentTenthsParameterDescriptor::SignedInstance.Get();
    const auto& percent = PercentParameterDescriptor::SignedInstance.Get();
    // Pan puts the side in a letter and drops the sign. Balance holds the right share, so 30
    // prints as L70:R30. Wet/dry puts the value first and the rest to 100 second, with words at
    // the ends; the bipolar kind keeps the minus sign in front. A value of the wrong type counts
    // as 0: the float 1.0 pans to C0, and a string gives Low.
    CheckTexts({
        {pan, ParameterValue(-37), "L37"},
        {pan, ParameterValue(37), "R37"},
        {pan, ParameterValue(0), "C0"},
        {pan, ParameterValue(1.0f), "C0"},
        {balance, ParameterValue(30), "L70:R30"},
        {balance, ParameterValue(0), "L100:R0"},
        {balance, ParameterValue(100), "L0:R100"},
        {uni, ParameterValue(50), "50:50"},
        {uni, ParameterValue(30), "30:70"},
        {uni, ParameterValue(0), "Dry"},
        {uni, ParameterValue(100), "Wet"},
        {bi, ParameterValue(-100), "-Wet"},
        {bi, ParameterValue(-30), "-30:70"},
        {fuzzy, ParameterValue(100), "High"},
        {fuzzy, ParameterValue(99), "99"},
        {fuzzy, ParameterValue(0), "Low"},
        {fuzzy, ParameterValue("x"), "Low"},
        {over, ParameterValue(1), "OVER!"},
        {over, ParameterValue(0), "----"},
        {tenths, ParameterValue(125), "+12.5"},
        {percent, ParameterValue(25), "+25"},
    });
    // Letters are accepted in either case, and pan also takes spaces around the text. A left share
    // is turned round, so "l70" reads as 100 - 70 = 30. "L1,000" takes the comma as digit grouping
    // and is then limited to -100; stopping at the comma would give -1. Text without a usable
    // number gives 0 for pan and balance, but the even mix 50 for the unipolar wet/dry kind.
    CheckReads({
        {pan, "l20", ParameterValue(-20)},     {pan, " l20 ", ParameterValue(-20)},
        {pan, " r5 ", ParameterValue(5)},      {pan, "left", ParameterValue(0)},
        {pan, "C0", ParameterValue(0)},        {pan, "-40", ParameterValue(-40)},
        {pan, "L1,000", ParameterValue(-100)}, {balance, "L70:R30", ParameterValue(30)},
        {balance, "R30", ParameterValue(30)},  {balance, "l70", ParameterValue(30)},
        {balance, ":", ParameterValue(0)},     {balance, "", ParameterValue(0)},
        {balance, "45", ParameterValue(45)},   {bi, "-wet", ParameterValue(-100)},
        {bi, "-WeT", ParameterValue(-100)},    {uni, "dry", ParameterValue(0)},
        {uni, "abc", ParameterValue(50)},      {uni, "75:25", ParameterValue(75)},
        {uni, "wet", ParameterValue(100)},     {tenths, "12.5", ParameterValue(125)},
    });
    // Storage holds percent as a float whatever the int scale is: 125 tenths become 12.5. 12.34
    // has no exact float form, so the way back must still land on 1234 and not on 1233.
    CheckStorage({
        {pan, ParameterValue(-37), ParameterValue(-37.0f), ParameterValue(-37)},
        {uni, ParameterValue(30), ParameterValue(30.0f), ParameterValue(30)},
        {tenths, ParameterValue(125), ParameterValue(12.5f), ParameterValue(125)},
        {PercentHundredthsParameterDescriptor::UnsignedInstance, ParameterValue(1234), ParameterValue(12.34f),
         ParameterValue(1234)},
    });
}
