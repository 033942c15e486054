#pragma once

#include <cstdint>

namespace Quorvane
{

// A modulation value with the extra amount that some sources carry beside the
// ordinary sub-rate value. short: Q14 source values; int: Q30 or Q14 in
// parameter units; long long: route sums.
template <class T> struct ModulationValue
{
    T first{};
    T second{};

    bool operator==(const ModulationValue&) const = default;
};

namespace ModulationValueUtil
{
inline ModulationValue<int> ConvertQ14ToQ30(ModulationValue<short> value)
{
    return {static_cast<int>(static_cast<std::uint32_t>(value.first) << 16),
            static_cast<int>(static_cast<std::uint32_t>(value.second) << 16)};
}
} // namespace ModulationValueUtil

} // namespace Quorvane
