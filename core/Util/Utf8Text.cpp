/*
 * Checks and repairs UTF-8 by scanning forward one sequence at a time. Both public functions step
 * with SequenceAt, which yields either a sequence's length or how far to skip. MakeValid validates
 * first and rebuilds the text in a second scan only if something was ill-formed.
 */
#include "Util/Utf8Text.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane::Utf8Text
{

namespace
{

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at `at`, or 0 when it is not one;
// `consumed` then holds how many bytes the maximal ill-formed part spans.
std::size_t SequenceAt(std::string_view text, std::size_t at, std::size_t& consumed)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    // At least 1 even for a bad lead byte, so MakeValid's loop moves on.
    consumed = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte only; E0 80 fails because E0 needs at least A0 there.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if (at + i >= text.size())
            return 0;
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return 0;
        // Counts accepted bytes only, so the offending one is read again as a lead: E2 82 41
        // leaves 2 here, and 41 survives as 'A'.
        consumed = i + 1;
    }
    return length;
}

} // namespace

bool IsValid(std::string_view text)
{
    std::size_t consumed = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t length = SequenceAt(text, at, consumed);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string MakeValid(std::string_view text)
{
    if (IsValid(text))
        return std::string(text);
    std::string out;
    // A three-byte replacement may stand for a single byte, so the result can outgrow the input.
    out.reserve(text.size() + 8);
    std::size_t consumed = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t length = SequenceAt(text, at, consumed);
        if (length == 0)
        {
            out += kReplacement;
            at += consumed;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace Quorvane::Utf8Text
