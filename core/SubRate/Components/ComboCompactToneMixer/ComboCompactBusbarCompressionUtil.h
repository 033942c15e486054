#pragma once

#include <cstdint>

namespace Quorvane
{
// How the ZR-1 organ's busbars lose level as more keys load them.
class ComboCompactBusbarCompressionUtil
{
  public:
    static constexpr int kNumTrebleBusbars = 6;
    static constexpr int kMaxTrebleLoad = 36;
    static constexpr int kMaxBassKeys = 36;

    // [busbar b][load n][loading busbar j]: the factor by which n keys on
    // busbar j scale busbar b.
    static const float sTrebleBusbarCompressionTable[kNumTrebleBusbars][kMaxTrebleLoad + 1]
                                                    [kNumTrebleBusbars];

    // Q15 gain of the bass busbar for 1 to 36 held bass keys.
    static const int16_t sBassBusbarCompressionTable[kMaxBassKeys];

    // The Q15 gain of busbar b under the six busbars' loads (clamped to 0..36).
    static int16_t CalculateTrebleBusbarCompression(int busbar, const int (&loads)[kNumTrebleBusbars]);

    // The gain for n held bass keys: none counts as one, more than 36 as 36.
    static int16_t GetBassBusbarCompression(int heldKeys);
};
} // namespace Quorvane
