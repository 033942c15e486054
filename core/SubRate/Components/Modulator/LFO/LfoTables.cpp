/*
 * Computes the LFO's lookup tables once and shares them as a single constant object. The guitar
 * bump is a compile-time constant, while the constructor fills the rest: one rising quadratic
 * curve is read forwards, backwards, or up and then down at twice the pace. Get() owns the
 * instance, and a namespace-scope reference calls it during static initialisation.
 */
#include "SubRate/Components/Modulator/LFO/LfoTables.h"

#include <cmath>

namespace Quorvane
{
// A one-sided bump, zero at both ends, full scale 32767.
constinit const int16_t LfoTables::kGuitar[LfoTables::kGuitarEntries] = {
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     44,    44,    88,    176,   256,   270,   312,   396,   494,   592,   704,   836,   968,   1100,
    1292,  1496,  1672,  1848,  2068,  2288,  2508,  2728,  2992,  3256,  3476,  3696,  3960,  4268,  4532,
    4796,  5060,  5324,  5544,  5764,  6028,  6336,  6600,  6864,  7172,  7436,  7744,  8052,  8316,  8580,
    8804,  9020,  9301,  9514,  9727,  10011, 10153, 10366, 10579, 10792, 11076, 11360, 11644, 11928, 12212,
    12567, 12896, 13268, 13594, 13846, 14161, 14413, 14665, 14980, 15295, 15547, 15925, 16188, 16555, 16896,
    17152, 17408, 17691, 18030, 18319, 18595, 18949, 19273, 19712, 20020, 20398, 20776, 21112, 21476, 21788,
    22204, 22516, 22880, 23192, 23608, 23920, 24336, 24648, 25064, 25476, 25876, 26208, 26624, 26988, 27352,
    27716, 28028, 28392, 28652, 28964, 29326, 29626, 29926, 30176, 30476, 30744, 30976, 31232, 31426, 31582,
    31750, 31918, 32084, 32214, 32352, 32454, 32532, 32592, 32632, 32669, 32694, 32712, 32726, 32736, 32748,
    32754, 32759, 32764, 32764, 32764, 32764, 32764, 32764, 32759, 32754, 32739, 32714, 32664, 32592, 32484,
    32316, 32076, 31785, 31410, 31010, 30604, 30194, 29825, 29415, 28964, 28472, 27939, 27242, 26586, 25848,
    25233, 24577, 23912, 23192, 22328, 21392, 20456, 19592, 18728, 17720, 16856, 16064, 15200, 14480, 13688,
    12896, 12248, 11456, 10664, 10016, 9440,  8864,  8288,  7712,  7105,  6580,  6020,  5460,  4865,  4375,
    3990,  3535,  3150,  2870,  2520,  2205,  1960,  1715,  1505,  1295,  1085,  910,   770,   630,   525,
    455,   350,   245,   175,   140,   105,   70,    35,    0,     0,     0,     0,     0,     0,     0,
    0,     0,
};

namespace
{
// C[i] = floor(32767 (i / 127)^2) - 16384, with C[127] one above that.
int16_t LfoQuadraticCurve(int i)
{
    // The formula would give 32767 - 16384 = 16383 here, so the top is set by hand to make the
    // range symmetric. For comparison, i = 64 gives 8321 - 16384 = -8063.
    if (i == 127)
        return 16384;
    const double x = static_cast<double>(i) / 127.0;
    return static_cast<int16_t>(std::floor(32767.0 * x * x) - 16384.0);
}
} // namespace

LfoTables::LfoTables()
{
    for (int i = 0; i < 128; ++i)
    {
        expSawUp[i] = LfoQuadraticCurve(i);
        expSawDown[i] = LfoQuadraticCurve(127 - i);
    }
    // One entry beyond the 128 computed ones repeats the end level, so reading entries i and i + 1
    // stays inside the array even for i = 127.
    expSawUp[128] = 16384;
    expSawDown[128] = -16384;
    for (int k = 0; k < 64; ++k)
    {
        // Taking every other point fits both slopes into 128 entries. The rise uses points 0 to
        // 126 and the fall 127 down to 1, so the 16384 peak sits at entry 64, half a cycle in.
        expTriangle[k] = LfoQuadraticCurve(2 * k);
        expTriangle[64 + k] = LfoQuadraticCurve(127 - 2 * k);
    }
    expTriangle[128] = -16384;
    // The factor doubles every 16 entries. The last one, 2048 x 2^4 = 32768, is one more than
    // int16_t can hold, hence the unsigned type.
    for (int i = 0; i < kRandomSpeedEntries; ++i)
        randomSpeed[i] = static_cast<uint16_t>(std::floor(2048.0 * std::exp2(i / 16.0)));
}

const LfoTables& LfoTables::Get()
{
    // Built on the first call, so another static initialiser may call Get() early and still find
    // full tables.
    static const LfoTables tables;
    return tables;
}

// Built at program start, before the sub-rate thread runs.
[[maybe_unused]] const LfoTables& gLfoTablesBuilt = LfoTables::Get();
} // namespace Quorvane
