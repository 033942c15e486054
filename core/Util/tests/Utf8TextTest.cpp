/*
 * Checks that ill-formed UTF-8 is replaced while well-formed text comes through unchanged, on
 * chosen strings and on every pair of bytes. MakeValid and IsValid are also held against each
 * other: whatever the first returns, the second must accept.
 */
#include "Util/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane
{
namespace
{

struct Case
{
    const char* what;
    std::string in;
    std::string out;
};

// U+FFFD in UTF-8. A sequence cut short gives one of these, so E2 82 becomes one, but C0 can't
// begin any sequence, so C0 AF becomes two.
const std::string R = "\xEF\xBF\xBD";

TEST(Utf8Text, IllFormedPartsBecomeReplacementCharacters)
{
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "Grand Piano", "Grand Piano"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
        {"a lone continuation byte", "a\x80z", "a" + R + "z"},
        {"a Latin-1 name", "Caf\xE9", "Caf" + R},
        {"a truncated sequence at the end", "ab\xE2\x82", "ab" + R},
        {"a truncated sequence before text", "\xE2\x82z", R + "z"},
        {"an overlong slash", "\xC0\xAF", R + R},
        {"an overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"a surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"bytes never used", "\xFE\xFF", R + R},
        {"a NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8Text::MakeValid(c.in), c.out) << c.what;
        // Input counts as valid exactly when its row expects it back unchanged.
        EXPECT_EQ(Utf8Text::IsValid(c.in), c.in == c.out) << c.what;
        EXPECT_TRUE(Utf8Text::IsValid(Utf8Text::MakeValid(c.in))) << c.what;
    }
}

// Every two-byte string: the result is valid and valid input is kept.
TEST(Utf8Text, EveryPairOfBytesComesOutValid)
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
        {
            // Braces make a string of these two bytes, zero bytes included.
            const std::string in{static_cast<char>(a), static_cast<char>(b)};
            const std::string out = Utf8Text::MakeValid(in);
            ASSERT_TRUE(Utf8Text::IsValid(out)) << a << " " << b;
            if (Utf8Text::IsValid(in))
                ASSERT_EQ(out, in);
        }
}

} // namespace
} // namespace Quorvane
