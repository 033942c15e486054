/*
 * Converts normalized values and percentages to 16-bit fixed point, the percentages by a look-up
 * in tables built at compile time.
 */
#include "Parameter/ParamUtil.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Quorvane::ParamUtil
{

namespace
{

constexpr std::array<uint16_t, 101> MakeUnsignedTable()
{
    std::array<uint16_t, 101> table{};
    for (int p = 0; p <= 100; ++p)
    {
        // 50 gives 32768, but 100 would give 65536, one more than 16 bits hold, hence the cap.
        table[static_cast<size_t>(p)] =
            static_cast<uint16_t>(std::min<long long>(65535, DivideHalfAway(p * 65536LL, 100)));
    }
    return table;
}

constexpr std::array<int16_t, 201> MakeSignedTable()
{
    std::array<int16_t, 201> table{};
    for (int p = -100; p <= 100; ++p)
    {
        // Percent p sits at index p + 100, so -100 is entry 0. At 100 the quotient 32768 saturates
        // to 32767, while -100 reaches -32768 exactly.
        table[static_cast<size_t>(p + 100)] = SaturateToInt16(DivideHalfAway(p * 32768LL, 100));
    }
    return table;
}

constexpr auto kUnsignedTable = MakeUnsignedTable();
constexpr auto kSignedTable = MakeSignedTable();

} // namespace

int ConvertNormalizedQ30ToQ15(int value)
{
    return Q30ToQ15(value);
}

int ConvertUParam100ToU16(int percent)
{
    // The table covers 0..100; the ends hold outside it.
    return kUnsignedTable[static_cast<size_t>(std::clamp(percent, 0, 100))];
}

int ConvertSParam100ToS16(int percent)
{
    return kSignedTable[static_cast<size_t>(std::clamp(percent, -100, 100) + 100)];
}

} // namespace Quorvane::ParamUtil
