#include "SubRate/Components/PitchMod/PitchMod.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace Quorvane
{
namespace
{
constexpr int kMinCount = 2;
constexpr int kMaxCount = 16;
// Rows of all tables, count 2 first: 2 + 3 + ... + 16.
constexpr int kNumRows = (kMinCount + kMaxCount) * (kMaxCount - kMinCount + 1) / 2;

using Row = std::array<int16_t, VoicePitchMod::kNumUnisonColumns>;

constexpr int FirstRowOf(int count)
{
    return (kMinCount + count - 1) * (count - kMinCount) / 2;
}

// Voice x of the unison (0 at the bottom, 1 at the top) placed by thickness
// k/9: higher thickness pushes the inner voices toward the top.
std::array<Row, kNumRows> BuildTables()
{
    std::array<Row, kNumRows> rows{};
    for (int count = kMinCount; count <= kMaxCount; ++count)
        for (int index = 0; index < count; ++index)
        {
            const double x = static_cast<double>(index) / (count - 1);
            Row& row = rows[static_cast<std::size_t>(FirstRowOf(count) + index)];
            for (int k = 0; k < VoicePitchMod::kNumUnisonColumns; ++k)
            {
                const double g = k == 0 ? x : (1.0 - std::pow(2.0, -k * x)) / (1.0 - std::pow(2.0, -k));
                row[static_cast<std::size_t>(k)] = static_cast<int16_t>(std::floor(8192.0 * (2.0 * g - 1.0)));
            }
        }
    // The shipped tables differ from the rule by one in three entries.
    rows[static_cast<std::size_t>(FirstRowOf(8) + 3)][5] = 4891;
    rows[static_cast<std::size_t>(FirstRowOf(15) + 6)][5] = 4891;
    rows[static_cast<std::size_t>(FirstRowOf(14) + 3)][2] = -2212;
    return rows;
}

const std::array<Row, kNumRows>& Tables()
{
    static const std::array<Row, kNumRows> tables = BuildTables();
    return tables;
}

// Built before any voice asks.
[[maybe_unused]] const bool kTablesBuilt = (Tables(), true);
} // namespace

const int16_t* VoicePitchMod::GetUnisonPitchCoefficientsQ14(int index, int count)
{
    if (count < kMinCount || count > kMaxCount || index < 0 || index >= count)
        return nullptr;
    return Tables()[static_cast<std::size_t>(FirstRowOf(count) + index)].data();
}

int16_t VoicePitchMod::GetUnisonCoefficientQ14(const int16_t* row, int32_t thicknessQ30)
{
    if (row == nullptr)
        return 0;
    // Q27 position over the nine segments.
    const int64_t u = int64_t{thicknessQ30} * 0x48000000 / (int64_t{1} << 30);
    const int i = static_cast<int>(u >> 27);
    const int64_t fraction = u & ((int64_t{1} << 27) - 1);
    if (i >= kNumUnisonColumns - 1)
        return row[kNumUnisonColumns - 1];
    if (i < 0)
        return row[0];
    return static_cast<int16_t>(row[i] + ((fraction * (row[i + 1] - row[i])) >> 27));
}
} // namespace Quorvane
