#pragma once

#include <cstdint>

namespace Quorvane
{
// How the ZR-1 organ's busbars lose level as more keys load them.
class ComboCompactBusbarCompressionUtil
{
  public:
    static constexpr int kMaxBassKeys = 36;

    // Q15 gain of the bass busbar for 1 to 36 held bass keys.
    static const int16_t sBassBusbarCompressionTable[kMaxBassKeys];

    // The gain for n held bass keys: none counts as one, more than 36 as 36.
    static int16_t GetBassBusbarCompression(int heldKeys);
};
} // namespace Quorvane
