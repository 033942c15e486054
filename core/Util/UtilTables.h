#pragma once

#include <cstdint>

namespace Quorvane
{
namespace MathUtil
{
// Entry k is sin(k * pi / 512) * 2^30 truncated toward zero, k = 0..256; entry
// 257 repeats 2^30 so that interpolating at the top needs no test.
extern const int32_t QuarterSinTableQ30[258];
// Entry k is the float nearest sin(k * pi / 512), k = 0..256; entry 257 is
// 1.0 for the same reason.
extern const float QuarterSinTableFloat[258];
} // namespace MathUtil

namespace PitchTables
{
// Index semitone + 128 for semitones -128..+69 relative to note 69.
// 2^(semitone / 12) in Q24.
extern const uint32_t FreqScaleQ24[198];
// 440 Hz * 2^(semitone / 12) as a 32-bit phase advanced per sample at 48 kHz.
extern const uint32_t PhaseInc[198];
// (2^(j / 3072) - 1) in Q20: j/256 of a semitone, j = 0..256.
extern const uint16_t FinePitchQ20[257];
} // namespace PitchTables
} // namespace Quorvane
