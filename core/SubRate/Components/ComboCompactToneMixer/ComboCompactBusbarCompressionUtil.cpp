/*
 * Computes Q15 busbar gains from key loads. A treble gain is the product of six table factors, one
 * for each loading busbar, while the bass gain is a single lookup by key count. Out-of-range
 * arguments are clamped before they index a table.
 */
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactBusbarCompressionUtil.h"

#include <algorithm>

namespace Quorvane
{
const float ComboCompactBusbarCompressionUtil::sTrebleBusbarCompressionTable[kNumTrebleBusbars]
                                                                            [kMaxTrebleLoad + 1]
                                                                            [kNumTrebleBusbars] = {
#include "SubRate/Components/ComboCompactToneMixer/ComboCompactTrebleCompressionTable.inc"
};

// Entry n - 1 belongs to n keys: 2 keys read 21846.
const int16_t ComboCompactBusbarCompressionUtil::sBassBusbarCompressionTable[kMaxBassKeys] = {
    32767, 21846, 16384, 13103, 10918, 9358, 8188, 7277, 6550, 5953, 5455, 5036,
    4675,  4364,  4092,  3850,  3637,  3447, 3273, 3116, 2975, 2847, 2726, 2618,
    2516,  2424,  2336,  2257,  2182,  2110, 2044, 1982, 1926, 1871, 1818, 1769};

int16_t
ComboCompactBusbarCompressionUtil::CalculateTrebleBusbarCompression(int busbar,
                                                                    const int (&loads)[kNumTrebleBusbars])
{
    const int b = std::clamp(busbar, 0, kNumTrebleBusbars - 1);
    float product = 1.0f;
    for (int j = 0; j < kNumTrebleBusbars; ++j)
        product *= sTrebleBusbarCompressionTable[b][std::clamp(loads[j], 0, kMaxTrebleLoad)][j];
    const float scaled = product * 32768.0f;
    // An unattenuated product of 1.0 scales to 32768, which int16_t cannot hold.
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= 0.0f)
        return 0;
    return static_cast<int16_t>(scaled);
}

int16_t ComboCompactBusbarCompressionUtil::GetBassBusbarCompression(int heldKeys)
{
    // 0 keys read entry 0 (32767) and 40 keys read entry 35 (1769).
    return sBassBusbarCompressionTable[heldKeys <= 0 ? 0 : std::min(heldKeys, kMaxBassKeys) - 1];
}
} // namespace Quorvane
