/*
 * Defines the percent-like descriptors and the shared instances through which they are used.
 * Limits are given in real units and held as scaled integers, and most of the code turns such an
 * integer into display text and back. Pan and the fuzzy threshold replace the text conversion on
 * the descriptor itself, while balance and wet/dry supply a separate converter object that the
 * base calls through a pointer. Those converters must therefore exist before they are handed over,
 * which sets the order of the constructors here.
 */
#include "Parameter/Descriptors/PercentParameterDescriptors.h"

#include <cctype>
#include <cstdlib>

#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

namespace Quorvane
{

namespace
{

std::string TrimUpper(const std::string& text)
{
    return Poco::toUpper(Poco::trim(text));
}

// The whole text has to be an integer, with the comma accepted as thousands separator. Empty text,
// "12.5" and "30%" all fail to parse and give 0.
int ParsePercentIntegerOrZero(const std::string& text)
{
    int value = 0;
    if (!Poco::NumberParser::tryParse(text, value, ','))
    {
        return 0;
    }
    return value;
}

} // namespace

// The modulatable and non-modulatable instances share name and limits and differ in the last
// argument alone, so the name does not tell them apart.
QUORVANE_SHARED_INSTANCE(PercentParameterDescriptor, PercentParameterDescriptor, SignedInstance,
                         "Percent Signed", -100.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentParameterDescriptor, PercentParameterDescriptor, SignedNonModulatableInstance,
                         "Percent Signed", -100.0f, 100.0f, false);
QUORVANE_SHARED_INSTANCE(PercentParameterDescriptor, PercentParameterDescriptor, UnsignedInstance,
                         "Percent Unsigned", 0.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentParameterDescriptor, PercentParameterDescriptor,
                         UnsignedNonModulatableInstance, "Percent Unsigned", 0.0f, 100.0f, false);

// The limits are still in percent; with a scale of 10 they become -1000 and 1000.
QUORVANE_SHARED_INSTANCE(PercentTenthsParameterDescriptor, PercentTenthsParameterDescriptor, SignedInstance,
                         "PercentTenths Signed", -100.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentTenthsParameterDescriptor, PercentTenthsParameterDescriptor,
                         SignedNonModulatableInstance, "PercentTenths Signed", -100.0f, 100.0f, false);
QUORVANE_SHARED_INSTANCE(PercentTenthsParameterDescriptor, PercentTenthsParameterDescriptor, UnsignedInstance,
                         "PercentTenths Unsigned", 0.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentTenthsParameterDescriptor, PercentTenthsParameterDescriptor,
                         UnsignedNonModulatableInstance, "PercentTenths Unsigned", 0.0f, 100.0f, false);

// With a scale of 100 the same limits become -10000 and 10000, so one step is 0.01 percent.
QUORVANE_SHARED_INSTANCE(PercentHundredthsParameterDescriptor, PercentHundredthsParameterDescriptor,
                         SignedInstance, "PercentHundredths Signed", -100.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentHundredthsParameterDescriptor, PercentHundredthsParameterDescriptor,
                         SignedNonModulatableInstance, "PercentHundredths Signed", -100.0f, 100.0f, false);
QUORVANE_SHARED_INSTANCE(PercentHundredthsParameterDescriptor, PercentHundredthsParameterDescriptor,
                         UnsignedInstance, "PercentHundredths Unsigned", 0.0f, 100.0f, true);
QUORVANE_SHARED_INSTANCE(PercentHundredthsParameterDescriptor, PercentHundredthsParameterDescriptor,
                         UnsignedNonModulatableInstance, "PercentHundredths Unsigned", 0.0f, 100.0f, false);

// ---------------------------------------------------------------------------

PanParameterDescriptor::PanParameterDescriptor(const char* name, bool canModulate)
    : ScaledValueParameterDescriptor<1>(name, -100.0f, 100.0f, nullptr, canModulate)
{
}

// Shows the sign as a letter: -37 gives "L37" and 37 gives "R37". A value that is not an integer
// shows as the centre.
std::string PanParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return "C0";
    }
    // Clipping comes before the negation, so -v stays within the range and cannot overflow.
    const int v = ClipInt(value.GetInt32());
    if (v < 0)
    {
        return "L" + std::to_string(-v);
    }
    if (v > 0)
    {
        return "R" + std::to_string(v);
    }
    return "C0";
}

// Reads what ConvertValueToText writes, in either letter case, and also a bare signed number:
// "l37" and "-37" both give -37.
ParameterValue PanParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    std::string const t = TrimUpper(text);
    int v = 0;
    if (t == "C0")
    {
        v = 0;
    }
    else if (!t.empty() && t[0] == 'L')
    {
        // The letter supplies the minus sign, so a sign typed after it is reversed: "L-20" gives
        // 20.
        v = -ParsePercentIntegerOrZero(t.substr(1));
    }
    else if (!t.empty() && t[0] == 'R')
    {
        v = ParsePercentIntegerOrZero(t.substr(1));
    }
    else
    {
        // Other text beginning with C, such as "C" or "C5", also lands here, fails to parse and
        // gives the centre.
        v = ParsePercentIntegerOrZero(t);
    }
    // Numbers beyond the range are accepted and clipped, so "R250" ends at 100.
    return ParameterValue(ClipInt(v));
}

QUORVANE_SHARED_INSTANCE(PanParameterDescriptor, PanParameterDescriptor, Instance, "Pan", true);
QUORVANE_SHARED_INSTANCE(PanParameterDescriptor, PanParameterDescriptor, NonModulatableInstance, "Pan",
                         false);

// ---------------------------------------------------------------------------

BalanceParameterDescriptor::TextConverter::TextConverter(char left, char right)
    : DecimalNumberParameterTextConverter(1, false),
      mLeft(static_cast<char>(std::toupper(static_cast<unsigned char>(left)))),
      mRight(static_cast<char>(std::toupper(static_cast<unsigned char>(right))))
{
}

std::string BalanceParameterDescriptor::TextConverter::ConvertValueToText(int value) const
{
    // value is the right-hand share and the left one is derived: 30 gives "L70:R30". The long long
    // constant keeps the subtraction from overflowing for extreme values.
    return std::string(1, mLeft) + std::to_string(100LL - value) + ":" + std::string(1, mRight) +
           std::to_string(value);
}

int BalanceParameterDescriptor::TextConverter::ConvertTextToValue(const std::string& text) const
{
    // Only the first part is used, so in "L70:R30" the second half is ignored even if the two do
    // not add up to 100.
    Poco::StringTokenizer const tokens(text, ":", Poco::StringTokenizer::TOK_TRIM);
    if (tokens.count() == 0 || tokens[0].empty())
    {
        // Reached for text such as ":R30", whose first part is empty.
        return 0;
    }
    std::string const first = Poco::toUpper(tokens[0]);
    if (first[0] == mLeft)
    {
        // The left share is turned into the right one: "L70" gives 100 - 70 = 30.
        return 100 - DecimalNumberParameterTextConverter::ConvertTextToValue(first.substr(1));
    }
    if (first[0] == mRight)
    {
        return DecimalNumberParameterTextConverter::ConvertTextToValue(first.substr(1));
    }
    // A number without a letter is taken as the right-hand share.
    return DecimalNumberParameterTextConverter::ConvertTextToValue(first);
}

BalanceParameterDescriptor::BalanceParameterDescriptor(const char* name, char left, char right,
                                                       bool canModulate)
    : ScaledValueParameterDescriptor<1>(name, 0.0f, 100.0f, nullptr, canModulate),
      mTextConverter(std::make_unique<TextConverter>(left, right))
{
    // The base was constructed with a null converter because mTextConverter did not exist yet.
    // This call hands over the real one and passes the storage converter back unchanged.
    Initialize(mTextConverter.get(), GetStorageConverter());
}

QUORVANE_SHARED_INSTANCE(BalanceParameterDescriptor, BalanceParameterDescriptor, LRBalanceInstance,
                         "LR Balance", 'L', 'R', true);

// ---------------------------------------------------------------------------

namespace
{
// Constant-initialised, so its address is good for the shared instances below whatever the order
// of start-up.
constinit WetDryPercentParameterDescriptor::TextConverter const sWetDryTextConverter;
}

std::string WetDryPercentParameterDescriptor::TextConverter::ConvertValueToText(int value) const
{
    // The three named values are the ends and the zero point; ConvertTextToValue knows the same
    // words.
    switch (value)
    {
    case 0:
        return "Dry";
    case 100:
        return "Wet";
    case -100:
        return "-Wet";
    default:
        break;
    }
    const long long v = value;
    // The second number is what remains to 100 by magnitude: 30 gives "30:70" and -30 gives
    // "-30:70".
    return std::to_string(v) + ":" + std::to_string(v >= 0 ? 100 - v : v + 100);
}

int WetDryPercentParameterDescriptor::TextConverter::ConvertTextToValue(const std::string& text) const
{
    std::string const t = TrimUpper(text);
    if (t == "DRY")
    {
        return 0;
    }
    if (t == "WET")
    {
        return 100;
    }
    if (t == "-WET")
    {
        return -100;
    }
    const char* begin = t.c_str();
    char* end = nullptr;
    // strtol stops at the first character that is not part of the number, so "30:70" gives 30 and
    // the dry share is ignored.
    const long v = std::strtol(begin, &end, 10);
    if (end == begin)
    {
        // Without a leading number the result is an even mix, not 0 as in the pan and balance
        // parsers.
        return 50;
    }
    // long can be wider than int, so the value is limited before the cast. This keeps it within
    // int only; the descriptor's own limits are not applied here. The lowest int is written as a
    // subtraction because 2147483648 does not fit a 32-bit long.
    return static_cast<int>(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
}

WetDryPercentParameterDescriptor::WetDryPercentParameterDescriptor(const char* name, int min, int max)
    : IntParameterDescriptor(name, &sWetDryTextConverter,
                             &ScaledValueParameterDescriptorSupport<1>::sParameterStorageConverter),
      mMin(min), mMax(max)
{
    // Made in the body, when mMin and mMax are set, so an intensity that asks its target for the
    // limits gets the real ones.
    mIntensity = std::make_unique<ModulationIntensityParameterDescriptor>(this);
}

WetDryPercentParameterDescriptor::~WetDryPercentParameterDescriptor() = default;

QUORVANE_SHARED_INSTANCE(WetDryPercentParameterDescriptor, WetDryPercentParameterDescriptor, UnipolarInstance,
                         "Wet/Dry Unipolar", 0, 100);
QUORVANE_SHARED_INSTANCE(WetDryPercentParameterDescriptor, WetDryPercentParameterDescriptor, BipolarInstance,
                         "Wet/Dry Bipolar", -100, 100);

// ---------------------------------------------------------------------------

FuzzyThresholdParameterDescriptor::FuzzyThresholdParameterDescriptor(const char* name, bool canModulate)
    : ScaledValueParameterDescriptor<1>(name, 0.0f, 100.0f, nullptr, canModulate)
{
}

// Only the two ends have words; 1 to 99 show as plain numbers. Clipping first means that a value
// past an end shows that end's word.
std::string FuzzyThresholdParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
    {
        return "Low";
    }
    const int v = ClipInt(value.GetInt32());
    if (v == 0)
    {
        return "Low";
    }
    if (v == 100)
    {
        return "High";
    }
    return std::to_string(v);
}

QUORVANE_SHARED_INSTANCE(FuzzyThresholdParameterDescriptor, FuzzyThresholdParameterDescriptor, instance,
                         "Fuzzy Threshold", true);

// A flag held as a number from 0 to 1, which lets it be a modulation target.
TimeOverParameterDescriptor::TimeOverParameterDescriptor(const char* name)
    : ScaledValueParameterDescriptor<1>(name, 0.0f, 1.0f, nullptr, true)
{
}

std::string TimeOverParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // Exactly 1 shows as over; another integer or another type shows the dashes.
    return value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() == 1 ? "OVER!" : "----";
}

QUORVANE_SHARED_INSTANCE(TimeOverParameterDescriptor, TimeOverParameterDescriptor, Instance,
                         "Delay Time Over");

// The scale is 1, so the value moves in whole degrees.
PhaseDegreesParameterDescriptor::PhaseDegreesParameterDescriptor(const char* name, float min, float max)
    : ScaledValueParameterDescriptor<1>(name, min, max, nullptr, true)
{
}

QUORVANE_SHARED_INSTANCE(PhaseDegreesParameterDescriptor, PhaseDegreesParameterDescriptor, SignedInstance,
                         "Phase", -180.0f, 180.0f);

} // namespace Quorvane
