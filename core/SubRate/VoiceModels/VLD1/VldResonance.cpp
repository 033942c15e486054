/*
 * Turns a resonating key and a struck note into a list entry by looking up the interval between
 * them in a fixed table. Keys whose interval has no row add nothing.
 */
#include "SubRate/VoiceModels/VLD1/VldResonance.h"

namespace Quorvane
{
namespace
{
// Keeps a signed interval in a byte: -12 is stored as 244, and the search casts it back to -12.
constexpr uint8_t Interval(int semitones)
{
    return static_cast<uint8_t>(static_cast<int8_t>(semitones));
}

// Row order is search order. The pan of a row is -(its partial offset above
// the partner / 84) of full scale.
constexpr VldResonanceEntry kRows[VldResonanceTable::kNumRows] = {
    {0, Interval(12), 12, 0, 16384, 0},
    {1, Interval(-12), 0, 0, 16384, -153391696},
    {2, Interval(19), 19, 0, 13271, 0},
    {3, Interval(-19), 0, 0, 10977, -242870176},
    {4, Interval(24), 24, 0, 11468, 0},
    {5, Interval(-24), 0, 0, 8192, -306783392},
    {6, Interval(31), 31, 0, 9338, 0},
    {7, Interval(-31), 0, 0, 5406, -396261856},
    {8, Interval(7), 19, 0, 10977, -153391696},
    {9, Interval(-7), 12, 0, 10977, -242870176},
    {10, Interval(36), 36, 0, 8192, 0},
    {11, Interval(-36), 0, 0, 4096, -460175072},
    {12, Interval(-5), 19, 0, 8192, -306783392},
    {13, Interval(5), 24, 0, 8192, -242870176},
    {14, Interval(17), 36, 0, 4751, -242870176},
    {15, Interval(-17), 19, 0, 4096, -460175072},
    {16, Interval(-29), 19, 0, 2129, -613566784},
};
} // namespace

// The caller keeps row within 0..16.
const VldResonanceEntry& VldResonanceTable::GetResonanceVoiceInfo(int row)
{
    return kRows[row];
}

bool VldResonanceVoiceList::PrepareList(int key, int struck)
{
    if (key == struck || mCount >= kMaxEntries)
        return false;
    const int interval = key - struck;
    for (const VldResonanceEntry& row : kRows)
    {
        if (static_cast<int8_t>(row.key) != interval)
            continue;
        // Filled in place but counted only at the end, so the next call overwrites a rejected
        // entry.
        VldResonanceEntry& entry = mEntries[mCount];
        entry = row;
        entry.key = static_cast<uint8_t>(key);
        // From above the struck note to above the partner: a key 7 higher with its partial at 19
        // stores 12.
        entry.offset = static_cast<uint8_t>(row.offset - row.key);
        const int sounding = struck + entry.offset;
        if (sounding < kLowestSoundingNote || sounding > kHighestSoundingNote)
            return false;
        ++mCount;
        return true;
    }
    return false;
}
} // namespace Quorvane
