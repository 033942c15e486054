/*
 * Turns engine integers into display text and back. The integer converter prints the number as it
 * stands, while the decimal one divides by its scale to print and multiplies by it to parse. Both
 * clamp or zero what cannot fit, so parsing yields an int for whatever text comes in.
 */
#include "Parameter/ParameterTextConverter.h"
#include "Util/FixedPoint.h"

#include <cmath>
#include <cstdlib>

#include <Poco/NumberParser.h>
#include <Poco/NumericString.h>

#include "Parameter/ParameterValue.h"

namespace Quorvane
{

template <bool ShowPlus>
std::string IntegerNumberParameterTextConverter<ShowPlus>::ConvertValueToText(int value) const
{
    std::string text = std::to_string(value);
    if (ShowPlus && value > 0)
    {
        text.insert(text.begin(), '+');
    }
    return text;
}

template <bool ShowPlus>
int IntegerNumberParameterTextConverter<ShowPlus>::ConvertTextToValue(const std::string& text) const
{
    // Parsing stops at the first character that is no digit, so "12.7" gives 12 and "abc" gives 0.
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates to long; keep the result inside int the same way.
    if (parsed > 2147483647L)
    {
        return 2147483647;
    }
    if (parsed < -2147483648L)
    {
        return -2147483647 - 1;
    }
    return static_cast<int>(parsed);
}

// The template bodies live in this source file, so other units can link only the variants
// instantiated here.
template class IntegerNumberParameterTextConverter<false>;
template class IntegerNumberParameterTextConverter<true>;

std::string FormatDecimal(double value, int decimals)
{
    if (!std::isfinite(value))
    {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    std::string text;
    Poco::doubleToStr(text, value, decimals);
    return text;
}

std::string DecimalNumberParameterTextConverter::ConvertValueToText(int value) const
{
    std::string text;
    if (mShowPlus && value > 0)
    {
        text = "+";
    }
    // Whole units skip the fraction: 5 prints as "5", not "5.0".
    if (mScale == 1)
    {
        return text + std::to_string(value);
    }
    return text + FormatDecimal(static_cast<double>(value) / mScale, mDecimals);
}

int DecimalNumberParameterTextConverter::ConvertTextToValue(const std::string& text) const
{
    double x = 0.0;
    if (!Poco::NumberParser::tryParseFloat(text, x, '.', ','))
    {
        return 0;
    }
    // With a scale of 100, "12.34" becomes 1234.
    const double product = static_cast<double>(mScale) * x;
    if (std::isnan(product))
    {
        return 0;
    }
    const float narrowed =
        product > 3.4e38 ? 3.4e38f : (product < -3.4e38 ? -3.4e38f : static_cast<float>(product));
    return RoundToEvenInt32(narrowed);
}

} // namespace Quorvane
