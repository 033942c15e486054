/*
 * Converts an object identifier to upper-case hexadecimal text and back, both ways through the
 * unsigned form of its 64 bits.
 */
#include "Parameter/ObjectIdParameterDescriptor.h"

#include <cinttypes>
#include <cstdio>

namespace Quorvane
{

QUORVANE_SHARED_INSTANCE(ObjectIdParameterDescriptor, ObjectIdParameterDescriptor, sInstance, "Object ID");

std::string ObjectIdParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    // 64 bits need at most 16 digits and a terminator, so the text is never cut.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIX64, static_cast<std::uint64_t>(value.GetInt64()));
    return text;
}

ParameterValue ObjectIdParameterDescriptor::ConvertTextToValue(const std::string& text) const
{
    // Only plain hexadecimal digits that fit 64 bits count; anything else is 0.
    if (text.empty() || text.size() > 16)
        return ParameterValue(static_cast<std::int64_t>(0));
    std::uint64_t result = 0;
    for (char c : text)
    {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return ParameterValue(static_cast<std::int64_t>(0));
        // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        result = (result << 4) | static_cast<std::uint64_t>(digit);
    }
    return ParameterValue(static_cast<std::int64_t>(result));
}

} // namespace Quorvane
