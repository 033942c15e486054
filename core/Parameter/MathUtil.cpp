/*
 * Computes 2^x and e^x in single precision from a table of 257 powers. Both functions reduce the
 * input to a fixed-point exponent and cut it in three: the whole part, eight bits that pick a
 * table entry, and the remaining bits, which weight a straight line to the next entry. The result
 * is that mantissa times a power of two built directly from float bits. The split rounds down, so
 * a negative exponent still has a non-negative fraction and needs no separate table path. The
 * functions share only the constant table, and exponents beyond the float range end in infinity or
 * zero.
 */
#include "Parameter/MathUtil.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "Parameter/ParameterValue.h"

namespace Quorvane::MathUtil
{

// Entry i starts the segment for fractions from i/256 to (i + 1)/256, and entry i + 1 ends it. The
// last entry, 2.0, is there for index 255, which would otherwise read past the end.
const float Exp2Table[257] = {
    0x1.0000000000000p+0f, 0x1.00b1b00000000p+0f, 0x1.0163da0000000p+0f, 0x1.0216820000000p+0f,
    0x1.02c9a40000000p+0f, 0x1.037d420000000p+0f, 0x1.04315e0000000p+0f, 0x1.04e5f80000000p+0f,
    0x1.059b0e0000000p+0f, 0x1.0650a00000000p+0f, 0x1.0706b20000000p+0f, 0x1.07bd420000000p+0f,
    0x1.0874520000000p+0f, 0x1.092be00000000p+0f, 0x1.09e3ec0000000p+0f, 0x1.0a9c7a0000000p+0f,
    0x1.0b55860000000p+0f, 0x1.0c0f140000000p+0f, 0x1.0cc9220000000p+0f, 0x1.0d83b20000000p+0f,
    0x1.0e3ec40000000p+0f, 0x1.0efa560000000p+0f, 0x1.0fb66a0000000p+0f, 0x1.1073020000000p+0f,
    0x1.11301e0000000p+0f, 0x1.11edba0000000p+0f, 0x1.12abdc0000000p+0f, 0x1.136a820000000p+0f,
    0x1.1429aa0000000p+0f, 0x1.14e95a0000000p+0f, 0x1.15a98c0000000p+0f, 0x1.166a460000000p+0f,
    0x1.172b840000000p+0f, 0x1.17ed480000000p+0f, 0x1.18af940000000p+0f, 0x1.1972660000000p+0f,
    0x1.1a35be0000000p+0f, 0x1.1af9a00000000p+0f, 0x1.1bbe080000000p+0f, 0x1.1c82fa0000000p+0f,
    0x1.1d48740000000p+0f, 0x1.1e0e760000000p+0f, 0x1.1ed5020000000p+0f, 0x1.1f9c180000000p+0f,
    0x1.2063b80000000p+0f, 0x1.212be40000000p+0f, 0x1.21f49a0000000p+0f, 0x1.22bdda0000000p+0f,
    0x1.2387a60000000p+0f, 0x1.2452000000000p+0f, 0x1.251ce40000000p+0f, 0x1.25e8580000000p+0f,
    0x1.26b4560000000p+0f, 0x1.2780e40000000p+0f, 0x1.284dfe0000000p+0f, 0x1.291ba80000000p+0f,
    0x1.29e9e00000000p+0f, 0x1.2ab8a60000000p+0f, 0x1.2b87fe0000000p+0f, 0x1.2c57e40000000p+0f,
    0x1.2d285a0000000p+0f, 0x1.2df9620000000p+0f, 0x1.2ecafa0000000p+0f, 0x1.2f9d240000000p+0f,
    0x1.306fe00000000p+0f, 0x1.31432e0000000p+0f, 0x1.3217100000000p+0f, 0x1.32eb840000000p+0f,
    0x1.33c08c0000000p+0f, 0x1.3496260000000p+0f, 0x1.356c560000000p+0f, 0x1.36431a0000000p+0f,
    0x1.371a740000000p+0f, 0x1.37f2620000000p+0f, 0x1.38cae60000000p+0f, 0x1.39a4020000000p+0f,
    0x1.3a7db40000000p+0f, 0x1.3b57fc0000000p+0f, 0x1.3c32dc0000000p+0f, 0x1.3d0e540000000p+0f,
    0x1.3dea640000000p+0f, 0x1.3ec70e0000000p+0f, 0x1.3fa4500000000p+0f, 0x1.40822c0000000p+0f,
    0x1.4160a20000000p+0f, 0x1.423fb20000000p+0f, 0x1.431f5e0000000p+0f, 0x1.43ffa40000000p+0f,
    0x1.44e0860000000p+0f, 0x1.45c2040000000p+0f, 0x1.46a41e0000000p+0f, 0x1.4786d60000000p+0f,
    0x1.486a2c0000000p+0f, 0x1.494e1e0000000p+0f, 0x1.4a32b00000000p+0f, 0x1.4b17de0000000p+0f,
    0x1.4bfdae0000000p+0f, 0x1.4ce41c0000000p+0f, 0x1.4dcb2a0000000p+0f, 0x1.4eb2d80000000p+0f,
    0x1.4f9b280000000p+0f, 0x1.5084180000000p+0f, 0x1.516daa0000000p+0f, 0x1.5257de0000000p+0f,
    0x1.5342b60000000p+0f, 0x1.542e300000000p+0f, 0x1.551a4c0000000p+0f, 0x1.56070e0000000p+0f,
    0x1.56f4740000000p+0f, 0x1.57e27e0000000p+0f, 0x1.58d12e0000000p+0f, 0x1.59c0820000000p+0f,
    0x1.5ab07e0000000p+0f, 0x1.5ba1200000000p+0f, 0x1.5c92680000000p+0f, 0x1.5d845a0000000p+0f,
    0x1.5e76f20000000p+0f, 0x1.5f6a320000000p+0f, 0x1.605e1c0000000p+0f, 0x1.6152ae0000000p+0f,
    0x1.6247ec0000000p+0f, 0x1.633dd20000000p+0f, 0x1.6434640000000p+0f, 0x1.652ba00000000p+0f,
    0x1.6623880000000p+0f, 0x1.671c1c0000000p+0f, 0x1.68155e0000000p+0f, 0x1.690f4c0000000p+0f,
    0x1.6a09e60000000p+0f, 0x1.6b05300000000p+0f, 0x1.6c01280000000p+0f, 0x1.6cfdce0000000p+0f,
    0x1.6dfb240000000p+0f, 0x1.6ef92a0000000p+0f, 0x1.6ff7e00000000p+0f, 0x1.70f7460000000p+0f,
    0x1.71f75e0000000p+0f, 0x1.72f8280000000p+0f, 0x1.73f9a40000000p+0f, 0x1.74fbd40000000p+0f,
    0x1.75feb60000000p+0f, 0x1.77024c0000000p+0f, 0x1.7806940000000p+0f, 0x1.790b940000000p+0f,
    0x1.7a11480000000p+0f, 0x1.7b17b00000000p+0f, 0x1.7c1ed00000000p+0f, 0x1.7d26a60000000p+0f,
    0x1.7e2f340000000p+0f, 0x1.7f38780000000p+0f, 0x1.8042760000000p+0f, 0x1.814d2a0000000p+0f,
    0x1.82589a0000000p+0f, 0x1.8364c20000000p+0f, 0x1.8471a40000000p+0f, 0x1.857f420000000p+0f,
    0x1.868d9a0000000p+0f, 0x1.879cae0000000p+0f, 0x1.88ac7e0000000p+0f, 0x1.89bd0a0000000p+0f,
    0x1.8ace540000000p+0f, 0x1.8be05c0000000p+0f, 0x1.8cf3220000000p+0f, 0x1.8e06a60000000p+0f,
    0x1.8f1aea0000000p+0f, 0x1.902fee0000000p+0f, 0x1.9145b00000000p+0f, 0x1.925c360000000p+0f,
    0x1.93737c0000000p+0f, 0x1.948b820000000p+0f, 0x1.95a44c0000000p+0f, 0x1.96bdda0000000p+0f,
    0x1.97d82a0000000p+0f, 0x1.98f33e0000000p+0f, 0x1.9a0f180000000p+0f, 0x1.9b2bb40000000p+0f,
    0x1.9c49180000000p+0f, 0x1.9d67420000000p+0f, 0x1.9e86320000000p+0f, 0x1.9fa5e80000000p+0f,
    0x1.a0c6680000000p+0f, 0x1.a1e7ae0000000p+0f, 0x1.a309be0000000p+0f, 0x1.a42c980000000p+0f,
    0x1.a5503c0000000p+0f, 0x1.a674a80000000p+0f, 0x1.a799e20000000p+0f, 0x1.a8bfe60000000p+0f,
    0x1.a9e6b60000000p+0f, 0x1.ab0e520000000p+0f, 0x1.ac36bc0000000p+0f, 0x1.ad5ff40000000p+0f,
    0x1.ae89fa0000000p+0f, 0x1.afb4ce0000000p+0f, 0x1.b0e0720000000p+0f, 0x1.b20ce60000000p+0f,
    0x1.b33a2c0000000p+0f, 0x1.b468420000000p+0f, 0x1.b597280000000p+0f, 0x1.b6c6e20000000p+0f,
    0x1.b7f7700000000p+0f, 0x1.b928d00000000p+0f, 0x1.ba5b040000000p+0f, 0x1.bb8e0c0000000p+0f,
    0x1.bcc1ea0000000p+0f, 0x1.bdf69c0000000p+0f, 0x1.bf2c260000000p+0f, 0x1.c062860000000p+0f,
    0x1.c199be0000000p+0f, 0x1.c2d1ce0000000p+0f, 0x1.c40ab60000000p+0f, 0x1.c544780000000p+0f,
    0x1.c67f120000000p+0f, 0x1.c7ba880000000p+0f, 0x1.c8f6da0000000p+0f, 0x1.ca34060000000p+0f,
    0x1.cb720e0000000p+0f, 0x1.ccb0f20000000p+0f, 0x1.cdf0b60000000p+0f, 0x1.cf31560000000p+0f,
    0x1.d072d40000000p+0f, 0x1.d1b5320000000p+0f, 0x1.d2f8700000000p+0f, 0x1.d43c8e0000000p+0f,
    0x1.d5818e0000000p+0f, 0x1.d6c76e0000000p+0f, 0x1.d80e320000000p+0f, 0x1.d955d80000000p+0f,
    0x1.da9e600000000p+0f, 0x1.dbe7ce0000000p+0f, 0x1.dd32200000000p+0f, 0x1.de7d560000000p+0f,
    0x1.dfc9740000000p+0f, 0x1.e116760000000p+0f, 0x1.e264620000000p+0f, 0x1.e3b3340000000p+0f,
    0x1.e502ee0000000p+0f, 0x1.e653920000000p+0f, 0x1.e7a5200000000p+0f, 0x1.e8f7980000000p+0f,
    0x1.ea4afa0000000p+0f, 0x1.eb9f480000000p+0f, 0x1.ecf4820000000p+0f, 0x1.ee4aaa0000000p+0f,
    0x1.efa1be0000000p+0f, 0x1.f0f9c20000000p+0f, 0x1.f252b40000000p+0f, 0x1.f3ac940000000p+0f,
    0x1.f507660000000p+0f, 0x1.f663280000000p+0f, 0x1.f7bfda0000000p+0f, 0x1.f91d800000000p+0f,
    0x1.fa7c180000000p+0f, 0x1.fbdba40000000p+0f, 0x1.fd3c220000000p+0f, 0x1.fe9d960000000p+0f,
    0x1.0000000000000p+1f,
};

namespace
{
// 2^e from its bits, for e from -149 (the smallest subnormal) to 127.
float PowerOfTwo(int e)
{
    // A normal float stores its exponent plus 127 from bit 23 upwards, and an empty mantissa means
    // 1.0, so e = 0 gives 127 << 23. Below -126 the exponent field is zero and the value is a
    // single mantissa bit: e = -127 sets bit 22, e = -149 sets bit 0. Outside the range, 128 would
    // give the infinity pattern and -150 a negative shift, so the callers bound e first.
    const uint32_t bits = e >= -126 ? static_cast<uint32_t>(e + 127) << 23 : uint32_t{1} << (e + 149);
    return std::bit_cast<float>(bits);
}
} // namespace

// With value = 384 and eight fraction bits the exponent is 1.5: whole is 1, index is 128, nothing
// is left to interpolate, and the result is 1.41421 * 2 = 2.82843.
float Exp2Fixed(int64_t value, int fractionBits)
{
    // Fewer than eight fraction bits would make the index shift negative. The upper bound keeps
    // the shifts within 64 bits.
    fractionBits = std::clamp(fractionBits, 8, 62);
    const int below = fractionBits - 8;
    // The shift rounds towards minus infinity, and the masks take the matching non-negative
    // fraction. For value = -128 with eight fraction bits, -0.5 splits into whole = -1 and index =
    // 128, giving 1.41421 / 2 = 0.70711.
    const int64_t whole = value >> fractionBits;
    const int index = static_cast<int>((value >> below) & 0xFF);
    // Scaling by a power of two rounds as dividing by its inverse does, and
    // neither call ldexpf.
    const float weight = static_cast<float>(value & ((int64_t(1) << below) - 1)) * PowerOfTwo(-below);
    // A remainder too long for a float's 24 significant bits can round the weight up to 1, which
    // simply yields the next entry.
    const float mantissa = Exp2Table[index] + weight * (Exp2Table[index + 1] - Exp2Table[index]);
    if (whole >= 0)
    {
        // 2^128 is beyond the largest float and PowerOfTwo goes no higher than 127, so larger
        // whole parts are answered without calling it.
        return whole <= 127 ? mantissa * PowerOfTwo(static_cast<int>(whole))
                            : std::numeric_limits<float>::infinity();
    }
    // Past 2^-127 the divisor the table algorithm scales by is infinite.
    return whole >= -127 ? mantissa * PowerOfTwo(static_cast<int>(whole)) : 0.0f;
}

int RoundToInt(float value)
{
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return RoundToEvenInt32(value);
}

// Uses e^x = 2^(x * log2 e), held as a fixed-point exponent with bits - 1 fraction bits. For x = 1
// and bits = 9, 1.442695 * 256 = 369.3 becomes y = 369, so k = 1, f = 113 and the result is
// 1.35793 * 2 = 2.71586. More bits leave a remainder to interpolate and come closer to e.
float ExpFloat(float x, int bits)
{
    const float* table = Exp2Table;
    // Nine leaves exactly the eight index bits, and 31 is the largest count for which the masks
    // below fit an int32.
    bits = std::clamp(bits, 9, 31);
    const float scaled = (x * 1.442695f) * PowerOfTwo(bits - 1);
    // Holding y in an int32 bounds the exponent too: k runs from -2^(32 - bits) to 2^(32 - bits) -
    // 1. At bits = 31 that is only -2 to 1, so precision is bought with the usable range of x.
    const int32_t y = SaturatingFloatToInt32(scaled);
    const int32_t k = y >> (bits - 1);
    // The mask pairs with the rounded-down k: y = -369 at bits = 9 gives k = -2 and f = 143, since
    // -2 * 256 + 143 = -369.
    const int32_t f = y & ((int32_t(1) << (bits - 1)) - 1);
    const int32_t i = f >> (bits - 9);
    const int32_t r = f & ((int32_t(1) << (bits - 9)) - 1);
    // The powers of two as in Exp2Fixed: the same words, without ldexpf.
    const float weight = static_cast<float>(r) * PowerOfTwo(9 - bits);
    const float mantissa = table[static_cast<size_t>(i)] +
                           weight * (table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)]);
    // Infinity can be reached only at 24 bits or fewer; from 25 upwards k cannot exceed 127.
    if (k >= 0)
        return k <= 127 ? mantissa * PowerOfTwo(k) : std::numeric_limits<float>::infinity();
    return k >= -127 ? mantissa * PowerOfTwo(k) : 0.0f;
}

} // namespace Quorvane::MathUtil
