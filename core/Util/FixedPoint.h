#pragma once

#include <cstdint>

namespace Quorvane
{
// Moves a fixed-point value from one headroom to another: a left shift that
// loses significant bits saturates; a right shift is arithmetic.
inline int Fixed32_ChangeHeadroom(int value, int fromHeadroom, int toHeadroom)
{
    if (fromHeadroom > toHeadroom)
    {
        int shift = fromHeadroom - toHeadroom;
        int32_t shifted = shift >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
        if (shift >= 32 ? value != 0 : (shifted >> shift) != value)
            return value >= 0 ? INT32_MAX : INT32_MIN;
        return shifted;
    }
    if (fromHeadroom < toHeadroom)
    {
        int shift = toHeadroom - fromHeadroom;
        return shift >= 32 ? (value < 0 ? -1 : 0) : (value >> shift);
    }
    return value;
}
} // namespace Quorvane
