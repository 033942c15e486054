/*
 * Converts between real quantities and integer counts of steps, for display, typed text, storage
 * and the range of a descriptor. Going out, a count is divided by the steps per unit; coming in, a
 * number is multiplied by them and rounded to the nearest step, ties to even. Text that cannot be
 * parsed and values of the wrong type give 0 and no error. Results are not held to the
 * descriptor's range here, so a caller must clip them.
 */
#include "SubRate/Components/Modulator/QuantizedValueParameterDescriptor.h"

#include <cfloat>
#include <cmath>

#include <Poco/NumberParser.h>
#include <Poco/NumericString.h>

#include "Util/FixedPoint.h"

namespace Quorvane
{

int GetQuantizedDisplayPrecision(float step)
{
    static const float kLimits[] = {1.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 1e-7f, 1e-8f};
    int precision = 1;
    // The limits fall, so the first one met decides: a step of 0.02 fails 1 and 0.1, meets 0.01
    // and gives 3. A step below them all leaves the loop with 10.
    for (float limit : kLimits)
    {
        if (step >= limit)
        {
            return precision;
        }
        ++precision;
    }
    return precision;
}

std::string FormatShortestDecimal(double x, int precision)
{
    if (!std::isfinite(x))
    {
        return std::isnan(x) ? "nan" : (x > 0 ? "inf" : "-inf");
    }
    char buffer[POCO_MAX_FLT_STRING_LEN];
    Poco::doubleToStr(buffer, sizeof(buffer), x);
    std::string text(buffer);
    // Very large or small magnitudes come in exponent form; they are shown so.
    if (text.find_first_of("eE") != std::string::npos)
    {
        return text;
    }
    std::string::size_type point = text.find('.');
    if (point == std::string::npos)
    {
        // A whole number gets a point first, so that the zeros added below are fraction digits: 3
        // with precision 2 becomes "3." and then "3.00".
        point = text.size();
        text.push_back('.');
    }
    const std::string::size_type wanted = point + 1 + static_cast<std::string::size_type>(precision);
    // One resize does both jobs: 0.5 with precision 2 is padded to "0.50", and 1.999 is cut to
    // "1.99".
    text.resize(wanted, '0');
    return text;
}

namespace
{

// Saturated onto float before the narrowing, which is undefined out of range.
float NarrowToFloat(double x)
{
    // Infinities end at the float limits too, while NaN fails both comparisons and passes through.
    if (x > FLT_MAX)
    {
        return FLT_MAX;
    }
    if (x < -FLT_MAX)
    {
        return -FLT_MAX;
    }
    return static_cast<float>(x);
}

} // namespace

std::string
QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter::ConvertValueToText(int value) const
{
    // The division is made in double, which holds any int32 exactly; single precision would lose
    // steps above 2^24.
    std::string text = FormatShortestDecimal(static_cast<double>(value) / mDivisor, mPrecision);
    if (mShowPlus && value > 0)
    {
        text.insert(text.begin(), '+');
    }
    return text;
}

int QuantizedValueParameterDescriptorSupport::DefaultParameterTextConverter::ConvertTextToValue(
    const std::string& text) const
{
    double x = 0.0;
    // The point marks decimals and the comma groups thousands, so "1,234.5" reads as 1234.5.
    if (!Poco::NumberParser::tryParseFloat(text, x, '.', ',') || !std::isfinite(x))
    {
        return 0;
    }
    return RoundToEvenInt32(NarrowToFloat(static_cast<double>(mDivisor) * x));
}

ParameterValue QuantizedValueParameterDescriptorSupport::StorageConverter::ConvertValueToStorage(
    const ParameterDescriptor&, const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return ParameterValue(0.0f);
    }
    return ParameterValue(static_cast<float>(value.GetInt32()) / mDivisor);
}

ParameterValue QuantizedValueParameterDescriptorSupport::StorageConverter::ConvertValueFromStorage(
    const ParameterDescriptor&, const ParameterValue& stored) const
{
    if (stored.GetType() != ParameterValue::TypeFloat)
    {
        return ParameterValue(0);
    }
    // NaN reads as 0 and infinities saturate; the descriptor clips after.
    return ParameterValue(RoundToEvenInt32(stored.GetFloat() * mDivisor));
}

// The lower end is rounded down and the upper end up, so the steps cover the whole real range:
// 0.25 to 1.25 at 10 steps per unit becomes 2 to 13. The base is constructed before
// mStorageConverter, so its constructor may keep the pointer but must not call through it.
QuantizedValueParameterDescriptor::QuantizedValueParameterDescriptor(
    const char* name, float min, float max, float quantization, const ParameterTextConverter* textConverter,
    bool canModulate)
    : BasicParameterDescriptor(name, SaturatingFloatToInt32(std::floor(min * quantization)),
                               SaturatingFloatToInt32(std::ceil(max * quantization)), textConverter,
                               TypeNumericInt, &mStorageConverter, false),
      mQuantization(quantization), mStorageConverter(quantization)
{
    if (canModulate)
    {
        SetDefaultModulationIntensityDescriptor();
    }
}

int QuantizedValueParameterDescriptor::GetCoarseChangeMultiplier() const
{
    return SaturatingFloatToInt32(mQuantization);
}

} // namespace Quorvane
