#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Parameter/MathUtil.h"
#include "Util/FixedPoint.h"

using namespace Quorvane;

namespace
{

// The conversion as it was first written, with ldexp and a division: every
// word the cheaper form gives must be this one's, bit for bit.
float ReferenceExp2Fixed(int64_t value, int fractionBits)
{
    fractionBits = std::clamp(fractionBits, 8, 62);
    const int below = fractionBits - 8;
    const int64_t whole = value >> fractionBits;
    const int index = static_cast<int>((value >> below) & 0xFF);
    const float weight =
        static_cast<float>(value & ((int64_t(1) << below) - 1)) / static_cast<float>(int64_t(1) << below);
    const float mantissa =
        MathUtil::Exp2Table[index] + weight * (MathUtil::Exp2Table[index + 1] - MathUtil::Exp2Table[index]);
    if (whole >= 0)
    {
        return std::ldexp(mantissa, static_cast<int>(std::min<int64_t>(whole, 200)));
    }
    return mantissa / std::ldexp(1.0f, static_cast<int>(std::min<int64_t>(-whole, 200)));
}

uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Fractions below the table index: the ends, one past them, and a spread of
// patterns between, for `below` bits.
std::vector<int64_t> LowFractions(int below)
{
    std::vector<int64_t> out{0};
    if (below == 0)
        return out;
    const int64_t top = (int64_t(1) << below) - 1;
    out.insert(out.end(), {1, top, top - 1, top / 2, top / 2 + 1});
    uint64_t pattern = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 24; ++i)
    {
        pattern = pattern * 6364136223846793005ull + 1442695040888963407ull;
        out.push_back(static_cast<int64_t>(pattern >> 1) & top);
    }
    return out;
}

// Every whole part around the smallest subnormal, the smallest normal, one,
// the largest finite and the saturation at 200, and the far ends.
std::vector<int64_t> Wholes()
{
    std::vector<int64_t> out{-260, -201, -200, -199, 199, 200, 201, 260};
    for (int64_t w = -155; w <= -120; ++w)
        out.push_back(w);
    for (int64_t w = -4; w <= 4; ++w)
        out.push_back(w);
    for (int64_t w = 122; w <= 132; ++w)
        out.push_back(w);
    return out;
}

} // namespace

// Every table index, whole parts from far below the smallest float to far
// above the largest (saturation on both sides), and fractions under the
// index from its ends and between, for each width of fraction.
TEST(Exp2Fixed, EqualsTheLdexpFormBitForBitOverADenseSweep)
{
    long compared = 0;
    for (int fractionBits :
         {0, 7, 8, 9, 12, 16, 20, 23, 24, 25, 26, 27, 28, 30, 31, 32, 40, 47, 48, 54, 55, 56, 62, 63, 70})
    {
        const int bits = std::clamp(fractionBits, 8, 62);
        const int below = bits - 8;
        const std::vector<int64_t> fractions = LowFractions(below);
        // Whole parts the shift can reach without overflowing the word.
        const int64_t reach = bits >= 55 ? int64_t(1) << (62 - bits) : 260;
        for (const int64_t whole : Wholes())
        {
            if (whole < -reach || whole > reach)
                continue;
            for (int64_t index = 0; index < 256; ++index)
            {
                for (const int64_t low : fractions)
                {
                    const int64_t value = (whole << bits) | (index << below) | low;
                    ASSERT_EQ(Bits(MathUtil::Exp2Fixed(value, fractionBits)),
                              Bits(ReferenceExp2Fixed(value, fractionBits)))
                        << "value " << value << " fraction bits " << fractionBits;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 1000000);
}

// The ends of the word and the edges of the float's range: the largest
// finite results, infinity, the smallest normal and subnormal results and zero.
TEST(Exp2Fixed, EqualsTheLdexpFormAtTheEdgesOfTheRange)
{
    const int64_t extremes[] = {std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::min() + 1,
                                std::numeric_limits<int64_t>::max(),
                                std::numeric_limits<int64_t>::max() - 1,
                                -1,
                                0,
                                1};
    for (int fractionBits = -2; fractionBits <= 66; ++fractionBits)
    {
        const int bits = std::clamp(fractionBits, 8, 62);
        for (const int64_t value : extremes)
            EXPECT_EQ(Bits(MathUtil::Exp2Fixed(value, fractionBits)),
                      Bits(ReferenceExp2Fixed(value, fractionBits)))
                << value << " " << fractionBits;
        if (bits > 54)
            continue;
        for (int64_t whole :
             {-151, -150, -149, -148, -128, -127, -126, -125, -1, 0, 125, 126, 127, 128, 129, 200, 201})
        {
            for (int64_t fraction :
                 {int64_t{0}, int64_t{1}, (int64_t(1) << bits) - 1, int64_t(1) << (bits - 1)})
            {
                const int64_t value = whole * (int64_t(1) << bits) + fraction;
                EXPECT_EQ(Bits(MathUtil::Exp2Fixed(value, fractionBits)),
                          Bits(ReferenceExp2Fixed(value, fractionBits)))
                    << value << " " << fractionBits;
            }
        }
    }
    EXPECT_EQ(MathUtil::Exp2Fixed(int64_t{200} << 26, 26), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Bits(MathUtil::Exp2Fixed(int64_t{-200} << 26, 26)), 0u);
    EXPECT_EQ(MathUtil::Exp2Fixed(0, 26), 1.0f);
    EXPECT_EQ(MathUtil::Exp2Fixed(int64_t{-1} << 26, 26), 0.5f);
}

namespace
{
// e^x as first written, with ldexp and divisions.
float ReferenceExpFloat(float x, int bits)
{
    const float* table = MathUtil::Exp2Table;
    bits = std::clamp(bits, 9, 31);
    const float scaled = (x * 1.442695f) * std::ldexp(1.0f, bits - 1);
    const int32_t y = SaturatingFloatToInt32(scaled);
    const int32_t k = y >> (bits - 1);
    const int32_t f = y & ((int32_t(1) << (bits - 1)) - 1);
    const int32_t i = f >> (bits - 9);
    const int32_t r = f & ((int32_t(1) << (bits - 9)) - 1);
    const float weight = static_cast<float>(r) / std::ldexp(1.0f, bits - 9);
    const float mantissa = table[static_cast<size_t>(i)] +
                           weight * (table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)]);
    if (k >= 0)
        return std::ldexp(mantissa, std::min(k, 200));
    return mantissa / std::ldexp(1.0f, std::min(-k, 200));
}
} // namespace

// Arguments over the whole range the word reaches for each precision, their
// halves and the points where the power of two leaves the float's range.
TEST(ExpFloat, EqualsTheLdexpFormBitForBit)
{
    std::vector<float> xs{0.0f,
                          -0.0f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max()};
    // Whole powers of two around the float's ends, at e^x = 2^(x / ln 2).
    for (int k = -205; k <= 205; ++k)
        for (float nudge : {-1e-3f, 0.0f, 1e-3f})
            xs.push_back((static_cast<float>(k) + nudge) * 0.6931472f);
    uint32_t pattern = 0x2545F491u;
    for (int n = 0; n < 20000; ++n)
    {
        pattern = pattern * 1664525u + 1013904223u;
        xs.push_back((static_cast<float>(pattern >> 8) / 16777216.0f - 0.5f) * 300.0f);
    }
    long compared = 0;
    for (int bits = 7; bits <= 33; ++bits)
    {
        for (float x : xs)
        {
            ASSERT_EQ(Bits(MathUtil::ExpFloat(x, bits)), Bits(ReferenceExpFloat(x, bits)))
                << "x " << x << " bits " << bits;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500000);
}
