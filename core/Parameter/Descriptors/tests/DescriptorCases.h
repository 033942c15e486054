/*
 * Holds the table-driven checks that the descriptor tests share. A test lists its cases, and the
 * matching function walks them and compares with EXPECT, so one failing case does not hide those
 * after it. The cases refer to their descriptors without owning them, so a descriptor must live
 * until the check returns.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParameterValue. The tag tells apart values with the same text, such as a 32-bit and a 64-bit 0.
inline void PrintTo(const ParameterValue& value, std::ostream* out)
{
    *out << "tag " << static_cast<int>(value.GetType()) << " " << value.ToString();
}
} // namespace Quorvane

namespace Quorvane::Testing
{

// value -> text, and text -> value (the value a text reads as).
struct TextCase
{
    const ParameterDescriptor& descriptor;
    ParameterValue value;
    std::string text;
};

// The text comes first here because it is the input; TextCase has the two the other way round.
struct ReadCase
{
    const ParameterDescriptor& descriptor;
    std::string text;
    ParameterValue value;
};

// value -> stored -> value.
struct StorageCase
{
    const ParameterDescriptor& descriptor;
    ParameterValue value;
    ParameterValue stored;
    ParameterValue readBack;
};

// A descriptor's name, range and modulation; the unit is checked when given.
struct RangeCase
{
    const ParameterDescriptor& d;
    const char* name;
    int min;
    int max;
    bool modulatable;
    const char* unit = nullptr;
};

// With intensityFollowsModulation, a modulatable descriptor also has an
// intensity descriptor, and only then.
inline void CheckRanges(std::initializer_list<RangeCase> cases, bool intensityFollowsModulation = false)
{
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.d.GetName(), c.name);
        EXPECT_EQ(c.d.GetMinValue(), c.min) << c.name;
        EXPECT_EQ(c.d.GetMaxValue(), c.max) << c.name;
        EXPECT_EQ(c.d.CanModulate(), c.modulatable) << c.name;
        if (intensityFollowsModulation)
            EXPECT_EQ(c.d.CanModulate(), c.d.GetModulationIntensityDescriptor() != nullptr) << c.name;
        if (c.unit != nullptr)
            EXPECT_EQ(c.d.GetUnitText(), c.unit) << c.name;
    }
}

inline void CheckTexts(std::initializer_list<TextCase> cases)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.descriptor.ConvertValueToText(c.value), c.text)
            << c.descriptor.GetName() << " " << c.value.ToString();
    }
}

inline void CheckReads(std::initializer_list<ReadCase> cases)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.descriptor.ConvertTextToValue(c.text), c.value)
            << c.descriptor.GetName() << " '" << c.text << "'";
    }
}

inline void CheckStorage(std::initializer_list<StorageCase> cases)
{
    for (const auto& c : cases)
    {
        const ParameterValue stored = c.descriptor.ConvertValueToStorage(c.value);
        EXPECT_EQ(stored, c.stored) << c.descriptor.GetName() << " " << c.value.ToString();
        // Reads back what the descriptor has just produced, not the expected c.stored, so this
        // checks the real round trip even when the line above fails.
        EXPECT_EQ(c.descriptor.ConvertValueFromStorage(stored), c.readBack)
            << c.descriptor.GetName() << " " << stored.ToString();
    }
}

} // namespace Quorvane::Testing
