#pragma once

#include <cstdint>

namespace Quorvane
{
// The LFO's lookup tables: the exponential waveforms (one quadratic curve
// read three ways), the guitar bump and the random speed factors.
struct LfoTables
{
    static constexpr int kExpEntries = 129;
    static constexpr int kGuitarEntries = 257;
    static constexpr int kRandomSpeedEntries = 65;

    static const int16_t kGuitar[kGuitarEntries];
    static const LfoTables& Get();

    int16_t expTriangle[kExpEntries];
    int16_t expSawUp[kExpEntries];
    int16_t expSawDown[kExpEntries];
    // floor(2048 x 2^(i / 16)): 2048 to 32768.
    uint16_t randomSpeed[kRandomSpeedEntries];

  private:
    LfoTables();
};
} // namespace Quorvane
