#include "Bank/PCM/WR57CDecoder.h"

#include "Util/FixedPoint.h"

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

enum ProbeStage : int32_t
{
    kProbeCode = 1,
    kProbeExpanded = 2,
    kProbeExpandedShifted = 3,
    kProbeSum = 4,
    kProbeOutput = 5,
    kProbeFirstProduct = 6,
    kProbeFirstProductDoubled = 7,
    kProbeSecondProduct = 8,
    kProbeSecondProductDoubled = 9,
};

inline void Probe(int32_t* probe, int32_t stage, int64_t value)
{
    if (probe != nullptr && probe[0] == stage)
        Int64ToInt127(probe + 1, value, 0);
}
} // namespace

const std::array<int16_t, 256> MyuLawTable16 = MakeMyuLawTable();

int32_t MyuLawCompander(int32_t x, int mode)
{
    if (mode == 1)
        return MyuLawTable16[(static_cast<uint32_t>(x) >> 24) & 0xFF] * 65536;
    if (mode != 0)
        return 0;
    constexpr double kFullScale = 2147483647.0;
    const double magnitude = std::fabs(static_cast<double>(x));
    const double compressed =
        std::trunc(std::log(1.0 + 255.0 * magnitude / kFullScale) * kFullScale / std::log(256.0));
    const auto value = static_cast<int32_t>(std::fmin(compressed, kFullScale));
    return x < 0 ? -value : value;
}

int32_t RoundInt64AsAny(int64_t v, int bits)
{
    if (bits <= 32)
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    if (bits > 64)
        bits = 64;
    const int64_t limit = bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1;
    if (v > limit)
        return INT32_MAX;
    if (v < -limit)
        return -INT32_MAX;
    return static_cast<int32_t>(ShiftRightTowardZero(v, bits - 32));
}

void Int64ToInt127(int32_t* record, int64_t v, int32_t extra)
{
    const int32_t sign = v < 0 ? -1 : 0;
    const auto bits = static_cast<uint64_t>(v);
    record[0] = sign;
    record[1] = sign;
    record[2] = static_cast<int32_t>(static_cast<uint32_t>(bits));
    record[3] = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) & 0x7FFFFFFFu);
    record[4] = extra;
}

double WR57C_TGLocalDecode(int32_t* sample, const int16_t* coefficients, int16_t lastIndex, int32_t* history,
                           int16_t decode, int position, int32_t* probe)
{
    const auto length = static_cast<int16_t>(lastIndex + 1);
    const int write = lastIndex - position % length;
    const int32_t previous = history[(write + 1) % length];
    const int32_t beforePrevious = history[(write + 2) % length];

    // Q31 x Q14, doubled: Q46. Neither the doubling nor the sum saturates.
    const int64_t first = static_cast<int64_t>(previous) * coefficients[0];
    const int64_t second = static_cast<int64_t>(beforePrevious) * coefficients[1];
    const int64_t prediction = 2 * first + 2 * second;
    Probe(probe, kProbeFirstProduct, first);
    Probe(probe, kProbeFirstProductDoubled, 2 * first);
    Probe(probe, kProbeSecondProduct, second);
    Probe(probe, kProbeSecondProductDoubled, 2 * second);

    if (decode == 0)
    {
        *sample = RoundInt64AsAny(prediction, 47);
        return static_cast<double>(prediction) / 70368744177663.0;
    }

    const uint32_t code = static_cast<uint32_t>(*sample) & 0xFF;
    Probe(probe, kProbeCode, code);
    const int32_t expanded = MyuLawCompander(static_cast<int32_t>(code << 24), 1);
    Probe(probe, kProbeExpanded, expanded);
    const int64_t shifted = static_cast<int64_t>(expanded) * 32768;
    Probe(probe, kProbeExpandedShifted, shifted);
    const int64_t sum = shifted + prediction;
    Probe(probe, kProbeSum, sum);
    const int32_t output = RoundInt64AsAny(sum, 47);
    Probe(probe, kProbeOutput, output);
    *sample = output;
    history[write] = output;
    return 0.0;
}
} // namespace Quorvane
