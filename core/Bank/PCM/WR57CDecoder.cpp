/*
 * Builds the mu-law expansion table and converts single values in both directions. Expansion is a
 * table lookup that the inline decoder step shares, while compression is computed with logarithms
 * and does not use the table.
 */
#include "Bank/PCM/WR57CDecoder.h"

#include <cmath>

namespace Quorvane
{
namespace
{
// The magnitudes of codes 0..128.
constexpr int16_t kMyuLawMagnitudes[129] = {
    0,     6,     12,    18,    25,    32,    39,    46,    54,    62,    70,    79,    88,    98,    108,
    118,   129,   140,   152,   165,   178,   191,   205,   220,   235,   252,   268,   286,   304,   323,
    343,   364,   386,   409,   433,   457,   483,   510,   539,   568,   599,   631,   665,   700,   736,
    775,   815,   856,   900,   946,   993,   1043,  1095,  1149,  1205,  1264,  1326,  1390,  1457,  1528,
    1601,  1678,  1757,  1841,  1928,  2019,  2114,  2214,  2317,  2425,  2539,  2657,  2780,  2909,  3043,
    3183,  3330,  3483,  3643,  3810,  3984,  4166,  4357,  4555,  4762,  4979,  5205,  5441,  5688,  5945,
    6214,  6495,  6788,  7094,  7414,  7748,  8097,  8461,  8841,  9238,  9653,  10086, 10538, 11011, 11504,
    12019, 12557, 13118, 13705, 14317, 14957, 15625, 16322, 17051, 17811, 18605, 19435, 20301, 21205, 22150,
    23136, 24166, 25242, 26365, 27538, 28763, 30042, 31378, 32763,
};

// Codes are laid out as two's complement, with 256 - k the negative of k: 0x01 gives 6 and 0xFF
// gives -6. Code 0x80 has no positive twin, so -32763 is reached but the positive side ends at
// 31378.
constexpr std::array<int16_t, 256> MakeMyuLawTable()
{
    std::array<int16_t, 256> table{};
    for (int k = 0; k < 128; ++k)
        table[k] = kMyuLawMagnitudes[k];
    table[128] = static_cast<int16_t>(-kMyuLawMagnitudes[128]);
    for (int k = 1; k < 128; ++k)
        table[256 - k] = static_cast<int16_t>(-kMyuLawMagnitudes[k]);
    return table;
}

} // namespace

const std::array<int16_t, 256> MyuLawTable16 = MakeMyuLawTable();

int32_t MyuLawCompander(int32_t x, int mode)
{
    if (mode == 1)
        return MyuLawExpand(x);
    if (mode != 0)
        return 0;
    constexpr double kFullScale = 2147483647.0;
    // Taking the magnitude as a double keeps the most negative input from overflowing; the fmin
    // below brings its result back to full scale.
    const double magnitude = std::fabs(static_cast<double>(x));
    const double compressed =
        std::trunc(std::log(1.0 + 255.0 * magnitude / kFullScale) * kFullScale / std::log(256.0));
    const auto value = static_cast<int32_t>(std::fmin(compressed, kFullScale));
    return x < 0 ? -value : value;
}

} // namespace Quorvane
